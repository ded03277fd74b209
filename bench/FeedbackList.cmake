# The feedback list screen: a 200-message thread reloaded and scrolled to its end one display tick
# at a time, against the same rows made of plain labels, and the screen with its labels' link
# detection off. The program's bundle (the kit's resources) lies in a folder of its own.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/FeedbackListBench.cpp DEPS DistKitScreens)
wayminder_distkit_test_bundle(FeedbackListBench DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/FeedbackListBundle
                              INFO_VALUES CFBundleIdentifier com.quillfare.wayminder.feedback-list-bench)
target_compile_definitions(FeedbackListBench PRIVATE FEEDBACK_LIST_BENCH_BUNDLE="${CMAKE_CURRENT_BINARY_DIR}/FeedbackListBundle")
