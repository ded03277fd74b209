# The change of flight's screens against their references, with the demo apps
# API in process (the change profile logged in, an in-memory store): the
# choose-flight box of a booking of 30 flights with 4 travellers against a
# plain loop over the same segments' values and a plain table of the same
# rows; the change-flight screen's window against the bare availability round
# trip and an empty screen's frame; the list of 80 routes scrolled a display
# tick at a time against a plain table. The app's bundle (interface files,
# art, client certificates, object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/ChangeOfFlightBench.cpp DEPS WayminderAppUI DemoBackend JSONCodecLocal
                TestPKI)
wayminder_app_test_bundle(ChangeOfFlightBench)
# The shared host of the front page's tests (a header without gtest).
target_include_directories(ChangeOfFlightBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
