wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/PredicateBench.cpp DEPS Foundation)
