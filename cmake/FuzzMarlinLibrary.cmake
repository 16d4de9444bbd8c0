# Our code as one static library per layer (see FuzzMarlinLayers.cmake), and `fuzzmarlin`, the whole stack,
# which the application, the plug-in, the tests, the benchmarks and the tools link.

include(${CMAKE_CURRENT_LIST_DIR}/FuzzMarlinLayers.cmake)

add_subdirectory(theme)
add_subdirectory(core)
add_subdirectory(effects)
add_subdirectory(chain)
add_subdirectory(presets)
add_subdirectory(plugin)
add_subdirectory(look)
add_subdirectory(widgets)
add_subdirectory(dialogs)
add_subdirectory(editor)
add_subdirectory(standalone)

# The processor's createEditor is the one call from a layer into a higher one: the plug-in layer sees the
# editor's factory header (scripts/check-layers.sh allows nothing else) and its users link the editor.
target_include_directories(fm_plugin PRIVATE "${FM_LAYER_INCLUDE_ROOT}/editor")
target_link_libraries(fm_plugin INTERFACE fm_editor)

# The generated resource table (images, fonts, texts, icons, factory presets) joins the core layer.
include(${CMAKE_CURRENT_LIST_DIR}/FuzzMarlinResources.cmake)

add_library(fuzzmarlin INTERFACE)
add_library(fuzzmarlin::fuzzmarlin ALIAS fuzzmarlin)
target_link_libraries(fuzzmarlin INTERFACE fm_standalone)
