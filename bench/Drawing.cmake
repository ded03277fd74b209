# A drawRect:-like frame through CGContext against the same calls made on Cairo directly.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/DrawingBench.cpp DEPS CoreGraphics PkgConfig::Cairo)
