wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/DateFormatterBench.cpp DEPS Foundation)
