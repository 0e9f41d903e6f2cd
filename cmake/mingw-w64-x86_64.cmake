# Cross-build for Windows x64 with mingw-w64 (the posix thread variant of GCC), with Wine as the
# emulator: ctest and gtest_discover_tests then run the .exe files under wine64.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIERSTAMP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIERSTAMP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIERSTAMP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TIERSTAMP_MINGW_PREFIX}-windres)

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
