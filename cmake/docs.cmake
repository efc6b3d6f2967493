# The manual page and the files of share/doc/voxlathe/, compressed the way
# Debian ships them (gzip -9n: no name, no time stamp, so builds repeat).
find_program(GZIP_PROGRAM gzip REQUIRED)

set(VOXLATHE_DOC_OUT ${CMAKE_BINARY_DIR}/doc)
# The latest changelog entry carries the project's version and maintainer.
configure_file(doc/changelog.in ${VOXLATHE_DOC_OUT}/changelog @ONLY)

add_custom_command(OUTPUT ${VOXLATHE_DOC_OUT}/voxlathe.1.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/doc/voxlathe.1 > ${VOXLATHE_DOC_OUT}/voxlathe.1.gz
  DEPENDS doc/voxlathe.1 VERBATIM)
add_custom_command(OUTPUT ${VOXLATHE_DOC_OUT}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${VOXLATHE_DOC_OUT}/changelog > ${VOXLATHE_DOC_OUT}/changelog.gz
  DEPENDS ${VOXLATHE_DOC_OUT}/changelog VERBATIM)
add_custom_target(docs ALL DEPENDS ${VOXLATHE_DOC_OUT}/voxlathe.1.gz ${VOXLATHE_DOC_OUT}/changelog.gz)

install(FILES ${VOXLATHE_DOC_OUT}/voxlathe.1.gz DESTINATION share/man/man1)

# groff exits with 0 on warnings too; the check is that it prints nothing.
add_test(NAME ManPage.GroffPrintsNoWarning
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/doc/voxlathe.1 -P ${CMAKE_CURRENT_LIST_DIR}/check-man.cmake)
# The program's copyright file, with the embedded decoder's paragraphs when
# it is built in (cmake/ffmpeg.cmake).
file(READ doc/copyright VOXLATHE_COPYRIGHT)
file(CONFIGURE OUTPUT ${VOXLATHE_DOC_OUT}/copyright
  CONTENT "${VOXLATHE_COPYRIGHT}${VOXLATHE_EMBEDDED_COPYRIGHT}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/copyright)
install(FILES ${VOXLATHE_DOC_OUT}/copyright ${VOXLATHE_DOC_OUT}/changelog.gz
  DESTINATION share/doc/voxlathe)
# COPYING and the embedded libraries' licence texts beside the copyright
# file, which names them.
voxlathe_embedded_finish()
