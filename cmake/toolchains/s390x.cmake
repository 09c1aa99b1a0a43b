# SPDX-License-Identifier: MIT
# 64-bit IBM Z: big-endian, plain char unsigned; run under qemu-user with the sysroot.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DOVINTU_TRIPLE s390x-linux-gnu)
set(DOVINTU_EMULATOR /usr/bin/qemu-s390x -L /usr/s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
