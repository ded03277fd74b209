wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/DispatchBench.cpp DEPS Foundation)
