# The libraries built into the package's binaries rather than linked from
# the system. Each is registered once by the CMake code that builds it:
#
#   voxlathe_embedded_library(NAME ffmpeg VERSION 5.1.9 LICENSE LGPL-2.1+
#     LICENSE_FILES LICENSES/LGPL-2.1.txt SOURCE /path/to/tree
#     [PATCHES patches/ffmpeg/0001-x.patch ...])
#
# LICENSE is the copyright file's short name, LICENSE_FILES the full texts
# (relative to the project's tree or absolute), which are installed into
# share/doc/voxlathe/licences/ under their own names, so that texts two
# libraries share are installed once and a library's own text (a BSD
# licence names its authors) gets a file of its own. SOURCE is the tree the
# build compiles and PATCHES the patches the build applies to it, in order:
# make source-archive puts both, with the version, into one tarball.
function(voxlathe_embedded_library)
  cmake_parse_arguments(PARSE_ARGV 0 LIB "" "NAME;VERSION;LICENSE;SOURCE" "LICENSE_FILES;PATCHES")
  foreach(field NAME VERSION LICENSE SOURCE LICENSE_FILES)
    if(NOT LIB_${field})
      message(FATAL_ERROR "voxlathe_embedded_library(${LIB_NAME}): no ${field}")
    endif()
  endforeach()
  get_property(known GLOBAL PROPERTY VOXLATHE_EMBEDDED_LIBRARIES)
  if(LIB_NAME IN_LIST known)
    message(FATAL_ERROR "voxlathe_embedded_library(${LIB_NAME}): registered twice")
  endif()
  foreach(list LICENSE_FILES PATCHES)
    set(absolute "")
    foreach(file IN LISTS LIB_${list})
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
      if(NOT EXISTS ${file})
        message(FATAL_ERROR "voxlathe_embedded_library(${LIB_NAME}): no file ${file}")
      endif()
      list(APPEND absolute ${file})
    endforeach()
    set(LIB_${list} ${absolute})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VOXLATHE_EMBEDDED_LIBRARIES ${LIB_NAME})
  foreach(field VERSION LICENSE SOURCE LICENSE_FILES PATCHES)
    set_property(GLOBAL PROPERTY VOXLATHE_EMBEDDED_${LIB_NAME}_${field} "${LIB_${field}}")
  endforeach()
endfunction()

# Called once every library is registered: installs the program's licence
# and the libraries' texts with the documentation, and writes the list that
# make source-archive reads.
function(voxlathe_embedded_finish)
  set(doc share/doc/voxlathe)
  install(FILES ${CMAKE_SOURCE_DIR}/COPYING DESTINATION ${doc})
  get_property(libraries GLOBAL PROPERTY VOXLATHE_EMBEDDED_LIBRARIES)
  set(texts "")
  set(listing "set(VOXLATHE_EMBEDDED_LIBRARIES \"${libraries}\")\n")
  foreach(name IN LISTS libraries)
    foreach(field VERSION LICENSE SOURCE LICENSE_FILES PATCHES)
      get_property(value GLOBAL PROPERTY VOXLATHE_EMBEDDED_${name}_${field})
      string(APPEND listing "set(VOXLATHE_EMBEDDED_${name}_${field} [==[${value}]==])\n")
    endforeach()
    get_property(files GLOBAL PROPERTY VOXLATHE_EMBEDDED_${name}_LICENSE_FILES)
    list(APPEND texts ${files})
  endforeach()
  list(REMOVE_DUPLICATES texts)
  set(names "")
  foreach(text IN LISTS texts)
    cmake_path(GET text FILENAME base)
    if(base IN_LIST names)
      message(FATAL_ERROR "two licence texts named ${base}: ${texts}")
    endif()
    list(APPEND names ${base})
  endforeach()
  if(texts)
    install(FILES ${texts} DESTINATION ${doc}/licences)
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/embedded-libraries.cmake CONTENT "${listing}" @ONLY)

  add_custom_target(source-archive
    COMMAND ${CMAKE_COMMAND} -DLIBRARIES=${CMAKE_BINARY_DIR}/embedded-libraries.cmake
      -DPROJECT=${PROJECT_NAME}-${PROJECT_VERSION} -DOUTPUT_DIR=${CMAKE_BINARY_DIR}
      -DGIT_TREE=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/source-archive.cmake
    COMMENT "Archiving the source of the embedded libraries" VERBATIM)

  add_test(NAME Licences.InstalledAsTheCopyrightFileSays
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
      -DWORK=${CMAKE_BINARY_DIR}/check-licences -P ${CMAKE_SOURCE_DIR}/cmake/check-licences.cmake)
  add_test(NAME SourceArchive.SameBytesFromTwoCopies
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_SOURCE_DIR}/cmake/source-archive.cmake
      -DWORK=${CMAKE_BINARY_DIR}/check-source-archive
      -P ${CMAKE_SOURCE_DIR}/cmake/check-source-archive.cmake)
endfunction()
