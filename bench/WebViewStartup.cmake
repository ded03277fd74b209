# Start-up of an app whose launch asks an off-screen web view for the user
# agent, to its first composed frame, against the sum of two floors: the bare
# engine answering the same script, and the bare drawing program of the
# cold-start benchmark (ColdStart.cmake's ColdStartBare) drawing the same
# screen. All spawned by the benchmark.
add_executable(WebViewStartupApp ${CMAKE_CURRENT_LIST_DIR}/WebViewStartup/WebViewStartupApp.cpp)
target_link_libraries(WebViewStartupApp PRIVATE UIKitWebView UIKit)
target_include_directories(WebViewStartupApp PRIVATE ${PROJECT_SOURCE_DIR}/platform/UIKit/src ${CMAKE_CURRENT_LIST_DIR})
add_executable(WebViewStartupBare ${CMAKE_CURRENT_LIST_DIR}/WebViewStartup/WebViewStartupBare.cpp)
target_link_libraries(WebViewStartupBare PRIVATE PkgConfig::WebKitGtk)
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/WebViewStartupBench.cpp DEPS PkgConfig::Cairo)
target_compile_definitions(WebViewStartupBench PRIVATE WEB_VIEW_STARTUP_APP="$<TARGET_FILE:WebViewStartupApp>"
                                                       WEB_VIEW_STARTUP_BARE="$<TARGET_FILE:WebViewStartupBare>"
                                                       COLD_START_BARE="$<TARGET_FILE:ColdStartBare>")
target_include_directories(WebViewStartupBench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(WebViewStartupBench WebViewStartupApp WebViewStartupBare ColdStartBare)
