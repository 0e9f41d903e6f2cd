#!/bin/sh
# The Debian packages of one architecture: configures a tree for them (the Debian layout, prefix
# /usr, no tests), makes them with cpack, checks each one's fields, dependencies, contents and
# lintian's tags, unpacks all three into a scratch root (nothing is installed on the machine)
# and there builds a host through pkg-config, runs it and tierstamp, and prepares the store as an
# administrator does. Programs built for another architecture run under qemu-user (binfmt_misc).
#   deb_package_test.sh SOURCE_DIR WORK_DIR VERSION [TOOLCHAIN_FILE]
set -eu
source=$1
work=$2
version=$3
toolchain=${4:-}
tree="$work/deb-packages"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tierstamp-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*"; exit 1; }

set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DTIERSTAMP_DEBIAN_LAYOUT=ON \
  -DTIERSTAMP_TESTS=OFF -DTIERSTAMP_BENCH=OFF
if [ -n "$toolchain" ]; then
  set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  cxx=aarch64-linux-gnu-g++
  arch=arm64
else
  cxx=c++
  arch=$(dpkg --print-architecture)
fi
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
cmake -S "$source" -B "$tree" "$@" >/dev/null
cmake --build "$tree" -j "$(nproc)" >/dev/null
rm -f "$tree"/*.deb
(cd "$tree" && cpack -G DEB >/dev/null)

runtime="$tree/libvtierstamplocaldata64_${version}_$arch.deb"
dev="$tree/libvtierstamplocaldata64-dev_${version}_$arch.deb"
tool="$tree/tierstamp_${version}_$arch.deb"
for deb in "$runtime" "$dev" "$tool"; do
  [ -f "$deb" ] || fail "not made: $deb"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture"
done

# Dependencies: those on system libraries computed from the programs, those between the three
# packages on the same version.
depends_on() {  # DEB PACKAGE...
  deb=$1
  shift
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  for package in "$@"; do
    echo "$depends" | grep -qx "$package" || fail "$deb does not depend on $package"
  done
}
depends_on "$runtime" libc6 libsqlite3-0 libstdc++6 libgcc-s1
depends_on "$tool" libc6 libsqlite3-0 libstdc++6 libjsoncpp25 libvtierstamplocaldata64
depends_on "$dev" libvtierstamplocaldata64
for deb in "$tool" "$dev"; do
  dpkg-deb -f "$deb" Depends | grep -q "libvtierstamplocaldata64 (= $version)" ||
    fail "$deb: not on libvtierstamplocaldata64 $version"
done
if dpkg-deb -f "$runtime" Depends | grep -q jsoncpp; then fail "the library depends on JsonCpp"; fi

# Contents: each file in its package, no stand-in in any.
libdir="usr/lib/$multiarch/vTierStampLocalData"
contains() {  # DEB FILE...
  deb=$1
  shift
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')
  for file in "$@"; do
    echo "$listing" | grep -qx "$file" || fail "$deb lacks $file"
  done
}
contains "$runtime" "$libdir/libvTierStampLocalData64.so" \
  usr/share/doc/libvtierstamplocaldata64/copyright
contains "$dev" usr/include/vTierStampLocalData/vTierStampLocalData.h \
  usr/include/vTierStampLocalData/TierstampSlots.h \
  "usr/lib/$multiarch/pkgconfig/vTierStampLocalData.pc" \
  "usr/lib/$multiarch/cmake/vTierStampLocalData/vTierStampLocalDataConfig.cmake"
contains "$tool" usr/bin/tierstamp usr/share/man/man1/tierstamp.1.gz \
  usr/share/bash-completion/completions/tierstamp
for deb in "$runtime" "$dev" "$tool"; do
  if dpkg-deb -c "$deb" | grep -E 'libvCourier|libScribeX64'; then fail "$deb holds a stand-in"; fi
done
# The library's folder: root's, which no one else may change.
dpkg-deb -c "$runtime" | grep "^drwxr-xr-x root/root .* \./$libdir/\$" >/dev/null ||
  fail "the library's folder is not root's with mode 0755"

# lintian: the one tag left is the maintainer address, which a release sets
# (-DTIERSTAMP_DEB_MAINTAINER): the default one is a placeholder.
tags=$(lintian --tag-display-limit 0 "$runtime" "$dev" "$tool" 2>/dev/null |
  grep -Ev ': (bogus-mail-host|bogus-mail-host-in-debian-changelog) ' || true)
[ -z "$tags" ] || fail "lintian: $tags"

# Unpacked into a scratch root: a host built against the packages' pkg-config file, the
# packaged tierstamp, and the administrator's preparing of the shared store.
root="$scratch/root"
for deb in "$runtime" "$dev" "$tool"; do dpkg-deb -x "$deb" "$root"; done
PKG_CONFIG_PATH="$root/usr/lib/$multiarch/pkgconfig"
PKG_CONFIG_LIBDIR="$PKG_CONFIG_PATH"
export PKG_CONFIG_PATH PKG_CONFIG_LIBDIR
# shellcheck disable=SC2046
"$cxx" -std=c++17 -o "$scratch/host" "$source/tests/tool/install_host/host.cpp" \
  $(pkg-config --cflags --libs vTierStampLocalData)
LD_LIBRARY_PATH="$root/$libdir" "$scratch/host" "$scratch/monitor.db" | grep -qx ok ||
  fail "the host built against the packages failed"
tierstamp="$root/usr/bin/tierstamp"
"$tierstamp" --version | grep -qx "tierstamp $version" || fail "tierstamp --version"
"$tierstamp" kv get installed | grep -qx yes || fail "tierstamp does not read the host's store"
"$tierstamp" status | grep -q "^database: $root/$libdir/vTierStampData.db$" ||
  fail "tierstamp status names another database"

# As the README's administrator: prepare the store for one group, after which a member who is
# not root writes to it and another user may not.
if [ "$(id -u)" -eq 0 ]; then
  chmod 0755 "$scratch"
  group=$(getent group 100 | cut -d: -f1)
  "$tierstamp" prepare --group "$group" >/dev/null || fail "prepare --group $group"
  for file in vTierStampData.db vTierStampData.db-wal vTierStampData.db-shm vTierStampData.db-replay; do
    [ "$(stat -c '%a %G' "$root/$libdir/$file")" = "660 $group" ] ||
      fail "$file: $(stat -c '%a %G' "$root/$libdir/$file")"
  done
  member="setpriv --reuid=65534 --regid=65534 --groups=100"
  stranger="setpriv --reuid=65534 --regid=65534 --clear-groups"
  $member "$tierstamp" kv set member yes >/dev/null || fail "a member of $group cannot write"
  if $stranger "$tierstamp" kv set stranger yes >/dev/null 2>&1; then
    fail "a user outside $group wrote to the store"
  fi
  "$tierstamp" kv get member | grep -qx yes || fail "the member's write is not there"
else
  echo "not root: the store prepared for a group is not tried"
fi
echo "package test passed ($arch)"
