# SPDX-License-Identifier: MIT
# Shared by the Linux cross toolchains: DOVINTU_TRIPLE names Debian's cross compiler
# (g++-<triple>), whose sysroot is /usr/<triple>. Programs run under DOVINTU_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${DOVINTU_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DOVINTU_TRIPLE}-g++)
# Appended, so that a consumer can add the prefix it installed this library to.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${DOVINTU_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DOVINTU_EMULATOR})
