#!/bin/sh
# The library exports exactly vCreateObject and vReleaseObject.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
expected="vCreateObject vReleaseObject "
if [ "$symbols" != "$expected" ]; then
  echo "exported: $symbols"
  echo "expected: $expected"
  exit 1
fi
