# The crash upload: ten stored reports of about 200 KiB turned into one request body by the crash
# manager, against concatenating the same pre-formatted texts with the same framing.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CrashUploadBench.cpp DEPS DistKit DemoDistributionService)
