# The flight status screens' figures (see FlightStatusBench.cpp), each against
# its reference in the same run. The app's bundle (art, strings, interface
# files) is staged beside the program.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/FlightStatusBench.cpp DEPS WayminderAppUI)
wayminder_app_test_bundle(FlightStatusBench)
