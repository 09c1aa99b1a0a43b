# SPDX-License-Identifier: MIT
# Install rules: the library, <dovintu/metrics.h>, the CMake package "dovintu" exporting
# dovintu::metrics (and dovintu::module where it is built), and dovintu.pc for pkg-config.
include(CMakePackageConfigHelpers)

set(DOVINTU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dovintu)

install(
  TARGETS dovintu_metrics
  EXPORT dovintuTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/metrics.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dovintu)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dovintu)
install(
  EXPORT dovintuTargets
  NAMESPACE dovintu::
  DESTINATION ${DOVINTU_CMAKE_DIR})

# The module's targets are a file of their own, which the package reads only with CMake 3.28 or
# newer. Its interface unit is installed as source beside the header: every consumer compiles it
# with its own compiler and flags.
if(DOVINTU_MODULE)
  install(
    TARGETS dovintu_module
    EXPORT dovintuModuleTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET CXX_MODULES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dovintu)
  install(
    EXPORT dovintuModuleTargets
    NAMESPACE dovintu::
    DESTINATION ${DOVINTU_CMAKE_DIR}
    CXX_MODULES_DIRECTORY module)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/dovintuConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/dovintuConfig.cmake
                              INSTALL_DESTINATION ${DOVINTU_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dovintuConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dovintuConfig.cmake
              ${PROJECT_BINARY_DIR}/dovintuConfigVersion.cmake DESTINATION ${DOVINTU_CMAKE_DIR})

# dovintu.pc finds its prefix from its own place, so the package stays right when installed with
# `cmake --install --prefix` or moved; absolute install directories are used as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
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
install(FILES ${PROJECT_BINARY_DIR}/dovintu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
