# SPDX-License-Identifier: MIT
# arm64 with Debian's cross tool chain (g++-aarch64-linux-gnu); see debian-cross.cmake.
set(TRKPROBE_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TRKPROBE_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
