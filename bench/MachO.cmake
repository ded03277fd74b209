# Mach-O lookups on the crash reporter's fixtures: the compact unwind lookup against a sorted
# array of the same function starts, and the Objective-C metadata search (first and repeated in
# one image) against the symbol-table search. The fixtures are linked here from their sources.
include(${PROJECT_SOURCE_DIR}/tests/libraries/DistKit/CrashReporter/fixtures/MachOFixtures.cmake)
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/MachOBench.cpp DEPS CrashReporter)
add_dependencies(MachOBench CrashReporterMachOFixtures)
target_include_directories(MachOBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/libraries/DistKit/CrashReporter
                                              ${_fixture_header_dir})
