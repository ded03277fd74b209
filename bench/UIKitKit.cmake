# The app's UI kit: the rope loader's physics and frames, the flip view's frames
# and its text printing, each against its reference (see UIKitKitBench.cpp).
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/UIKitKitBench.cpp DEPS WayminderApp)
