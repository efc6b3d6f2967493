# voxlathe_soxr, voxlathe_speex, voxlathe_opus: the resampler and the codec
# libraries the product links.
#
# By default each is built from Debian's source package, the version of the
# installed -dev package (scripts/debian-source.sh keeps it in a cache outside
# the tree), or from the release that VOXLATHE_<LIB>_SOURCE names, a tree or a
# tarball: static, position-independent, every symbol hidden, linked into the
# program (libsoxr, libspeex) and the CELT plug-in (libopus, with its custom
# modes). The package then needs no library but the C library. Each change to
# a library's source is a patch in patches/<lib>/, applied in the build tree.
# With VOXLATHE_SYSTEM_LIBS the product links the system's shared libraries
# instead, as a distribution's build does.
#
# The tests link the system's libraries whatever the switch says: their
# reference decoders are the distribution's, not the project's build of the
# same code, and the program they run is a process of its own. libspeex's
# NEON build, whose names are prefixed, they link as the program does.

option(VOXLATHE_SYSTEM_LIBS "Link the system's shared libsoxr, libspeex and libopus" OFF)

foreach(lib soxr speex opus)
  add_library(voxlathe_${lib} INTERFACE)
endforeach()
# libspeex built once more for the CPUs that have NEON where the
# architecture's baseline lacks it, each of its symbols prefixed neon_; the
# codec wrapper takes it where the CPU has NEON. Empty otherwise, and for
# the system's libraries.
add_library(voxlathe_speex_neon INTERFACE)

if(VOXLATHE_SYSTEM_LIBS OR VOXLATHE_TESTS)
  pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
  pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
  pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
endif()

if(VOXLATHE_SYSTEM_LIBS)
  # The CELT plug-in encodes with Opus's custom modes, which a default libopus
  # build leaves out; without them the plug-in would link and then fail to load.
  include(CheckCSourceCompiles)
  set(CMAKE_REQUIRED_INCLUDES ${OPUS_INCLUDE_DIRS})
  set(CMAKE_REQUIRED_LIBRARIES ${OPUS_LINK_LIBRARIES})
  check_c_source_compiles("#include <opus/opus_custom.h>
int main(void) { return opus_custom_mode_create(32000, 160, 0) != 0; }" VOXLATHE_OPUS_CUSTOM_MODES)
  unset(CMAKE_REQUIRED_INCLUDES)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT VOXLATHE_OPUS_CUSTOM_MODES)
    message(FATAL_ERROR "libopus has no custom modes (opus_custom_mode_create): the CELT plug-in "
      "needs a libopus configured with --enable-custom-modes (CMake: -DOPUS_CUSTOM_MODES=ON)")
  endif()
  target_link_libraries(voxlathe_soxr INTERFACE PkgConfig::SOXR)
  target_link_libraries(voxlathe_speex INTERFACE PkgConfig::SPEEX)
  target_link_libraries(voxlathe_opus INTERFACE PkgConfig::OPUS)
  return()
endif()

