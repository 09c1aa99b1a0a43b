# SPDX-License-Identifier: MIT
# Consumers (label package), built the ways users adopt the library: find_package and pkg-config
# against installs in scratch prefixes (this build's, one configured with a multiarch libdir, and a
# 32-bit one), and add_subdirectory of the source tree under a parent that has tests of its own.
# They are built with this build's toolchain and flags, run through the emulator on a cross target,
# and judged by exit status. In a sanitizer build they must be instrumented as the build is:
# consumer.cpp fails to compile otherwise. Every run starts from an empty consumer/ (fixture
# dovintu_scratch). Included from tests/CMakeLists.txt.
set(consumer_root ${CMAKE_CURRENT_BINARY_DIR}/consumer)
add_test(NAME consumer_scratch COMMAND ${CMAKE_COMMAND} -E rm -rf ${consumer_root})
set_tests_properties(consumer_scratch PROPERTIES FIXTURES_SETUP dovintu_scratch LABELS package)
dovintu_toolchain_options(consumer_toolchain)
set(consumer_options ${consumer_toolchain})
if(CMAKE_BUILD_TYPE)
  list(APPEND consumer_options -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE})
endif()
set(consumer_program consumer${CMAKE_EXECUTABLE_SUFFIX})
# The sanitizers consumer.cpp must find itself compiled with: DOVINTU_EXPECT_<name> defined.
set(consumer_sanitizers "")
foreach(sanitizer ASAN TSAN)
  if(DOVINTU_${sanitizer})
    list(APPEND consumer_sanitizers ${sanitizer})
  endif()
endforeach()
list(JOIN consumer_sanitizers "," consumer_expected)
set(consumer_expected -DDOVINTU_EXPECT_SANITIZERS=${consumer_expected})

# dovintu_consumer_test(<how> [NO_BUILD_TYPE] [NO_CTEST] [DRIVER] [INSTALL] [SUBPROJECT]
# [<cmake option>...]): builds tests/consumer in consumer/<name> and runs its tests, <name> being
# <how> and the parent's shape: NO_BUILD_TYPE (_no_build_type) leaves CMAKE_BUILD_TYPE unset,
# NO_CTEST (_no_ctest) has the parent enable testing without include(CTest), DRIVER (_driver) and
# INSTALL (_install) turn those options of the library's on. So a shape no test has any more
# changes a test's name. SUBPROJECT, where it adds the library as a subproject, compares the cache
# it leaves with the one of the same parent with a stand-in for the library
# (consumer_<name>_cache, consumer/cache.cmake).
function(dovintu_consumer_test how)
  cmake_parse_arguments(PARSE_ARGV 1 consumer "NO_BUILD_TYPE;NO_CTEST;DRIVER;INSTALL;SUBPROJECT"
                        "" "")
  set(options ${consumer_options})
  if(consumer_NO_BUILD_TYPE)
    set(options ${consumer_toolchain})
  endif()
  list(APPEND options ${consumer_expected} ${consumer_UNPARSED_ARGUMENTS})
  foreach(shape NO_BUILD_TYPE NO_CTEST DRIVER INSTALL)
    if(consumer_${shape})
      string(TOLOWER "_${shape}" suffix)
      string(APPEND how ${suffix})
    endif()
  endforeach()
  if(consumer_NO_CTEST)
    list(APPEND options -DDOVINTU_PARENT_CTEST=OFF)
  endif()
  if(consumer_DRIVER)
    list(APPEND options -DDOVINTU_BUILD_DRIVER=ON)
  endif()
  if(consumer_INSTALL)
    list(APPEND options -DDOVINTU_INSTALL=ON)
  endif()
  add_test(NAME consumer_${how}
           COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_SOURCE_DIR}/consumer
                   ${consumer_root}/${how} --build-generator ${CMAKE_GENERATOR}
                   --build-options ${options}
                   --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error)
  set_tests_properties(consumer_${how} PROPERTIES FIXTURES_REQUIRED dovintu_scratch LABELS package)
  if(consumer_SUBPROJECT)
    add_test(NAME consumer_${how}_cache
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWITH=${consumer_root}/${how}
                     -DWITHOUT=${consumer_root}/${how}-stand-in
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/cache.cmake -- -G ${CMAKE_GENERATOR}
                     ${options})
    set_tests_properties(consumer_${how} PROPERTIES FIXTURES_SETUP consumer_${how})
    set_tests_properties(consumer_${how}_cache PROPERTIES FIXTURES_REQUIRED consumer_${how}
                                                          LABELS package)
  endif()
endfunction()

