# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=<source tree> -DPACKAGE_DIR=<installed lib/cmake/dovintu>
#       -P cmake_minimum.cmake
# The CMake version the README promises the library to (the lowest it names: "The library needs
# CMake <version>" and its recipes' cmake_minimum_required) against what the build asks for: the
# top-level cmake_minimum_required, and the version the installed package's targets file requires
# (which CMake writes from what the export uses). Fails if either is newer.
cmake_minimum_required(VERSION 3.20...4.3)
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX REPLACE "[ \n]+" " " readme "${readme}")
if(NOT readme MATCHES "The library needs CMake ([0-9]+(\\.[0-9]+)*)")
  message(FATAL_ERROR "README.md does not say \"The library needs CMake <version>\"")
endif()
set(promised ${CMAKE_MATCH_1})
string(REGEX MATCHALL "cmake_minimum_required\\(VERSION [0-9]+(\\.[0-9]+)*" recipes "${readme}")
foreach(recipe IN LISTS recipes)
  string(REGEX REPLACE ".* " "" version "${recipe}")
  if(version VERSION_LESS promised)
    set(promised ${version})
  endif()
endforeach()

set(asked "")
file(READ ${SOURCE_DIR}/CMakeLists.txt top)
if(NOT top MATCHES "\ncmake_minimum_required\\(VERSION ([0-9]+(\\.[0-9]+)*)")
  message(FATAL_ERROR "CMakeLists.txt has no cmake_minimum_required(VERSION ...) line")
endif()
if(CMAKE_MATCH_1 VERSION_GREATER promised)
  list(APPEND asked "CMakeLists.txt requires ${CMAKE_MATCH_1}")
endif()
file(STRINGS ${PACKAGE_DIR}/dovintuTargets.cmake required REGEX "CMake >= [0-9.]+ required")
if(NOT required)
  message(FATAL_ERROR "${PACKAGE_DIR}/dovintuTargets.cmake names no CMake it requires")
endif()
foreach(line IN LISTS required)
  string(REGEX REPLACE ".*CMake >= ([0-9]+(\\.[0-9]+)*) required.*" "\\1" version "${line}")
  if(version VERSION_GREATER promised)
    list(APPEND asked "the installed dovintuTargets.cmake requires ${version}")
  endif()
endforeach()
if(asked)
  list(JOIN asked ", " asked)
  message(FATAL_ERROR "The README promises the library to CMake ${promised}, but ${asked}")
endif()
