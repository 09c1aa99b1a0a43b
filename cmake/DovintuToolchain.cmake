# SPDX-License-Identifier: MIT
# dovintu_toolchain_options(<var>): the -D options that configure another project with this
# build's toolchain: compiler, flags (a sanitizer build's included), linker flags, toolchain file,
# make program, module scanner and C++ extensions, so that what it builds links and runs as this
# build's programs do. The build type is the caller's to add.
function(dovintu_toolchain_options var)
  # A compiler given with arguments (CXX="clang++ -stdlib=libc++") keeps them in
  # CMAKE_CXX_COMPILER_ARG1; they travel with the flags.
  string(STRIP "${CMAKE_CXX_COMPILER_ARG1} ${CMAKE_CXX_FLAGS}" flags)
  set(options "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}" "-DCMAKE_CXX_FLAGS=${flags}"
              "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
              "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
  foreach(variable CMAKE_TOOLCHAIN_FILE CMAKE_CXX_COMPILER_CLANG_SCAN_DEPS CMAKE_GENERATOR_PLATFORM
                   CMAKE_GENERATOR_TOOLSET)
    if(${variable})
      list(APPEND options "-D${variable}=${${variable}}")
    endif()
  endforeach()
  # clang refuses a module interface built in another dialect ("GNU extensions was disabled"),
  # and an installed module carries its build's CXX_EXTENSIONS: its importers need the same.
  if(DEFINED CMAKE_CXX_EXTENSIONS)
    list(APPEND options "-DCMAKE_CXX_EXTENSIONS=${CMAKE_CXX_EXTENSIONS}")
  endif()
  set(${var} ${options} PARENT_SCOPE)
endfunction()
