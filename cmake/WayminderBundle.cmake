# wayminder_bundle(<name>
#   [DESTINATION <folder>]           the bundle folder; by default "Resources" beside
#                                    the executable <name>, the main bundle's place
#   INFO_PLIST <template>            Info.plist made from the template at configure
#                                    time: @KEY@ is replaced by the value given in
#   [INFO_VALUES <KEY> <value> ...]
#   [STRINGS <folder.lproj> ...]     strings tables, copied as <folder.lproj>/
#   [MODELS <model.wmmodel> ...]     object models, copied to the top of the bundle
#   [RESOURCES <file or folder> ...] other resources, copied to the top of the bundle; a folder
#                                    made at build time is registered as the global property
#                                    WAYMINDER_BUILT_RESOURCE:<folder> = "<target>;<stamp file>"
#   [GENERATED <file> ...]           files that tools make at build time, copied
#   [GENERATED_BY <target> ...]      once the targets that make them have run
#   [GENERATED_STAMPS <file> ...]    outputs of those targets' rules that change whenever
#                                    the generated files do: the bundle is staged again
#   [COMMIT_HASH])                   @GCGitCommitHash@ of the template is filled at
#                                    build time, at every build, with the source
#                                    tree's git commit ("unknown" outside a checkout)
#
# Stages the bundle in the build tree with a target <name>_bundle, made part of
# the default build and, when <name> is an executable, built before it. The
# app's bundle and every test program's bundle are made this way, so that
# NSBundle::mainBundle() of a program finds its resources where the app would.
function(wayminder_bundle name)
  cmake_parse_arguments(ARG "COMMIT_HASH" "DESTINATION;INFO_PLIST"
    "INFO_VALUES;STRINGS;MODELS;RESOURCES;GENERATED;GENERATED_BY;GENERATED_STAMPS" ${ARGN})
  if(NOT ARG_INFO_PLIST)
    message(FATAL_ERROR "wayminder_bundle(${name}): INFO_PLIST is missing")
  endif()
  if(NOT ARG_DESTINATION)
    if(NOT TARGET ${name})
      message(FATAL_ERROR "wayminder_bundle(${name}): DESTINATION is missing and ${name} is no target")
    endif()
    get_target_property(_dir ${name} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT _dir)
      set(_dir ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set(ARG_DESTINATION ${_dir}/Resources)
  endif()

  # Info.plist from its template.
  list(LENGTH ARG_INFO_VALUES _count)
  math(EXPR _odd "${_count} % 2")
  if(_odd)
    message(FATAL_ERROR "wayminder_bundle(${name}): INFO_VALUES takes pairs of a key and a value")
  endif()
  while(ARG_INFO_VALUES)
    list(POP_FRONT ARG_INFO_VALUES _key _value)
    set(${_key} "${_value}")
  endwhile()
  # The commit is filled in at build time (below), so the placeholder stays.
  set(GCGitCommitHash "@GCGitCommitHash@")
  get_filename_component(_template ${ARG_INFO_PLIST} ABSOLUTE)
  set(_staging ${CMAKE_CURRENT_BINARY_DIR}/${name}_bundle)
  configure_file(${_template} ${_staging}/Info.plist @ONLY)

  set(_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DESTINATION})
  if(NOT ARG_COMMIT_HASH)
    list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_staging}/Info.plist
                                  ${ARG_DESTINATION}/Info.plist)
  endif()
  set(_depends ${_staging}/Info.plist)
  foreach(_folder IN LISTS ARG_STRINGS)
    get_filename_component(_folder ${_folder} ABSOLUTE)
    get_filename_component(_leaf ${_folder} NAME)
    file(GLOB _tables CONFIGURE_DEPENDS ${_folder}/*)
    list(APPEND _depends ${_tables})
    list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${_folder} ${ARG_DESTINATION}/${_leaf})
  endforeach()
  foreach(_file IN LISTS ARG_MODELS ARG_RESOURCES)
    get_filename_component(_file ${_file} ABSOLUTE)
    get_filename_component(_leaf ${_file} NAME)
    # A folder that a target puts together at build time (such as DistKitResources.bundle) names
    # that target and the file it touches when done: staged after it, again whenever it changes.
    get_property(_built GLOBAL PROPERTY WAYMINDER_BUILT_RESOURCE:${_file})
    if(_built)
      list(GET _built 0 _maker)
      list(GET _built 1 _made)
      list(APPEND ARG_GENERATED_BY ${_maker})
      list(APPEND _depends ${_made})
      list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${_file} ${ARG_DESTINATION}/${_leaf})
    elseif(IS_DIRECTORY ${_file})
      file(GLOB_RECURSE _inside CONFIGURE_DEPENDS ${_file}/*)
      list(APPEND _depends ${_inside})
      list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${_file} ${ARG_DESTINATION}/${_leaf})
    else()
      list(APPEND _depends ${_file})
      list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_file} ${ARG_DESTINATION}/${_leaf})
    endif()
  endforeach()
  # The generated files (interface files, images, certificates: over a hundred for the app) in one
  # command: a command a file spent most of a bundle's staging on starting cmake.
  if(ARG_GENERATED)
    list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_GENERATED} ${ARG_DESTINATION}/)
  endif()

  set(_stamp ${_staging}/staged.stamp)
  add_custom_command(OUTPUT ${_stamp}
    ${_commands}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_depends} ${ARG_GENERATED_BY} ${ARG_GENERATED_STAMPS}
    COMMENT "Staging the bundle of ${name} in ${ARG_DESTINATION}"
    VERBATIM)
  add_custom_target(${name}_bundle ALL DEPENDS ${_stamp})
  if(ARG_COMMIT_HASH)
    # No output file: runs at every build; the script rewrites Info.plist only when its text changes.
    find_program(WAYMINDER_GIT git)
    add_custom_target(${name}_commit_hash ALL
      COMMAND ${CMAKE_COMMAND} -DGIT=${WAYMINDER_GIT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DINPUT=${_staging}/Info.plist -DOUTPUT=${ARG_DESTINATION}/Info.plist
              -P ${PROJECT_SOURCE_DIR}/cmake/WayminderCommitHash.cmake
      VERBATIM)
    add_dependencies(${name}_commit_hash ${name}_bundle)
    if(TARGET ${name})
      add_dependencies(${name} ${name}_commit_hash)
    endif()
  endif()
  if(ARG_GENERATED_BY)
    add_dependencies(${name}_bundle ${ARG_GENERATED_BY})
  endif()
  if(TARGET ${name})
    add_dependencies(${name} ${name}_bundle)
  endif()
  # The programs of one folder share its Resources: their bundles are staged one after another, since two
  # copies of the same file at once can collide (one command truncates what the other is writing).
  set(_key WAYMINDER_BUNDLE_LAST_IN:${ARG_DESTINATION})
  get_property(_previous GLOBAL PROPERTY ${_key})
  if(_previous)
    add_dependencies(${name}_bundle ${_previous})
  endif()
  if(ARG_COMMIT_HASH)
    set_property(GLOBAL PROPERTY ${_key} ${name}_commit_hash)
  else()
    set_property(GLOBAL PROPERTY ${_key} ${name}_bundle)
  endif()
endfunction()
