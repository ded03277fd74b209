# The choose-flight box of a stored booking of 30 flights with 4 travellers
# each against a plain loop over the same segments' values and a plain table
# of the same rows. In-memory store, no network; the app's bundle (interface
# files, art, object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/ChangeOfFlightBench.cpp DEPS WayminderAppUI JSONCodecLocal TestPKI)
wayminder_app_test_bundle(ChangeOfFlightBench)
# The shared host of the front page's tests (a header without gtest).
target_include_directories(ChangeOfFlightBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
