# cmake -DSCRIPT=source-archive.cmake -DWORK=dir -P check-source-archive.cmake:
# archives one small library twice, from two copies of its tree that differ
# in time stamps, permissions and directory, and fails unless both tarballs
# are the same bytes and hold the tree, its patch and the list as expected.
file(REMOVE_RECURSE ${WORK})
set(first ${WORK}/first/lib-1.2)
file(MAKE_DIRECTORY ${first}/src ${WORK}/patches)
file(WRITE ${first}/src/b.c "int b;\n")
file(WRITE ${first}/src/a.c "int a;\n")
file(WRITE ${first}/configure "#!/bin/sh\n")
file(CHMOD ${first}/configure PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(CREATE_LINK src/a.c ${first}/alias.c SYMBOLIC)
file(WRITE ${first}/.voxlathe-unpacked "1:1.2-1\n")
file(WRITE ${WORK}/patches/0001-fix.patch "--- a/src/a.c\n+++ b/src/a.c\n")

# The second copy elsewhere, touched at another time, with other modes.
set(second ${WORK}/second/elsewhere/lib-1.2)
file(MAKE_DIRECTORY ${WORK}/second/elsewhere)
execute_process(COMMAND cp -a ${first} ${second} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${second} -exec touch -h -d @1000000000 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND chmod -R g+w,o-r ${second}/src COMMAND_ERROR_IS_FATAL ANY)

set(ENV{SOURCE_DATE_EPOCH} 1700000000)
set(ENV{TZ} UTC)
foreach(copy first second)
  file(WRITE ${WORK}/${copy}.cmake "set(VOXLATHE_EMBEDDED_LIBRARIES lib)
set(VOXLATHE_EMBEDDED_lib_VERSION 1:1.2-1)
set(VOXLATHE_EMBEDDED_lib_LICENSE BSD-3-Clause)
set(VOXLATHE_EMBEDDED_lib_SOURCE [==[${${copy}}]==])
set(VOXLATHE_EMBEDDED_lib_LICENSE_FILES /any/where/BSD-3-Clause-lib.txt)
set(VOXLATHE_EMBEDDED_lib_PATCHES ${WORK}/patches/0001-fix.patch)
")
  file(MAKE_DIRECTORY ${WORK}/out-${copy})
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARIES=${WORK}/${copy}.cmake -DPROJECT=demo-2.0
      -DOUTPUT_DIR=${WORK}/out-${copy} -DGIT_TREE=${WORK} -P ${SCRIPT}
    RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the archive of the ${copy} copy failed (${status})")
  endif()
  file(SHA256 ${WORK}/out-${copy}/demo-2.0-embedded-source.tar.xz sum_${copy})
endforeach()
if(NOT sum_first STREQUAL sum_second)
  message(FATAL_ERROR "two copies of one tree give two archives")
endif()

execute_process(COMMAND tar -tvf ${WORK}/out-first/demo-2.0-embedded-source.tar.xz
    --numeric-owner --full-time
  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
# Mode, owner, size, time and name, the size and time stamp left out
# where the size is the list's.
string(REGEX REPLACE " +" " " listing "${listing}")
string(REGEX REPLACE " [0-9]+ 2023-11-14 22:13:20 " " " listing "${listing}")
set(top demo-2.0-embedded-source)
set(expected "drwxr-xr-x 0/0 ${top}/
-rw-r--r-- 0/0 ${top}/SOURCES
drwxr-xr-x 0/0 ${top}/patches/
drwxr-xr-x 0/0 ${top}/patches/lib/
-rw-r--r-- 0/0 ${top}/patches/lib/0001-fix.patch
drwxr-xr-x 0/0 ${top}/lib-1.2-1/
lrwxr-xr-x 0/0 ${top}/lib-1.2-1/alias.c -> src/a.c
-rwxr-xr-x 0/0 ${top}/lib-1.2-1/configure
drwxr-xr-x 0/0 ${top}/lib-1.2-1/src/
-rw-r--r-- 0/0 ${top}/lib-1.2-1/src/a.c
-rw-r--r-- 0/0 ${top}/lib-1.2-1/src/b.c
")
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "the archive holds:\n${listing}\nnot:\n${expected}")
endif()

execute_process(COMMAND tar -xOf ${WORK}/out-first/demo-2.0-embedded-source.tar.xz ${top}/SOURCES
  OUTPUT_VARIABLE sources COMMAND_ERROR_IS_FATAL ANY)
set(expected "The source of the libraries built into demo-2.0, as its build compiled them.

lib 1:1.2-1
  licence: BSD-3-Clause (installed: share/doc/voxlathe/licences/BSD-3-Clause-lib.txt)
  source: lib-1.2-1/
  patch 1, applied by the build: patches/lib/0001-fix.patch
")
if(NOT sources STREQUAL expected)
  message(FATAL_ERROR "SOURCES says:\n${sources}\nnot:\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
