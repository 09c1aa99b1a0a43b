# SPDX-License-Identifier: MIT
# The optional checks of the test suite. Each one is reported at configure time as on or off; an
# off check is registered as a test that CTest reports as skipped (its output, shown by ctest -V,
# gives the reason), so a suite with fewer checks never passes without a word. An off check that
# a package would turn on fails the configure step when DOVINTU_REQUIRE_CHECKS is ON (set in the
# cache, or in the environment, as CI does). Whatever the reason, a check that DOVINTU_MUST_RUN
# names and that is off, or on without its tests, fails the configure step (each preset sets it).
option(DOVINTU_REQUIRE_CHECKS "Fail when an optional check is off for lack of a package" OFF)
# The environment variable wins at every configure, also of a build tree made without it.
if("$ENV{DOVINTU_REQUIRE_CHECKS}")
  set(DOVINTU_REQUIRE_CHECKS ON CACHE BOOL "Fail when an optional check is off for lack of a package"
                                         FORCE)
endif()
set(DOVINTU_MUST_RUN "" CACHE STRING
    "Checks (as configure names them) or tests this build must run, separated by semicolons")
# The presets state their lists by concern, each in a hidden preset that sets one of these; the
# build must run what all three list.
set(DOVINTU_MUST_RUN_PLATFORM "" CACHE STRING
    "What this build must run for its target platform, as DOVINTU_MUST_RUN (set by the presets)")
set(DOVINTU_MUST_RUN_RUNTIME "" CACHE STRING
    "What this build must run for what runs its tests, as DOVINTU_MUST_RUN (set by the presets)")

# dovintu_check_on(<name> [<test>...]): <test>s are what the check registers: CTest tests of the
# calling directory, or programs given to dovintu_test (whose tests CTest lists when it runs).
# Without them, the check registers the test <name>.
function(dovintu_check_on name)
  set(tests ${ARGN})
  if(NOT tests)
    set(tests ${name})
  endif()
  message(STATUS "dovintu: check ${name}: on")
  set_property(GLOBAL APPEND PROPERTY dovintu_checks_on ${name})
  set_property(GLOBAL PROPERTY dovintu_check_${name}_tests ${tests})
  set_property(GLOBAL PROPERTY dovintu_check_${name}_dir ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# The CTest label of each check's area, by the check's name: an off check's stand-in is labelled
# as its tests would be, so that a run of one area reports its skips too.
set(dovintu_check_areas
    # name                            label
    "^(allocation|lock)_failure$"     unit
    "^driver"                         driver
    "^consumer_"                      package
    "^(canary_.*|libcxx_runtime)$"    canary
    "^abi_"                           abi
    "^(perf_guard|benchmark)$"        perf
    "^module$"                        module
    "^checks_"                        checks)

# dovintu_check_off(<name> <reason> [<package>]): <package> is the Debian package that turns it on.
function(dovintu_check_off name reason)
  set(hint "")
  if(ARGC GREATER 2)
    set(hint "; install ${ARGV2}")
  endif()
  message(STATUS "dovintu: check ${name}: off (${reason}${hint})")
  set_property(GLOBAL PROPERTY dovintu_check_${name}_off "${reason}${hint}")
  if(ARGC GREATER 2)
    set_property(GLOBAL PROPERTY dovintu_check_${name}_package ${ARGV2})
  endif()
  if(ARGC GREATER 2 AND DOVINTU_REQUIRE_CHECKS)
    message(FATAL_ERROR "dovintu: check ${name} is off and DOVINTU_REQUIRE_CHECKS is ON")
  endif()
  set(areas ${dovintu_check_areas})
  set(label "")
  while(areas AND NOT label)
    list(POP_FRONT areas pattern area)
    if(name MATCHES "${pattern}")
      set(label ${area})
    endif()
  endwhile()
  if(NOT label)
    message(FATAL_ERROR "dovintu: check ${name} has no area: give it one in dovintu_check_areas "
                        "(cmake/DovintuChecks.cmake)")
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}${hint}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: " LABELS ${label})
endfunction()

# dovintu_check_absent(<name> <reason> [<package>]): a check that has no meaning in this build (a
# canary of a sanitizer the build does not use, or of a tool it cannot run): nothing is registered,
# but a must-run list that names it says why it is missing. With <package>, it is missing for lack
# of that package, as an off check would be, and reported as off.
function(dovintu_check_absent name reason)
  set_property(GLOBAL PROPERTY dovintu_check_${name}_off "${reason}")
  if(ARGC GREATER 2)
    set_property(GLOBAL PROPERTY dovintu_check_${name}_package ${ARGV2})
    message(STATUS "dovintu: check ${name}: off (${reason}; install ${ARGV2})")
  endif()
endfunction()

