# The flight status screens' figures (see FlightStatusBench.cpp), each against
# its reference in the same run, with the demo apps API in process. The app's
# bundle (art, strings, interface files, object model) is staged beside the
# program.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/FlightStatusBench.cpp DEPS WayminderAppUI DemoBackend TestPKI)
wayminder_app_test_bundle(FlightStatusBench)
# The benchmarks' host header reaches the front page tests' application delegate.
target_include_directories(FlightStatusBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