# dovintu_pkg_config_test(<name> <install>): builds consumer.cpp with pkg-config against
# consumer/prefix/<install>, whose libdir is consumer_libdir_<install>, and runs it.
function(dovintu_pkg_config_test name install)
  add_test(NAME consumer_${name}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/consumer/pkg_config.sh ${DOVINTU_PROBE_pkg-config}
                   ${consumer_root}/prefix/${install} ${consumer_libdir_${install}} ${CMAKE_INSTALL_BINDIR}
                   ${consumer_root}/${name}/${consumer_program} ${CMAKE_CXX_COMPILER}
                   ${consumer_flags} -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(consumer_${name} PROPERTIES FIXTURES_REQUIRED dovintu_installed_${install}
                                                   LABELS package)
endfunction()

# dovintu_library_install(<install> <cmake option>...): configures this source tree again as a
# project of its own with the options, and installs its library into consumer/prefix/<install>.
function(dovintu_library_install install)
  add_test(NAME consumer_install_${install}
           COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${PROJECT_SOURCE_DIR}
                   ${consumer_root}/${install}-build --build-generator ${CMAKE_GENERATOR}
                   --build-target install
                   --build-options -DBUILD_TESTING=OFF -DDOVINTU_BUILD_DRIVER=OFF
                                   -DCMAKE_INSTALL_PREFIX=${consumer_root}/prefix/${install} ${ARGN})
  set_tests_properties(consumer_install_${install} PROPERTIES
                       FIXTURES_SETUP dovintu_installed_${install} FIXTURES_REQUIRED dovintu_scratch
                       LABELS package)
endfunction()

# dovintu_request_test(<name> <install> <request> FINDS|ACCEPTED|REFUSED <report>
#                      [<cmake option>...]): configures tests/consumer/request, which calls
# find_package(dovintu <request> CONFIG REQUIRED), against consumer/prefix/<install>. REFUSED
# passes only when find_package refuses with <report> (a regular expression), and only once the
# FINDS request of that install has found it: a package missing altogether must not pass as
# refused.
function(dovintu_request_test name install request verdict)
  set(command ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/consumer/request
              -B ${consumer_root}/request-${name} -G ${CMAKE_GENERATOR}
              -DCMAKE_PREFIX_PATH=${consumer_root}/prefix/${install}
              -DCMAKE_FIND_ROOT_PATH=${consumer_root}/prefix/${install}
              "-DDOVINTU_REQUEST=${request}")
  if(verdict STREQUAL "REFUSED")
    list(POP_FRONT ARGN report)
  endif()
  add_test(NAME consumer_request_${name} COMMAND ${command} ${ARGN})
  if(verdict STREQUAL "REFUSED")
    # find_package prints its report of a refusal only in the error that fails the configure.
    set_tests_properties(consumer_request_${name} PROPERTIES PASS_REGULAR_EXPRESSION
                                                             "CMake Error.*${report}")
  endif()
  set_tests_properties(consumer_request_${name} PROPERTIES LABELS package)
  if(verdict STREQUAL "FINDS")
    set_tests_properties(consumer_request_${name} PROPERTIES
                         FIXTURES_REQUIRED dovintu_installed_${install}
                         FIXTURES_SETUP dovintu_found_${install})
  elseif(verdict STREQUAL "ACCEPTED")
    set_tests_properties(consumer_request_${name} PROPERTIES
                         FIXTURES_REQUIRED dovintu_installed_${install})
  else()
    set_tests_properties(consumer_request_${name} PROPERTIES
                         FIXTURES_REQUIRED "dovintu_installed_${install};dovintu_found_${install}")
  endif()
endfunction()

if(DOVINTU_INSTALL)
  dovintu_probe(pkg_config_works pkg-config --version)
  string(STRIP "${CMAKE_CXX_COMPILER_ARG1} ${CMAKE_CXX_FLAGS}" consumer_cxx_flags)
  separate_arguments(consumer_flags UNIX_COMMAND "${consumer_cxx_flags} ${CMAKE_EXE_LINKER_FLAGS}")
  foreach(sanitizer IN LISTS consumer_sanitizers)
    list(APPEND consumer_flags -DDOVINTU_EXPECT_${sanitizer})
  endforeach()

  # This build, installed; a cross toolchain looks for packages only below its root paths.
  set(consumer_libdir_this ${CMAKE_INSTALL_LIBDIR})
  add_test(NAME consumer_install_this
           COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${consumer_root}/prefix/this
                   --config $<CONFIG>)
  set_tests_properties(consumer_install_this PROPERTIES FIXTURES_SETUP dovintu_installed_this
                                                        FIXTURES_REQUIRED dovintu_scratch
                                                        LABELS package)
  # The CMake the README promises the library to, against the build's and this install's minimum.
  add_test(NAME consumer_cmake_minimum
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DPACKAGE_DIR=${consumer_root}/prefix/this/${CMAKE_INSTALL_LIBDIR}/cmake/dovintu
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/cmake_minimum.cmake)
  set_tests_properties(consumer_cmake_minimum PROPERTIES FIXTURES_REQUIRED dovintu_installed_this
                                                         LABELS package)
  dovintu_consumer_test(find_package -DDOVINTU_CONSUME=find_package
                        -DCMAKE_PREFIX_PATH=${consumer_root}/prefix/this
                        -DCMAKE_FIND_ROOT_PATH=${consumer_root}/prefix/this)
  set_property(TEST consumer_find_package APPEND PROPERTY FIXTURES_REQUIRED dovintu_installed_this)
  # The consumer's own check of its instrumentation, planted: built without the build's flags, it
  # must stop at its #error.
  if(consumer_sanitizers)
    # The expression is the compiler's report of that #error, which only a failed build prints.
    add_test(NAME checks_consumer_uninstrumented
             COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_SOURCE_DIR}/consumer
                     ${consumer_root}/uninstrumented --build-generator ${CMAKE_GENERATOR}
                     --build-options ${consumer_options} ${consumer_expected} -DCMAKE_CXX_FLAGS=
                     -DCMAKE_EXE_LINKER_FLAGS= -DDOVINTU_CONSUME=find_package
                     -DCMAKE_PREFIX_PATH=${consumer_root}/prefix/this
                     -DCMAKE_FIND_ROOT_PATH=${consumer_root}/prefix/this)
    set_tests_properties(checks_consumer_uninstrumented PROPERTIES
                         FIXTURES_REQUIRED "dovintu_scratch;dovintu_installed_this" LABELS checks
                         PASS_REGULAR_EXPRESSION
                         "error: [^\n]*but this consumer is compiled without it")
  endif()
  # pkg-config as the README gives it: the flags it prints, plus an rpath for a shared library.
  if(pkg_config_works)
    dovintu_pkg_config_test(pkg_config this)
    dovintu_check_on(consumer_pkg_config)
  else()
    dovintu_check_off(consumer_pkg_config "${DOVINTU_PROBE_pkg-config_REASON}" pkg-config)
  endif()

  # What find_package accepts: the README's request, any 1.x request up to this release and a
  # range within 1.x; not an older or a newer major version, nor a component the package does not
  # have, each refused with find_package's own report of it.
  set(major ${PROJECT_VERSION_MAJOR})
  math(EXPR older "${major} - 1")
  math(EXPR newer "${major} + 1")
  string(REPLACE "." "\\." version "${PROJECT_VERSION}")
  set(version_refused "considered but not accepted:[^\n]*\n+ *[^\n]*, version: ${version}\n")
  set(request_cases
      # name              request                       verdict
      ${major}.0          ${major}.0                    FINDS
      ${major}            ${major}                      ACCEPTED
      ${PROJECT_VERSION}  ${PROJECT_VERSION}            ACCEPTED
      range               "${major}.0...<${newer}.0"    ACCEPTED
      ${older}.9          ${older}.9                    REFUSED "${version_refused}"
      ${newer}.0          ${newer}.0                    REFUSED "${version_refused}"
      unknown_component   "COMPONENTS nosuch"           REFUSED
      "dovintu has no component nosuch[^a-z]+its one component is module")
  while(request_cases)
    list(POP_FRONT request_cases name request verdict)
    set(report "")
    if(verdict STREQUAL "REFUSED")
      list(POP_FRONT request_cases report)
    endif()
    dovintu_request_test(${name} this "${request}" ${verdict} ${report} ${consumer_options})
  endwhile()

  # An install with the multiarch libdir that GNUInstallDirs picks for prefix /usr on Debian, two
  # levels below the prefix: dovintu.pc and the CMake package must find the prefix from there.
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(consumer_libdir_multiarch lib/${CMAKE_LIBRARY_ARCHITECTURE})
    dovintu_library_install(multiarch ${consumer_options} -DCMAKE_INSTALL_LIBDIR=${consumer_libdir_multiarch}
                            -DBUILD_SHARED_LIBS=${BUILD_SHARED_LIBS}
                            -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR})
    dovintu_consumer_test(find_package_multiarch -DDOVINTU_CONSUME=find_package
                          -DCMAKE_PREFIX_PATH=${consumer_root}/prefix/multiarch
                          -DCMAKE_FIND_ROOT_PATH=${consumer_root}/prefix/multiarch)
    set_property(TEST consumer_find_package_multiarch APPEND PROPERTY FIXTURES_REQUIRED
                                                                   dovintu_installed_multiarch)
    if(pkg_config_works)
      dovintu_pkg_config_test(pkg_config_multiarch multiarch)
    endif()
    dovintu_check_on(consumer_multiarch)
  else()
    dovintu_check_off(consumer_multiarch "the toolchain names no multiarch library directory")
  endif()

  # An install for another architecture: a 64-bit consumer must refuse a 32-bit package (its
  # version file compares pointer sizes), which a 32-bit consumer finds.
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    dovintu_check_off(consumer_i686 "only a native 64-bit build's consumers are tried against it")
  else()
    dovintu_probe(i686_works i686-linux-gnu-g++ --version)
    if(i686_works)
      set(i686 -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/i686.cmake)
      dovintu_library_install(i686 ${i686})
      dovintu_request_test(i686_by_32_bit i686 ${PROJECT_VERSION_MAJOR}.0 FINDS ${i686})
      dovintu_request_test(i686_by_64_bit i686 ${PROJECT_VERSION_MAJOR}.0 REFUSED
                           "considered but not accepted:[^\n]*\n+ *[^\n]*, version: [^\n]* \\(32bit\\)"
                           ${consumer_options})
      dovintu_check_on(consumer_i686)
    else()
      dovintu_check_off(consumer_i686 "${DOVINTU_PROBE_i686-linux-gnu-g++_REASON}" g++-i686-linux-gnu)
    endif()
  endif()
