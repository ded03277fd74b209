# The JSON codec on the bookings answer, with RapidJSON's DOM (rapidjson-dev,
# header-only, used here only) as the reference.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
if(NOT TARGET RapidJSON::RapidJSON)
  add_library(RapidJSON::RapidJSON INTERFACE IMPORTED)
  set_target_properties(RapidJSON::RapidJSON PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${RAPIDJSON_INCLUDE_DIR})
endif()
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/JSONBench.cpp DEPS JSONCodecLocal RapidJSON::RapidJSON)
