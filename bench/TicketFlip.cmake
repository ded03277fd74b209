# The trip summary's rows built from their interface files and drawn, against
# plain table cells with labels and images of the same looks and frames. The
# app's bundle (interface files, art, strings, object model) is staged beside
# it; the extras' models live in an in-memory store.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TicketFlipBench.cpp DEPS WayminderAppUI)
wayminder_app_test_bundle(TicketFlipBench)
