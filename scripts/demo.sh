#!/bin/sh
# The main job: installs what is missing, builds, installs the library into a fresh directory
# and runs the host program against it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tierstamp-demo-XXXXXX")
cp "$root/build/libvTierStampLocalData64.so" "$root/build/tools/tierstamp" "$work/"
echo "store directory: $work"
"$work/tierstamp"
