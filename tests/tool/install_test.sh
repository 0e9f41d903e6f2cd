#!/bin/sh
# Installs a build tree into a temporary prefix and builds a tiny host against it twice, with
# find_package and with pkg-config, then runs both hosts and the installed tierstamp.
# A cross build names its compiler and toolchain file, and its programs run under qemu-user.
#   install_test.sh BUILD_DIR HOST_SOURCE_DIR [EXTRA_COMPILER_FLAGS [CXX [TOOLCHAIN_FILE]]]
set -eu
build=$1
host_source=$2
flags=${3:-}
cxx=${4:-c++}
toolchain=${5:-}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tierstamp-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix/usr" >/dev/null
for file in bin/tierstamp lib/libvTierStampLocalData64.so lib/libvCourier.so lib/libScribeX64.so \
    include/vTierStampLocalData/vTierStampLocalData.h include/vTierStampLocalData/TierstampSlots.h \
    lib/pkgconfig/vTierStampLocalData.pc \
    lib/cmake/vTierStampLocalData/vTierStampLocalDataConfig.cmake share/man/man1/tierstamp.1 \
    share/bash-completion/completions/tierstamp; do
  [ -f "$prefix/usr/$file" ] || { echo "not installed: $file"; exit 1; }
done

# find_package from the installed tree.
cmake -S "$host_source" -B "$prefix/host-cmake" -DCMAKE_PREFIX_PATH="$prefix/usr" \
  -DCMAKE_CXX_FLAGS="$flags" ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$prefix/host-cmake" >/dev/null
"$prefix/host-cmake/install_host" "$prefix/monitor-cmake.db"

# pkg-config from the installed tree.
PKG_CONFIG_PATH="$prefix/usr/lib/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
"$cxx" -std=c++17 $flags -o "$prefix/host-pkgconfig" "$host_source/host.cpp" \
  $(pkg-config --cflags --libs vTierStampLocalData)
LD_LIBRARY_PATH="$prefix/usr/lib" "$prefix/host-pkgconfig" "$prefix/monitor-pkgconfig.db"

# The installed tierstamp finds the installed library, the store both hosts wrote.
"$prefix/usr/bin/tierstamp" kv get installed | grep -qx yes
"$prefix/usr/bin/tierstamp" status | grep -q "^database: $prefix/usr/lib/vTierStampData.db$"
"$prefix/usr/bin/tierstamp" --version | grep -qx "tierstamp [0-9][0-9.]*"

# The man page has its sections; the completion offers the commands and their actions.
for section in NAME SYNOPSIS COMMANDS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -q "^\.SH $section\$" "$prefix/usr/share/man/man1/tierstamp.1" || {
    echo "tierstamp.1 lacks $section"; exit 1; }
done
completion="$prefix/usr/share/bash-completion/completions/tierstamp"
complete_words() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tierstamp 2>/dev/null
    echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words tierstamp ch)" = check ] || { echo "completion: no check"; exit 1; }
[ "$(complete_words tierstamp --code-page=GBK info l)" = list ] || {
  echo "completion: no info list"; exit 1; }
[ "$(complete_words tierstamp monitor count --d)" = --db= ] || {
  echo "completion: no --db"; exit 1; }
echo "install test passed"
