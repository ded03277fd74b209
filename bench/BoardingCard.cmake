# A boarding card filled up to its first frame against its interface file
# filled by a plain controller with gdk-pixbuf's barcode; the pager's opening
# flip against its still frame; its rebuild on a bookings refresh against the
# pager made once. The demo apps API runs in process; the app's bundle
# (interface files, art, client certificates, object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/BoardingCardBench.cpp DEPS WayminderAppUI DemoBackend TestPKI
                PkgConfig::GdkPixbuf PkgConfig::Cairo)
wayminder_app_test_bundle(BoardingCardBench)
# The shared host of the front page's tests (a header without gtest).
target_include_directories(BoardingCardBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
