# The API client on the demo backend (in process) against plain libcurl on one
# reused connection: echo round trips, and a configuration refresh with its
# background save. The app's bundle (client certificates, object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/APIClientBench.cpp DEPS WayminderAppBackend DemoBackend JSONCodecLocal TestPKI
                CURL::libcurl)
wayminder_app_test_bundle(APIClientBench)
