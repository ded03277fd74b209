wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/URLLoadingBench.cpp DEPS FoundationNetworking TestServer CURL::libcurl)
