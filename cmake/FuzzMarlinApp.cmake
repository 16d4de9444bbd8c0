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

    add_test(NAME Standalone.JackRoundTrip
             COMMAND ${PROJECT_SOURCE_DIR}/tests/standalone/jack_round_trip.sh
                     $<TARGET_FILE:FuzzMarlin> ${CMAKE_BINARY_DIR}/tests/tools)
    set_tests_properties(Standalone.JackRoundTrip PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

    # SIGTERM, SIGHUP and SIGINT end the running application the orderly way: state written, lock released.
    add_test(NAME Standalone.QuitSignals
             COMMAND ${PROJECT_SOURCE_DIR}/tests/standalone/quit_signals.sh
                     $<TARGET_FILE:FuzzMarlin> ${CMAKE_BINARY_DIR}/tests/tools)
    set_tests_properties(Standalone.QuitSignals PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

    # The window's own title-bar buttons clicked on a display with a window manager.
    add_test(NAME Standalone.WindowButtons
             COMMAND ${PROJECT_SOURCE_DIR}/tests/standalone/window_buttons.sh
                     $<TARGET_FILE:FuzzMarlin> ${CMAKE_BINARY_DIR}/tests/tools)
    set_tests_properties(Standalone.WindowButtons PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

    # The editor shell driven as a person would: the main menu, A/B, a knob and its undo, the compact view
    # and its scale, moving the window, quitting, and the files left behind.
    add_test(NAME Standalone.EditorShell
             COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/editor_shell.sh
                     $<TARGET_FILE:FuzzMarlin> ${CMAKE_BINARY_DIR}/tests/tools)
    set_tests_properties(Standalone.EditorShell PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

    # The preset bar in the toolbar driven as a person would: the popup with its action strip, saving through
    # the save window, searching and loading from the search window, dragging it against the editor's edges.
    add_test(NAME Standalone.PresetBar
             COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/preset_bar.sh
                     $<TARGET_FILE:FuzzMarlin> ${CMAKE_BINARY_DIR}/tests/tools)
    set_tests_properties(Standalone.PresetBar PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

    # The window tests judge pixels and timings on a display of their own: one at a time, so none runs
    # starved by another's application, window manager and JACK server.
    set_tests_properties(Standalone.WindowButtons Standalone.EditorShell Standalone.PresetBar PROPERTIES RESOURCE_LOCK fm_window_tests)
endif()
