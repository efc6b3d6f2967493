# 64-bit ARM: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOXLATHE_TRIPLET aarch64-linux-gnu)
set(VOXLATHE_DEBIAN_ARCH arm64)
set(VOXLATHE_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
