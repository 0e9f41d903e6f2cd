#!/bin/sh
# One shipped program's symbols in the layout that a symbol server serves, which WinDbg and
# Visual Studio also read from a plain folder: NAME.pdb/<GUID><age>/NAME.pdb, the key being the
# GUID and age of the program's CodeView record, and the program itself as
# FILE/<time stamp><image size>/FILE, which a debugger fetches to open a crash dump. The entries
# of an earlier build of the same program go first: the folder holds this build's.
#   symbol_store.sh STORE PROGRAM PDB
set -eu
store=$1
program=$2
pdb=$3
summary=$(llvm-pdbutil dump -summary "$pdb")
guid=$(printf '%s\n' "$summary" | sed -n 's/^ *GUID: {\(.*\)}$/\1/p' | tr -d - | tr a-f A-F)
age=$(printf '%s\n' "$summary" | sed -n 's/^ *Age: //p')
headers=$(llvm-readobj --file-headers "$program")
stamp=$(printf '%s\n' "$headers" | sed -n 's/^ *TimeDateStamp: .*(0x\(.*\))$/\1/p')
size=$(printf '%s\n' "$headers" | sed -n 's/^ *SizeOfImage: //p')
[ -n "$guid" ] && [ -n "$age" ] && [ -n "$stamp" ] && [ -n "$size" ] || {
  echo "symbol_store.sh: no CodeView key in $pdb or no header in $program" >&2; exit 1; }
pdb_name=$(basename "$pdb")
file_name=$(basename "$program")
rm -rf "$store/$pdb_name" "$store/$file_name"
mkdir -p "$store/$pdb_name/$guid$(printf '%X' "$age")" \
  "$store/$file_name/$(printf '%08X%x' "0x$stamp" "$size")"
cp "$pdb" "$store/$pdb_name/$guid$(printf '%X' "$age")/"
cp "$program" "$store/$file_name/$(printf '%08X%x' "0x$stamp" "$size")/"
