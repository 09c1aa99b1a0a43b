# SPDX-License-Identifier: MIT
# cmake -DCOMMAND=<program;arg...> -DEXPECTED=<file> -P ExpectOutput.cmake
# Runs the command and fails unless it exits 0, writes nothing to standard error and writes the
# expected file's text to standard output, byte for byte: a space or a final line end more or
# less is a difference (line ends compared as text: CR LF reads as LF). Each way of failing says
# so in a line of its own, beginning "ExpectOutput: ", on standard error.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
set(failures "")
if(NOT status EQUAL 0)
  string(APPEND failures "\nExpectOutput: exit status ${status}, not 0")
endif()
if(NOT err STREQUAL "")
  string(APPEND failures "\nExpectOutput: the command wrote to standard error")
endif()
if(NOT out STREQUAL expected)
  string(APPEND failures "\nExpectOutput: standard output differs from ${EXPECTED}")
endif()
if(failures)
  # Unformatted, so that CMake does not wrap the report lines or the outputs.
  message("${COMMAND}\nstandard error:\n${err}\nstandard output:\n${out}\n"
          "expected:\n${expected}${failures}")
  message(FATAL_ERROR "ExpectOutput: the command is not as expected")
endif()
message(STATUS "output as expected: ${EXPECTED}")
