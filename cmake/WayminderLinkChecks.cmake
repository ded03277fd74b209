# Checks of what programs link, run once every target is defined (at the end of
# the top-level CMakeLists.txt).
#
# platform/UIKitHost links GTK and needs an X display. The programs labelled
# threaded run again under ThreadSanitizer, where nothing has a display, and
# GTK's and GLib's hand-overs between their threads are invisible to it; fuzz
# targets run headless too. So neither may link UIKitHost, directly or through
# the libraries they link: the configure stops and names the way it comes in.

# The chain of targets by which `target` links `wanted` ("A -> B -> wanted"),
# or "" when it does not. PRIVATE dependencies of static libraries count (they
# are linked all the same); generator expressions other than $<LINK_ONLY:...>
# are not followed.
function(_wayminder_link_chain target wanted out)
  set(_paths ${target})
  set(_seen ${target})
  while(_paths)
    list(POP_FRONT _paths _path)
    string(REGEX REPLACE ".* -> " "" _current "${_path}")
    set(_links "")
    get_target_property(_type ${_current} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_current} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_interface ${_current} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    foreach(_link IN LISTS _links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
      if(NOT TARGET "${_link}")
        continue()
      endif()
      get_target_property(_aliased "${_link}" ALIASED_TARGET)
      if(_aliased)
        set(_link ${_aliased})
      endif()
      if(_link STREQUAL wanted)
        set(${out} "${_path} -> ${wanted}" PARENT_SCOPE)
        return()
      endif()
      if(NOT _link IN_LIST _seen)
        list(APPEND _seen ${_link})
        list(APPEND _paths "${_path} -> ${_link}")
      endif()
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(wayminder_check_display_links)
  if(NOT TARGET UIKitHost)
    return()
  endif()
  get_property(_threaded GLOBAL PROPERTY WAYMINDER_THREADED_TESTS)
  get_property(_fuzz GLOBAL PROPERTY WAYMINDER_FUZZ_TARGETS)
  foreach(_program IN LISTS _threaded _fuzz)
    _wayminder_link_chain(${_program} UIKitHost _chain)
    if(NOT _chain)
      continue()
    endif()
    if(_program IN_LIST _threaded)
      set(_what "a test program labelled threaded, which runs again under ThreadSanitizer without a display: move the GTK part to a program labelled display")
    else()
      set(_what "a fuzz target, and fuzz targets run without a display")
    endif()
    message(FATAL_ERROR "${_program} links GTK through UIKitHost (${_chain}), but it is ${_what}.")
  endforeach()
endfunction()
