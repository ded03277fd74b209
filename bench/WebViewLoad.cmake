# The web view's first load from process start: an app whose web view loads a
# small loopback page and answers a script about it, against the bare engine
# doing the same; both spawned by the benchmark, which serves the page. The app
# launches through the application's launch steps (a private header of UIKit).
add_executable(WebViewLoadApp ${CMAKE_CURRENT_LIST_DIR}/WebViewStartup/WebViewLoadApp.cpp)
target_link_libraries(WebViewLoadApp PRIVATE UIKitWebView UIKit FoundationNetworking)
target_include_directories(WebViewLoadApp PRIVATE ${PROJECT_SOURCE_DIR}/platform/UIKit/src ${CMAKE_CURRENT_LIST_DIR})
add_executable(WebViewLoadBare ${CMAKE_CURRENT_LIST_DIR}/WebViewStartup/WebViewLoadBare.cpp)
target_link_libraries(WebViewLoadBare PRIVATE PkgConfig::WebKitGtk)
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/WebViewLoadBench.cpp DEPS TestServer)
target_compile_definitions(WebViewLoadBench PRIVATE WEB_VIEW_LOAD_APP="$<TARGET_FILE:WebViewLoadApp>"
                                                    WEB_VIEW_LOAD_BARE="$<TARGET_FILE:WebViewLoadBare>")
target_include_directories(WebViewLoadBench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(WebViewLoadBench WebViewLoadApp WebViewLoadBare)
