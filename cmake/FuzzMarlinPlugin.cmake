# The VST3 plug-in. JUCE's modules are already compiled inside `fuzzmarlin`, so this target compiles
# only JUCE's VST3 wrapper and our factory function and links the library: linking
# juce::juce_audio_plugin_client (or juce_add_plugin) would build every module a second time.

set(FM_PLUGIN_NAME "FuzzMarlin")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(FM_VST3_ARCH "x86_64-linux")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(FM_VST3_ARCH "aarch64-linux")
else()
    set(FM_VST3_ARCH "${CMAKE_SYSTEM_PROCESSOR}-linux")
endif()

set(FM_VST3_BUNDLE "${CMAKE_BINARY_DIR}/FuzzMarlin_artefacts/VST3/${FM_PLUGIN_NAME}.vst3")

get_target_property(FM_JUCE_MODULES_DIR juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)

# The wrapper is compiled from a patched copy of its module in the build tree (cmake/plugin/*.patch says what the
# patch mends and why); this target finds the module's headers there too, so the wrapper's relative includes and
# the module header's are the same files. The copy is made again whenever the module, the patch or the copying
# script changes.
find_program(FM_PATCH_PROGRAM patch REQUIRED)
set(fm_client_dir "${FM_JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(fm_patched_modules_dir "${CMAKE_BINARY_DIR}/juce_patched")
set(fm_patched_client_dir "${fm_patched_modules_dir}/juce_audio_plugin_client")
set(fm_wrapper_patch "${PROJECT_SOURCE_DIR}/cmake/plugin/juce-vst3-run-loops.patch")
set(fm_patch_script "${PROJECT_SOURCE_DIR}/cmake/plugin/PatchJuceModule.cmake")
file(GLOB_RECURSE fm_client_files RELATIVE "${fm_client_dir}" CONFIGURE_DEPENDS "${fm_client_dir}/*")
list(TRANSFORM fm_client_files PREPEND "${fm_client_dir}/" OUTPUT_VARIABLE fm_client_originals)
list(TRANSFORM fm_client_files PREPEND "${fm_patched_client_dir}/" OUTPUT_VARIABLE fm_client_copies)
add_custom_command(
    OUTPUT ${fm_client_copies}
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${fm_client_dir}" "-DDEST_DIR=${fm_patched_client_dir}"
            "-DPATCH_FILE=${fm_wrapper_patch}" "-DPATCH_PROGRAM=${FM_PATCH_PROGRAM}" -P "${fm_patch_script}"
    DEPENDS ${fm_client_originals} "${fm_wrapper_patch}" "${fm_patch_script}"
    COMMENT "Patching JUCE's VST3 wrapper"
    VERBATIM)

add_library(FuzzMarlin_VST3 MODULE
    ${fm_patched_client_dir}/juce_audio_plugin_client_VST3.cpp
    ${PROJECT_SOURCE_DIR}/plugin/PluginEntry.cpp)

target_link_libraries(FuzzMarlin_VST3 PRIVATE fuzzmarlin fm_juce_all_headers)
target_include_directories(FuzzMarlin_VST3 BEFORE PRIVATE "${fm_patched_modules_dir}")

# "Kstr" and "fzmr" as the big-endian four-character codes JUCE and VST3 expect.
target_compile_definitions(FuzzMarlin_VST3 PRIVATE
    JucePlugin_Build_VST3=1
    JucePlugin_Build_VST=0
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_LV2=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_Name="${FM_PLUGIN_NAME}"
    JucePlugin_Desc="Guitar fuzz and distortion"
    JucePlugin_Manufacturer="Kestrum"
    JucePlugin_ManufacturerWebsite=""
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x4b737472
    JucePlugin_PluginCode=0x667a6d72
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_Version=${PROJECT_VERSION}
    JucePlugin_VersionString="${PROJECT_VERSION}"
    JucePlugin_VersionCode=0x10000
    JucePlugin_IsSynth=0
    JucePlugin_WantsMidiInput=0
    JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Enable_ARA=0
    JucePlugin_Vst3Category="Fx|Distortion")

# Only the entry points are exported (see the map); hidden visibility keeps the wrapper's own
# symbols out of the dynamic table as well and lets the compiler bind them directly.
set_target_properties(FuzzMarlin_VST3 PROPERTIES
    OUTPUT_NAME "${FM_PLUGIN_NAME}"
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${FM_VST3_BUNDLE}/Contents/${FM_VST3_ARCH}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/plugin/vst3-exports.map")
target_link_options(FuzzMarlin_VST3 PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin/vst3-exports.map"
    "LINKER:--no-undefined")

if(FM_BUILD_TESTS AND TARGET fuzzmarlin_tests)
    # The host test loads the bundle this target builds.
    add_dependencies(fuzzmarlin_tests FuzzMarlin_VST3)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/tests/plugin/VST3HostTest.cpp
                        ${PROJECT_SOURCE_DIR}/tests/plugin/VST3EditorsInOneHostTest.cpp
                 TARGET_DIRECTORY fuzzmarlin_tests APPEND PROPERTY
                 COMPILE_DEFINITIONS "FM_VST3_BUNDLE_PATH=\"${FM_VST3_BUNDLE}\"")
endif()
