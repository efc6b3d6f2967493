# cmake -DLIBRARIES=embedded-libraries.cmake -DPROJECT=voxlathe-1.0.0
#   -DOUTPUT_DIR=build -DGIT_TREE=. -P source-archive.cmake
# Writes OUTPUT_DIR/PROJECT-embedded-source.tar.xz: under one top directory,
# SOURCES (each embedded library's version, licence, directory and
# patches), each library's source tree as the build compiles it, in
# NAME-VERSION/, and the patches the build applies to it, in
# patches/NAME/. Two runs over the same trees give the same bytes: names
# sorted, owner 0, every time stamp SOURCE_DATE_EPOCH (the last commit's
# unless set), permissions reduced to the owner's write bit and who may
# read or run.
include(${LIBRARIES})

if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C ${GIT_TREE} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})

set(top ${PROJECT}-embedded-source)
set(archive ${OUTPUT_DIR}/${top}.tar.xz)
set(work ${OUTPUT_DIR}/source-archive)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/${top})

find_program(TAR_PROGRAM NAMES gtar tar REQUIRED)
find_program(XZ_PROGRAM xz REQUIRED)
set(tar_options --format=gnu --sort=name --mtime=@${epoch} --owner=0 --group=0
  --numeric-owner --mode=u+w,go-w,go+rX)

string(CONCAT manifest "The source of the libraries built into ${PROJECT}, as its build "
  "compiled them.\n")
if(NOT VOXLATHE_EMBEDDED_LIBRARIES)
  string(APPEND manifest "\nThis build embeds no library.\n")
endif()
foreach(name IN LISTS VOXLATHE_EMBEDDED_LIBRARIES)
  set(version ${VOXLATHE_EMBEDDED_${name}_VERSION})
  # Without a Debian version's epoch, as Debian names its own tarballs (and
  # a colon would read as a host name to tar).
  string(REGEX REPLACE "^[0-9]+:" "" directory "${version}")
  set(directory ${name}-${directory})
  set(VOXLATHE_EMBEDDED_${name}_DIRECTORY ${directory})
  set(texts "")
  foreach(text IN LISTS VOXLATHE_EMBEDDED_${name}_LICENSE_FILES)
    cmake_path(GET text FILENAME base)
    list(APPEND texts "share/doc/voxlathe/licences/${base}")
  endforeach()
  list(JOIN texts ", " texts)
  string(APPEND manifest "\n${name} ${version}\n"
    "  licence: ${VOXLATHE_EMBEDDED_${name}_LICENSE} (installed: ${texts})\n"
    "  source: ${directory}/\n")
  set(patches "")
  set(number 0)
  foreach(patch IN LISTS VOXLATHE_EMBEDDED_${name}_PATCHES)
    math(EXPR number "${number} + 1")
    cmake_path(GET patch FILENAME base)
    file(MAKE_DIRECTORY ${work}/${top}/patches/${name})
    file(COPY_FILE ${patch} ${work}/${top}/patches/${name}/${base})
    string(APPEND manifest "  patch ${number}, applied by the build: patches/${name}/${base}\n")
  endforeach()
  if(number EQUAL 0)
    string(APPEND manifest "  patches applied by the build: none\n")
  endif()
endforeach()
file(WRITE ${work}/${top}/SOURCES "${manifest}")

set(tar ${work}/${top}.tar)
execute_process(COMMAND ${TAR_PROGRAM} --create --file=${tar} ${tar_options} -C ${work} ${top}
  COMMAND_ERROR_IS_FATAL ANY)
foreach(name IN LISTS VOXLATHE_EMBEDDED_LIBRARIES)
  # Each tree under its directory; a symbolic link's target stays as it is.
  # The marker of an unpacked Debian source is the fetch script's, not the
  # library's.
  execute_process(COMMAND ${TAR_PROGRAM} --append --file=${tar} ${tar_options}
    --exclude=.voxlathe-unpacked
    "--transform=s|^\\.|${top}/${VOXLATHE_EMBEDDED_${name}_DIRECTORY}|S"
    -C ${VOXLATHE_EMBEDDED_${name}_SOURCE} .
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# One thread: xz's multi-threaded output depends on the thread count.
execute_process(COMMAND ${XZ_PROGRAM} --threads=1 -6 --force --stdout ${tar}
  OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
file(SIZE ${archive} size)
file(SHA256 ${archive} sha256)
message(STATUS "${archive}: ${size} bytes, sha256 ${sha256}")
