#!/bin/sh
# tierstamp.exe on a console: Wine gives a program a console when its standard streams are a
# terminal, so each run goes through script(1), which gives it one. What tierstamp writes there
# goes as UTF-16 through WriteConsoleW and comes out on the terminal in the terminal's code set
# (UTF-8 here), whatever the console's code page: a value and an error message in Chinese come
# out as they are. Written as bytes to the console instead, they would come out garbled.
#   console_test.sh TIERSTAMP_EXE LIBRARY_DLL WINE
set -eu
tool=$1
library=$2
wine=$3
: "${WINEPREFIX:?the Windows stage sets WINEPREFIX}"
work=$(mktemp -d "$WINEPREFIX/drive_c/console-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$tool" "$library" "$work/"
cd "$work"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# A terminal's view of one run, without the terminal's control sequences and carriage returns.
on_console() {
  script -qec "$wine tierstamp.exe $*" /dev/null </dev/null |
    sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r'
}
fail() {
  printf '%s\n' "$1"
  exit 1
}

"$wine" tierstamp.exe --code-page UTF-8 kv set 键 值 </dev/null || fail "kv set failed"
# Through a pipe: the UTF-8 bytes unchanged.
[ "$("$wine" tierstamp.exe --code-page UTF-8 kv get 键 </dev/null)" = 值 ] ||
  fail "a pipe does not get the UTF-8 bytes"

shown=$(on_console --code-page UTF-8 kv get 键)
[ "$shown" = 值 ] || fail "standard output on a console shows \"$shown\", not 值"
shown=$(on_console --code-page 1252 kv get 键)
case $shown in
  *'KEY has the character "键" (U+952E)'*) ;;
  *) fail "standard error on a console shows \"$shown\"" ;;
esac
echo "console: standard output and standard error show Chinese text"
