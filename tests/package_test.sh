#!/bin/sh
# The Windows packages as client teams and support get them: cpack -G ZIP makes the client's zip
# and the support zip, which are unpacked into a fresh directory of the Wine prefix's drive C:, far
# from the build tree, and used there by the steps of the README, as written in it; tierstamp.exe
# from there answers its version, reports a missing store and reads back Chinese. Nothing else is
# needed: the programs import DLLs of Windows only, and the run has no path to the build tree.
# The package step signs every program with the certificate and key that the environment names
# (a throwaway one here): each signature verifies, and the signed programs run the README's
# steps; without them the programs are the build's stripped copies.
# Every program in the zips is stripped and names its PDB in its CodeView record and its DWARF
# symbols file by a .gnu_debuglink whose checksum matches, both in the build tree's symbols/
# folder, and the symbols zip serves both under a debugger's keys; neither names the folders of
# the build; the PDB lists its functions and turns an address into a function and a source line;
# each carries a version resource with the project's version (a stand-in's saying so), its own
# file name and the company.
# The tests zip's run-tests.cmd, unpacked into a fresh folder, runs under Wine's cmd.exe a part of
# the tests that stands for the rest (the whole list takes too long here; ctest runs it all in the
# build tree), and tells a failing test from the others in its summary.
#   package_test.sh SOURCE_DIR BUILD_DIR WINE VERSION PRODUCT COMPANY
set -eu
source=$1
build=$2
wine=$3
version=$4
product=$5
company=$6
: "${WINEPREFIX:?the Windows stage sets WINEPREFIX}"
work=$(mktemp -d "$WINEPREFIX/drive_c/package-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

client=vTierStampLocalData64-$version-win64
support=$client-support

# Without a certificate the package's programs are the build's stripped copies, unsigned.
(cd "$build" && env -u TIERSTAMP_SIGN_CERTIFICATE -u TIERSTAMP_SIGN_KEY \
  cpack -G ZIP -B "$work/unsigned" >/dev/null)
for program in "$client/bin/vTierStampLocalData64.dll" "$support/bin/tierstamp.exe" \
  "$support/stand-ins/vCourier.dll" "$support/stand-ins/ScribeX64.dll"; do
  unzip -p "$work/unsigned/${program%%/*}.zip" "$program" | cmp -s - "$build/stripped/${program##*/}" ||
    { echo "unsigned, $program is not the build's stripped copy"; exit 1; }
done
# The zips that the rest of the test takes are signed with a throwaway certificate and a key
# that a password protects, as a client team signs with its own.
printf 'throwaway password\n' >"$work/password.txt"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Throwaway package test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -passout "file:$work/password.txt" \
  -out "$work/certificate.pem" 2>/dev/null
(cd "$build" && TIERSTAMP_SIGN_CERTIFICATE="$work/certificate.pem" TIERSTAMP_SIGN_KEY="$work/key.pem" \
  TIERSTAMP_SIGN_PASSWORD_FILE="$work/password.txt" cpack -G ZIP -B "$work/cpack" >/dev/null)

# Exactly these files in each zip, under a folder of the zip's name; the stand-ins only in the
# support zip, tierstamp.exe in the client's for its installer only, outside bin/.
licenses="licenses/GPL-2.txt licenses/GPL-3.txt licenses/LGPL-2.txt licenses/LGPL-2.1.txt
licenses/README.txt licenses/SQLite.txt licenses/gcc-runtime.txt licenses/mingw-w64-runtime.txt"
check_listing() {  # check_listing NAME FILES...
  zip="$work/cpack/$1.zip"
  [ -f "$zip" ] || { echo "cpack made no $zip"; exit 1; }
  folder=$1
  shift
  listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
  wanted=$(printf "$folder/%s\n" "$@" | sort | tr '\n' ' ')
  [ "$listed" = "$wanted" ] || {
    printf '%s holds: %s\nexpected: %s\n' "$folder.zip" "$listed" "$wanted"; exit 1; }
}
check_listing "$client" README.txt bin/vTierStampLocalData64.dll include/ISafeFileDB.h \
  include/ITierstampLocalData.h include/TierstampContract.h include/TierstampRecords.h \
  include/TierstampSlots.h include/vTierStampLocalData.h installer/tierstamp.exe \
  licenses/JsonCpp.txt $licenses
check_listing "$support" README.md bin/tierstamp.exe stand-ins/README.txt stand-ins/ScribeX64.dll \
  stand-ins/vCourier.dll licenses/JsonCpp.txt $licenses
# The symbols zip, with each entry's key (checked below) written KEY.
symbols=$client-symbols
store_listing=""
for program in vTierStampLocalData64.dll tierstamp.exe vCourier.dll ScribeX64.dll; do
  store_listing="$store_listing symbol-store/$program/KEY/$program
    symbol-store/${program%.*}.pdb/KEY/${program%.*}.pdb dwarf/$program.debug"
done
unzip -Z1 "$work/cpack/$symbols.zip" | sed 's|^\([^/]*/symbol-store/[^/]*/\)[^/]*/|\1KEY/|' \
  >"$work/symbols-listing.txt"
listed=$(grep -v '/$' "$work/symbols-listing.txt" | sort | tr '\n' ' ')
wanted=$(printf "$symbols/%s\n" README.txt $store_listing | sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || { printf '%s.zip holds: %s\nexpected: %s\n' "$symbols" "$listed" "$wanted"; exit 1; }

unzip -p "$work/cpack/$support.zip" "$support/stand-ins/README.txt" | grep -q "NEVER SHIP" || {
  echo "stand-ins/README.txt lacks the warning"; exit 1; }
for name in "$client" "$support"; do
  notice=$(unzip -p "$work/cpack/$name.zip" "$name/licenses/SQLite.txt")
  case $notice in *"public domain"*) ;; *) echo "$name: no SQLite licence text"; exit 1 ;; esac
  case $notice in
    *"vTierStampLocalData64.dll and into tierstamp.exe"*) ;;
    *) echo "$name: the SQLite notice does not name both programs"; exit 1 ;;
  esac
  # licenses/README.txt names exactly the texts beside it.
  unzip -p "$work/cpack/$name.zip" "$name/licenses/README.txt" >"$work/licenses.txt"
  named=$(grep -o '[A-Za-z0-9.-]*\.txt' "$work/licenses.txt" | sort -u | tr '\n' ' ')
  beside=$(unzip -Z1 "$work/cpack/$name.zip" "$name/licenses/*" | sed 's|.*/||' |
    grep -vx -e README.txt -e '' | sort | tr '\n' ' ')
  [ "$named" = "$beside" ] || {
    printf '%s: licenses/README.txt names %s\nbeside it: %s\n' "$name" "$named" "$beside"; exit 1; }
  unzip -p "$work/cpack/$name.zip" "$name/licenses/GPL-3.txt" |
    grep -q "GNU GENERAL PUBLIC LICENSE" || { echo "$name: no GPL-3 text"; exit 1; }
  unzip -p "$work/cpack/$name.zip" "$name/licenses/gcc-runtime.txt" |
    grep -q "GCC RUNTIME LIBRARY EXCEPTION" || { echo "$name: no runtime exception"; exit 1; }
