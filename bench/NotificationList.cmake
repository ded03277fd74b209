# The notification list in the side-menu container's right panel with 100
# stored rows: a rebuild and the opening of one cell (its 0.5 s layout run to
# the end, one frame composed), against the same 100 cell views made from the
# cell's interface file with UINib, given the same texts and stacked in a
# scroll view, one frame composed. An in-memory store; the app's bundle is
# staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/NotificationListBench.cpp DEPS WayminderAppUI TestPKI)
wayminder_app_test_bundle(NotificationListBench)
# The tests' host of the front page (a header without gtest).
target_include_directories(NotificationListBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
