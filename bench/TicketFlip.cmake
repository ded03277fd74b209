# The ticket page's flip and the cover deck against still frames of the same
# screens, and the tap on a folder up to the deck's first frame against the
# same collection built and composed, on the front page's test host with the
# demo apps API in process; the trip summary's rows built from their
# interface files and drawn, against plain table cells with labels and images
# of the same looks and frames. The app's bundle (interface files, art,
# strings, client certificates, object model) is staged beside it; the store
# lives in memory.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TicketFlipBench.cpp DEPS WayminderAppUI DemoBackend TestPKI)
wayminder_app_test_bundle(TicketFlipBench)
# The front page's test host (a header without gtest).
target_include_directories(TicketFlipBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
