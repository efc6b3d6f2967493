# The names of the fuzz targets, the first column of fuzz/targets.txt, into
# `out`; an edit of the list configures the build again.
function(voxlathe_fuzz_targets out)
  set(list_file ${CMAKE_SOURCE_DIR}/fuzz/targets.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} rows REGEX "^[a-z]")
  set(names)
  foreach(row ${rows})
    string(REGEX MATCH "^[a-z0-9_]+" name "${row}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
