# The offline web pages with the demo backend's portal in process: (1) an
# update of the reservation page through the page cache against plain libcurl
# fetching the same files with the same concurrency; (3) the stored page shown
# offline by the cached page screen against a bare web view loading the same
# file (needs an X display). The app's bundle (client certificates, object
# model, the screen's interface file) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/WebPageCacheBench.cpp DEPS WayminderWebScreens DemoBackend JSONCodecLocal
                TestPKI CURL::libcurl)
wayminder_app_test_bundle(WebPageCacheBench)
