wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/VersionCheckBench.cpp DEPS VersionChecker DemoAppStoreLookup)
