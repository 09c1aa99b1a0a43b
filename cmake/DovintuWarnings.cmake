# SPDX-License-Identifier: MIT
# dovintu_warnings(<target>): the project's own warning set, applied privately so that consumers
# never inherit it; CMAKE_COMPILE_WARNING_AS_ERROR makes them errors. Only GCC and Clang are built
# and tested; other compilers get no flags. Each flag has its planted warning, which the tests
# warnings_as_errors.<flag>.<target> (tests/unit.cmake) see stop the build.
function(dovintu_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()
