# make package: a .deb of what the install rules lay out, under /usr, for the
# architecture built (the cross toolchain files name theirs).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voxlathe)
set(CPACK_PACKAGE_VENDOR "voxlathe developers")
set(CPACK_PACKAGE_CONTACT "${VOXLATHE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' own packages, as dpkg-shlibdeps finds them from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The debug symbols in a package of their own, voxlathe-dbgsym, as Debian
# ships them: one file per binary, /usr/lib/debug/.build-id/xx/yyyy.debug,
# named by the build id that a crash prints. CPack strips the binaries of
# the main package once it has taken their debug sections, so the install
# must not strip them first.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_STRIP_FILES OFF)
# The target's binutils, which know its ELF files (CPack would find the
# build machine's).
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The synopsis is the project's description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "voxlathe converts one MP3 or PCM WAV file into one voice encoding for an
embedded telephony device: 16-bit PCM at 16 kHz, 8 kHz or the input's rate,
G.722, bit-reversed G.711 A-law behind a four-byte header, CELT (Opus custom
mode) and Speex in two framings. The audio is mixed down to mono, resampled
and, unless told otherwise, peak-normalized on its way.
.
It runs in one thread, takes its settings from the command line only, and
can be stopped at a block boundary by SIGINT, SIGQUIT or SIGTERM.")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-rebuild.cmake)
set(CPACK_VOXLATHE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)
