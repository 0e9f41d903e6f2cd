#!/bin/sh
# The stripped copy of a Windows program and the file of its DWARF symbols, which the copy names
# by a .gnu_debuglink. objcopy writes the time of the copy into the header of what it writes,
# or SOURCE_DATE_EPOCH when that is set: both keep the program's own stamp, which lld took from
# a hash of the program, so that the copies are the same at every build of the same sources.
#   strip_windows.sh OBJCOPY PROGRAM STRIPPED SYMBOLS
set -eu
objcopy=$1
program=$2
stripped=$3
symbols=$4
number() {  # number OFFSET: the little-endian 32-bit number at OFFSET of the program
  od -An -tu4 -j "$1" -N 4 "$program" | tr -d ' '
}
header=$(number 60)  # e_lfanew: where the PE header begins; its time stamp is 8 bytes on
SOURCE_DATE_EPOCH=$(number $((header + 8)))
export SOURCE_DATE_EPOCH
mkdir -p "$(dirname "$stripped")" "$(dirname "$symbols")"
"$objcopy" --only-keep-debug "$program" "$symbols"
"$objcopy" --strip-all --add-gnu-debuglink="$symbols" "$program" "$stripped"
