# SPDX-License-Identifier: MIT
# cmake -DBUILD=<build tree> -DPREFIX=<scratch> -DCONFIG=<config> -DROW=<name>
#       -DEXPECTED=<file^^file...> -P install_contents.cmake
# Installs the build tree into an emptied PREFIX and fails unless the files there (symbolic links
# included) are exactly EXPECTED, where <CONFIG> is the build type (noconfig where it has none)
# and <config> the same in lower case.
cmake_policy(VERSION 3.18...4.3)
set(config "${CONFIG}")
if(config STREQUAL "")
  set(config noconfig)
endif()
string(TOLOWER "${config}" lower)
string(REPLACE "^^" ";" expected "${EXPECTED}")
list(TRANSFORM expected REPLACE "<CONFIG>" "${config}")
list(TRANSFORM expected REPLACE "<config>" "${lower}")

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --config "${CONFIG}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)

set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  list(SORT installed)
  string(REPLACE ";" "\n  " installed "${installed}")
  message(FATAL_ERROR "the install (${ROW}) differs from the list:\nmissing: ${missing}\n"
                      "unexpected: ${unexpected}\ninstalled:\n  ${installed}")
endif()
list(LENGTH installed count)
message(STATUS "${count} files installed, as the list for ${ROW} says")
