# SPDX-License-Identifier: MIT
# 64-bit ARM (plain char is unsigned), run under qemu-user with the cross toolchain's sysroot.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DOVINTU_TRIPLE aarch64-linux-gnu)
set(DOVINTU_EMULATOR /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
