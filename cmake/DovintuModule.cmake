# SPDX-License-Identifier: MIT
# The C++20 module `dovintu` (`import dovintu;`), target dovintu::module, built wherever this
# toolchain can build and import a module: CMake 3.28 or newer, a generator that scans (Ninja),
# and a compiler with a working scanner (clang needs clang-scan-deps). That is found by building a
# tiny module and a program that imports it, with this build's generator, compiler and flags, once
# per toolchain (its log is kept in dovintu_module_probe/output.log), and reported in one line.
# Sets DOVINTU_MODULE (ON or OFF), DOVINTU_MODULE_REASON (why it is off), DOVINTU_MODULE_FIX (what
# would turn it on), DOVINTU_MODULE_PACKAGE (the Debian package that would, if one would) and
# DOVINTU_MODULE_ABSENT (ON where this configuration has no modules to test at all). The
# installed package records the reason and the fix for its consumers.
option(DOVINTU_BUILD_MODULE "Build the module dovintu (dovintu::module) where the toolchain can" ON)

# dovintu_module_probe(<var> <reason var>): whether a module builds and imports here.
function(dovintu_module_probe var reason_var)
  set(${reason_var} "" PARENT_SCOPE)
  if(CMAKE_VERSION VERSION_LESS 3.28)
    set(${var} OFF PARENT_SCOPE)
    set(${reason_var} "CMake ${CMAKE_VERSION} builds no modules" PARENT_SCOPE)
    set(DOVINTU_MODULE_FIX "use CMake 3.28 or newer" PARENT_SCOPE)
    set(DOVINTU_MODULE_ABSENT ON PARENT_SCOPE)
    return()
  endif()
  # CMake looks for clang-scan-deps once, when a build tree is first configured, and keeps what it
  # found: a probe project of its own would find one installed since, which this build cannot use.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_CLANG_SCAN_DEPS)
    set(${var} OFF PARENT_SCOPE)
    set(${reason_var} "no clang-scan-deps for ${CMAKE_CXX_COMPILER}" PARENT_SCOPE)
    set(DOVINTU_MODULE_FIX "install clang-tools, then configure this build tree with --fresh"
        PARENT_SCOPE)
    set(DOVINTU_MODULE_PACKAGE clang-tools PARENT_SCOPE)
    return()
  endif()
  # A module that built is not probed again until the toolchain changes; one that did not build is
  # probed at every configure. The result is kept in the build tree, not in a parent's cache.
  set(key "${CMAKE_GENERATOR}" "${CMAKE_MAKE_PROGRAM}" "${CMAKE_CXX_COMPILER}"
          "${CMAKE_CXX_COMPILER_ARG1}" "${CMAKE_CXX_FLAGS}" "${CMAKE_EXE_LINKER_FLAGS}"
          "${CMAKE_TOOLCHAIN_FILE}" "${CMAKE_CXX_COMPILER_CLANG_SCAN_DEPS}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/dovintu_module_probe)
  set(built_with "")
  if(EXISTS ${dir}/built-with.txt)
    file(READ ${dir}/built-with.txt built_with)
  endif()
  set(works OFF)
  if(built_with STREQUAL "${key}")
    set(works ON)
  else()
    file(REMOVE_RECURSE ${dir})
    file(WRITE ${dir}/src/CMakeLists.txt "cmake_minimum_required(VERSION 3.28)
project(dovintu_module_probe LANGUAGES CXX)
add_library(probe STATIC)
target_sources(probe PUBLIC FILE_SET CXX_MODULES FILES probe.cppm)
target_compile_features(probe PUBLIC cxx_std_20)
add_executable(importer importer.cpp)
target_link_libraries(importer PRIVATE probe)
set_target_properties(probe importer PROPERTIES CXX_SCAN_FOR_MODULES ON)
")
    file(WRITE ${dir}/src/probe.cppm "module;
#include <string>
export module probe;
export std::string probe_name() { return \"probe\"; }
")
    file(WRITE ${dir}/src/importer.cpp "#include <string>
import probe;
int main() { return probe_name() == std::string(\"probe\") ? 0 : 1; }
")
    dovintu_toolchain_options(options)
    # A project of its own rather than try_compile, whose failure to generate (a generator that
    # cannot scan) would stop this configure.
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir}/src -B ${dir}/build -G ${CMAKE_GENERATOR}
                            ${options}
                    RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(configured EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build RESULT_VARIABLE built
                      OUTPUT_VARIABLE build_output ERROR_VARIABLE build_output)
      string(APPEND output "${build_output}")
      if(built EQUAL 0)
        set(works ON)
      endif()
    endif()
    file(WRITE ${dir}/output.log "${output}")
    if(works)
      file(WRITE ${dir}/built-with.txt "${key}")
    endif()
  endif()
  set(${var} ${works} PARENT_SCOPE)
  if(NOT works)
    # Why, in the terms of what to do about it.
    if(NOT CMAKE_GENERATOR MATCHES "Ninja|Visual Studio")
      set(${reason_var} "the ${CMAKE_GENERATOR} generator does not scan for modules" PARENT_SCOPE)
      set(DOVINTU_MODULE_FIX "configure with -G Ninja" PARENT_SCOPE)
      set(DOVINTU_MODULE_ABSENT ON PARENT_SCOPE)
    else()
      set(${reason_var} "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} could not build and \
import a test module" PARENT_SCOPE)
      set(DOVINTU_MODULE_FIX "use g++ 14 or clang 19 or newer" PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(DOVINTU_MODULE_PACKAGE "")
set(DOVINTU_MODULE_FIX "")
set(DOVINTU_MODULE_ABSENT OFF)
if(NOT DOVINTU_BUILD_MODULE)
  set(DOVINTU_MODULE OFF)
  set(DOVINTU_MODULE_ABSENT ON)
  set(DOVINTU_MODULE_REASON "DOVINTU_BUILD_MODULE is OFF")
  set(DOVINTU_MODULE_FIX "configure with -DDOVINTU_BUILD_MODULE=ON")
else()
  dovintu_module_probe(DOVINTU_MODULE DOVINTU_MODULE_REASON)
endif()

if(DOVINTU_MODULE)
  message(STATUS "dovintu: module: on")
  # A static library in every build, also beside a shared libdovintu: it holds only the module's
  # initializer, whose symbol a shared library would export without a SONAME of its own, and a
  # parent's shared library may link it.
  add_library(dovintu_module STATIC)
  add_library(dovintu::module ALIAS dovintu_module)
  target_sources(dovintu_module PUBLIC FILE_SET CXX_MODULES BASE_DIRS ${PROJECT_SOURCE_DIR} FILES
                                       ${PROJECT_SOURCE_DIR}/dovintu.cppm)
  target_link_libraries(dovintu_module PUBLIC dovintu::metrics)
  target_compile_features(dovintu_module PUBLIC cxx_std_20)
  set_target_properties(
    dovintu_module
    PROPERTIES CXX_SCAN_FOR_MODULES ON
               EXPORT_NAME module
               POSITION_INDEPENDENT_CODE ON)
  # The installed interface unit is compiled again by every consumer with the options the export
  # records (IMPORTED_CXX_MODULES_COMPILE_OPTIONS): the project's warnings stay in its own build.
  dovintu_warnings(dovintu_module)
  get_target_property(options dovintu_module COMPILE_OPTIONS)
  if(options)
    list(TRANSFORM options REPLACE "(.+)" "$<BUILD_INTERFACE:\\1>")
    set_property(TARGET dovintu_module PROPERTY COMPILE_OPTIONS "${options}")
  endif()
else()
  # With the tests, their check `module` says so too (tests/module/CMakeLists.txt).
  message(STATUS "dovintu: module: off (${DOVINTU_MODULE_REASON}; ${DOVINTU_MODULE_FIX})")
  # A target of the parent's that links dovintu::module stops its configure with the reason.
  include(${CMAKE_CURRENT_LIST_DIR}/DovintuPackageModuleUsers.cmake)
  dovintu_module_users_check("this dovintu builds no module: ${DOVINTU_MODULE_REASON}; \
${DOVINTU_MODULE_FIX}")
endif()
