# SPDX-License-Identifier: MIT
# cmake [-DSTATUS=<n>] -DREPORT=<regex> -P expect_failure.cmake -- <program> <arg>...
# Inverts a canary: passes only when the command fails, with exit status <n> if given (any
# failure otherwise), and its standard output or error matches <regex>, the report of the fault
# that the canary plants. Fails when the command succeeds or fails some other way.
set(command "")
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")  # one argument, even a list
    list(APPEND command "${argument}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()
if(NOT command OR "${REPORT}" STREQUAL "")  # an empty report would match any failure
  message(FATAL_ERROR "usage: cmake [-DSTATUS=<n>] -DREPORT=<regex> -P expect_failure.cmake -- <command>")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(DEFINED STATUS)
  string(COMPARE EQUAL "${status}" "${STATUS}" failed)
else()
  string(COMPARE NOTEQUAL "${status}" "0" failed)
endif()
if(NOT failed OR NOT "${out}${err}" MATCHES "${REPORT}")
  if(NOT DEFINED STATUS)
    set(STATUS "any but 0")
  endif()
  # Unformatted, so that CMake does not wrap the outputs.
  message("${command}\nexit status: ${status} (expected: ${STATUS})\n"
          "report expected: ${REPORT}\nstandard error:\n${err}\nstandard output:\n${out}")
  message(FATAL_ERROR "expect_failure: the canary did not fail as planted")
endif()
message(STATUS "failed as it must, exit status ${status}: ${REPORT}")
