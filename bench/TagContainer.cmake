# The tag manager's container expansion against protobuf's parse, on containers
# made by the tests' fixture builder (a header of the TagKit tests); the
# container cases load from the container server.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/TagContainerBench.cpp DEPS TagKit DemoContainerServer)
target_include_directories(TagContainerBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/libraries/TagKit)