done

# The README's steps under Wine, as its block after "Under Wine, from the unpacked zips" says
# them, in a folder that holds the two zips; wine64 is Wine's program, with a PATH of Windows'
# own only.
readme="$work/readme"
mkdir "$readme"
cp "$work/cpack/$client.zip" "$work/cpack/$support.zip" "$readme/"
steps=$(awk '/^Under Wine, from the unpacked zips/ { found = 1; next }
  found && /^    / { print substr($0, 5); block = 1; next }
  block { exit }' "$source/README.md")
[ -n "$steps" ] || { echo "the README has no steps under Wine"; exit 1; }
if ! (cd "$readme" && WINE64=$wine sh -ec 'wine64() { env -u WINEPATH PATH=/usr/bin:/bin "$WINE64" "$@"; }
'"$steps") >"$work/steps.txt" 2>&1; then
  printf 'the README steps failed:\n%s\n--- output:\n' "$steps"; cat "$work/steps.txt"; exit 1
fi
bin="$readme/$client/bin"
[ -f "$bin/vTierStampData.db" ] || { echo "the README steps made no database beside the DLL"; exit 1; }
grep -q "^  PreTierStampFile     1" "$work/steps.txt" || { cat "$work/steps.txt"; exit 1; }
grep -q "^parked audit entries: 0" "$work/steps.txt" || { cat "$work/steps.txt"; exit 1; }
[ "$(ls "$bin/spool" | wc -l)" -eq 1 ] || { echo "the courier delivered no document"; exit 1; }

# The same programs from a fresh folder, run as C:\...: the support zip's tierstamp.exe beside
# the client zip's DLL.
fresh="$work/fresh"
unzip -q "$work/cpack/$client.zip" -d "$fresh"
unzip -q "$work/cpack/$support.zip" -d "$fresh"
unzip -q "$work/cpack/$symbols.zip" -d "$fresh"
store="$fresh/$symbols/symbol-store"
cp "$fresh/$support/bin/tierstamp.exe" "$fresh/$client/bin/"
name=$(basename "$work")
tierstamp() {
  (cd "$fresh" && env -u WINEPATH PATH=/usr/bin:/bin "$wine" "C:\\$name\\fresh\\$client\\bin\\tierstamp.exe" "$@")
}
[ "$(tierstamp --version | tr -d '\r')" = "tierstamp $version" ] || { echo "wrong version"; exit 1; }
if tierstamp status >"$work/status.txt" 2>&1; then echo "status found a store in a fresh folder"; exit 1; fi
grep -q "no store database at C:\\\\$name\\\\fresh\\\\$client\\\\bin\\\\vTierStampData.db" "$work/status.txt" || {
  cat "$work/status.txt"; exit 1; }
# The store's texts in UTF-8, named: without --code-page they are in the system's ANSI code page.
tierstamp --code-page UTF-8 info set '{"FileGUID":"5f0c1d2e","State":1,"FileName":"机密.docx","FileSec":3}'
tierstamp --code-page UTF-8 info get 1 5f0c1d2e >"$work/record.json"
grep -q '"FileName" : "机密.docx"' "$work/record.json" || { cat "$work/record.json"; exit 1; }
grep -q '"FileSec" : 3' "$work/record.json" || { cat "$work/record.json"; exit 1; }

fail() { printf '%s: %s\n' "$program" "$*"; exit 1; }
sections() { x86_64-w64-mingw32-objdump -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }
# The CRC-32 of a file as 8 hex digits in file order (little-endian), as gzip's trailer holds it.
crc32() { gzip -c <"$1" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n'; }
# The GUID of a CodeView record's bytes, as llvm-pdbutil writes a PDB's.
record_guid() {
  sed -n 's/^ *PDBGUID: (\(.*\))$/\1/p' | awk '{
    printf "{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}\n", $4, $3, $2, $1, $6, $5, $8, $7, $9, $10,
      $11, $12, $13, $14, $15, $16 }'
}
numbers=$(echo "$version" | awk -F. '{ printf "%d, %d, %d, %d", $1, $2, $3, $4 }')
descriptions=""
# Each program of the zips, whether it is the product's or a stand-in, with the FILETYPE of its
# version resource (1 a program, 2 a DLL) and one function of its own that its PDB lists.
# The client's installer copy of tierstamp.exe is signed as the support zip's is.
osslsigncode verify -CAfile "$work/certificate.pem" -in "$fresh/$client/installer/tierstamp.exe" \
  >"$work/verify.txt" 2>&1 || { echo "installer/tierstamp.exe: its signature does not verify:"
  cat "$work/verify.txt"; exit 1; }
while read -r program kind filetype function; do
  file="$fresh/$program"
  base=$(basename "$program")
  osslsigncode verify -CAfile "$work/certificate.pem" -in "$file" >"$work/verify.txt" 2>&1 ||
    fail "its signature does not verify: $(cat "$work/verify.txt")"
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

  # The CodeView record names the PDB by its file name, and the PDB is that build's.
  llvm-readobj --coff-debug-directory "$file" >"$work/debug-directory.txt"
  pdb_name=$(sed -n 's/^ *PDBFileName: //p' "$work/debug-directory.txt")
  [ "$pdb_name" = "${base%.*}.pdb" ] || fail "the CodeView record names '$pdb_name'"
  pdb="$build/symbols/$pdb_name"
  [ -f "$pdb" ] || fail "no $pdb"
  guid=$(record_guid <"$work/debug-directory.txt")
  [ "$guid" = "$(llvm-pdbutil dump -summary "$pdb" | sed -n 's/^ *GUID: //p')" ] ||
    fail "the CodeView record's GUID is not that of $pdb"
  # The symbols zip serves this PDB and this program under the keys that a debugger asks for:
  # the record's GUID and age, the header's time stamp and image size.
  age=$(sed -n 's/^ *PDBAge: //p' "$work/debug-directory.txt")
  key=$(printf '%s%X' "$(echo "$guid" | tr -d '{}-')" "$age")
  cmp -s "$store/$pdb_name/$key/$pdb_name" "$pdb" || fail "no $pdb_name/$key/$pdb_name in the store"
  headers=$(llvm-readobj --file-headers "$file")
  key=$(printf '%08X%x' "0x$(printf '%s\n' "$headers" | sed -n 's/^ *TimeDateStamp: .*(0x\(.*\))$/\1/p')" \
    "$(printf '%s\n' "$headers" | sed -n 's/^ *SizeOfImage: //p')")
  [ -f "$store/$base/$key/$base" ] || fail "no $base/$key/$base in the store"
  llvm-pdbutil dump -symbols "$pdb" | grep -q "S_GPROC32 .* \`$function\`\$" ||
    fail "$pdb_name does not list $function"
  # Built anywhere, the same: neither the program nor its PDB names the source or build folder.
  for folder in "$source" "$build"; do
    if grep -qF "$folder" "$file" "$pdb"; then fail "names the folder $folder"; fi
  done

  x86_64-w64-mingw32-windres -i "$file" -J coff -O rc >"$work/version.rc" 2>&1 ||
    fail "no resources: $(cat "$work/version.rc")"
  value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" "$work/version.rc"; }
  grep -q "^ *FILEVERSION $numbers\$" "$work/version.rc" || fail "FILEVERSION is not $numbers"
  grep -q "^ *PRODUCTVERSION $numbers\$" "$work/version.rc" || fail "PRODUCTVERSION is not $numbers"
  grep -q "^ *FILETYPE $filetype\$" "$work/version.rc" || fail "FILETYPE is not $filetype"
  # A stand-in names itself one where the product names itself.
  if [ "$kind" = stand-in ]; then
    wanted_version="$version stand-in"
    wanted_product="Stand-in for trying out $product, never shipped"
  else
    wanted_version=$version
    wanted_product=$product
  fi
  [ "$(value FileVersion)" = "$wanted_version" ] || fail "FileVersion is '$(value FileVersion)'"
  [ "$(value ProductVersion)" = "$wanted_version" ] ||
    fail "ProductVersion is '$(value ProductVersion)'"
  [ "$(value ProductName)" = "$wanted_product" ] || fail "ProductName is '$(value ProductName)'"
  [ "$(value OriginalFilename)" = "$base" ] || fail "OriginalFilename is '$(value OriginalFilename)'"
  [ "$(value CompanyName)" = "$company" ] || fail "CompanyName is '$(value CompanyName)'"
  case $(value LegalCopyright) in
    "Copyright (C) "[0-9][0-9][0-9][0-9]" $company") ;;
    *) fail "LegalCopyright is '$(value LegalCopyright)'" ;;
  esac
  description=$(value FileDescription)
  [ -n "$description" ] || fail "no FileDescription"
  case "$descriptions" in *"|$description|"*) fail "FileDescription '$description' twice" ;; esac
  descriptions="$descriptions|$description|"

  imports=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    tr 'a-z' 'A-Z' | sort -u)
  for dll in $imports; do
    case $dll in
      ADVAPI32.DLL|BCRYPT.DLL|IPHLPAPI.DLL|KERNEL32.DLL|MSVCRT.DLL|NTDLL.DLL|OLE32.DLL|SHELL32.DLL|\
      SHLWAPI.DLL|USER32.DLL|WS2_32.DLL|VTIERSTAMPLOCALDATA64.DLL) ;;
      *) fail "imports $dll, which is neither Windows nor the package" ;;
    esac
  done
