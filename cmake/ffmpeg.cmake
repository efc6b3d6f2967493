# voxlathe_avcodec: the libavcodec and libavutil the MP3 module decodes with.
#
# By default a decoder-only build of Debian's ffmpeg source, the version of
# the installed libavcodec-dev (scripts/ffmpeg-source.sh keeps it in a cache
# outside the tree), or of the FFmpeg 5.1 source that VOXLATHE_FFMPEG_SOURCE
# names, a tree or a release tarball, with the project's patches applied to
# a copy: the MP3 decoder and parser alone, static, PIC, with
# hidden symbols, linked into libvoxmp3.so, the fuzz targets (the product's
# code they build again) and the benchmark's MP3 decode floor and floor
# parts. The module then maps no FFmpeg library, and the package needs none
# of Debian's. With VOXLATHE_SYSTEM_AVCODEC the module links the system's
# shared libraries instead.

add_library(voxlathe_avcodec INTERFACE)
if(VOXLATHE_SYSTEM_AVCODEC)
  target_link_libraries(voxlathe_avcodec INTERFACE PkgConfig::AVCODEC)
  return()
endif()

set(VOXLATHE_FFMPEG_SOURCE "" CACHE FILEPATH
  "FFmpeg 5.1 source: an unpacked tree (Debian's source package or a release) or a release .tar.xz or .tar.gz (empty: Debian's source package, fetched into the cache by scripts/ffmpeg-source.sh)")
set(VOXLATHE_FFMPEG_SHA256 "" CACHE STRING
  "The sha256 that the VOXLATHE_FFMPEG_SOURCE tarball must have (empty: not checked)")
set(FFMPEG_GIVEN ${VOXLATHE_FFMPEG_SOURCE})
if(NOT FFMPEG_GIVEN)
  execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/ffmpeg-source.sh
    OUTPUT_VARIABLE FFMPEG_GIVEN OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no ffmpeg source for the MP3 decoder (scripts/ffmpeg-source.sh failed); "
      "set VOXLATHE_FFMPEG_SOURCE to an FFmpeg 5.1 release tarball or tree")
  endif()
endif()
if(NOT EXISTS ${FFMPEG_GIVEN})
  message(FATAL_ERROR "VOXLATHE_FFMPEG_SOURCE: ${FFMPEG_GIVEN} does not exist")
endif()

# A tarball is unpacked into the build tree; the patched copy below is of
# the tree unpacked before.
voxlathe_source_tree(RESULT FFMPEG_SOURCE NAME VOXLATHE_FFMPEG GIVEN ${FFMPEG_GIVEN}
  UNPACK ${CMAKE_BINARY_DIR}/ffmpeg/source STALE ${CMAKE_BINARY_DIR}/ffmpeg/patched)

# The version from the tree itself: FFmpeg's RELEASE file, and the Debian
# version where the tree is Debian's source package.
if(NOT EXISTS ${FFMPEG_SOURCE}/RELEASE OR NOT EXISTS ${FFMPEG_SOURCE}/configure)
  message(FATAL_ERROR "${FFMPEG_SOURCE} is not an FFmpeg source tree (no RELEASE or configure)")
endif()
file(STRINGS ${FFMPEG_SOURCE}/RELEASE FFMPEG_VERSION LIMIT_COUNT 1)
if(NOT FFMPEG_VERSION MATCHES "^5\\.1(\\.|$)")
  message(WARNING "the MP3 decoder is tested with FFmpeg 5.1; ${FFMPEG_SOURCE} is ${FFMPEG_VERSION}")
endif()
set(FFMPEG_DEBIAN_VERSION "")
if(EXISTS ${FFMPEG_SOURCE}/debian/changelog)
  file(STRINGS ${FFMPEG_SOURCE}/debian/changelog entry LIMIT_COUNT 1)
  string(REGEX MATCH "\\(([^)]*)\\)" entry "${entry}")
  set(FFMPEG_DEBIAN_VERSION ${CMAKE_MATCH_1})
