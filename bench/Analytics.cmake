# The analytics tracker's hit store, its dispatch pass and its compression, and
# the tag hit store, against plain SQLite and plain zlib.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/AnalyticsBench.cpp DEPS AnalyticsKit TagKit SQLite::SQLite3 ZLIB::ZLIB)
