# SPDX-License-Identifier: MIT
# dovintu_warnings(<target>): the project's own warning set, applied privately so that consumers
# never inherit it.
function(dovintu_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(DOVINTU_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${DOVINTU_WARNINGS_AS_ERRORS}>:/WX>)
  endif()
endfunction()
