# The trip summary of a generated booking (three routes of two flights, nine
# travellers, six offers) in an in-memory store, pushed and scrolled to its
# end on the manual clock, against a plain table controller with the same
# rows; and the share of making its cells from their interface files (see
# CheckinTripSummaryBench.cpp). The app's bundle (interface files, art,
# strings, object model) is staged beside the program.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CheckinTripSummaryBench.cpp DEPS WayminderAppUI TestPKI)
wayminder_app_test_bundle(CheckinTripSummaryBench)
