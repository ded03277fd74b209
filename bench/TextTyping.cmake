# 1,000 characters typed one at a time into a text field (the delegate asked,
# the text changed, the field laid out and redrawn per keystroke) against the
# same growing text laid out and drawn with Pango directly after each
# character. The reference uses the text engine's pinned font map (a private
# header of CoreText).
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TextTypingBench.cpp DEPS UIKit CoreText PkgConfig::Pango)
target_include_directories(TextTypingBench PRIVATE ${PROJECT_SOURCE_DIR}/platform/CoreText/src)