done <<EOF
$client/bin/vTierStampLocalData64.dll product 0x2 vCreateObject
$support/bin/tierstamp.exe product 0x1 wmain
$support/stand-ins/vCourier.dll stand-in 0x2 vCreateObject
$support/stand-ins/ScribeX64.dll stand-in 0x2 LogPrintfA
EOF

# A debugger's view of the shipped DLL with its PDB from the symbols zip beside it: an address inside vCreateObject
# (one byte past its start, from the export table) is that function, on its line of exports.cpp,
# which the PDB names relative to the source folder.
program=vTierStampLocalData64.dll
debugger="$work/debugger"
mkdir "$debugger"
cp "$fresh/$client/bin/$program" "$store"/vTierStampLocalData64.pdb/*/vTierStampLocalData64.pdb \
  "$debugger/"
table=$(x86_64-w64-mingw32-objdump -p "$debugger/$program")
base=$(printf '%s\n' "$table" | sed -n 's/^ImageBase[[:space:]]*//p')
ordinal=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] vCreateObject$/\1/p')
rva=$(printf '%s\n' "$table" |
  sed -n "s/^[[:space:]]*\\[ *$ordinal\\] +base\\[ *[0-9]*\\] *\\([0-9a-f]*\\) Export RVA\$/\\1/p")