cmake_host_system_information(RESULT LIBS_DEFAULT_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
set(VOXLATHE_LIBS_JOBS ${LIBS_DEFAULT_JOBS} CACHE STRING "Parallel jobs of each library's build")

# The compiler flags of Debian's own builds (dpkg-buildflags on Debian 12,
# which the packages' rules take as they are: its hardening has no stack
# clash protection nor CET, which would add instructions to every call) and
# every symbol hidden: on x86-64 the libraries compute the bytes that
# Debian's do, as fast. The toolchain's flags come first, as CMake's
# compiles give them.
string(STRIP "${CMAKE_C_FLAGS} -g -O2 -fvisibility=hidden" LIBS_CFLAGS)
if(VOXLATHE_HARDEN)
  string(APPEND LIBS_CFLAGS " -fstack-protector-strong")
endif()
list(JOIN VOXLATHE_HARDENING_DEFINES " " LIBS_CPPFLAGS)

# A cross build takes the tools and the target from the toolchain file as
# CMake read it: the compiler and its target, the sysroot and archiver.
set(LIBS_TARGET_FLAGS)
if(CMAKE_CROSSCOMPILING)
  foreach(pair CMAKE_C_COMPILER_TARGET=--target CMAKE_SYSROOT=--sysroot
      CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN=--gcc-toolchain)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 variable)
    list(GET pair 1 flag)
    if(${variable})
      list(APPEND LIBS_TARGET_FLAGS ${flag}=${${variable}})
    endif()
  endforeach()
  # autoconf's name of the target, as the compiler gives it.
  execute_process(COMMAND ${CMAKE_C_COMPILER} ${LIBS_TARGET_FLAGS} -dumpmachine
    OUTPUT_VARIABLE LIBS_HOST OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT LIBS_HOST)
    message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpmachine names no target for the libraries' builds")
  endif()
  list(JOIN LIBS_TARGET_FLAGS " " target_flags)
  string(PREPEND LIBS_CFLAGS "${target_flags} ")
  string(STRIP "${LIBS_CFLAGS}" LIBS_CFLAGS)
  set(LIBS_AUTOTOOLS --host=${LIBS_HOST} CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR}
    RANLIB=${CMAKE_RANLIB} NM=${CMAKE_NM} STRIP=${CMAKE_STRIP})
  set(LIBS_CMAKE -DCMAKE_SYSTEM_NAME=${CMAKE_SYSTEM_NAME}
    -DCMAKE_SYSTEM_PROCESSOR=${CMAKE_SYSTEM_PROCESSOR} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_AR=${CMAKE_AR} -DCMAKE_RANLIB=${CMAKE_RANLIB})
  if(CMAKE_C_COMPILER_TARGET)
    list(APPEND LIBS_CMAKE -DCMAKE_C_COMPILER_TARGET=${CMAKE_C_COMPILER_TARGET})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND LIBS_CMAKE -DCMAKE_SYSROOT=${CMAKE_SYSROOT})
  endif()
else()
  set(LIBS_AUTOTOOLS CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} RANLIB=${CMAKE_RANLIB})
  set(LIBS_CMAKE -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER})
endif()

# Beyond Debian's flags, where the output stays as it is: libsoxr at -O3
# with its loops unrolled everywhere (the same bytes, in fewer instructions
# than Debian's own, older, compiler gave it); on the device's CPUs libopus
# at -O3 (the same bytes) and libspeex at -O3 (on arm64 the least bits of a
# few frames change, not their quality; on armhf nothing changes).
set(LIBS_TUNING_opus)
set(LIBS_TUNING_speex)
set(LIBS_TUNING_soxr "-O3 -funroll-loops")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|arm)")
  set(LIBS_TUNING_opus -O3)
  set(LIBS_TUNING_speex -O3)
endif()
# Where NEON is optional (32-bit ARM), libspeex once more for the CPUs that
# have it. The compiler leaves float loops to the VFP unless NEON's
# arithmetic, which flushes denormals and sums in another order, is allowed:
# -funsafe-math-optimizations lets it vectorize libspeex's filters and inner
# products (the least bits of some frames change, not their quality; the
# rest of -ffast-math gains nothing more).
set(LIBS_NEON_speex)
if(VOXLATHE_VECTOR_UNIT_OPTIONAL)
  set(LIBS_NEON_speex "-O3 -mfpu=neon -funsafe-math-optimizations")
endif()

