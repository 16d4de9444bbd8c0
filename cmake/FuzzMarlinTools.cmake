# Command-line tools built with the product: fm_render runs a WAV file through the processor offline.

add_executable(fm_render ${PROJECT_SOURCE_DIR}/tools/render/RenderMain.cpp)
target_link_libraries(fm_render PRIVATE fuzzmarlin)
fm_use_juce_pch(fm_render)
target_compile_options(fm_render PRIVATE ${FM_WARNING_FLAGS})

if(FM_BUILD_TESTS)
    find_package(Python3 COMPONENTS Interpreter)
    if(Python3_Interpreter_FOUND)
        add_test(NAME Tools.RenderWav
                 COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/render/test_render.py $<TARGET_FILE:fm_render>)
        set_tests_properties(Tools.RenderWav PROPERTIES TIMEOUT 300)
    endif()
endif()
