# The frame cursor against glibc's backtrace() on one chain of 64 frames without frame
# pointers; the program counts heap allocations with a malloc of its own.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CrashReporterBench.cpp DEPS CrashReporter)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/CrashReporterBench.cpp PROPERTIES COMPILE_OPTIONS
  "-fomit-frame-pointer")