# voxlathe_library(LIB PACKAGE DEV_PACKAGE FILE LICENSE TEXT) builds LIB
# (soxr, speex, opus) from VOXLATHE_<LIB>_SOURCE or Debian's source package
# PACKAGE, the version of the installed DEV_PACKAGE; FILE is a file of the
# library's tree by which a tree is known to be one. LICENSE and TEXT, its
# licence's short name and full text, go to the embedded libraries' list
# (cmake/embedded.cmake), with the tree and the patches.
function(voxlathe_library lib package dev_package file license text)
  string(TOUPPER ${lib} LIB)
  set(VOXLATHE_${LIB}_SOURCE "" CACHE FILEPATH
    "lib${lib} source: an unpacked tree or a release .tar.xz or .tar.gz (empty: Debian's source package, fetched into the cache by scripts/debian-source.sh)")
  set(VOXLATHE_${LIB}_SHA256 "" CACHE STRING
    "The sha256 that the VOXLATHE_${LIB}_SOURCE tarball must have (empty: not checked)")
  set(given ${VOXLATHE_${LIB}_SOURCE})
  if(NOT given)
    execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/debian-source.sh ${package} ${dev_package}
      OUTPUT_VARIABLE given OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "no ${package} source (scripts/debian-source.sh failed); set "
        "VOXLATHE_${LIB}_SOURCE to a lib${lib} release tarball or tree, or VOXLATHE_SYSTEM_LIBS=ON")
    endif()
  endif()
  if(NOT EXISTS ${given})
    message(FATAL_ERROR "VOXLATHE_${LIB}_SOURCE: ${given} does not exist")
  endif()

  # The patches, in order, applied to a copy of the tree in the build tree
  # (scripts/patch-source.sh): the tree given stays as it is. A tarball is
  # unpacked into the build tree first, again only when its bytes change.
  file(GLOB patches ${CMAKE_SOURCE_DIR}/patches/${lib}/*.patch)
  list(SORT patches)
  set(root ${CMAKE_BINARY_DIR}/libs/${lib})
  voxlathe_source_tree(RESULT tree NAME VOXLATHE_${LIB} GIVEN ${given} UNPACK ${root}/unpacked)
  if(NOT EXISTS ${tree}/${file})
    message(FATAL_ERROR "VOXLATHE_${LIB}_SOURCE: ${tree} is not a lib${lib} tree (no ${file})")
  endif()
  set(source ${root}/source)
  set(build ${root}/build)
  voxlathe_patched_copy(TREE ${tree} COPY ${source} WHAT ${lib}
    REBUILD ${build} ${root}/build-neon PATCHES ${patches})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${given})

  # The version, and Debian's where the tree is Debian's source package.
  if(EXISTS ${tree}/debian/changelog)
    file(STRINGS ${tree}/debian/changelog entry LIMIT_COUNT 1)
    string(REGEX MATCH "\\(([^)]*)\\)" entry "${entry}")
    set(version ${CMAKE_MATCH_1})
    set(origin "Debian's ${package} source package ${version}")
    set(authors "whose debian/copyright lists every author of that code")
  else()
    if(EXISTS ${tree}/configure)
      file(STRINGS ${tree}/configure version REGEX "^PACKAGE_VERSION='[^']*'$")
      string(REGEX REPLACE "^PACKAGE_VERSION='([^']*)'$" "\\1" version "${version}")
    else()
      set(version "")
      foreach(part MAJOR MINOR PATCH)
        file(STRINGS ${tree}/CMakeLists.txt line REGEX "^set \\(PROJECT_VERSION_${part} [0-9]+\\)")
        string(REGEX REPLACE ".* ([0-9]+)\\)$" "\\1" line "${line}")
        list(APPEND version ${line})
      endforeach()
      list(JOIN version . version)
    endif()
    set(origin "the lib${lib} ${version} release")
    set(authors "whose source files carry their authors' notices")
  endif()
  list(LENGTH patches count)
  message(STATUS "lib${lib} built from ${origin} in ${tree}, with ${count} patch(es) of patches/${lib}")
  # The copyright file's words for it, and its notice and licence there.
  set(LIB_ORIGIN "${origin}, ${authors}")
  file(READ ${CMAKE_SOURCE_DIR}/doc/copyright-${lib}.in notice)
  string(CONFIGURE "${notice}" notice @ONLY)
  set(VOXLATHE_EMBEDDED_COPYRIGHT "${VOXLATHE_EMBEDDED_COPYRIGHT}${notice}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/copyright-${lib}.in)
  voxlathe_embedded_library(NAME lib${lib} VERSION ${version} LICENSE ${license}
    LICENSE_FILES ${text} SOURCE ${tree} PATCHES ${patches})

  set(archive ${build}/out/lib${lib}.a)
  string(STRIP "${LIBS_CFLAGS} ${LIBS_TUNING_${lib}}" cflags)
  if(lib STREQUAL soxr)
    set(options ${LIBS_CMAKE})
  else()
    set(options ${LIBS_AUTOTOOLS})
  endif()
  # No path of the build machine in the objects, as in the rest of the build.
  string(APPEND cflags " -ffile-prefix-map=${build}=build/libs/${lib}"
    " -ffile-prefix-map=${source}=build/libs/${lib}/source")
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=${cflags}" "CPPFLAGS=${LIBS_CPPFLAGS}"
      sh ${CMAKE_SOURCE_DIR}/scripts/library-build.sh ${lib} ${source} ${build}
      ${VOXLATHE_LIBS_JOBS} ${options}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/library-build.sh ${source}.patches
    COMMENT "Building lib${lib} from ${given}"
    VERBATIM)
  add_custom_target(lib${lib}_build DEPENDS ${archive})
  file(MAKE_DIRECTORY ${build}/include)
  target_include_directories(voxlathe_${lib} INTERFACE ${build}/include)
  target_link_libraries(voxlathe_${lib} INTERFACE ${archive} m)
  add_dependencies(voxlathe_${lib} lib${lib}_build)

  # The NEON build: another build tree, its archive's symbols renamed.
  if(NOT LIBS_NEON_${lib})
    return()
  endif()
  set(build ${root}/build-neon)
  set(neon_archive ${build}/out/lib${lib}-neon.a)
  string(STRIP "${LIBS_CFLAGS} ${LIBS_NEON_${lib}}" cflags)
  string(APPEND cflags " -ffile-prefix-map=${build}=build/libs/${lib}-neon"
    " -ffile-prefix-map=${source}=build/libs/${lib}/source")
  add_custom_command(OUTPUT ${neon_archive}
    COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=${cflags}" "CPPFLAGS=${LIBS_CPPFLAGS}"
      sh ${CMAKE_SOURCE_DIR}/scripts/library-build.sh ${lib} ${source} ${build}
      ${VOXLATHE_LIBS_JOBS} ${options}
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/library-prefix.sh ${CMAKE_NM} ${CMAKE_OBJCOPY} neon_
      ${build}/out/lib${lib}.a ${neon_archive}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/library-build.sh
      ${CMAKE_SOURCE_DIR}/scripts/library-prefix.sh ${source}.patches
    COMMENT "Building lib${lib} for NEON from ${given}"
    VERBATIM)
  add_custom_target(lib${lib}_neon_build DEPENDS ${neon_archive})
  target_compile_definitions(voxlathe_${lib}_neon INTERFACE VOXLATHE_${LIB}_NEON=1)
  target_link_libraries(voxlathe_${lib}_neon INTERFACE ${neon_archive} m)
  add_dependencies(voxlathe_${lib}_neon lib${lib}_neon_build)
endfunction()

voxlathe_library(soxr libsoxr libsoxr-dev src/soxr.h LGPL-2.1+ LICENSES/LGPL-2.1.txt)
voxlathe_library(speex speex libspeex-dev include/speex/speex.h BSD-3-Clause
  LICENSES/BSD-3-Clause-speex.txt)
voxlathe_library(opus opus libopus-dev include/opus_custom.h BSD-3-Clause
  LICENSES/BSD-3-Clause-opus.txt)
