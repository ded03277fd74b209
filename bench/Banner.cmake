# Remote images in image views: loads of a cached URL through the image view
# category against an NSCache lookup and the image set.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/BannerBench.cpp DEPS NKNetworking UIKit)
