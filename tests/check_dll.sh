#!/bin/sh
# The Windows DLL exports exactly vCreateObject and vReleaseObject, by name, and imports from
# DLLs of Windows itself only: it needs nothing beside it.
set -eu
dll=$1
objdump=x86_64-w64-mingw32-objdump
table=$($objdump -p "$dll")
exports=$(printf '%s\n' "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
if [ "$exports" != "vCreateObject vReleaseObject " ]; then
  echo "exported: $exports"
  echo "expected: vCreateObject vReleaseObject"
  exit 1
fi
# Windows' own DLLs that a mingw-w64 build may name; the C runtime msvcrt.dll is one of them.
system="ADVAPI32.DLL BCRYPT.DLL IPHLPAPI.DLL KERNEL32.DLL MSVCRT.DLL NTDLL.DLL OLE32.DLL SHELL32.DLL SHLWAPI.DLL USER32.DLL WS2_32.DLL"
imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
[ -n "$imports" ] || { echo "no import table found"; exit 1; }
status=0
for name in $imports; do
  case " $system " in
    *" $name "*) ;;
    *) echo "imports $name, which is not part of Windows"; status=1 ;;
  esac
done
echo "exports: $exports"
echo "imports:" $imports
exit $status