# dovintu_runtime_skip(<test>...): tests that may print "skipped: <reason>" when they run. That
# is a skip, or a failure when DOVINTU_REQUIRE_CHECKS is ON.
function(dovintu_runtime_skip)
  if(DOVINTU_REQUIRE_CHECKS)
    set_tests_properties(${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "skipped: ")
  else()
    set_tests_properties(${ARGN} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
  endif()
endfunction()

# dovintu_all_tests(<var> <dir>): the tests registered in <dir> and below.
function(dovintu_all_tests var dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    dovintu_all_tests(below ${subdir})
    list(APPEND tests ${below})
  endforeach()
  set(${var} ${tests} PARENT_SCOPE)
endfunction()

# dovintu_enforce_checks(): called once, at the end of the top-level configure. Fails when a check
# reported on registered nothing it names, or when an entry of DOVINTU_MUST_RUN (the cache entry,
# plus, in a build of the tests, the environment variable of that name, with which CI adds to a
# preset's list; the library builds that the tests configure inherit it) is neither a check
# reported on nor a test registered outside the checks; DOVINTU_MUST_RUN_PLATFORM and
# DOVINTU_MUST_RUN_RUNTIME add to the list. A must-run check that is off only because its package
# is missing is the one exception: it stays a reported skip, as on a new user's machine, unless
# DOVINTU_REQUIRE_CHECKS is ON, which already failed on it above.
function(dovintu_enforce_checks)
  set(must_run ${DOVINTU_MUST_RUN_PLATFORM} ${DOVINTU_MUST_RUN_RUNTIME} ${DOVINTU_MUST_RUN})
  if(DOVINTU_BUILD_TESTS)
    list(APPEND must_run $ENV{DOVINTU_MUST_RUN})
  endif()
  list(REMOVE_DUPLICATES must_run)
  get_property(checks_on GLOBAL PROPERTY dovintu_checks_on)
  get_property(programs GLOBAL PROPERTY dovintu_gtest_programs)
  set(unregistered "")
  foreach(check IN LISTS checks_on)
    get_property(tests GLOBAL PROPERTY dovintu_check_${check}_tests)
    get_property(dir GLOBAL PROPERTY dovintu_check_${check}_dir)
    get_property(registered DIRECTORY ${dir} PROPERTY TESTS)
    foreach(test IN LISTS tests)
      if(NOT test IN_LIST registered AND NOT test IN_LIST programs)
        string(APPEND unregistered "\n  ${check}: reported on, but ${test} is neither a test of "
               "${dir} nor a program given to dovintu_test")
      endif()
    endforeach()
  endforeach()
  if(unregistered)
    message(FATAL_ERROR "dovintu: checks without their tests:${unregistered}")
  endif()

  dovintu_all_tests(all_tests ${PROJECT_SOURCE_DIR})
  set(missing "")
  set(skipped "")
  foreach(check IN LISTS must_run)
    get_property(reported_off GLOBAL PROPERTY dovintu_check_${check}_off SET)
    get_property(package GLOBAL PROPERTY dovintu_check_${check}_package)
    if(check IN_LIST checks_on)
      continue()
    elseif(reported_off AND package)
      list(APPEND skipped ${check})
    elseif(reported_off)
      get_property(reason GLOBAL PROPERTY dovintu_check_${check}_off)
      string(APPEND missing "\n  ${check}: off (${reason})")
    elseif(NOT check IN_LIST all_tests)
      string(APPEND missing "\n  ${check}: neither a check nor a test of this build")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "dovintu: this build must run checks that are not on (DOVINTU_MUST_RUN):"
                        "${missing}")
  endif()
  list(LENGTH must_run count)
  list(LENGTH skipped skipped_count)
  math(EXPR count "${count} - ${skipped_count}")
  if(skipped)
    list(JOIN skipped ", " skipped)
    message(STATUS "dovintu: ${count} checks this build must run are on; skipped for lack of a "
                   "package: ${skipped}")
  elseif(count)
    message(STATUS "dovintu: the ${count} checks this build must run are on")
  endif()
endfunction()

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
# it. Where memcheck cannot check this build, <var> is empty, <var>_REASON says why and
# <var>_PACKAGE names the package that would make it work, if one would.
set(DOVINTU_MEMCHECK_STATUS 99)
function(dovintu_memcheck_command var)
  set(command "")
  set(package "")
  set(reason "")
  if(DOVINTU_SANITIZED)
    set(reason "sanitizer builds are checked by their own runtime")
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
endfunction()

# dovintu_wrap_link_works(<var>): whether a program linked with --wrap reaches its wrapper when
# it takes a std::mutex, found by running one (through the emulator on a cross target).
function(dovintu_wrap_link_works var)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/wrap_probe.cpp)
  file(WRITE ${source} "#include <pthread.h>
#include <mutex>
static int wrapped = 0;
extern \"C\" int __real_pthread_mutex_lock(pthread_mutex_t* m);
extern \"C\" int __wrap_pthread_mutex_lock(pthread_mutex_t* m) {
  ++wrapped;
  return __real_pthread_mutex_lock(m);
}
int main() {
  std::mutex m;
  m.lock();
  m.unlock();
  return wrapped == 1 ? 0 : 1;
}
")
  try_run(ran compiled ${CMAKE_CURRENT_BINARY_DIR}/wrap_probe ${source}
          LINK_OPTIONS -Wl,--wrap=pthread_mutex_lock ${DOVINTU_STATIC_RUNTIME_FLAGS}
          LINK_LIBRARIES Threads::Threads CXX_STANDARD 11)
  if(compiled AND ran EQUAL 0)
    set(${var} ON PARENT_SCOPE)
  else()
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()