else()
  foreach(consumer install find_package pkg_config request multiarch i686)
    dovintu_check_off(consumer_${consumer} "DOVINTU_INSTALL is OFF: nothing to install")
  endforeach()
endif()

# As a subproject (add_subdirectory and FetchContent), with warnings as errors: exactly the targets
# listed, install rules only with DOVINTU_INSTALL on, the parent's build type as it was, also when
# it sets none, each option the README names at its documented default unless set, and the
# parent's whole cache, every entry's name, type and value, as with a project of the library's name
# that adds nothing in its place (tests/consumer/stand_in) but the README's options. The parent
# includes CTest or only enables testing, so that the library's own include(CTest) would show;
# DOVINTU_INSTALL is on for some, which reads the install rules too. The module target too, where
# this toolchain builds the module: the consumer uses the same one.
set(library_targets dovintu_metrics)
if(DOVINTU_MODULE)
  string(APPEND library_targets ",dovintu_module")
endif()
set(subproject SUBPROJECT -DDOVINTU_SOURCE_DIR=${PROJECT_SOURCE_DIR}
               -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
set(with_driver ${library_targets},dovintu_driver,dovintu_driver_program)
dovintu_consumer_test(add_subdirectory -DDOVINTU_CONSUME=add_subdirectory ${subproject}
                      -DDOVINTU_EXPECTED_TARGETS=${library_targets})
dovintu_consumer_test(add_subdirectory NO_BUILD_TYPE NO_CTEST -DDOVINTU_CONSUME=add_subdirectory
                      ${subproject} -DDOVINTU_EXPECTED_TARGETS=${library_targets})
dovintu_consumer_test(add_subdirectory DRIVER INSTALL -DDOVINTU_CONSUME=add_subdirectory
                      ${subproject} -DDOVINTU_EXPECTED_TARGETS=${with_driver})
dovintu_consumer_test(FetchContent NO_CTEST INSTALL -DDOVINTU_CONSUME=FetchContent ${subproject}
                      -DDOVINTU_EXPECTED_TARGETS=${library_targets})

# This source tree configured as a project of its own with no options but the toolchain's (and
# where GoogleTest must come from its sources, that): every option the README's and
# docs/development.md's tables give a default has it.
set(top_level_options -G ${CMAKE_GENERATOR} ${consumer_toolchain})
foreach(option DOVINTU_GTEST_FROM_SOURCE DOVINTU_GTEST_SOURCE_DIR)
  if(${option})
    list(APPEND top_level_options -D${option}=${${option}})
  endif()
endforeach()
add_test(NAME consumer_top_level
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DBUILD_DIR=${consumer_root}/top_level
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/top_level.cmake -- ${top_level_options})
# A whole configure with tests, the longest of its area: started early (CTest runs costlier first).
set_tests_properties(consumer_top_level PROPERTIES FIXTURES_REQUIRED dovintu_scratch LABELS package
                                                   COST 10)
