# A tap on a button five levels deep in a window of 500 views, through the
# application's event delivery, against a plain point-in-rectangle walk.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TouchToActionBench.cpp DEPS UIKit)
