#!/bin/sh
# Installs the Debian packages that building and testing need, when any is missing; with --arm64
# also what the arm64 stage needs.
#   scripts/setup.sh [--arm64]
set -eu
packages="cmake make g++ pkg-config binutils libsqlite3-dev libjsoncpp-dev libgtest-dev libbenchmark-dev sqlite3"
# clang and its runtimes build and run the fuzz targets.
packages="$packages clang libclang-rt-14-dev"
# The Windows build: the mingw-w64 cross compilers, Wine to run its tests (without its
# recommends: no display is needed), GoogleTest's sources, and what fetches SQLite (npm, unless
# the machine has an npm of its own) and JsonCpp (apt-get, checking Debian's signatures).
windows="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev"
windows="$windows binutils-mingw-w64-x86-64 wine64 googletest ca-certificates debian-archive-keyring"
windows="$windows unzip"
command -v npm >/dev/null 2>&1 || windows="$windows npm"
# The Windows build's compiler and linker: clang (above) and lld over the mingw-w64 runtime;
# lld-link and llvm-dlltool for the host built for the Microsoft C++ ABI; llvm-readobj,
# llvm-pdbutil and llvm-symbolizer for the package test; python3 for the launcher that compiles
# the library's texts in code page 936.
windows="$windows lld llvm python3"
# The tool's tests under Wine take the ANSI code page 936 from LANG=zh_CN.UTF-8, which Wine
# reads only when the C library has that locale.
windows="$windows locales"
# The package step signs the programs with Authenticode when it is given a certificate;
# the package test makes a throwaway one with openssl.
windows="$windows osslsigncode openssl"

missing_of() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
# Generates the locale zh_CN.UTF-8 when the C library does not have it yet.
zh_locale() {
  locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\{0,1\}8' && return 0
  echo "generating the locale zh_CN.UTF-8"
  as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
}
# The Debian packages' test: dpkg-shlibdeps (dpkg-dev) computes their dependencies, for which
# CPack finds the programs with file; lintian checks them.
packages="$packages dpkg-dev lintian file"
# The arm64 stage (scripts/test-arm64.sh runs setup.sh --arm64): Debian's arm64 cross compilers
# and the arm64 development packages of the multiarch system, qemu-user to run the programs, and
# its binfmt_misc entry, through which the programs that the tests start run too. Only this
# stage adds the architecture arm64 to dpkg.
arm64_setup() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "adding the architecture arm64"
    as_root dpkg --add-architecture arm64
  fi
  missing=$(missing_of g++-aarch64-linux-gnu libsqlite3-dev:arm64 libjsoncpp-dev:arm64 \
    libgtest-dev:arm64 qemu-user qemu-user-binfmt)
  if [ -n "$missing" ]; then
    echo "installing:$missing"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      $missing
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$binfmt/qemu-aarch64" ]; then
    echo "registering qemu-aarch64 with binfmt_misc"
    as_root sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register"
  fi
}
[ "${1:-}" != --arm64 ] || arm64_setup

missing=$(missing_of $packages)
missing_windows=$(missing_of $windows)
if [ -z "$missing$missing_windows" ]; then
  zh_locale
  exit 0
fi
echo "installing:$missing$missing_windows"
as_root apt-get update -qq
if [ -n "$missing" ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
if [ -n "$missing_windows" ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    $missing_windows
fi
zh_locale
