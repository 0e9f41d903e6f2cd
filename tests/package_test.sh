#!/bin/sh
# The Windows package as a client team gets it: cpack -G ZIP makes the zip, which is unpacked into
# a fresh directory of the Wine prefix's drive C:, far from the build tree; tierstamp.exe from
# there answers its version, reports a missing store, makes one with a marking record and reads
# it back. Nothing else is needed: the two programs import DLLs of Windows only, and the run has
# no path to the build tree. Every program in the zip is stripped, names its symbols file in the
# build tree's symbols/ folder by a .gnu_debuglink whose checksum matches, and carries a version
# resource with the project's version and its own file name.
#   package_test.sh BUILD_DIR WINE VERSION PRODUCT
set -eu
build=$1
wine=$2
version=$3
product=$4
: "${WINEPREFIX:?the Windows stage sets WINEPREFIX}"
work=$(mktemp -d "$WINEPREFIX/drive_c/package-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/cpack" >/dev/null)
zip="$work/cpack/vTierStampLocalData64-$version-win64.zip"
[ -f "$zip" ] || { echo "cpack made no $zip"; exit 1; }

# Exactly these files, the stand-ins apart from the main folder.
expected="README.md bin/tierstamp.exe bin/vTierStampLocalData64.dll include/ISafeFileDB.h
include/ITierstampLocalData.h include/TierstampContract.h include/TierstampRecords.h include/TierstampSlots.h
include/vTierStampLocalData.h
licenses/JsonCpp.txt licenses/SQLite.txt licenses/gcc-runtime.txt licenses/mingw-w64-runtime.txt
stand-ins/README.txt stand-ins/ScribeX64.dll stand-ins/vCourier.dll"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
wanted=$(printf '%s\n' $expected | sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || { printf 'the zip holds: %s\nexpected:      %s\n' "$listed" "$wanted"; exit 1; }
unzip -p "$zip" stand-ins/README.txt | grep -q "NEVER SHIP" || {
  echo "stand-ins/README.txt lacks the warning"; exit 1; }
unzip -p "$zip" licenses/SQLite.txt | grep -q "public domain" || { echo "no SQLite licence text"; exit 1; }

fresh="$work/client"
mkdir "$fresh"
unzip -q "$zip" -d "$fresh"
name=$(basename "$work")

fail() { echo "$program: $*"; exit 1; }
sections() { x86_64-w64-mingw32-objdump -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }
# The CRC-32 of a file as 8 hex digits in file order (little-endian), as gzip's trailer holds it.
crc32() { gzip -c <"$1" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n'; }
numbers=$(echo "$version" | awk -F. '{ printf "%d, %d, %d, %d", $1, $2, $3, $4 }')
descriptions=""
# Each program of the zip, with the FILETYPE of its version resource (1 a program, 2 a DLL).
while read -r program filetype; do
  file="$fresh/$program"
  base=$(basename "$program")
  if sections "$file" | grep -q '^\.debug_'; then fail "debug sections shipped"; fi
  x86_64-w64-mingw32-objdump -t "$file" | grep -q '^no symbols$' || fail "a symbol table shipped"
  sections "$file" | grep -qx '\.gnu_debuglink' || fail "no .gnu_debuglink"
  x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$file" "$work/scratch"
  linked=$(tr '\0' '\n' <"$work/link" | head -n 1)
  [ "$linked" = "$base.debug" ] || fail "the debug link names '$linked'"
  symbols="$build/symbols/$linked"
  [ -f "$symbols" ] || fail "no $symbols"
  sections "$symbols" | grep -qx '\.debug_info' || fail "$symbols holds no .debug_info"
  [ "$(tail -c 4 "$work/link" | od -An -tx1 | tr -d ' \n')" = "$(crc32 "$symbols")" ] ||
    fail "the debug link's checksum does not match $symbols"

  x86_64-w64-mingw32-windres -i "$file" -J coff -O rc >"$work/version.rc" 2>&1 ||
    fail "no resources: $(cat "$work/version.rc")"
  value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" "$work/version.rc"; }
  grep -q "^ *FILEVERSION $numbers\$" "$work/version.rc" || fail "FILEVERSION is not $numbers"
  grep -q "^ *PRODUCTVERSION $numbers\$" "$work/version.rc" || fail "PRODUCTVERSION is not $numbers"
  grep -q "^ *FILETYPE $filetype\$" "$work/version.rc" || fail "FILETYPE is not $filetype"
  [ "$(value FileVersion)" = "$version" ] || fail "FileVersion is '$(value FileVersion)'"
  [ "$(value ProductVersion)" = "$version" ] || fail "ProductVersion is '$(value ProductVersion)'"
  [ "$(value ProductName)" = "$product" ] || fail "ProductName is '$(value ProductName)'"
  [ "$(value OriginalFilename)" = "$base" ] || fail "OriginalFilename is '$(value OriginalFilename)'"
  description=$(value FileDescription)
  [ -n "$description" ] || fail "no FileDescription"
  case "$descriptions" in *"|$description|"*) fail "FileDescription '$description' twice" ;; esac
  descriptions="$descriptions|$description|"
done <<EOF
bin/vTierStampLocalData64.dll 0x2
bin/tierstamp.exe 0x1
stand-ins/vCourier.dll 0x2
stand-ins/ScribeX64.dll 0x2
EOF

for program in bin/tierstamp.exe bin/vTierStampLocalData64.dll; do
  imports=$(x86_64-w64-mingw32-objdump -p "$fresh/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    tr 'a-z' 'A-Z' | sort -u)
  for dll in $imports; do
    case $dll in
      ADVAPI32.DLL|BCRYPT.DLL|IPHLPAPI.DLL|KERNEL32.DLL|MSVCRT.DLL|NTDLL.DLL|OLE32.DLL|SHELL32.DLL|\
      SHLWAPI.DLL|USER32.DLL|WS2_32.DLL|VTIERSTAMPLOCALDATA64.DLL) ;;
      *) echo "$program imports $dll, which is neither Windows nor the package"; exit 1 ;;
    esac
  done
done

# Run from the unpacked folder as C:\..., with a PATH of Windows' own only.
tierstamp() {
  (cd "$fresh" && env -u WINEPATH PATH=/usr/bin:/bin "$wine" "C:\\$name\\client\\bin\\tierstamp.exe" "$@")
}
[ "$(tierstamp --version | tr -d '\r')" = "tierstamp $version" ] || { echo "wrong version"; exit 1; }
if tierstamp status >"$work/status.txt" 2>&1; then echo "status found a store in a fresh folder"; exit 1; fi
grep -q "no store database at C:\\\\$name\\\\client\\\\bin\\\\vTierStampData.db" "$work/status.txt" || {
  cat "$work/status.txt"; exit 1; }
# The store's texts in UTF-8, named: without --code-page they are in the system's ANSI code page.
tierstamp --code-page UTF-8 info set '{"FileGUID":"5f0c1d2e","State":1,"FileName":"机密.docx","FileSec":3}'
tierstamp --code-page UTF-8 info get 1 5f0c1d2e >"$work/record.json"
grep -q '"FileName" : "机密.docx"' "$work/record.json" || { cat "$work/record.json"; exit 1; }
grep -q '"FileSec" : 3' "$work/record.json" || { cat "$work/record.json"; exit 1; }
tierstamp status >"$work/status.txt"
grep -q "^  PreTierStampFile     1" "$work/status.txt" || { cat "$work/status.txt"; exit 1; }
[ -f "$fresh/bin/vTierStampData.db" ] || { echo "the database is not beside the DLL"; exit 1; }
echo "package test passed: $(basename "$zip")"
