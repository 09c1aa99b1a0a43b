# SPDX-License-Identifier: MIT
# clang with LLVM's libc++ in place of libstdc++, on the build machine.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
