# SPDX-License-Identifier: MIT
# The machinery of the tests, included at top level only: a parent project that adds the library
# gets none of its options or cache entries.
#
# Each optional check is reported at configure time as on, off or absent. An off check is
# registered as a test that CTest reports as skipped (ctest -V gives the reason), so a suite with
# fewer checks never passes without a word. With DOVINTU_REQUIRE_CHECKS (cache, or the environment
# variable, which CI exports), every check the configuration can run must run: an off check fails
# the configure step unless the preset or toolchain file that describes the platform turned it off
# by setting DOVINTU_SKIP_<check> to the reason, and one off for lack of a package always fails.
# The checks a build exists to run (DOVINTU_EXPECT_CHECKS: a preset's, and a CI cell's in the
# environment variable of that name) must each be on, or the configure fails at its end.
if(DOVINTU_BUILD_TESTS)
  option(DOVINTU_REQUIRE_CHECKS "Fail when a check this configuration can run does not run" OFF)
  # The environment variable wins at every configure, also of a build tree made without it.
  if("$ENV{DOVINTU_REQUIRE_CHECKS}")
    set(DOVINTU_REQUIRE_CHECKS ON CACHE BOOL
        "Fail when a check this configuration can run does not run" FORCE)
  endif()
  if(DOVINTU_REQUIRE_CHECKS)
    message(STATUS "dovintu: checks required: ON")
  else()
    message(STATUS "dovintu: checks required: OFF")
  endif()
  set(DOVINTU_EXPECT_CHECKS "" CACHE STRING "The checks this build exists to run: each must be on")
  if(NOT CMAKE_VERSION VERSION_LESS 3.19)  # else the tests stop the configure, saying so
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dovintu_checks_verdict)
  endif()
endif()

# dovintu_check_state(<name> <state>): records the check's state for dovintu_checks_verdict; its
# DOVINTU_SKIP_<name>, where one is given, is a cache entry of the project's.
function(dovintu_check_state name state)
  set_property(GLOBAL PROPERTY dovintu_check_${name} "${state}")
  if(DEFINED CACHE{DOVINTU_SKIP_${name}})
    set_property(CACHE DOVINTU_SKIP_${name} PROPERTY TYPE STRING)
    set_property(CACHE DOVINTU_SKIP_${name} PROPERTY HELPSTRING
                 "Why this platform cannot run the check ${name}")
  endif()
endfunction()

# dovintu_checks_verdict(): at the end of the top-level configure, every expected check is on.
# (A cache entry given with -D or by a preset that nothing reads, a misspelt option, CMake itself
# lists as not used, which CI's inventories hold.)
function(dovintu_checks_verdict)
  set(wrong "")
  set(expected ${DOVINTU_EXPECT_CHECKS} $ENV{DOVINTU_EXPECT_CHECKS})
  message(STATUS "dovintu: checks expected: ${expected}")
  set(kept ${DOVINTU_EXPECT_CHECKS})  # the preset's expectations that hold
  foreach(name IN LISTS expected)
    get_property(state GLOBAL PROPERTY dovintu_check_${name})
    if("${state}" STREQUAL "")
      set(state "absent: nothing reported it")
    endif()
    if(NOT state STREQUAL "on")
      string(APPEND wrong "\n  ${name} is ${state}")
      list(REMOVE_ITEM kept ${name})
    endif()
  endforeach()
  if(wrong)
    set(env "")
    if(DEFINED ENV{DOVINTU_EXPECT_CHECKS})
      set(env "env -u DOVINTU_EXPECT_CHECKS ")
    endif()
    set(dir ${CMAKE_BINARY_DIR})
    list(JOIN expected ", " expected)
    message(FATAL_ERROR "dovintu: checks this build exists to run are not on "
                        "(DOVINTU_EXPECT_CHECKS: ${expected}):${wrong}\nTo build and test without "
                        "them:\n  ${env}cmake \"-DDOVINTU_EXPECT_CHECKS=${kept}\" ${dir} && cmake "
                        "--build ${dir} && ctest --test-dir ${dir} --output-on-failure")
  endif()
endfunction()

