#!/bin/sh
# The Windows build is reproducible and rebuilds nothing when nothing changed: a copy of the
# tree in another folder, with its build folder at the same place in it as BUILD_DIR, is built
# by scripts/windows.sh as the Windows stage builds (without the tests); a second configure and
# build of the copy compiles and links nothing; and the DLL, tierstamp.exe, their PDBs, the
# stripped copies that the zips carry and their DWARF files are byte for byte those of BUILD_DIR.
#   reproducible_test.sh SOURCE_DIR BUILD_DIR
set -eu
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d "$build/reproducible-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The copy sits as deep below a folder of its own as the build folder climbs out of the tree.
place=$(realpath -m --relative-to="$source" "$build")
copy="$work/tree"
up=$place
while [ "${up#../}" != "$up" ] || [ "$up" = .. ]; do
  copy="$work/d/$(basename "$copy")"
  up=${up#..}
  up=${up#/}
done
mkdir -p "$copy"
sources=$(sed -n 's/^TIERSTAMP_SOURCES_DIR:PATH=//p' "$build/CMakeCache.txt")
company=$(sed -n 's/^TIERSTAMP_COMPANY:STRING=//p' "$build/CMakeCache.txt")
(cd "$source" && tar -cf - CMakeLists.txt README.md cmake docs include scripts src tools) |
  (cd "$copy" && tar -xf -)
mkdir -p "$copy/out"
cp -a "$sources" "$copy/out/sources"
copy_build=$(realpath -m "$copy/$place")

root=$copy
. "$copy/scripts/windows.sh"
for run in first second; do
  windows_build "$copy_build" -DTIERSTAMP_TESTS=OFF -DTIERSTAMP_COMPANY="$company" \
    >"$work/$run.txt" 2>&1 || { cat "$work/$run.txt"; exit 1; }
done
if grep -E 'Building|Linking' "$work/second.txt"; then
  echo "the second configure and build of an unchanged tree rebuilt the above"
  exit 1
fi

status=0
for file in vTierStampLocalData64.dll tools/tierstamp.exe symbols/vTierStampLocalData64.pdb \
  symbols/tierstamp.pdb stripped/vTierStampLocalData64.dll stripped/tierstamp.exe \
  symbols/vTierStampLocalData64.dll.debug symbols/tierstamp.exe.debug; do
  cmp "$build/$file" "$copy_build/$file" || { echo "$file differs"; status=1; }
done
[ $status -eq 0 ] && echo "the same from $source and $copy"
exit $status
