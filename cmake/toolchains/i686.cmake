# SPDX-License-Identifier: MIT
# 32-bit x86. The kernel runs these programs natively; the sysroot's own loader starts them with
# the sysroot's libraries, so the build machine needs no 32-bit libraries of its own. (qemu-i386
# is not used: with this sysroot it hangs in pthread_create and fork.)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DOVINTU_TRIPLE i686-linux-gnu)
set(DOVINTU_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
