# voxlathe_patched_copy(TREE dir COPY dir WHAT name [REBUILD dir...] [PATCHES file...])
#
# The copy of a library's source tree that the build compiles: TREE copied
# to COPY with PATCHES applied in order (scripts/patch-source.sh), made again
# only when the tree or a patch changes, so that the tree given stays as it
# is. When the copy is made again, each REBUILD directory (a build tree whose
# dependency files name the old copy's sources) is removed, and its build
# starts again, configure included. WHAT names the patches' folder in the
# message of a patch that does not apply.
function(voxlathe_patched_copy)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TREE;COPY;WHAT" "REBUILD;PATCHES")
  set(copied "")
  if(EXISTS ${ARG_COPY}.patches)
    file(READ ${ARG_COPY}.patches copied)
  endif()
  execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/patch-source.sh ${ARG_TREE} ${ARG_COPY}
      ${ARG_PATCHES}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the patches in patches/${ARG_WHAT} do not apply to ${ARG_TREE}")
  endif()
  file(READ ${ARG_COPY}.patches patched)
  if(NOT patched STREQUAL copied AND ARG_REBUILD)
    file(REMOVE_RECURSE ${ARG_REBUILD})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_PATCHES}
    ${CMAKE_SOURCE_DIR}/scripts/patch-source.sh)
endfunction()

# voxlathe_source_tree(RESULT var NAME prefix GIVEN path UNPACK dir [STALE dir...])
#
# The tree a library is built from: GIVEN itself, or, for a .tar.xz or
# .tar.gz, its one top directory unpacked into UNPACK. The tarball is checked
# against ${NAME}_SHA256 when that is set, and unpacked again (each STALE
# directory removed with it) only when its bytes change. NAME is the prefix
# of the library's cache variables, as the messages name them.
function(voxlathe_source_tree)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "RESULT;NAME;GIVEN;UNPACK" "STALE")
  set(expected "${${ARG_NAME}_SHA256}")
  if(NOT ARG_GIVEN MATCHES "\\.tar\\.(xz|gz)$")
    if(expected)
      message(FATAL_ERROR "${ARG_NAME}_SHA256 checks a tarball; ${ARG_GIVEN} is not one")
    endif()
    get_filename_component(tree ${ARG_GIVEN} ABSOLUTE)
    set(${ARG_RESULT} ${tree} PARENT_SCOPE)
    return()
  endif()
  file(SHA256 ${ARG_GIVEN} sha256)
  if(expected AND NOT expected STREQUAL sha256)
    message(FATAL_ERROR "${ARG_NAME}_SOURCE: ${ARG_GIVEN} has sha256 ${sha256}, "
      "not the ${ARG_NAME}_SHA256 given, ${expected}")
  endif()
  set(unpacked "")
  if(EXISTS ${ARG_UNPACK}.sha256)
    file(READ ${ARG_UNPACK}.sha256 unpacked)
  endif()
  if(NOT unpacked STREQUAL sha256)
    file(REMOVE_RECURSE ${ARG_UNPACK} ${ARG_UNPACK}.sha256 ${ARG_STALE})
    file(ARCHIVE_EXTRACT INPUT ${ARG_GIVEN} DESTINATION ${ARG_UNPACK})
    file(WRITE ${ARG_UNPACK}.sha256 ${sha256})
  endif()
  file(GLOB tree LIST_DIRECTORIES true ${ARG_UNPACK}/*)
  list(LENGTH tree count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${ARG_NAME}_SOURCE: ${ARG_GIVEN} holds ${count} entries at its top, not one tree")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_GIVEN})
  set(${ARG_RESULT} ${tree} PARENT_SCOPE)
endfunction()
