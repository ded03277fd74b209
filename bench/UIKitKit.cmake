# The app's UI kit: the rope loader's physics and frames, the flip view's frames
# and its text printing, each against its reference (see UIKitKitBench.cpp).
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/UIKitKitBench.cpp DEPS WayminderAppUI)
# The flip view's printing is measured against PangoCairo on the text engine's
# pinned font map (a private header of CoreText).
target_link_libraries(UIKitKitBench PRIVATE PkgConfig::Pango PkgConfig::Cairo)
target_include_directories(UIKitKitBench PRIVATE ${PROJECT_SOURCE_DIR}/platform/CoreText/src)
