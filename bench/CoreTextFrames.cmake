# 200 message-length attributed texts set, hit-tested and drawn through Core
# Text's framesetters, frames and lines against the same texts laid out, hit
# tested and drawn with Pango directly. The reference uses the text engine's
# pinned font map (a private header of CoreText).
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CoreTextFramesBench.cpp DEPS CoreText CoreGraphics PkgConfig::Pango)
target_include_directories(CoreTextFramesBench PRIVATE ${PROJECT_SOURCE_DIR}/platform/CoreText/src)
