# The JSON codec on the bookings answer, with RapidJSON's DOM (rapidjson-dev,
# header-only, used here only) as the reference.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/JSONBench.cpp DEPS JSONCodecLocal)
target_include_directories(JSONBench SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIR})
