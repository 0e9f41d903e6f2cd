#!/bin/sh
# Installs the Debian packages that building and testing need, when any is missing.
set -eu
packages="cmake make g++ pkg-config binutils libsqlite3-dev libjsoncpp-dev libgtest-dev libbenchmark-dev sqlite3"
# clang and its runtimes build and run the fuzz targets.
packages="$packages clang libclang-rt-14-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
