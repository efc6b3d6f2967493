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
