# SPDX-License-Identifier: MIT
# valgrind reads the debug information of what the tests run under it (the driver under memcheck,
# the leak canary, the performance guard, and what they link), and some valgrind cannot read the
# compiler's default format: 3.19 and the DWARF 5 of clang 14. A program built with -g runs under
# valgrind; where valgrind complains, dovintu_debug_info_for_valgrind gives those targets the
# format of the first flag it reads.
include_guard(GLOBAL)

set(flags_found "")
if(NOT CMAKE_CROSSCOMPILING AND NOT DOVINTU_SANITIZED)
  dovintu_probe(valgrind_works valgrind -q --error-exitcode=1 true)
endif()
if(valgrind_works)
  set(probe_dir ${PROJECT_BINARY_DIR}/valgrind_debug_probe)
  file(WRITE ${probe_dir}/probe.cpp "int main() { return 0; }\n")
  set(probe_complaint "")
  foreach(flags "" -fdebug-default-version=4)
    try_compile(built ${probe_dir}/build SOURCES ${probe_dir}/probe.cpp
                COMPILE_DEFINITIONS -g ${flags} COPY_FILE ${probe_dir}/probe)
    if(built)
      execute_process(COMMAND ${DOVINTU_PROBE_valgrind} -q ${probe_dir}/probe
                      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE complaint TIMEOUT 60)
      if(result EQUAL 0 AND complaint STREQUAL "")
        set(probe_complaint "")
        set(flags_found ${flags})
        break()
      endif()
      if(NOT probe_complaint)
        set(probe_complaint "${complaint}")
      endif()
    endif()
  endforeach()
  if(probe_complaint)
    message(STATUS "dovintu: valgrind cannot read this compiler's debug information:\n"
                   "${probe_complaint}")
  elseif(flags_found)
    message(STATUS "dovintu: what valgrind runs is compiled with ${flags_found}")
  endif()
endif()
# Kept globally: the benchmark's directory asks for them too.
set_property(GLOBAL PROPERTY dovintu_valgrind_debug_flags ${flags_found})

# dovintu_debug_info_for_valgrind(<target>...): the targets valgrind reads.
function(dovintu_debug_info_for_valgrind)
  get_property(flags GLOBAL PROPERTY dovintu_valgrind_debug_flags)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${flags})
  endforeach()
endfunction()
