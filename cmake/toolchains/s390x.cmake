# SPDX-License-Identifier: MIT
# s390x with Debian's cross tool chain (g++-s390x-linux-gnu); see debian-cross.cmake.
set(TRKPROBE_CROSS_PREFIX s390x-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TRKPROBE_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
