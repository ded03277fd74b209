# The notification drop-down flipping in a window against a flip view of the
# same size flipping alone, one composed frame each. The app's bundle (art,
# strings, object model) is staged beside it; the notifications live in an
# in-memory store.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/NotificationDropdownBench.cpp DEPS WayminderAppUI)
wayminder_app_test_bundle(NotificationDropdownBench)
