# A 1,000-row table of two-label, one-image cells flicked through one display
# tick at a time (pan, deceleration, tiling with reuse, layout, drawing and
# the composed frame), against composing a still frame of the same table.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TableScrollBench.cpp DEPS UIKit)
