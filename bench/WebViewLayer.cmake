# The web view's layer refresh after the engine drew: the engine's pixels copied
# into the layer's contents, against a plain blit of the same pixels. Reaches
# the engine's page through the web view's private headers.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/WebViewLayerBench.cpp DEPS UIKitWebView UIKit PkgConfig::Cairo)
target_include_directories(WebViewLayerBench PRIVATE ${PROJECT_SOURCE_DIR}/platform/UIKitWebView/src
                                                     ${CMAKE_CURRENT_LIST_DIR})