endif()
if(FFMPEG_DEBIAN_VERSION)
  set(FFMPEG_ORIGIN "Debian's ffmpeg source package ${FFMPEG_DEBIAN_VERSION}")
  set(FFMPEG_AUTHORS "whose debian/copyright lists every author of that code")
else()
  set(FFMPEG_ORIGIN "the FFmpeg ${FFMPEG_VERSION} release")
  set(FFMPEG_AUTHORS "whose source files carry their authors' notices")
endif()
message(STATUS "MP3 decoder built from ${FFMPEG_ORIGIN} in ${FFMPEG_SOURCE}")
# The copyright file's words for it.
set(FFMPEG_ORIGIN "${FFMPEG_ORIGIN}, ${FFMPEG_AUTHORS}")
# Its notice and licence, added to the package's copyright file.
file(READ ${CMAKE_SOURCE_DIR}/doc/copyright-ffmpeg.in VOXLATHE_EMBEDDED_COPYRIGHT)
string(CONFIGURE "${VOXLATHE_EMBEDDED_COPYRIGHT}" VOXLATHE_EMBEDDED_COPYRIGHT @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/copyright-ffmpeg.in)

cmake_host_system_information(RESULT FFMPEG_DEFAULT_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
set(VOXLATHE_FFMPEG_JOBS ${FFMPEG_DEFAULT_JOBS} CACHE STRING "Parallel jobs of the decoder's build")

set(FFMPEG_BUILD ${CMAKE_BINARY_DIR}/ffmpeg/build)
set(FFMPEG_STAGE ${CMAKE_BINARY_DIR}/ffmpeg/stage)

# The changes the project makes to FFmpeg's source, each a patch whose
# header says what it changes and why, applied in this order to a copy of
# the tree in the build tree (scripts/patch-source.sh), which the decoder is
# built from; the tree given stays as it is.
set(FFMPEG_PATCHES
  ${CMAKE_SOURCE_DIR}/patches/ffmpeg/0001-arm-neon-float-synthesis-window.patch)
set(FFMPEG_PATCHED ${CMAKE_BINARY_DIR}/ffmpeg/patched)
voxlathe_patched_copy(TREE ${FFMPEG_SOURCE} COPY ${FFMPEG_PATCHED} WHAT ffmpeg
  REBUILD ${FFMPEG_BUILD} PATCHES ${FFMPEG_PATCHES})

set(FFMPEG_LIBS ${FFMPEG_STAGE}/usr/local/lib/libavcodec.a ${FFMPEG_STAGE}/usr/local/lib/libavutil.a)
# The project's hardening and every symbol hidden: the module exports its
# entry point alone. No path goes into these flags, which configure splits
# on blanks; the script maps the build directory's path itself. The
# toolchain's own flags (CMAKE_C_FLAGS) come first, as CMake's compiles
# give them.
string(STRIP "${CMAKE_C_FLAGS}" FFMPEG_CFLAGS)
list(JOIN VOXLATHE_HARDENING_COMPILE " " hardening)
string(APPEND FFMPEG_CFLAGS " ${hardening} -fvisibility=hidden")
list(JOIN VOXLATHE_HARDENING_LINK " " FFMPEG_LDFLAGS)
set(FFMPEG_CONFIGURE)
# A cross build takes the tools and the target from the toolchain file as
# CMake read it, whatever else the file sets: the compiler, its target
# (clang's CMAKE_C_COMPILER_TARGET), the sysroot, archiver and symbol tools,
# and the processor, in FFmpeg's words.
if(CMAKE_CROSSCOMPILING)
  set(VOXLATHE_FFMPEG_ARCH "" CACHE STRING
    "FFmpeg's --arch for the target (empty: from CMAKE_SYSTEM_PROCESSOR)")
  set(FFMPEG_ARCH ${VOXLATHE_FFMPEG_ARCH})
  if(NOT FFMPEG_ARCH)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
    foreach(pair "^(aarch64|arm64)$=aarch64" "^arm=arm" "^(x86_64|amd64)$=x86_64"
        "^(i[3-6]86|x86)$=x86" "^mips=mips" "^(ppc|powerpc)=ppc" "^riscv=riscv")
      string(REGEX REPLACE "=.*" "" pattern "${pair}")
      if(processor MATCHES "${pattern}")
        string(REGEX REPLACE ".*=" "" FFMPEG_ARCH "${pair}")
        break()
      endif()
    endforeach()
  endif()
  if(NOT FFMPEG_ARCH)
    message(FATAL_ERROR "the MP3 decoder's cross build cannot tell FFmpeg's architecture from "
      "CMAKE_SYSTEM_PROCESSOR '${CMAKE_SYSTEM_PROCESSOR}': set VOXLATHE_FFMPEG_ARCH "
      "(FFmpeg's --arch: arm, aarch64, x86_64, ...) or CMAKE_SYSTEM_PROCESSOR in the toolchain file")
  endif()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" target_os)
  list(APPEND FFMPEG_CONFIGURE --enable-cross-compile --target-os=${target_os}
    --arch=${FFMPEG_ARCH} --cc=${CMAKE_C_COMPILER} --ar=${CMAKE_AR} --nm=${CMAKE_NM}
    --ranlib=${CMAKE_RANLIB} --strip=${CMAKE_STRIP})
  set(target_flags)
  if(CMAKE_C_COMPILER_TARGET)
    list(APPEND target_flags --target=${CMAKE_C_COMPILER_TARGET})
  endif()
  if(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN)
    list(APPEND target_flags --gcc-toolchain=${CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND target_flags --sysroot=${CMAKE_SYSROOT})
  endif()
  list(JOIN target_flags " " target_flags)
  string(PREPEND FFMPEG_CFLAGS "${target_flags} ")
  string(PREPEND FFMPEG_LDFLAGS "${target_flags} ")
endif()
string(STRIP "${FFMPEG_CFLAGS}" FFMPEG_CFLAGS)
string(STRIP "${FFMPEG_LDFLAGS}" FFMPEG_LDFLAGS)

add_custom_command(OUTPUT ${FFMPEG_LIBS}
  COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=${FFMPEG_CFLAGS}"
    "CPPFLAGS=${VOXLATHE_HARDENING_DEFINES}" "LDFLAGS=${FFMPEG_LDFLAGS}"
    sh ${CMAKE_SOURCE_DIR}/scripts/ffmpeg-build.sh ${FFMPEG_PATCHED} ${FFMPEG_BUILD}
    ${FFMPEG_STAGE} ${VOXLATHE_FFMPEG_JOBS} ${FFMPEG_CONFIGURE}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/ffmpeg-build.sh ${FFMPEG_PATCHED}/RELEASE
  COMMENT "Building the MP3 decoder from ${FFMPEG_SOURCE}, patched"
  USES_TERMINAL VERBATIM)
add_custom_target(ffmpeg_decoder DEPENDS ${FFMPEG_LIBS})

file(MAKE_DIRECTORY ${FFMPEG_STAGE}/usr/local/include)
target_include_directories(voxlathe_avcodec INTERFACE ${FFMPEG_STAGE}/usr/local/include)
target_link_libraries(voxlathe_avcodec INTERFACE ${FFMPEG_LIBS} m)
add_dependencies(voxlathe_avcodec ffmpeg_decoder)

# lintian's word on the embedded code, with the reason.
install(FILES ${CMAKE_SOURCE_DIR}/doc/lintian-overrides DESTINATION share/lintian/overrides
  RENAME voxlathe)

# Its licence's text installed, its source in make source-archive.
# Debian's version where the tree is Debian's source package, FFmpeg's otherwise.
if(FFMPEG_DEBIAN_VERSION)
  set(version ${FFMPEG_DEBIAN_VERSION})
else()
  set(version ${FFMPEG_VERSION})
endif()
voxlathe_embedded_library(NAME ffmpeg VERSION ${version} LICENSE LGPL-2.1+
  LICENSE_FILES LICENSES/LGPL-2.1.txt SOURCE ${FFMPEG_SOURCE} PATCHES ${FFMPEG_PATCHES})
