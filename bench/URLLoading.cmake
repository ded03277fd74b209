wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/URLLoadingBench.cpp DEPS FoundationNetworking NKNetworking TestServer CURL::libcurl)
