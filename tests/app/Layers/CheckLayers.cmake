# cmake -DBUILD_DIR=... -DUPWARD=<target> -DDOWNWARD=<target> -DREFUSED_HEADER=<include> -P CheckLayers.cmake
# Builds the two fixture targets: the downward one must build, the upward one
# must fail because its include of REFUSED_HEADER is not found.
foreach(_variable BUILD_DIR UPWARD DOWNWARD REFUSED_HEADER)
  if(NOT ${_variable})
    message(FATAL_ERROR "CheckLayers.cmake: ${_variable} is not set")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${DOWNWARD}
  RESULT_VARIABLE _status OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "An include of the layers below did not compile:\n${_output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${UPWARD}
  RESULT_VARIABLE _status OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_status EQUAL 0)
  message(FATAL_ERROR "An include of a layer above compiled; the layer's include root reaches too far")
endif()
string(FIND "${_output}" "${REFUSED_HEADER}: No such file or directory" _refused)
if(_refused EQUAL -1)
  message(FATAL_ERROR "The upward include failed for another reason than a missing header:\n${_output}")
endif()
message(STATUS "Upward include refused: ${REFUSED_HEADER}")
