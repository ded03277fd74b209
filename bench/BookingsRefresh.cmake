# The refresh of all bookings through the travel manager on the demo backend
# (in process) against plain libcurl on one reused connection, the JSON codec
# and the mapper in one background save. The app's bundle (client
# certificates, object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/BookingsRefreshBench.cpp DEPS WayminderAppState DemoBackend JSONCodecLocal
                TestPKI CURL::libcurl)
wayminder_app_test_bundle(BookingsRefreshBench)
