# SPDX-License-Identifier: MIT
# cmake -DCASE=<case> -DMUST=pass|fail -DREPORT=<regex> -DSOURCE_DIR=<dir> -DSCRATCH=<dir>
#       -DGENERATOR=<generator> "-DOPTIONS=<-D option>..." -P abi_variant.cmake -- <check>...
# Builds a variant of the shared library, the project's own build of a copy of its sources with
# the edit of <case> below, and runs the ABI check on it: <check>, its argument <library>
# standing for the variant's library. Passes when the check passes (MUST=pass) or fails
# (MUST=fail) with output that matches <regex>, the check's report of that edit.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DovintuScriptArguments.cmake)
dovintu_script_arguments(check)

set(source ${SCRATCH}/src)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${source})
file(COPY ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/metrics.h ${SOURCE_DIR}/metrics.cpp
          ${SOURCE_DIR}/dovintu.cppm ${SOURCE_DIR}/cmake DESTINATION ${source})

# edit(<case> <file> <text> <replacement>): the edit of <case>, when it is this run's.
function(edit case file text replacement)
  if(NOT case STREQUAL CASE)
    return()
  endif()
  file(READ ${source}/${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "abi_variant: the edit of ${CASE} no longer applies: ${file} has no\n"
                        "${text}")
  endif()
  string(REPLACE "${text}" "${replacement}" content "${content}")
  file(WRITE ${source}/${file} "${content}")
  set_property(GLOBAL PROPERTY edited ON)
endfunction()
set(clear "  void clear();\n")
set(namespace_end "}  // namespace dovintu\n")
edit(overload-exported metrics.h "${clear}" "${clear}
  std::vector<std::string> keys(std::size_t limit);\n")
edit(overload-exported metrics.cpp "${namespace_end}" "
std::vector<std::string> Metrics::keys(std::size_t limit) {
  std::vector<std::string> list = keys();
  list.resize(list.size() < limit ? list.size() : limit);
  return list;
}

${namespace_end}")
edit(signature-changed metrics.h "${clear}" "  void clear(bool all = true);\n")
edit(signature-changed metrics.cpp "void Metrics::clear() {" "void Metrics::clear(bool) {")
edit(member-appended metrics.h "  CounterMap counters;\n"
     "  CounterMap counters;\n  std::uint64_t lookups = 0;\n")
edit(soversion-removed CMakeLists.txt "\n             SOVERSION \${PROJECT_VERSION_MAJOR})" ")")
# The standard library's template instances, which it declares with default visibility.
edit(map-dropped cmake/dovintu.map "  local:\n    *;\n" "")
# An instance of a template of namespace std whose demangled name begins with a type of the
# registry's, as the version script's pattern dovintu::* matches it.
edit(std-leaked metrics.cpp "${namespace_end}" "${namespace_end}
namespace std __attribute__((visibility(\"default\"))) {
template <typename T>
T* leaked_instance(T* p) {
  return p;
}
template dovintu::Metrics* leaked_instance<dovintu::Metrics>(dovintu::Metrics*);
}  // namespace std
")
# A DLL whose linker exports every symbol, as it does for one without dllexport.
set(definitions "PRIVATE DOVINTU_BUILDING)\n")
edit(dll-export-all CMakeLists.txt "${definitions}" "${definitions}
  target_link_options(dovintu_metrics PRIVATE -Wl,--export-all-symbols)\n")
get_property(edited GLOBAL PROPERTY edited)
if(NOT edited)
  message(FATAL_ERROR "abi_variant: no edit is named ${CASE}")
endif()

# The library alone, with debug information for abidiff.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${source} -B ${SCRATCH}/build -G ${GENERATOR} ${OPTIONS}
          -DCMAKE_BUILD_TYPE=Debug -DBUILD_SHARED_LIBS=ON -DDOVINTU_BUILD_TESTS=OFF
          -DDOVINTU_BUILD_DRIVER=OFF -DDOVINTU_INSTALL=OFF -DDOVINTU_BUILD_MODULE=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/build --target dovintu_metrics
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "abi_variant: the variant ${CASE} does not build:\n${out}")
endif()
# The ELF library (libdovintu.so, its links beside it) or the DLL (in bin/, beside its import
# library, libdovintu.dll.a).
file(GLOB candidates ${SCRATCH}/build/*dovintu.so* ${SCRATCH}/build/bin/*dovintu.dll)
set(library "")
foreach(candidate IN LISTS candidates)
  if(NOT IS_SYMLINK ${candidate})
    set(library ${candidate})
  endif()
endforeach()

list(TRANSFORM check REPLACE "^<library>$" "${library}")
execute_process(COMMAND ${check} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(MUST STREQUAL "pass")
  string(COMPARE EQUAL "${status}" 0 as_planted)
else()
  string(COMPARE NOTEQUAL "${status}" 0 as_planted)
endif()
if(NOT as_planted OR NOT out MATCHES "${REPORT}")
  set(unseen "")
  if(NOT as_planted AND MUST STREQUAL "fail")
    set(unseen "the check passed a library with ${CASE} planted: that fault goes unseen.\n")
  endif()
  message(FATAL_ERROR "abi_variant: ${unseen}The check must ${MUST} on ${CASE}, reporting: "
                      "${REPORT}\nexit status ${status}, output:\n${out}")
endif()
message(STATUS "${CASE}: the check's verdict is ${MUST}, as it must be:\n${out}")
