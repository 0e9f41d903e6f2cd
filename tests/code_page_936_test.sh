#!/bin/sh
# The Windows build's launcher of the library's texts (cmake/code_page_936.py), as the build
# runs it: ordinary string literals come out in code page 936, a character whose second byte is
# 0x5C ("\") whole, escapes as they were; u8 literals stay UTF-8 and raw literals are converted
# without escapes.
#   code_page_936_test.sh LAUNCHER COMPILER TARGET
set -eu
launcher=$1
compiler=$2
target=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/texts.cpp" <<'SOURCE'
extern const char plain[] = "A乗B丂\\C\x41";
extern const char joined[] = "打开" "db失败";
extern const char utf8[] = u8"A乗";
extern const char raw[] = R"x(乗\")x";
extern const char letters[] = {'a', '\\', '\''};
extern const int separated = 1'000;
SOURCE
"$launcher" "$compiler" --target="$target" -fdata-sections -o "$work/texts.o" -c "$work/texts.cpp"
status=0
while read -r name bytes; do
  x86_64-w64-mingw32-objcopy -O binary --only-section=".rdata\$$name" "$work/texts.o" "$work/$name"
  got=$(od -An -tx1 "$work/$name" | tr -d ' \n')
  [ "$got" = "$bytes" ] || { echo "$name: $got, expected $bytes"; status=1; }
done <<TABLE
plain 41815c4281405c434100
joined b4f2bfaa6462caa7b0dc00
utf8 41e4b99700
raw 815c5c2200
letters 615c27
separated e8030000
TABLE
exit $status
