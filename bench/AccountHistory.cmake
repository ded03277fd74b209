# The travel history of 300 past reservations in an in-memory store, pushed
# and scrolled to its end on the manual clock, against a plain table
# controller with the same rows; a save of 100 rows merged under the shown
# history against the plain table's reload; and the add-booking page's name
# preparation against ICU's upper-casing (see AccountHistoryBench.cpp). The
# app's bundle (interface files, art, strings, object model) is staged beside
# the program.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/AccountHistoryBench.cpp DEPS WayminderAppUI TestPKI ICU::uc)
wayminder_app_test_bundle(AccountHistoryBench)
