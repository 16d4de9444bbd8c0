# One static library holds our own code and compiles the JUCE modules exactly once.
# The application, the plug-in, the tests and the benchmarks all link it.

set(FM_SOURCE_FOLDERS core effects chain plugin standalone theme look widgets presets editor dialogs)

set(FM_SOURCES)
foreach(folder IN LISTS FM_SOURCE_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
         "${PROJECT_SOURCE_DIR}/${folder}/*.h")
    list(APPEND FM_SOURCES ${folder_sources})
endforeach()

# The wrapper entry points of the stand-alone and plug-in targets are compiled by those targets.
list(FILTER FM_SOURCES EXCLUDE REGEX "/standalone/StndlMain\\.cpp$")
list(FILTER FM_SOURCES EXCLUDE REGEX "/plugin/PluginEntry\\.cpp$")

add_library(fuzzmarlin STATIC ${FM_SOURCES})
add_library(fuzzmarlin::fuzzmarlin ALIAS fuzzmarlin)

# The generated resource table (images, fonts, texts, icons, factory presets) joins the library here.
include(${CMAKE_CURRENT_LIST_DIR}/FuzzMarlinResources.cmake)

target_link_libraries(fuzzmarlin
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_opengl
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS # Debian's JUCE decodes images with the system libpng/libjpeg
        PkgConfig::FFTW3F)

# JUCE's own warning set applies to our sources only; the module sources are JUCE's business.
set(FM_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
    -Wno-dangling-pointer) # GCC 12 misreads juce::ListenerList's iterator bookkeeping
foreach(src IN LISTS FM_SOURCES)
    if(src MATCHES "\\.cpp$")
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS ${FM_WARNING_FLAGS})
    endif()
endforeach()

target_compile_definitions(fuzzmarlin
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
    INTERFACE
        $<TARGET_PROPERTY:fuzzmarlin,COMPILE_DEFINITIONS>)

target_include_directories(fuzzmarlin
    PUBLIC
        ${PROJECT_SOURCE_DIR}
    INTERFACE
        $<TARGET_PROPERTY:fuzzmarlin,INCLUDE_DIRECTORIES>)

find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(fuzzmarlin PUBLIC CURL::libcurl Threads::Threads ${CMAKE_DL_LIBS})
