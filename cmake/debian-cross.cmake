# Cross build with Debian's cross compiler for VOXLATHE_TRIPLET, against the
# target's -dev packages installed beside the host's (multiarch), with the
# target's programs run under qemu-user. Included by the toolchain files.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VOXLATHE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VOXLATHE_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VOXLATHE_TRIPLET})

# Only the target's .pc files: with the default search path pkg-config would
# silently hand over the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${VOXLATHE_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Runs test discovery, ctest and, through the tests, every start of the
# program; qemu's user mode needs no binfmt_misc registration. A toolchain
# file may name a command that starts qemu itself.
if(VOXLATHE_EMULATOR_COMMAND)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOXLATHE_EMULATOR_COMMAND})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${VOXLATHE_QEMU})
endif()

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VOXLATHE_DEBIAN_ARCH})

# The benchmark library is not installed for the target.
set(VOXLATHE_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
