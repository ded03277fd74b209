# A bookings refresh: the answer decoded and mapped onto the app's store in one
# background save. The app's bundle (with its object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/MappingBench.cpp DEPS WayminderAppModel JSONCodecLocal)
target_include_directories(MappingBench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
wayminder_app_test_bundle(MappingBench)