[ -n "$base" ] && [ -n "$rva" ] || fail "no export address of vCreateObject"
address=$(printf '0x%x' $((0x$base + 0x$rva + 1)))
line=$(grep -n 'vCreateObject(' "$source/src/exports.cpp" | head -n 1 | cut -d: -f1)
answer=$(cd "$debugger" && llvm-symbolizer --obj="$program" "$address")
expected="vCreateObject
src\\exports.cpp:$line:0"
[ "$answer" = "$expected" ] || fail "llvm-symbolizer answers '$answer' for $address, not '$expected'"

# The tests zip: its runner and list, every program that the list names, and a part of the tests
# run from a fresh folder by the runner, as a support engineer runs it on Windows: the cases that
# prepare a store for its users, the hosts in C and of the Microsoft ABI, a store's factory, the
# journal modes, a power cut with a quoted parameter name, the crash rounds with their variable;
# then a test that fails.
tests=$client-tests
unzip -q "$work/cpack/$tests.zip" -d "$work/tests"
folder="$work/tests/$tests"
for file in run-tests.cmd tests.txt; do
  [ -f "$folder/$file" ] || { echo "$tests.zip holds no $file"; exit 1; }
done
cut -d'|' -f3 "$folder/tests.txt" | sort -u | while read -r program; do
  [ -f "$folder/$(printf '%s' "$program" | tr '\\' /)" ] || { echo "$tests.zip lacks $program"; exit 1; }
