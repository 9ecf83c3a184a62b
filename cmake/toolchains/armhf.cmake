# SPDX-License-Identifier: MIT
# armhf with Debian's cross tool chain (g++-arm-linux-gnueabihf); see debian-cross.cmake.
set(TRKPROBE_CROSS_PREFIX arm-linux-gnueabihf)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TRKPROBE_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
