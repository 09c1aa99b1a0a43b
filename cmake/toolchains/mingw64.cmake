# SPDX-License-Identifier: MIT
# 64-bit Windows with MinGW-w64, run under wine. Debian's default x86_64-w64-mingw32-g++ uses the
# win32 thread model, which has no std::mutex; the -posix compiler has it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# wine's 64-bit loader: /usr/lib/wine/wine64 on Debian 12 and 13 (package wine64).
find_program(DOVINTU_WINE NAMES wine64 wine HINTS /usr/lib/wine
             DOC "wine's loader, which runs the Windows programs")
if(NOT EXISTS "${DOVINTU_WINE}")
  message(FATAL_ERROR "wine's loader, which runs the Windows programs, was not found "
                      "(DOVINTU_WINE is '${DOVINTU_WINE}'): install wine64, or set DOVINTU_WINE "
                      "to the loader's path")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${DOVINTU_WINE})
