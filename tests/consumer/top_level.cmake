# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=<source tree> -DBUILD_DIR=<scratch> -P top_level.cmake -- <cmake option>...
# Configures the source tree as a project of its own, as a user does, with the options given (the
# toolchain's) and without DOVINTU_REQUIRE_CHECKS in the environment, then fails unless every
# option that README.md's and docs/development.md's tables give a default and that is not among
# the options given has that default in its cache, and the build type is Release as the README
# says.
cmake_minimum_required(VERSION 3.20...4.3)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DovintuScriptArguments.cmake)
dovintu_script_arguments(options)
set(given "")
foreach(option IN LISTS options)
  if(option MATCHES "^-D([A-Za-z_]+)(:[A-Z]+)?=")
    list(APPEND given ${CMAKE_MATCH_1})
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/readme_options.cmake)
dovintu_documented_options(${SOURCE_DIR})
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DOVINTU_REQUIRE_CHECKS
                        ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} ${options}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configure with no options of the project's failed:\n${output}")
endif()

file(STRINGS ${BUILD_DIR}/CMakeCache.txt cache REGEX "^[A-Za-z_]+:[A-Z]+=")
set(wrong "")
foreach(option IN LISTS documented_options CMAKE_BUILD_TYPE)
  if(option IN_LIST given)
    continue()
  endif()
  set(value "")
  foreach(line IN LISTS cache)
    if(line MATCHES "^${option}:[A-Z]+=(.*)$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(option STREQUAL "CMAKE_BUILD_TYPE")
    # A generator of several configurations (CMAKE_CONFIGURATION_TYPES) has no build type.
    if(NOT value STREQUAL "Release" AND NOT cache MATCHES "(^|;)CMAKE_CONFIGURATION_TYPES:")
      list(APPEND wrong "CMAKE_BUILD_TYPE is \"${value}\", the README says Release")
    endif()
    continue()
  endif()
  dovintu_default_differs(differs "${value}" ${documented_top_${option}})
  if(differs)
    list(APPEND wrong "${option} is \"${value}\", documented ${documented_top_${option}}")
  endif()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " wrong)
  message(FATAL_ERROR "at top level, not the documented defaults:\n  ${wrong}")
endif()
