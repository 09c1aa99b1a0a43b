# SPDX-License-Identifier: MIT
# Install rules: the library, <dovintu/metrics.h>, the CMake package "dovintu" exporting
# dovintu::metrics (and dovintu::module where it is built), dovintu.pc for pkg-config and the
# licence. Two components: runtime, the shared library as programs load it, and dev, everything
# that builds against it.
# GNUInstallDirs' directories are cache entries: a parent project that adds the library gets them
# only with DOVINTU_INSTALL on.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(dovintu_metrics PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set(DOVINTU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dovintu)
# DOVINTU_DEBIAN_PACKAGES, set by debian/rules: install as the Debian packages hold it. Not an
# option, so that a parent project that turns DOVINTU_INSTALL on gets no cache entry for it.

install(
  TARGETS dovintu_metrics
  EXPORT dovintuTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/metrics.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dovintu
        COMPONENT dev)
if(NOT DOVINTU_DEBIAN_PACKAGES)  # the packages carry it as their copyright files
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dovintu
          COMPONENT runtime)
endif()
install(
  EXPORT dovintuTargets
  NAMESPACE dovintu::
  DESTINATION ${DOVINTU_CMAKE_DIR}
  COMPONENT dev)

# The module's targets are a file of their own, which the package reads only with CMake 3.28 or
# newer. Its interface unit is installed as source beside the header: every consumer compiles it
# with its own compiler and flags.
if(DOVINTU_MODULE)
  install(
    TARGETS dovintu_module
    EXPORT dovintuModuleTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    FILE_SET CXX_MODULES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dovintu COMPONENT dev)
  install(
    EXPORT dovintuModuleTargets
    NAMESPACE dovintu::
    DESTINATION ${DOVINTU_CMAKE_DIR}
    CXX_MODULES_DIRECTORY module
    COMPONENT dev)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/dovintuConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/dovintuConfig.cmake
                              INSTALL_DESTINATION ${DOVINTU_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dovintuConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dovintuConfig.cmake ${PROJECT_BINARY_DIR}/dovintuConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/DovintuPackageModuleUsers.cmake
        DESTINATION ${DOVINTU_CMAKE_DIR} COMPONENT dev)

# dovintu.pc finds its prefix from its own place, so the package stays right when installed with
# `cmake --install --prefix` or moved; absolute install directories are used as they are. The
# Debian packages' prefix is /usr, whose directories pkg-config leaves out of the flags.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR DOVINTU_DEBIAN_PACKAGES)
  set(DOVINTU_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH DOVINTU_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" DOVINTU_PC_PREFIX "${DOVINTU_PC_PREFIX}")
  set(DOVINTU_PC_PREFIX "\${pcfiledir}/${DOVINTU_PC_PREFIX}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(DOVINTU_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(DOVINTU_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# A shared library's consumers see DOVINTU_SHARED, as the CMake package gives it them.
set(DOVINTU_PC_CFLAGS "")
if(dovintu_library_type STREQUAL "SHARED_LIBRARY")
  set(DOVINTU_PC_CFLAGS " -DDOVINTU_SHARED")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/dovintu.pc.in ${PROJECT_BINARY_DIR}/dovintu.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dovintu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
