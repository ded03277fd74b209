wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/RemoteLoggerBench.cpp DEPS RemoteLogger LoggerViewer OpenSSL::SSL)
