# SPDX-License-Identifier: MIT
# Unit tests (label unit): the contract, allocation and lock failure, warnings as errors, and the
# fuzzer's seeds.
# Included from tests/CMakeLists.txt, whose directory they belong to.

# Programs compile the header's inline members (operator[], set) as whatever standard they use,
# so the contract and allocation tests are built twice: as the oldest standard this GoogleTest
# accepts (C++11 up to GoogleTest 1.12, then 14, then 17) and as the newest the toolchain builds.
set(dovintu_gtest_oldest "")
if(DOVINTU_GTEST_SOURCE_DIR)
  set(dovintu_gtest_includes ${DOVINTU_GTEST_SOURCE_DIR}/googletest/include)
else()
  get_target_property(dovintu_gtest_includes GTest::gtest INTERFACE_INCLUDE_DIRECTORIES)
endif()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
foreach(standard 11 14 17 20)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/gtest_probe_${standard}.cpp)
  file(WRITE ${probe} "#include <gtest/gtest.h>\nint probe() { return 0; }\n")
  try_compile(accepted ${CMAKE_CURRENT_BINARY_DIR}/gtest_probe_${standard} SOURCES ${probe}
              CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${dovintu_gtest_includes}"
              CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  if(accepted)
    set(dovintu_gtest_oldest ${standard})
    break()
  endif()
endforeach()
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
if(NOT dovintu_gtest_oldest)
  message(FATAL_ERROR "GoogleTest's header does not compile as C++11, 14, 17 or 20 here")
endif()
# The newest standard is the newest the compiler knows whose programs link as the tests are (the
# C++ runtime static where they need it, DOVINTU_STATIC_RUNTIME_FLAGS). MinGW's static libstdc++
# (GCC 12) defines std::type_info::operator== out of line, which C++23 makes inline: a program
# linked with -static that holds its own copy of it (its address taken here, so at any
# optimisation level) then defines it twice.
set(dovintu_newest "")
set(probe ${CMAKE_CURRENT_BINARY_DIR}/typeid_probe.cpp)
file(WRITE ${probe} "#include <typeinfo>
bool (std::type_info::*volatile equal)(const std::type_info&) const = &std::type_info::operator==;
int main(int argc, char**) { return (typeid(argc).*equal)(typeid(long)) ? 1 : 0; }
")
foreach(standard 26 23 20 17 14 11)
  if(NOT cxx_std_${standard} IN_LIST CMAKE_CXX_COMPILE_FEATURES)
    continue()
  endif()
  try_compile(linked ${CMAKE_CURRENT_BINARY_DIR}/typeid_probe_${standard} SOURCES ${probe}
              LINK_OPTIONS ${DOVINTU_STATIC_RUNTIME_FLAGS}
              CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  if(linked)
    set(dovintu_newest ${standard})
    break()
  endif()
  message(STATUS "dovintu: C++${standard} programs that compare std::type_info do not link as "
                 "the tests are linked here (${DOVINTU_STATIC_RUNTIME_FLAGS})")
endforeach()
set(dovintu_contract_standards ${dovintu_gtest_oldest})
if(dovintu_newest GREATER dovintu_gtest_oldest)
  list(APPEND dovintu_contract_standards ${dovintu_newest})
endif()
string(REPLACE ";" " and C++" dovintu_standards_text "${dovintu_contract_standards}")
message(STATUS "dovintu: the contract tests are compiled as C++${dovintu_standards_text}")

foreach(standard IN LISTS dovintu_contract_standards)
  dovintu_test(metrics_test_c++${standard} metrics_test.cpp STANDARD ${standard} LABELS unit)
endforeach()

# dovintu_registry_compiled_in(<target>): compiles the registry's code into a test program and
# links the C++ runtime statically where the test must reach what the runtime does itself.
function(dovintu_registry_compiled_in target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/metrics.cpp)
  target_compile_definitions(${target} PRIVATE
                             $<TARGET_PROPERTY:dovintu_metrics,COMPILE_DEFINITIONS>)
  target_link_options(${target} PRIVATE ${DOVINTU_STATIC_RUNTIME_FLAGS})
endfunction()

# The replaced operator new sees only what is allocated in its own module, so where a DLL would
# allocate (Windows), the registry and the C++ runtime are linked into the test program.
if(DOVINTU_TSAN)
  dovintu_check_off(allocation_failure "ThreadSanitizer's runtime owns the global allocator")
else()
  foreach(standard IN LISTS dovintu_contract_standards)
    set(target allocation_failure_test_c++${standard})
    dovintu_test(${target} allocation_failure_test.cpp STANDARD ${standard} LABELS unit)
    if(WIN32)
      dovintu_registry_compiled_in(${target})
    endif()
  endforeach()
  dovintu_check_on(allocation_failure)
endif()

# The lock's failure is injected with the linker's --wrap, which reaches only the objects of this
# link: the registry's code is compiled in, and where the mutex is taken inside the C++ runtime
# (libc++) or a DLL (Windows) that runtime is linked statically. Whether a program so linked
# reaches its wrapper when it takes a std::mutex is found by running one (through the emulator on
# a cross target).
set(wrap_probe ${CMAKE_CURRENT_BINARY_DIR}/wrap_probe.cpp)
file(WRITE ${wrap_probe} "#include <pthread.h>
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
try_run(wrap_ran wrap_compiled ${CMAKE_CURRENT_BINARY_DIR}/wrap_probe ${wrap_probe}
        LINK_OPTIONS -Wl,--wrap=pthread_mutex_lock ${DOVINTU_STATIC_RUNTIME_FLAGS}
        LINK_LIBRARIES Threads::Threads CXX_STANDARD 11)
if(wrap_compiled AND wrap_ran EQUAL 0)
  dovintu_test(lock_failure_test lock_failure_test.cpp LABELS unit)
  dovintu_registry_compiled_in(lock_failure_test)
  target_link_options(lock_failure_test PRIVATE -Wl,--wrap=pthread_mutex_lock)
  dovintu_check_on(lock_failure)
else()
  dovintu_check_off(lock_failure "a program linked with --wrap does not reach the wrapper here")
endif()

# The fuzzer's seed corpus, replayed through its own checks with whatever compiler builds this;
# the program fails when it is given no input.
add_executable(fuzz_seed_replay fuzz/metrics_fuzzer.cpp fuzz/replay_main.cpp)
target_link_libraries(fuzz_seed_replay PRIVATE dovintu::metrics)
target_include_directories(fuzz_seed_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_features(fuzz_seed_replay PRIVATE cxx_std_17)
dovintu_warnings(fuzz_seed_replay)
file(GLOB seeds CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/*)
add_test(NAME fuzz_seed_replay COMMAND fuzz_seed_replay ${seeds})
set_tests_properties(fuzz_seed_replay PROPERTIES LABELS unit)

# Warnings are errors where CMAKE_COMPILE_WARNING_AS_ERROR is ON (CMake 3.24 and newer), and each
# flag of the warning set (cmake/DovintuWarnings.cmake) reaches the library and the driver: for
# each flag and target, planted_warning.cpp's warning of that flag, compiled with the target's own
# options and COMPILE_WARNING_AS_ERROR, must stop the build with -Werror's report of it, which only
# a compile that failed prints.
set(warning_plants
    # flag       the report's warning (GCC's, clang's)
    Wall         unused-variable
    Wextra       ignored-qualifiers
    Wpedantic    "(pedantic|zero-length-array)")
get_target_property(dovintu_warning_as_error dovintu_metrics COMPILE_WARNING_AS_ERROR)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  dovintu_check_absent(warnings_as_errors "the project's warning set is for GCC and Clang")
elseif(CMAKE_VERSION VERSION_LESS 3.24)
  dovintu_check_off(warnings_as_errors
                    "CMake ${CMAKE_VERSION} ignores CMAKE_COMPILE_WARNING_AS_ERROR: use 3.24 or newer")
elseif(NOT dovintu_warning_as_error)
  dovintu_check_off(warnings_as_errors "the library is not built with CMAKE_COMPILE_WARNING_AS_ERROR ON")
else()
  # A flag of the set without a row here would go unchecked.
  get_target_property(options dovintu_metrics COMPILE_OPTIONS)
  foreach(option IN LISTS options)
    string(REGEX REPLACE "^-" "" flag "${option}")
    if(option MATCHES "^-W" AND NOT flag IN_LIST warning_plants)
      message(FATAL_ERROR "the warning set's ${option} has no planted warning in "
                          "${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  set(warning_targets library dovintu_metrics)
  if(TARGET dovintu_driver)
    list(APPEND warning_targets driver dovintu_driver)
  endif()
  while(warning_plants)
    list(POP_FRONT warning_plants flag report)
    set(targets ${warning_targets})
    while(targets)
      list(POP_FRONT targets name target)
      set(plant planted_${flag}_${name})
      get_target_property(as_error ${target} COMPILE_WARNING_AS_ERROR)
      add_library(${plant} OBJECT EXCLUDE_FROM_ALL planted_warning.cpp)
      target_compile_definitions(${plant} PRIVATE DOVINTU_PLANT_${flag})
      target_compile_options(${plant} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
      set_target_properties(${plant} PROPERTIES COMPILE_WARNING_AS_ERROR "${as_error}"
                                                EXPORT_COMPILE_COMMANDS OFF)
      add_test(NAME warnings_as_errors.${flag}.${name}
               COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${plant}
                       --config $<CONFIG>)
      set_tests_properties(warnings_as_errors.${flag}.${name} PROPERTIES
                           LABELS unit PASS_REGULAR_EXPRESSION "-Werror[=,](-W)?${report}"
                           RESOURCE_LOCK dovintu_build_tree)  # one build in this tree at a time
    endwhile()
  endwhile()
  dovintu_check_on(warnings_as_errors)
endif()
