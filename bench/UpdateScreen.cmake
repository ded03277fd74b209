# The beta update screen with ten builds, from its view's load until every row has its measured
# height, against one bare web view loading the same ten pages one after another and answering the
# same script. The program's bundle is a test build's of version 1.2 (45) with the kit's resources
# and the test app icons, in a folder of its own (the app's benchmarks share the one beside them).
# Needs an X display.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/UpdateScreenBench.cpp DEPS DistKitScreens)
wayminder_distkit_test_bundle(UpdateScreenBench DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/UpdateScreenBundle
                              INFO_VALUES CFBundleIdentifier com.quillfare.wayminder.update-screen-bench
                                          CFBundleShortVersionString 1.2 CFBundleVersion 45
                              RESOURCES ${PROJECT_SOURCE_DIR}/tests/libraries/DistKit/Classes/Update/data/embedded.mobileprovision
                              APP_ICONS)
target_compile_definitions(UpdateScreenBench PRIVATE UPDATE_SCREEN_BENCH_BUNDLE="${CMAKE_CURRENT_BINARY_DIR}/UpdateScreenBundle")
