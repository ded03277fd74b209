# The front page with the demo apps API in process and 20 bookings: the first
# refresh's insertions and a later refresh's replacements, from the background
# save to the pager at rest and one frame, against the same folder pages made
# directly in a plain paging scroll view; a display tick of a finger's swipe
# between a folder and the front banner against the still frame. The app's
# bundle (interface files, art, client certificates, object model) is staged
# beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/FrontPageBench.cpp DEPS WayminderAppUI DemoBackend TestPKI)
wayminder_app_test_bundle(FrontPageBench)
# The tests' host and counting front page (a header without gtest).
target_include_directories(FrontPageBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