# dovintu_check_on(<name>): the check runs; its tests are registered beside the call.
function(dovintu_check_on name)
  message(STATUS "dovintu: check ${name}: on")
  dovintu_check_state(${name} on)
endfunction()

# The CTest label of each check's area, by the check's name: an off check's stand-in is labelled
# as its tests would be, so that a run of one area reports its skips too (one with no area has no
# label, which the test checks_labels fails).
set(dovintu_check_areas
    # name                            label
    "^(allocation|lock)_failure$"     unit
    "^warnings_as_errors$"            unit
    "^driver"                         driver
    "^consumer_"                      package
    "^(canary_.*|libcxx_runtime)$"    canary
    "^abi_"                           abi
    "^(perf_guard|benchmark)$"        perf
    "^module$"                        module
    "^checks_"                        checks)

# dovintu_check_off(<name> <reason> [<package>]): the configuration could run the check, but it
# cannot run here; <package> is the Debian package that would make it run.
function(dovintu_check_off name reason)
  set(why "${reason}")
  if(ARGC GREATER 2)
    string(APPEND why "; install ${ARGV2}")
  endif()
  if(NOT "${DOVINTU_SKIP_${name}}" STREQUAL "" AND NOT ARGC GREATER 2)
    string(APPEND why "), DOVINTU_SKIP_${name} (${DOVINTU_SKIP_${name}}")
  elseif(DOVINTU_REQUIRE_CHECKS AND ARGC GREATER 2)
    message(FATAL_ERROR "dovintu: check ${name} is off (${why}) and DOVINTU_REQUIRE_CHECKS is ON; "
                        "without it, configure with -DDOVINTU_REQUIRE_CHECKS=OFF and that variable "
                        "unset in the environment")
  elseif(DOVINTU_REQUIRE_CHECKS)
    message(FATAL_ERROR "dovintu: check ${name} is off (${why}) and DOVINTU_REQUIRE_CHECKS is ON; "
                        "where the platform cannot run it, its preset or toolchain file sets "
                        "DOVINTU_SKIP_${name} to the reason (-DDOVINTU_SKIP_${name}=<reason>)")
  endif()
  message(STATUS "dovintu: check ${name}: off (${why})")
  dovintu_check_state(${name} "off (${why})")
  set(areas ${dovintu_check_areas})
  set(label "")
  while(areas AND NOT label)
    list(POP_FRONT areas pattern area)
    if(name MATCHES "${pattern}")
      set(label LABELS ${area})
    endif()
  endwhile()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${why}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: " ${label})
endfunction()

# dovintu_check_absent(<name> <reason>): the check has no meaning in this configuration (a
# sanitizer's canary in a build without that sanitizer): reported, nothing registered.
function(dovintu_check_absent name reason)
  message(STATUS "dovintu: check ${name}: absent (${reason})")
  dovintu_check_state(${name} "absent (${reason})")
endfunction()

# dovintu_runtime_skip(<test>...): tests that may print "skipped: <reason>" when they run, which
# CTest then reports as skipped (a CI cell whose test passed and now skips itself fails: its
# inventory lists the tests that passed).
function(dovintu_runtime_skip)
  set_tests_properties(${ARGN} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

# The checks' own tests include this file in a project without a compiler; what follows needs one.
if(NOT CMAKE_CXX_COMPILER_LOADED)
  return()
endif()

# DOVINTU_SANITIZE: the sanitizers every program of this build is compiled and linked with, as
# -fsanitize names them. They stop a program at its first error, as a test needs. They go into
# the flags variables rather than the directory's options, so that every probe below and every
# consumer build of the tests compiles with them too.
set(DOVINTU_SANITIZE "" CACHE STRING
    "Sanitizers for every program, as -fsanitize takes them (address,undefined)")
if(DOVINTU_SANITIZE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/dovintu_sanitize_probe.cpp)
  file(WRITE ${source} "int main(int argc, char**) { return argc - 1; }\n")
  try_compile(dovintu_sanitize_links ${CMAKE_CURRENT_BINARY_DIR}/dovintu_sanitize_probe ${source}
              COMPILE_DEFINITIONS -fsanitize=${DOVINTU_SANITIZE}
              LINK_OPTIONS -fsanitize=${DOVINTU_SANITIZE} OUTPUT_VARIABLE output)
  if(NOT dovintu_sanitize_links)
    set(why "")
    if(output MATCHES "[^\n]*(cannot find|not found|unsupported)[^\n]*")
      set(why "\n  ${CMAKE_MATCH_0}")
    endif()
    set(hint "")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
      separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} --print-runtime-dir
                      OUTPUT_VARIABLE runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(CONCAT hint "\nIts sanitizer runtime belongs in ${runtime_dir}. On Debian, install "
             "libclang-rt-${major}-dev (or libclang-rt-dev, for the release's default clang).")
    endif()
    message(FATAL_ERROR "dovintu: ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} "
                        "${CMAKE_CXX_COMPILER_VERSION}) cannot link a program built with "
                        "-fsanitize=${DOVINTU_SANITIZE} (DOVINTU_SANITIZE).${why}${hint}")
  endif()
  string(APPEND CMAKE_CXX_FLAGS
         " -fsanitize=${DOVINTU_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -fsanitize=${DOVINTU_SANITIZE}")
  endforeach()