done
run_tests() {  # run_tests OUTPUT TEXT...: the runner of the unpacked zip; its work folder goes
  out=$1
  shift
  status=0
  (cd "$work" && env -u WINEPATH PATH=/usr/bin:/bin "$wine" cmd /c \
    "C:\\$name\\tests\\$tests\\run-tests.cmd" "$@") >"$out" 2>&1 || status=$?
  at=$(tr -d '\r' <"$out" | sed -n 's/^Work folder: //p')
  [ -n "$at" ] || { echo "run-tests.cmd names no work folder:"; cat "$out"; exit 1; }
  at=$("$wine" winepath -u "$at" 2>/dev/null | tr -d '\r')
  cp "$at/summary.txt" "$out.summary" 2>/dev/null || { echo "no summary.txt"; cat "$out"; exit 1; }
  rm -rf "$at"
  return $status
}
part="tool.ToolPrepare c_host boundary.Factory. unit.Modes/StoreJournal
  KeepsTheWrite/SetTierstampInfo_insert reliability.crash"
for text in $part; do
  cut -d'|' -f1 "$folder/tests.txt" | grep -q -i -F "$text" || { echo "tests.txt has no $text"; exit 1; }
done
# shellcheck disable=SC2086  # one argument a text
run_tests "$work/run.txt" $part || { cat "$work/run.txt.summary"; exit 1; }
# The runner's rule: a name that holds one of the texts, in any case (c_host holds msvc_host).
wanted=$(cut -d'|' -f1 "$folder/tests.txt" | grep -c -i -F "$(printf '%s\n' $part)")
# Each one passed, or skipped where Wine cannot make what it needs (a reparse point).
awk -v wanted="$wanted" '/^tests: / { found = 1; gsub(",", ""); ok = $2 == wanted && $4 + $6 == wanted && $8 == 0 }
  END { exit !(found && ok) }' "$work/run.txt.summary" ||
  { echo "run-tests.cmd: not $wanted run and passed or skipped"; cat "$work/run.txt.summary"; exit 1; }
# A test that fails: exit code 1, and the summary names it and holds its output.
echo 'failing.on.purpose|-|tests\c_host.exe|"@ROOT@\no-such.dll"' >>"$folder/tests.txt"
if run_tests "$work/failing.txt" failing.on.purpose; then echo "a failing test passed"; exit 1; fi
grep -q '^tests: 1 run, 0 passed, 0 skipped, 1 failed' "$work/failing.txt.summary" &&
  grep -q '^===== failing.on.purpose (exit code [1-9]' "$work/failing.txt.summary" ||
  { echo "the failure is not in the summary:"; cat "$work/failing.txt.summary"; exit 1; }
echo "package test passed: $client.zip, $support.zip, $tests.zip ($wanted tests run from it)"
