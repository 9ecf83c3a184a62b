# SPDX-License-Identifier: MIT
# A build for another Linux architecture with Debian's cross tool chain
# (g++-<triplet>), included by the files of this folder, each of which sets
# TRKPROBE_CROSS_PREFIX (the compiler's triplet), CMAKE_LIBRARY_ARCHITECTURE
# (the multiarch folder of the target's libraries), CMAKE_SYSTEM_PROCESSOR
# and TRKPROBE_QEMU (the name of the user-mode emulator of the target).
#
# The target's terminfo library comes from one of two places:
# - installed for that architecture (apt install libncurses-dev:<arch>): its
#   pkg-config files and libraries are in /usr/lib/<multiarch>;
# - the target's packages unpacked into a folder of their own (dpkg-deb -x),
#   given as TRKPROBE_TARGET_ROOT (a cache entry or the environment), as
#   scripts/cross-test.sh does (with the target's libc-bin, for its
#   compiled locales).
# Where the emulator is installed (qemu-user-static), the target's programs
# run under it, so that ctest runs the tests as on the host.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TRKPROBE_CROSS_PREFIX}-g++)

if(NOT TRKPROBE_TARGET_ROOT AND DEFINED ENV{TRKPROBE_TARGET_ROOT})
  set(TRKPROBE_TARGET_ROOT "$ENV{TRKPROBE_TARGET_ROOT}")
endif()
# The checks of the configure step build with this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRKPROBE_TARGET_ROOT)

set(trk_target_libs /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}:/lib/${CMAKE_LIBRARY_ARCHITECTURE})
if(TRKPROBE_TARGET_ROOT)
  set(CMAKE_FIND_ROOT_PATH ${TRKPROBE_TARGET_ROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TRKPROBE_TARGET_ROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      ${TRKPROBE_TARGET_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:${TRKPROBE_TARGET_ROOT}/usr/share/pkgconfig)
  # The unpacked headers after the compiler's own folders.
  set(CMAKE_CXX_FLAGS_INIT "-idirafter ${TRKPROBE_TARGET_ROOT}/usr/include")
  set(trk_target_libs
      ${TRKPROBE_TARGET_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}:${TRKPROBE_TARGET_ROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}:${trk_target_libs})
else()
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
endif()
# Programs (pkg-config, python3, the emulator) are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(TRKPROBE_QEMU_PROGRAM ${TRKPROBE_QEMU}-static ${TRKPROBE_QEMU})
if(TRKPROBE_QEMU_PROGRAM)
  # The target's dynamic loader and C++ run-time are those of the cross tool
  # chain; its other libraries those found above. The host's compiled
  # locales are of the host's byte order and word size: the target's own
  # (libc-bin unpacked into the folder) are used where they are there.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${TRKPROBE_QEMU_PROGRAM} -L /usr/${TRKPROBE_CROSS_PREFIX} -E LD_LIBRARY_PATH=${trk_target_libs})
  if(TRKPROBE_TARGET_ROOT AND EXISTS ${TRKPROBE_TARGET_ROOT}/usr/lib/locale)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LOCPATH=${TRKPROBE_TARGET_ROOT}/usr/lib/locale)
  endif()
endif()