endif()

# dovintu_probe(<var> <program> <arg>...): runs the host program to see that it works here, not
# only that it is installed; once per configure run, however many checks ask. Sets <var>,
# DOVINTU_PROBE_<program> (its path) and DOVINTU_PROBE_<program>_REASON (why it does not work)
# in the caller.
function(dovintu_probe var program)
  find_program(DOVINTU_PROBE_${program} ${program})
  get_property(probed GLOBAL PROPERTY dovintu_probed_${program} SET)
  if(probed)
    get_property(works GLOBAL PROPERTY dovintu_probed_${program})
    get_property(reason GLOBAL PROPERTY dovintu_probed_${program}_reason)
  elseif(NOT DOVINTU_PROBE_${program})
    set(works OFF)
    set(reason "${program} is not installed")
  else()
    execute_process(COMMAND ${DOVINTU_PROBE_${program}} ${ARGN} RESULT_VARIABLE result
                    OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
    if(result EQUAL 0)
      set(works ON)
      set(reason "")
    else()
      set(works OFF)
      set(reason "${program} does not run here (${result})")
    endif()
  endif()
  set_property(GLOBAL PROPERTY dovintu_probed_${program} ${works})
  set_property(GLOBAL PROPERTY dovintu_probed_${program}_reason "${reason}")
  set(${var} ${works} PARENT_SCOPE)
  set(DOVINTU_PROBE_${program} ${DOVINTU_PROBE_${program}} PARENT_SCOPE)
  set(DOVINTU_PROBE_${program}_REASON "${reason}" PARENT_SCOPE)
endfunction()

# What the toolchain is, found by compiling with it rather than by reading its flags (a toolchain
# file, a compiler wrapper or CXX="clang++ -stdlib=libc++" all say it differently). Only the tests
# and the benchmark need to know, so a build of the library alone probes nothing.
include(CheckCXXSourceCompiles)
function(dovintu_toolchain_has var condition)
  unset(${var} CACHE)  # probed anew at each configure: the flags may have changed
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <cstddef>
#if defined(__has_feature)
#define DOVINTU_HAS_FEATURE(x) __has_feature(x)
#else
#define DOVINTU_HAS_FEATURE(x) 0
#endif
#if !(${condition})
#error no
#endif
int main() { return 0; }" ${var})
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()
if(DOVINTU_BUILD_TESTS OR DOVINTU_BUILD_BENCHMARKS)
  dovintu_toolchain_has(DOVINTU_LIBCXX "defined(_LIBCPP_VERSION)")
  dovintu_toolchain_has(DOVINTU_ASAN
                        "defined(__SANITIZE_ADDRESS__) || DOVINTU_HAS_FEATURE(address_sanitizer)")
  dovintu_toolchain_has(DOVINTU_TSAN
                        "defined(__SANITIZE_THREAD__) || DOVINTU_HAS_FEATURE(thread_sanitizer)")
  # GCC has no way to tell: its UndefinedBehaviorSanitizer is known only from clang.
  dovintu_toolchain_has(DOVINTU_UBSAN "DOVINTU_HAS_FEATURE(undefined_behavior_sanitizer)")
  dovintu_toolchain_has(DOVINTU_MSAN "DOVINTU_HAS_FEATURE(memory_sanitizer)")
  set(dovintu_sanitizers "")
  foreach(sanitizer ASAN TSAN UBSAN MSAN)
    if(DOVINTU_${sanitizer})
      list(APPEND dovintu_sanitizers ${sanitizer})
    endif()
  endforeach()
  if(dovintu_sanitizers)
    set(DOVINTU_SANITIZED ON)
    list(JOIN dovintu_sanitizers ", " dovintu_sanitizers)
  else()
    set(DOVINTU_SANITIZED OFF)
    set(dovintu_sanitizers none)
  endif()
  if(DOVINTU_LIBCXX)
    set(dovintu_library "libc++")
  else()
    set(dovintu_library "not libc++")
  endif()
  message(STATUS "dovintu: the toolchain's standard library: ${dovintu_library}; sanitizers: "
                 "${dovintu_sanitizers}")

  # Tests that must reach what the C++ runtime does itself (the lock-failure test's wrap of
  # pthread_mutex_lock, the allocation test's operator new on Windows) link it statically where
  # it would otherwise be a shared library that does the work: libc++, and the DLLs on Windows.
  if(WIN32)
    set(DOVINTU_STATIC_RUNTIME_FLAGS -static)
  elseif(DOVINTU_LIBCXX)
    set(DOVINTU_STATIC_RUNTIME_FLAGS -static-libstdc++)
  else()
    set(DOVINTU_STATIC_RUNTIME_FLAGS "")
  endif()
endif()

# dovintu_memcheck_command(<var>): sets <var> to the command that runs a program under valgrind's
# memcheck and exits with DOVINTU_MEMCHECK_STATUS on any error or leak (memory still reachable at
# exit is the C++ runtime's own and not counted); the driver's test and the leak canary both run
# it. Where memcheck cannot check this build, <var> is empty, <var>_REASON says why,
# <var>_PACKAGE names the package that would make it work, if one would, and <var>_ABSENT is ON
# where memcheck has no meaning (a sanitizer build, which its own runtime checks).
set(DOVINTU_MEMCHECK_STATUS 99)
function(dovintu_memcheck_command var)
  set(command "")
  set(package "")
  set(reason "")
  set(absent OFF)
  if(DOVINTU_SANITIZED)
    set(reason "valgrind does not run a sanitizer's programs, which their runtime checks")
    set(absent ON)
  elseif(WIN32)
    set(reason "valgrind cannot run Windows programs")
  elseif(CMAKE_CROSSCOMPILING)
    set(reason "memcheck runs only programs built for the build machine, not ${CMAKE_SYSTEM_PROCESSOR}")
  else()
    dovintu_probe(valgrind_works valgrind -q --error-exitcode=1 true)
    if(valgrind_works)
      set(command ${DOVINTU_PROBE_valgrind} -q --error-exitcode=${DOVINTU_MEMCHECK_STATUS}
                  --leak-check=full --show-leak-kinds=definite,indirect,possible
                  --errors-for-leak-kinds=definite,indirect,possible)
    else()
      set(reason "${DOVINTU_PROBE_valgrind_REASON}")
      set(package valgrind)
    endif()
  endif()
  set(${var} ${command} PARENT_SCOPE)
  set(${var}_REASON "${reason}" PARENT_SCOPE)
  set(${var}_PACKAGE ${package} PARENT_SCOPE)
  set(${var}_ABSENT ${absent} PARENT_SCOPE)
endfunction()

# dovintu_memcheck_test(<name> <program> [<arg>...]): <program> under the memcheck command, failed
# by valgrind's exit status alone (its errors and leak kinds), and by a complaint about debug
# information it cannot read.
function(dovintu_memcheck_test name)
  dovintu_memcheck_command(memcheck)
  add_test(NAME ${name} COMMAND ${memcheck} ${ARGN})
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "reading debug info")
endfunction()
