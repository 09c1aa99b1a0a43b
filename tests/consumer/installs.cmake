# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> [-DHEADER=<path>] -P installs.cmake
# Installs the build tree into an empty PREFIX. Without HEADER, fails if that installed any file;
# with it, fails unless it installed PREFIX/HEADER.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed (${result})")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${PREFIX}/*)
if(NOT HEADER AND installed)
  message(FATAL_ERROR "installing the parent project installed ${installed}")
elseif(HEADER AND NOT EXISTS ${PREFIX}/${HEADER})
  message(FATAL_ERROR "installing the parent project did not install ${HEADER}: [${installed}]")
endif()
