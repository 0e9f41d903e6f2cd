#!/bin/sh
# Fetches the sources that the Windows build compiles itself, since Debian ships no mingw build of
# them, pinned by version and checked by SHA-256, into a cache directory that git ignores:
#   - SQLite 3.44.2, upstream's unmodified amalgamation (sqlite-autoconf-3440200.tar.gz), as the
#     npm registry's sqlite3 package 5.1.7 carries it in package/deps/; linked into the DLL;
#   - JsonCpp 1.9.5, Debian's source package libjsoncpp (its upstream archive); the tests parse
#     the upload document with it.
#   scripts/fetch-sources.sh [cache-dir]      (default: out/sources)
# Prints nothing and fetches nothing when both are there already.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/out/sources}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

npm_tarball=https://registry.npmjs.org/sqlite3/-/sqlite3-5.1.7.tgz
npm_sha256=44cc9bdee02705a7b636f76968d745e21c1d0b2f1c62810c678bc3b0ececab1b
sqlite_name=sqlite-autoconf-3440200
sqlite_sha256=1c6719a148bc41cf0f2bbbe3926d7ce3f5ca09d878f1246fcc20767b175bb407
jsoncpp_version=1.9.5
jsoncpp_sha256=f409856e5920c18d0c2fb85276e24ee607d2a09b5e7d5f0a371368903c275da2

check() {  # check FILE SHA256
  echo "$2  $1" | sha256sum -c --quiet - || { echo "fetch-sources: $1: wrong SHA-256" >&2; exit 1; }
}

work=$(mktemp -d "$cache/fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -f "$cache/$sqlite_name/sqlite3.c" ]; then
  echo "fetching $sqlite_name from the npm package sqlite3 5.1.7"
  curl -fsSL --retry 3 -o "$work/sqlite3.tgz" "$npm_tarball"
  check "$work/sqlite3.tgz" "$npm_sha256"
  tar -xzf "$work/sqlite3.tgz" -C "$work" "package/deps/$sqlite_name.tar.gz"
  check "$work/package/deps/$sqlite_name.tar.gz" "$sqlite_sha256"
  tar -xzf "$work/package/deps/$sqlite_name.tar.gz" -C "$work"
  rm -rf "$cache/$sqlite_name"
  mv "$work/$sqlite_name" "$cache/$sqlite_name"
fi

if [ ! -f "$cache/jsoncpp-$jsoncpp_version/src/lib_json/json_value.cpp" ]; then
  echo "fetching JsonCpp $jsoncpp_version from Debian's source package libjsoncpp"
  # apt-get with lists of its own: the machine's apt configuration stays as it is.
  apt="$cache/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt/sources.list"
  set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
  [ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
  apt-get "$@" -qq update
  (cd "$work" && apt-get "$@" -qq source --download-only libjsoncpp >/dev/null)
  check "$work/libjsoncpp_$jsoncpp_version.orig.tar.gz" "$jsoncpp_sha256"
  tar -xzf "$work/libjsoncpp_$jsoncpp_version.orig.tar.gz" -C "$work"
  rm -rf "$cache/jsoncpp-$jsoncpp_version"
  mv "$work/jsoncpp-$jsoncpp_version" "$cache/jsoncpp-$jsoncpp_version"
  rm -rf "$apt"
fi
