# Cross-build for Linux on arm64: Debian's aarch64-linux-gnu cross compilers over the arm64
# development packages of the multiarch system (dpkg --add-architecture arm64), with qemu-user as
# the emulator: ctest and gtest_discover_tests run the test programs under qemu-aarch64, and the
# programs that those start (tierstamp, worker processes, setpriv's child) run through the
# binfmt_misc entry of qemu-aarch64, which scripts/setup.sh registers for this build.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TIERSTAMP_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TIERSTAMP_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TIERSTAMP_CROSS_TRIPLET}-g++)
# The multiarch libraries stand under /usr/lib/aarch64-linux-gnu of the build machine's own root;
# CMake searches there by the compiler's library architecture. pkg-config reads the arm64
# packages' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR}
  /usr/lib/${TIERSTAMP_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_LIBRARY_ARCHITECTURE ${TIERSTAMP_CROSS_TRIPLET})

find_program(TIERSTAMP_QEMU qemu-aarch64)
if(NOT TIERSTAMP_QEMU)
  message(FATAL_ERROR "qemu-aarch64 not found: scripts/setup.sh --arm64 installs it")
endif()
# The arm64 C library and its loader come from the multiarch packages (libc6:arm64), at the paths
# that the programs name: the programs that run directly and those started through binfmt_misc
# load the same libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TIERSTAMP_QEMU})
