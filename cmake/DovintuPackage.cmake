# SPDX-License-Identifier: MIT
# The Debian binary packages, made by CPack's DEB generator from the install components
# (cmake/DovintuInstall.cmake): libdovintu<major> from runtime, libdovintu-dev from dev. Each
# carries /usr/share/doc/<package>/copyright (the MIT licence in Debian's machine-readable format)
# and changelog.gz; the runtime package also a shlibs file and the ldconfig trigger. Its
# dependencies are computed by dpkg-shlibdeps (Debian's dpkg-dev).
get_target_property(dovintu_package_type dovintu_metrics TYPE)
if(NOT dovintu_package_type STREQUAL "SHARED_LIBRARY" OR NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian packages hold a shared library installed in /usr: configure "
                      "with -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr (preset package)")
endif()

set(runtime_package libdovintu${PROJECT_VERSION_MAJOR})
set(dev_package libdovintu-dev)
set(package_dir ${PROJECT_BINARY_DIR}/debian)

# The copyright file: the licence's own copyright line, and its text as the format wants it (each
# line indented by one space, an empty line as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
list(FILTER license_lines INCLUDE REGEX "^Copyright ")
list(GET license_lines 0 copyright)
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" copyright "${copyright}")
string(REGEX REPLACE "^MIT License\n\n" "" license_text "${license_text}")
string(REGEX REPLACE "\n$" "" license_text "${license_text}")
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
file(WRITE ${package_dir}/copyright.tmp
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dovintu

Files: *
Copyright: ${copyright}
License: Expat
 ${license_text}
")
configure_file(${package_dir}/copyright.tmp ${package_dir}/copyright COPYONLY)

# The changelog in Debian's format, one entry for this release dated as CHANGELOG.md dates it (an
# unreleased version: now, or SOURCE_DATE_EPOCH), compressed as Debian wants: the most, and with
# no name or time in the gzip header.
set(DOVINTU_PACKAGE_MAINTAINER "the dovintu authors <dovintu@example.org>" CACHE STRING
    "The Maintainer field of the Debian packages: whoever builds and distributes them")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release REGEX "^## \\[${PROJECT_VERSION}\\] - ")
if(release MATCHES " - ([0-9]+-[0-9]+-[0-9]+)$")
  set(release_day ${CMAKE_MATCH_1})
else()
  string(TIMESTAMP release_day "%Y-%m-%d" UTC)
endif()
execute_process(COMMAND date -R -u -d "${release_day} 00:00" OUTPUT_VARIABLE release_date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${package_dir}/changelog.tmp "dovintu (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; CHANGELOG.md in the sources lists what changed.

 -- ${DOVINTU_PACKAGE_MAINTAINER}  ${release_date}
")
configure_file(${package_dir}/changelog.tmp ${package_dir}/changelog COPYONLY)
find_program(DOVINTU_GZIP gzip)
if(NOT DOVINTU_GZIP)
  message(FATAL_ERROR "The Debian packages need gzip for their changelog")
endif()
add_custom_command(OUTPUT ${package_dir}/changelog.gz
                   COMMAND ${DOVINTU_GZIP} -n -9 -c ${package_dir}/changelog > ${package_dir}/changelog.gz
                   DEPENDS ${package_dir}/changelog
                   COMMENT "The packages' changelog.gz")
add_custom_target(dovintu_package_changelog ALL DEPENDS ${package_dir}/changelog.gz)
foreach(component runtime dev)
  install(FILES ${package_dir}/copyright ${package_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${${component}_package} COMPONENT ${component})
endforeach()

# ldconfig runs once when dpkg is done, not from a script of this package.
file(WRITE ${package_dir}/triggers "activate-noawait ldconfig\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovintu)
set(CPACK_PACKAGE_VENDOR "the dovintu authors")
set(CPACK_PACKAGE_CONTACT "${DOVINTU_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# CPack gives both packages the project's description as their synopsis.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "dovintu::Metrics keeps one unsigned 32-bit counter per key string, ordered by
key: a counter comes into being at 0 the first time its key is looked up, and
the whole set can be replaced, emptied or listed.

This package holds the shared library.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${package_dir}/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${dev_package})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${runtime_package} (= ${PROJECT_VERSION})")
set(dev_module "")
if(DOVINTU_MODULE)
  set(dev_module ", the C++20 module dovintu's interface")
endif()
set(CPACK_DEBIAN_DEV_DESCRIPTION "dovintu::Metrics keeps one unsigned 32-bit counter per key string, ordered by
key: a counter comes into being at 0 the first time its key is looked up, and
the whole set can be replaced, emptied or listed.

This package holds the development files: the header
<dovintu/metrics.h>${dev_module},
the CMake package dovintu and dovintu.pc for pkg-config.")

include(CPack)
