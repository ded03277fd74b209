# The ticket's front side filled against its interface file filled by a plain
# controller; the barcode on a miss through the API client against libcurl,
# gdk-pixbuf and Cairo; the demo apps API's barcode against zint alone. The
# demo apps API runs in process; the app's bundle (interface files, art,
# client certificates, object model) is staged beside it.
find_package(Zint REQUIRED)
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TicketBench.cpp DEPS WayminderAppUI DemoBackend TestPKI CURL::libcurl
                PkgConfig::GdkPixbuf PkgConfig::Cairo Zint::Zint)
wayminder_app_test_bundle(TicketBench)
# The shared host of the front page's tests (a header without gtest), and the
# demo apps API's barcode and boarding data.
target_include_directories(TicketBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage
                                               ${PROJECT_SOURCE_DIR}/tools/DemoBackend/src)
