#!/bin/sh
# Installs a build tree into a temporary prefix and builds a tiny host against it twice, with
# find_package and with pkg-config, then runs both hosts and the installed tierstamp.
#   install_test.sh BUILD_DIR HOST_SOURCE_DIR [EXTRA_COMPILER_FLAGS]
set -eu
build=$1
host_source=$2
flags=${3:-}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tierstamp-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix/usr" >/dev/null
for file in bin/tierstamp lib/libvTierStampLocalData64.so lib/libvCourier.so lib/libScribeX64.so \
    include/vTierStampLocalData/vTierStampLocalData.h lib/pkgconfig/vTierStampLocalData.pc \
    lib/cmake/vTierStampLocalData/vTierStampLocalDataConfig.cmake; do
  [ -f "$prefix/usr/$file" ] || { echo "not installed: $file"; exit 1; }
done

# find_package from the installed tree.
cmake -S "$host_source" -B "$prefix/host-cmake" -DCMAKE_PREFIX_PATH="$prefix/usr" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$prefix/host-cmake" >/dev/null
"$prefix/host-cmake/install_host" "$prefix/monitor-cmake.db"

# pkg-config from the installed tree.
PKG_CONFIG_PATH="$prefix/usr/lib/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
c++ -std=c++17 $flags -o "$prefix/host-pkgconfig" "$host_source/host.cpp" \
  $(pkg-config --cflags --libs vTierStampLocalData)
LD_LIBRARY_PATH="$prefix/usr/lib" "$prefix/host-pkgconfig" "$prefix/monitor-pkgconfig.db"

# The installed tierstamp finds the installed library, the store both hosts wrote.
"$prefix/usr/bin/tierstamp" kv get installed | grep -qx yes
"$prefix/usr/bin/tierstamp" status | grep -q "^database: $prefix/usr/lib/vTierStampData.db$"
echo "install test passed"
