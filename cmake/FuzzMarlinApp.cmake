# The stand-alone application: our own application class is the whole wrapper, so the executable is
# just the entry point on top of the library (which already holds the compiled JUCE modules).

add_executable(FuzzMarlin ${PROJECT_SOURCE_DIR}/standalone/StndlMain.cpp)
target_link_libraries(FuzzMarlin PRIVATE fuzzmarlin)
fm_use_juce_pch(FuzzMarlin)
target_compile_options(FuzzMarlin PRIVATE ${FM_WARNING_FLAGS})
set_target_properties(FuzzMarlin PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/FuzzMarlin_artefacts/Standalone)

# JACK lists the application under this client name (the framework's default is "JUCEJack"). Only the
# audio-devices module reads it, so only that one file is built with it.
get_target_property(FM_AUDIO_DEVICES_SOURCES juce::juce_audio_devices INTERFACE_SOURCES)
foreach(src IN LISTS FM_AUDIO_DEVICES_SOURCES)
    if(src MATCHES "juce_audio_devices\\.cpp$")
        set_property(SOURCE ${src} TARGET_DIRECTORY fm_juce APPEND PROPERTY
                     COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"FuzzMarlin\"")
    endif()
endforeach()

if(FM_BUILD_TESTS)
    # The application as a process: live audio through a JACK server on its dummy driver, the single
    # instance, the window's close path and the stored set-up. Skipped where jackd is not installed.
    find_package(X11 REQUIRED)
    pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)

    add_executable(fm_x11_tool ${PROJECT_SOURCE_DIR}/tests/standalone/tools/fm_x11_tool.c)
    target_link_libraries(fm_x11_tool PRIVATE X11::X11)
    add_executable(fm_jack_probe ${PROJECT_SOURCE_DIR}/tests/standalone/tools/fm_jack_probe.c)
    target_link_libraries(fm_jack_probe PRIVATE PkgConfig::JACK m)
    set_target_properties(fm_x11_tool fm_jack_probe PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

    # Each test is a script given the application and the helper tools; it exits 77 (skipped) where what it needs
    # is not installed. WINDOW_TEST marks the window tests: they judge pixels and timings on a display of their own,
    # so they run one at a time, none starved by another's application, window manager and JACK server.
    # JACK_SERVER marks the tests that start a JACK server of their own: JACK's servers share a registry, and two
    # of them at work at once sometimes refuse the application's client, so these run one at a time too.
    function(fm_add_app_test name script timeout)
        cmake_parse_arguments(PARSE_ARGV 3 ARG "WINDOW_TEST;JACK_SERVER" "" "")
        add_test(NAME ${name}
                 COMMAND ${PROJECT_SOURCE_DIR}/${script} $<TARGET_FILE:FuzzMarlin> ${CMAKE_BINARY_DIR}/tests/tools)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
        set(locks)
        if(ARG_WINDOW_TEST)
            list(APPEND locks fm_window_tests)
        endif()
        if(ARG_JACK_SERVER)
            list(APPEND locks fm_jack_servers)
        endif()
        if(locks)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
        endif()
    endfunction()

    fm_add_app_test(Standalone.JackRoundTrip tests/standalone/jack_round_trip.sh 180 JACK_SERVER)

    # SIGTERM, SIGHUP and SIGINT end the running application the orderly way: state written, lock released.
    fm_add_app_test(Standalone.QuitSignals tests/standalone/quit_signals.sh 180)

    # Quitting and starting again at once, on a busy machine: the quit is over soon and the new start comes up.
    fm_add_app_test(Standalone.QuitAndRestart tests/standalone/quit_and_restart.sh 180 JACK_SERVER)

    # The JACK server stopped while a signal plays and started again with another buffer size: the displays fall
    # silent, the audio page says so, and choosing the device again opens it whole.
    fm_add_app_test(Standalone.JackServerRestart tests/standalone/jack_server_restart.sh 180 WINDOW_TEST JACK_SERVER)

    # The window's own title-bar buttons clicked on a display with a window manager.
    fm_add_app_test(Standalone.WindowButtons tests/standalone/window_buttons.sh 180 WINDOW_TEST)

    # The window on a 1920 x 1080 screen with a window manager: its size limits, the compact scales it offers,
    # and its place after view changes and a restart.
    fm_add_app_test(Standalone.WindowOnScreen tests/standalone/window_on_screen.sh 300 WINDOW_TEST)

    # The editor shell driven as a person would: the main menu, A/B, a knob and its undo, the compact view
    # and its scale, moving the window, quitting, and the files left behind.
    fm_add_app_test(Standalone.EditorShell tests/e2e/editor_shell.sh 300 WINDOW_TEST JACK_SERVER)

    # Keys change the sound only through a control that shows it has them: nothing at start, a clicked switch with
    # its mark until a click elsewhere on the panel.
    fm_add_app_test(Standalone.KeysAtStart tests/e2e/keys_at_start.sh 180 WINDOW_TEST JACK_SERVER)

    # The first Escape closes what the main menu or the preset popup opened, pressed as soon as it is there: the
    # settings, the about dialog, the update notice, the save window and the search window.
    fm_add_app_test(Standalone.FirstEscape tests/e2e/first_escape.sh 300 WINDOW_TEST JACK_SERVER)

    # Inputs faster than the editor's animations and windows: double clicks on the menu button and Escape within its
    # slide leave a usable editor; a double click on the popup's search button or on a preset row leaves the knob
    # panel beneath as it was, and one Escape closes the search window.
    fm_add_app_test(Standalone.FastInputs tests/e2e/fast_inputs.sh 300 WINDOW_TEST JACK_SERVER)

    # One press, one action in the dialogs and at the view button: double clicks on the settings' list entries, on
    # About's links and licence, and on the compact-view button at 125 % act once; Ctrl+Up and Ctrl+Down behind a
    # dialog change nothing.
    fm_add_app_test(Standalone.ModalPresses tests/e2e/modal_presses.sh 480 WINDOW_TEST JACK_SERVER)

    # The preset bar in the toolbar driven as a person would: the popup with its action strip, saving through
    # the save window, searching and loading from the search window, dragging it against the editor's edges.
    fm_add_app_test(Standalone.PresetBar tests/e2e/preset_bar.sh 300 WINDOW_TEST JACK_SERVER)

    # Return pressed before a question could be read answers nothing: twice in the save window onto an existing
    # preset, and right after the popup's delete button; a question seen for 1.5 s takes Return.
    fm_add_app_test(Standalone.QuestionKeys tests/e2e/question_keys.sh 300 WINDOW_TEST JACK_SERVER)

    # Undo and redo in state B after a knob drag and a switch click: one gesture at a time, the state kept until
    # the switch to it is undone.
    fm_add_app_test(Standalone.UndoSteps tests/e2e/undo_steps.sh 300 WINDOW_TEST JACK_SERVER)

    # A start with 2,000 user presets and a linked preset pack: the window before the library, the library once
    # loaded, the pack's preset refused for delete and saved as a copy, the saved preset named after a restart.
    fm_add_app_test(Standalone.PresetLibrary tests/e2e/preset_library.sh 300 WINDOW_TEST)

    # The preset popup over a user library of 2,000 presets in one category: the long submenu scrolls while the
    # pointer rests on its arrow and stops when it leaves; Escape and a click close it while it scrolls; the
    # window's own buttons are dimmed under the popup and a click on close only closes the popup.
    fm_add_app_test(Standalone.LongPresetMenu tests/e2e/long_preset_menu.sh 300 WINDOW_TEST)

    # Preset names of 120 Cyrillic letters and 80 CJK characters typed into the save window: saved without a
    # message, to a file name that fits, and loaded back from the popup (and after a new start) exactly as typed.
    fm_add_app_test(Standalone.LongNames tests/e2e/long_names.sh 300 WINDOW_TEST JACK_SERVER)
endif()
