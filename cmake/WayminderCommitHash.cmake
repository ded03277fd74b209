# Writes OUTPUT from the Info.plist INPUT with @GCGitCommitHash@ replaced by the
# commit of the git checkout at SOURCE_DIR, or "unknown" when there is no git
# (GIT empty or not found) or no checkout. OUTPUT is written only when its text
# changes, so that what depends on it is not rebuilt at every build.
#   cmake -DGIT=<git> -DSOURCE_DIR=<dir> -DINPUT=<file> -DOUTPUT=<file> -P WayminderCommitHash.cmake
set(_hash "unknown")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify HEAD
    OUTPUT_VARIABLE _head RESULT_VARIABLE _result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_result EQUAL 0 AND _head MATCHES "^[0-9a-f]+$")
    set(_hash "${_head}")
  endif()
endif()
file(READ ${INPUT} _text)
string(REPLACE "@GCGitCommitHash@" "${_hash}" _text "${_text}")
set(_old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUTPUT} "${_text}")
endif()
