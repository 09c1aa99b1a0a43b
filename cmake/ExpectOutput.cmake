# SPDX-License-Identifier: MIT
# cmake -DCOMMAND=<program;arg...> -DEXPECTED=<file> -P ExpectOutput.cmake
# Runs the command and fails unless it exits 0, writes nothing to standard error and writes the
# expected file's text to standard output (line ends compared as text: CR LF reads as LF).
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${COMMAND}\nexit status: ${status}\nstandard error:\n${err}\n"
                      "standard output:\n${out}\nexpected:\n${expected}")
endif()
message(STATUS "output as expected: ${EXPECTED}")
