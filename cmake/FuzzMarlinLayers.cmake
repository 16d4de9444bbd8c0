# The build in layers. Every folder of our code is one static library with an explicit source list, linked in
# layer order:
#
#   theme -> core -> effects -> chain -> presets -> plugin -> look -> widgets -> editor, dialogs -> standalone
#
# A layer sees the headers of its own folder and of the layers below it, nothing else: each layer publishes an
# include folder of its own under the build tree that holds a link to its source folder only, so an include
# against the order does not compile. JUCE's modules are compiled exactly once, in `fm_juce`; a layer sees only
# the module headers it declares (and the modules those need), through an include folder of the same kind.
# scripts/check-layers.sh checks the same rules without building, and names each offending include.

set(FM_JUCE_MODULES_ROOT "")
get_target_property(FM_JUCE_MODULES_ROOT juce::juce_core INTERFACE_JUCE_MODULE_PATH)
if(NOT FM_JUCE_MODULES_ROOT)
    get_target_property(FM_JUCE_CORE_INCLUDES juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    list(GET FM_JUCE_CORE_INCLUDES 0 FM_JUCE_MODULES_ROOT)
endif()

set(FM_JUCE_ALL_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp juce_opengl juce_cryptography)

# What each module's header includes of other modules (the closure a layer's include folder must hold).
set(FM_JUCE_DEPS_juce_core "")
set(FM_JUCE_DEPS_juce_events juce_core)
set(FM_JUCE_DEPS_juce_data_structures juce_events)
set(FM_JUCE_DEPS_juce_graphics juce_events)
set(FM_JUCE_DEPS_juce_gui_basics juce_graphics juce_data_structures)
set(FM_JUCE_DEPS_juce_gui_extra juce_gui_basics)
set(FM_JUCE_DEPS_juce_audio_basics juce_core)
set(FM_JUCE_DEPS_juce_audio_devices juce_audio_basics juce_events)
set(FM_JUCE_DEPS_juce_audio_formats juce_audio_basics)
set(FM_JUCE_DEPS_juce_audio_processors juce_gui_extra juce_audio_basics)
set(FM_JUCE_DEPS_juce_audio_utils juce_audio_processors juce_audio_formats juce_audio_devices)
set(FM_JUCE_DEPS_juce_dsp juce_audio_formats)
set(FM_JUCE_DEPS_juce_opengl juce_gui_extra)
set(FM_JUCE_DEPS_juce_cryptography juce_core)

#===============================================================================
# The JUCE modules, compiled once. Every layer takes the same JUCE configuration (the module availability
# macros and options below) so that all translation units agree on JUCE's classes.
add_library(fm_juce STATIC)
target_link_libraries(fm_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
        juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
        juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
        juce::juce_opengl juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS # Debian's JUCE decodes images with the system libpng/libjpeg
        png jpeg)

# JUCE's own undefined-behaviour reports go through the sanitizer's suppression list (scripts/ubsan.supp), which
# only applies to checks that may continue; ours stay fatal.
if(FM_SANITIZE MATCHES "undefined")
    target_compile_options(fm_juce PRIVATE -fsanitize-recover=undefined)
endif()

target_compile_definitions(fm_juce
    PUBLIC
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_PLUGINHOST_VST3=1 # the host test loads the VST3 through JUCE's own hosting
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        FM_PRODUCT_VERSION="${PROJECT_VERSION}"
    # The modules' availability macros and flags, without their include folders (each layer has its own).
    INTERFACE
        $<TARGET_PROPERTY:fm_juce,COMPILE_DEFINITIONS>)

find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(fm_juce PUBLIC CURL::libcurl Threads::Threads ${CMAKE_DL_LIBS} PkgConfig::FFTW3F)

# Every JUCE header, for the few targets that compile JUCE wrapper sources of their own (the VST3 plug-in).
add_library(fm_juce_all_headers INTERFACE)
target_include_directories(fm_juce_all_headers INTERFACE $<TARGET_PROPERTY:fm_juce,INCLUDE_DIRECTORIES>)

# JUCE's own warning set applies to our sources only; the module sources are JUCE's business.
set(FM_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
    -Wno-dangling-pointer) # GCC 12 misreads juce::ListenerList's iterator bookkeeping

set(FM_LAYER_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/layers")

option(FM_PRECOMPILE_JUCE "Parse JUCE's headers once per target into a precompiled header" ON)

# fm_add_layer(<folder> SOURCES <files...> [LAYERS <lower layer folders...>] [JUCE <modules...>])
# Makes the static library fm_<folder> from the listed files (relative to the folder), publishing the folder
# and the listed JUCE modules (with what they include) as its only include paths beside those of the lower
# layers it links.
function(fm_add_layer folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LAYERS;JUCE" ${ARGN})
    set(target fm_${folder})
    set(src_dir "${PROJECT_SOURCE_DIR}/${folder}")

    set(sources)
    foreach(file IN LISTS ARG_SOURCES)
        list(APPEND sources "${src_dir}/${file}")
    endforeach()
    add_library(${target} STATIC ${sources})

    # The layer's own include folder: <build>/layers/<folder>/<folder> -> <source>/<folder>
    set(inc "${FM_LAYER_INCLUDE_ROOT}/${folder}")
    file(MAKE_DIRECTORY "${inc}")
    if(NOT EXISTS "${inc}/${folder}")
        file(CREATE_LINK "${src_dir}" "${inc}/${folder}" SYMBOLIC)
    endif()

    # The JUCE modules it may include, closed over what their headers include.
    set(modules ${ARG_JUCE})
    set(pending ${ARG_JUCE})
    while(pending)
        list(POP_FRONT pending module)
        foreach(dep IN LISTS FM_JUCE_DEPS_${module})
            if(NOT dep IN_LIST modules)
                list(APPEND modules ${dep})
                list(APPEND pending ${dep})
            endif()
        endforeach()
    endwhile()
    set(juce_inc "${FM_LAYER_INCLUDE_ROOT}/juce-${folder}")
    file(MAKE_DIRECTORY "${juce_inc}")
    foreach(module IN LISTS modules)
        if(NOT EXISTS "${juce_inc}/${module}")
            file(CREATE_LINK "${FM_JUCE_MODULES_ROOT}/${module}" "${juce_inc}/${module}" SYMBOLIC)
        endif()
    endforeach()

    target_include_directories(${target} PUBLIC "${inc}" "${juce_inc}")
    set(lower)
    set(visible_modules ${modules})
    foreach(layer IN LISTS ARG_LAYERS)
        list(APPEND lower fm_${layer})
        get_property(lower_modules GLOBAL PROPERTY FM_VISIBLE_JUCE_MODULES_${layer})
        list(APPEND visible_modules ${lower_modules})
    endforeach()
    list(REMOVE_DUPLICATES visible_modules)
    set_property(GLOBAL PROPERTY FM_VISIBLE_JUCE_MODULES_${folder} ${visible_modules})
    target_link_libraries(${target} PUBLIC ${lower} fm_juce)
    target_compile_options(${target} PRIVATE ${FM_WARNING_FLAGS})

    # Nearly all the time of compiling one of our files goes into JUCE's headers: each layer parses the headers
    # of the modules it sees once, into a precompiled header of its own (so it still sees no other module).
    list(LENGTH ARG_SOURCES num_sources)
    if(FM_PRECOMPILE_JUCE AND num_sources GREATER 4)
        set(pch_headers)
        foreach(module IN LISTS FM_JUCE_ALL_MODULES)
            if(module IN_LIST visible_modules)
                list(APPEND pch_headers "<${module}/${module}.h>")
            endif()
        endforeach()
        target_precompile_headers(${target} PRIVATE ${pch_headers})
    endif()
endfunction()

# The same for the targets above the layers (application, tests, benchmarks, tools): one precompiled header of
# every module, built once and reused.
function(fm_use_juce_pch target)
    if(FM_PRECOMPILE_JUCE)
        if(NOT TARGET fm_pch_all)
            # Built with the executables' code model (-fPIE, not a library's -fPIC), or GCC would refuse it there;
            # it takes JUCE's configuration and headers and is never linked.
            set(pch_source "${CMAKE_BINARY_DIR}/generated/pch/fm_pch_all.cpp")
            file(WRITE "${pch_source}" "// Compiled only for the shared precompiled header of JUCE's modules.\n")
            add_library(fm_pch_all OBJECT "${pch_source}")
            set_target_properties(fm_pch_all PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options(fm_pch_all PRIVATE -fPIE
                $<TARGET_PROPERTY:juce::juce_recommended_config_flags,INTERFACE_COMPILE_OPTIONS>)
            target_compile_definitions(fm_pch_all PRIVATE $<TARGET_PROPERTY:fm_juce,INTERFACE_COMPILE_DEFINITIONS>)
            target_link_libraries(fm_pch_all PRIVATE fm_juce_all_headers)
            set(pch_headers)
            foreach(module IN LISTS FM_JUCE_ALL_MODULES)
                list(APPEND pch_headers "<${module}/${module}.h>")
            endforeach()
            target_precompile_headers(fm_pch_all PRIVATE ${pch_headers})
        endif()
        target_precompile_headers(${target} REUSE_FROM fm_pch_all)
    endif()
endfunction()
