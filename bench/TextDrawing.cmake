# 1,000 label-sized texts measured and drawn through the UI kit's string
# functions against the same layouts made and drawn with Pango directly. The
# reference uses the text engine's pinned font map (a private header of CoreText).
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TextDrawingBench.cpp DEPS UIKit CoreText PkgConfig::Pango)
target_include_directories(TextDrawingBench PRIVATE ${PROJECT_SOURCE_DIR}/platform/CoreText/src)
