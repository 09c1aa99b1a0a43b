# SPDX-License-Identifier: MIT
# dovintu_script_arguments(<var>): the arguments after "--" of the script that cmake -P runs,
# as a list, each as given.
function(dovintu_script_arguments var)
  set(arguments "")
  set(after OFF)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE ${last})
    if(after)
      list(APPEND arguments "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
      set(after ON)
    endif()
  endforeach()
  set(${var} "${arguments}" PARENT_SCOPE)
endfunction()
