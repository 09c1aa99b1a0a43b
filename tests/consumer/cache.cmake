# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=<library source> -DWITH=<build> -DWITHOUT=<scratch> -P cache.cmake
#       -- <cmake option>...
# WITH is tests/consumer configured with the options, the library added as a subproject. This
# configures it again in WITHOUT with stand_in/ in the library's place and compares the two
# caches whole, every entry's name, type and value (each build's own directory, and the added
# project's source directory, made alike). They may differ only in the README's options of a
# subproject: the library adds them, or gives a type to one the parent set, keeping its value.
# Fails listing every other entry added, missing, or changed in type or value.
cmake_minimum_required(VERSION 3.20...4.3)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DovintuScriptArguments.cmake)
dovintu_script_arguments(options)
include(${CMAKE_CURRENT_LIST_DIR}/readme_options.cmake)
dovintu_documented_options(${SOURCE_DIR})
if(NOT documented_subproject)
  message(FATAL_ERROR "README.md gives no option a default of its own as a subproject")
endif()

file(REMOVE_RECURSE ${WITHOUT})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WITHOUT} ${options}
                        -DDOVINTU_SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/stand_in
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent with the stand-in in the library's place failed:\n${output}")
endif()

# read_cache(<prefix> <build>): <prefix>_names, and <prefix>_type_<name> and <prefix>_<name>
# for each entry of <build>'s cache.
function(read_cache prefix build)
  file(READ ${build}/CMakeCache.txt content)
  foreach(entry CMAKE_CACHEFILE_DIR DOVINTU_SOURCE_DIR)
    if(NOT content MATCHES "\n${entry}:[A-Z]+=([^\n]+)")
      message(FATAL_ERROR "${build}/CMakeCache.txt has no ${entry}")
    endif()
    set(${entry} "${CMAKE_MATCH_1}")
  endforeach()
  string(REPLACE "${CMAKE_CACHEFILE_DIR}" "<build>" content "${content}")
  string(REPLACE "=${DOVINTU_SOURCE_DIR}\n" "=<added project>\n" content "${content}")
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\"?([^\"#/][^\":]*)\"?:([A-Z]+)=(.*)$")
      list(APPEND names "${CMAKE_MATCH_1}")
      set(${prefix}_type_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
      set(${prefix}_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}" PARENT_SCOPE)
    endif()
  endforeach()
  set(${prefix}_names ${names} PARENT_SCOPE)
endfunction()
read_cache(with ${WITH})
read_cache(without ${WITHOUT})

set(names ${with_names} ${without_names})
list(REMOVE_DUPLICATES names)
list(SORT names)
set(wrong "")
foreach(name IN LISTS names)
  set(was "${without_type_${name}}=${without_${name}}")
  set(is "${with_type_${name}}=${with_${name}}")
  set(option OFF)
  if(name IN_LIST documented_subproject)
    set(option ON)
  endif()
  if(is STREQUAL was OR (option AND NOT DEFINED without_type_${name})
     OR (option AND was STREQUAL "UNINITIALIZED=${with_${name}}"))
    continue()
  elseif(NOT DEFINED without_type_${name})
    string(APPEND wrong "\n  added ${name}:${is}")
  elseif(NOT DEFINED with_type_${name})
    string(APPEND wrong "\n  missing ${name}:${was}")
  elseif("${with_${name}}" STREQUAL "${without_${name}}")
    string(APPEND wrong "\n  type changed: ${name}:${was} became ${name}:${is}")
  elseif(with_type_${name} STREQUAL without_type_${name})
    string(APPEND wrong "\n  value changed: ${name}:${was} became ${name}:${is}")
  else()
    string(APPEND wrong "\n  type and value changed: ${name}:${was} became ${name}:${is}")
  endif()
endforeach()
if(wrong)
  list(JOIN documented_subproject ", " documented)
  message(FATAL_ERROR "the library as a subproject changed its parent's cache beyond the README's "
                      "options (${documented}) and what a project of its name adds (stand_in/):"
                      "${wrong}")
endif()
