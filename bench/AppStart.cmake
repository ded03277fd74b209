# The app's own start and its container's frames, against references of the
# same run: the cold-start small app (ColdStart.cmake) and the bare engine
# (WebViewStartup.cmake) as floors of the start, the still frame for the
# container's frames. The app's executable and the demo servers' program are
# spawned; the container's frames come from the app launched in the benchmark
# itself, on the bundle beside the executable.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/AppStartBench.cpp DEPS WayminderShell PkgConfig::Cairo)
target_compile_definitions(AppStartBench PRIVATE WAYMINDER_APP="$<TARGET_FILE:Wayminder>"
                                                 WAYMINDER_APP_BUNDLE="$<TARGET_FILE_DIR:Wayminder>/Resources"
                                                 DEMO_SERVERS_PROGRAM="$<TARGET_FILE:wayminder-demo-servers>"
                                                 APP_STORE_ID="${WAYMINDER_APP_STORE_ID}"
                                                 COLD_START_APP="$<TARGET_FILE:ColdStartApp>"
                                                 WEB_VIEW_STARTUP_BARE="$<TARGET_FILE:WebViewStartupBare>")
target_include_directories(AppStartBench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(AppStartBench Wayminder wayminder-demo-servers ColdStartApp WebViewStartupBare)
