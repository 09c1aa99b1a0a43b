# SPDX-License-Identifier: MIT
# dovintu_warnings(<target>): the project's own warning set, applied privately so that consumers
# never inherit it. Only GCC and Clang are built and tested; other compilers get no flags.
function(dovintu_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(DOVINTU_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
