# The crash report file: the crash log writer against protobuf-c's packing of the same report, and
# the reader against protobuf-c's bare unpacking of it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CrashReportBench.cpp DEPS CrashReporter)
target_include_directories(CrashReportBench SYSTEM PRIVATE ${CRK_PROTOBUF_INCLUDE_DIR})
target_link_libraries(CrashReportBench PRIVATE PkgConfig::PROTOBUF_C)
