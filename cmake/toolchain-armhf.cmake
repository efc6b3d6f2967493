# 32-bit ARM, hard float: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VOXLATHE_TRIPLET arm-linux-gnueabihf)
set(VOXLATHE_DEBIAN_ARCH armhf)
set(VOXLATHE_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
