# Presentation values of 1,000 layers with running animations against the same layers without.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/LayerAnimationBench.cpp DEPS QuartzCore)
