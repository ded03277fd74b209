# Loading a screen of 151 views from an interface file against building the
# same tree in code with the same values.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/NibLoadBench.cpp DEPS UIKit)
wayminder_interface_files(NibLoadBench DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/NibLoadBundle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NibLoad/NibLoad150.ui.json)
target_compile_definitions(NibLoadBench PRIVATE WAYMINDER_NIBLOAD_BUNDLE="${CMAKE_CURRENT_BINARY_DIR}/NibLoadBundle")
