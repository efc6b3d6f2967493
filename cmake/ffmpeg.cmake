# voxlathe_avcodec: the libavcodec and libavutil the MP3 module decodes with.
#
# By default a decoder-only build of Debian's ffmpeg source, the version of
# the installed libavcodec-dev (scripts/ffmpeg-source.sh keeps it in a cache
# outside the tree): the MP3 decoder and parser alone, static, PIC, with
# hidden symbols, linked into libvoxmp3.so, the fuzz targets (the product's
# code they build again) and the benchmark's MP3 decode floor and floor
# parts. The module then maps no FFmpeg library, and the package needs none
# of Debian's. With VOXLATHE_SYSTEM_AVCODEC the module links the system's
# shared libraries instead.
option(VOXLATHE_SYSTEM_AVCODEC "Build the MP3 module against the system's shared libavcodec" OFF)

add_library(voxlathe_avcodec INTERFACE)
if(VOXLATHE_SYSTEM_AVCODEC)
  target_link_libraries(voxlathe_avcodec INTERFACE PkgConfig::AVCODEC)
  return()
endif()

set(VOXLATHE_FFMPEG_SOURCE "" CACHE PATH
  "Unpacked ffmpeg source package (empty: fetched into the cache by scripts/ffmpeg-source.sh)")
set(FFMPEG_SOURCE ${VOXLATHE_FFMPEG_SOURCE})
if(NOT FFMPEG_SOURCE)
  execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/ffmpeg-source.sh
    OUTPUT_VARIABLE FFMPEG_SOURCE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no ffmpeg source for the MP3 decoder (scripts/ffmpeg-source.sh failed)")
  endif()
endif()
file(STRINGS ${FFMPEG_SOURCE}/.voxlathe-unpacked FFMPEG_DEBIAN_VERSION LIMIT_COUNT 1)
message(STATUS "MP3 decoder built from ffmpeg ${FFMPEG_DEBIAN_VERSION} in ${FFMPEG_SOURCE}")
# Its notice and licence, added to the package's copyright file.
file(READ ${CMAKE_SOURCE_DIR}/doc/copyright-ffmpeg.in VOXLATHE_EMBEDDED_COPYRIGHT)
string(CONFIGURE "${VOXLATHE_EMBEDDED_COPYRIGHT}" VOXLATHE_EMBEDDED_COPYRIGHT @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/copyright-ffmpeg.in)

cmake_host_system_information(RESULT FFMPEG_DEFAULT_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
set(VOXLATHE_FFMPEG_JOBS ${FFMPEG_DEFAULT_JOBS} CACHE STRING "Parallel jobs of the decoder's build")

set(FFMPEG_BUILD ${CMAKE_BINARY_DIR}/ffmpeg/build)
set(FFMPEG_STAGE ${CMAKE_BINARY_DIR}/ffmpeg/stage)
set(FFMPEG_LIBS ${FFMPEG_STAGE}/usr/local/lib/libavcodec.a ${FFMPEG_STAGE}/usr/local/lib/libavutil.a)
if(CMAKE_CROSSCOMPILING)
  set(FFMPEG_CROSS ${VOXLATHE_TRIPLET}-)
  set(FFMPEG_ARCH ${CMAKE_SYSTEM_PROCESSOR})
else()
  set(FFMPEG_CROSS -)
  set(FFMPEG_ARCH -)
endif()
# The project's hardening and every symbol hidden: the module exports its
# entry point alone. No path goes into these flags, which configure splits
# on blanks; the script maps the build directory's path itself.
list(JOIN VOXLATHE_HARDENING_COMPILE " " FFMPEG_CFLAGS)
string(APPEND FFMPEG_CFLAGS " -fvisibility=hidden")
list(JOIN VOXLATHE_HARDENING_LINK " " FFMPEG_LDFLAGS)

add_custom_command(OUTPUT ${FFMPEG_LIBS}
  COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=${FFMPEG_CFLAGS}"
    "CPPFLAGS=${VOXLATHE_HARDENING_DEFINES}" "LDFLAGS=${FFMPEG_LDFLAGS}"
    sh ${CMAKE_SOURCE_DIR}/scripts/ffmpeg-build.sh ${FFMPEG_SOURCE} ${FFMPEG_BUILD}
    ${FFMPEG_STAGE} ${VOXLATHE_FFMPEG_JOBS} ${FFMPEG_CROSS} ${FFMPEG_ARCH}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/ffmpeg-build.sh ${FFMPEG_SOURCE}/.voxlathe-unpacked
  COMMENT "Building the MP3 decoder from ${FFMPEG_SOURCE}"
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
voxlathe_embedded_library(NAME ffmpeg VERSION ${FFMPEG_DEBIAN_VERSION} LICENSE LGPL-2.1+
  LICENSE_FILES LICENSES/LGPL-2.1.txt SOURCE ${FFMPEG_SOURCE})
