# Remote images in image views: the front page's banner loaded from the demo
# apps API (in process) through the image view category and stored, against
# libcurl, gdk-pixbuf and Cairo doing the same; and loads of a cached URL
# through the category against an NSCache lookup and the image set.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/BannerBench.cpp DEPS NKNetworking UIKit QuartzCore DemoBackend TestPKI
                CURL::libcurl PkgConfig::GdkPixbuf PkgConfig::Cairo)
