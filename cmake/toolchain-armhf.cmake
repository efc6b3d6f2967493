# 32-bit ARM, hard float: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VOXLATHE_TRIPLET arm-linux-gnueabihf)
set(VOXLATHE_DEBIAN_ARCH armhf)
set(VOXLATHE_QEMU qemu-arm-static)
# The device's CPU with its /proc/cpuinfo, which libraries read for NEON.
get_filename_component(VOXLATHE_EMULATOR_COMMAND
  ${CMAKE_CURRENT_LIST_DIR}/../tests/qemu/qemu-arm.sh ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
