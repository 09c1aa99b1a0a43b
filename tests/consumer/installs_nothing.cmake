# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -P installs_nothing.cmake
# Installs the build tree into an empty PREFIX and fails if that installed any file.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed (${result})")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${PREFIX}/*)
if(installed)
  message(FATAL_ERROR "installing the parent project installed ${installed}")
endif()
