# The object store against plain SQLite statements on the same rows.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CoreDataBench.cpp DEPS CoreData SQLite::SQLite3)
