# Cross-build for Windows x64: clang and lld targeting x86_64-w64-windows-gnu, over the mingw-w64
# runtime of the posix thread variant of GCC (its headers, libstdc++, libgcc and winpthreads),
# with Wine as the emulator: ctest and gtest_discover_tests then run the .exe files under wine64.
# clang writes CodeView debug information and lld the PDB files that Windows debuggers read.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIERSTAMP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-windows-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-windows-gnu)
set(CMAKE_RC_COMPILER ${TIERSTAMP_MINGW_PREFIX}-windres)
set(CMAKE_OBJCOPY ${TIERSTAMP_MINGW_PREFIX}-objcopy CACHE FILEPATH "objcopy of the mingw-w64 binutils")

# The runtime of the posix variant of GCC: clang's driver does not find Debian's "12-posix"
# directory by itself, so the C++ headers and the libraries are named here, as that GCC reports
# them.
execute_process(COMMAND ${TIERSTAMP_MINGW_PREFIX}-gcc-posix -print-libgcc-file-name
  OUTPUT_VARIABLE TIERSTAMP_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${TIERSTAMP_LIBGCC}")
  message(FATAL_ERROR "${TIERSTAMP_MINGW_PREFIX}-gcc-posix not found: scripts/setup.sh installs it")
endif()
get_filename_component(TIERSTAMP_GCC_LIB_DIR "${TIERSTAMP_LIBGCC}" DIRECTORY)
set(cxx ${TIERSTAMP_GCC_LIB_DIR}/include/c++)
# Emulated thread-local storage, as GCC and the libstdc++ that it built use it.
set(CMAKE_C_FLAGS_INIT "-femulated-tls -gcodeview")
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls -gcodeview -stdlib++-isystem ${cxx} -stdlib++-isystem ${cxx}/${TIERSTAMP_MINGW_PREFIX} -stdlib++-isystem ${cxx}/backward")
# lld; libstdc++ of the posix variant needs winpthreads (-pthread); crtbegin.o and the GCC
# libraries from GCC's directory. The compile flags above reach the link too, where they mean
# nothing.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread -B${TIERSTAMP_GCC_LIB_DIR} -L${TIERSTAMP_GCC_LIB_DIR} -Wno-unused-command-line-argument")
endforeach()

# Libraries, headers and packages only from the mingw sysroot; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TIERSTAMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine64 is not on PATH: Debian's package lists where it put it.
execute_process(COMMAND dpkg -L wine64 OUTPUT_VARIABLE TIERSTAMP_WINE64_FILES ERROR_QUIET)
string(REGEX MATCH "[^\n]*/wine64\n" TIERSTAMP_WINE64 "${TIERSTAMP_WINE64_FILES}")
string(STRIP "${TIERSTAMP_WINE64}" TIERSTAMP_WINE64)
if(NOT TIERSTAMP_WINE64 OR NOT EXISTS "${TIERSTAMP_WINE64}")
  message(FATAL_ERROR "wine64 not found: scripts/setup.sh installs it")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TIERSTAMP_WINE64})
