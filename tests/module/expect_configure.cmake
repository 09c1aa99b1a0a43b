# SPDX-License-Identifier: MIT
# cmake -DSOURCE=<dir> -DBINARY=<dir> -DOPTIONS=<option^^option...> -DEXPECTED=<regex>|configures
#       -P expect_configure.cmake
# Configures SOURCE in a new BINARY with OPTIONS. With a regular expression, the configure must
# fail and its output (CMake's line breaks and indentation read as single spaces) match it;
# with "configures", it must succeed.
cmake_policy(VERSION 3.18...4.3)
file(REMOVE_RECURSE ${BINARY})
string(REPLACE "^^" ";" options "${OPTIONS}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} ${options}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t]*\n[ \t]*" " " text "${output}")
if(EXPECTED STREQUAL "configures")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the configure failed:\n${output}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "the configure succeeded, where it must stop with \"${EXPECTED}\":\n${output}")
elseif(NOT text MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the configure failed, but without \"${EXPECTED}\":\n${output}")
endif()
message(STATUS "as expected (${EXPECTED}):\n${output}")
