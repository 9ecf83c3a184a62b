# SPDX-License-Identifier: MIT
# i386 with Debian's cross tool chain (g++-i686-linux-gnu); see debian-cross.cmake.
set(TRKPROBE_CROSS_PREFIX i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRKPROBE_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
