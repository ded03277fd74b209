# Cold start to the first frame: two small programs, the app and a bare Cairo
# reference, each spawned by the benchmark and timed to their end. The app
# launches through the application's launch steps (a private header of UIKit);
# the reference uses the text engine's pinned font map (a private header of
# CoreText).
add_executable(ColdStartApp ${CMAKE_CURRENT_LIST_DIR}/ColdStart/ColdStartApp.cpp)
target_link_libraries(ColdStartApp PRIVATE UIKit)
target_include_directories(ColdStartApp PRIVATE ${PROJECT_SOURCE_DIR}/platform/UIKit/src)
add_executable(ColdStartBare ${CMAKE_CURRENT_LIST_DIR}/ColdStart/ColdStartBare.cpp)
target_link_libraries(ColdStartBare PRIVATE CoreText PkgConfig::Pango PkgConfig::Cairo)
target_include_directories(ColdStartBare PRIVATE ${PROJECT_SOURCE_DIR}/platform/CoreText/src)
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/ColdStartBench.cpp DEPS PkgConfig::Cairo)
target_compile_definitions(ColdStartBench PRIVATE COLD_START_APP="$<TARGET_FILE:ColdStartApp>"
                                                  COLD_START_BARE="$<TARGET_FILE:ColdStartBare>")
add_dependencies(ColdStartBench ColdStartApp ColdStartBare)
