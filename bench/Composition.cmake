# The layer compositor on a front-page-like frame against the same drawing in
# Cairo and a plain blit, and a card turned in perspective against it flat.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CompositionBench.cpp DEPS QuartzCore PkgConfig::Cairo)
