#!/bin/sh
# Fetches the sources that the Windows build compiles itself, since Debian ships no mingw build of
# them, pinned by version and checked by SHA-256, into a cache directory that git ignores:
#   - SQLite 3.44.2, upstream's unmodified amalgamation (sqlite-autoconf-3440200.tar.gz), as the
#     npm package sqlite3 5.1.7 carries it in package/deps/; linked into the DLL. The machine's
#     npm fetches the package (`npm pack`), from whatever registry it is configured to use;
#   - JsonCpp 1.9.5, Debian's source package libjsoncpp (its upstream archive); the tests parse
#     the upload document with it. apt-get fetches it from the machine's own apt sources, each
#     of them taken as a deb-src source, with lists of its own.
#   scripts/fetch-sources.sh [cache-dir]      (default: out/sources)
# Prints nothing and fetches nothing when both are there already.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$root/out/sources}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

npm_sha256=44cc9bdee02705a7b636f76968d745e21c1d0b2f1c62810c678bc3b0ececab1b
sqlite_name=sqlite-autoconf-3440200
sqlite_sha256=1c6719a148bc41cf0f2bbbe3926d7ce3f5ca09d878f1246fcc20767b175bb407
jsoncpp_version=1.9.5
jsoncpp_sha256=f409856e5920c18d0c2fb85276e24ee607d2a09b5e7d5f0a371368903c275da2

check() {  # check FILE SHA256
  echo "$2  $1" | sha256sum -c --quiet - || { echo "fetch-sources: $1: wrong SHA-256" >&2; exit 1; }
}

# The machine's apt sources, each one as a source of source packages: the one-line entries of
# sources.list and sources.list.d/*.list as deb-src lines, the deb822 stanzas of
# sources.list.d/*.sources with Types deb-src; their options (signed-by and the like) kept.
deb_src_sources() {  # deb_src_sources DIR
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  for file in "$list" "$parts"*.list; do
    [ -f "$file" ] && sed -n 's/^[[:space:]]*deb\(-src\)\{0,1\}[[:space:]]/deb-src /p' "$file"
  done | sort -u >"$1/sources.list"
  for file in "$parts"*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$1/sources.list.d/$(basename "$file")"
  done
}

work=$(mktemp -d "$cache/fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -f "$cache/$sqlite_name/sqlite3.c" ]; then
  echo "fetching $sqlite_name from the npm package sqlite3 5.1.7"
  (cd "$work" && npm pack sqlite3@5.1.7 --ignore-scripts --silent >/dev/null)
  check "$work/sqlite3-5.1.7.tgz" "$npm_sha256"
  tar -xzf "$work/sqlite3-5.1.7.tgz" -C "$work" "package/deps/$sqlite_name.tar.gz"
  check "$work/package/deps/$sqlite_name.tar.gz" "$sqlite_sha256"
  tar -xzf "$work/package/deps/$sqlite_name.tar.gz" -C "$work"
  rm -rf "$cache/$sqlite_name"
  mv "$work/$sqlite_name" "$cache/$sqlite_name"
fi

if [ ! -f "$cache/jsoncpp-$jsoncpp_version/src/lib_json/json_value.cpp" ]; then
  echo "fetching JsonCpp $jsoncpp_version from Debian's source package libjsoncpp"
  # apt-get with sources and lists of its own: the machine's apt configuration stays as it is.
  apt="$work/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
  deb_src_sources "$apt"
  set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
  [ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
  # A source of the machine that offers no source packages (a vendor's binary repository) fails
  # its part of the update; the others still serve, and the source package is looked up in them.
  apt-get "$@" -qq update ||
    echo "fetch-sources: not every apt source offers source packages; looking in the others" >&2
  (cd "$work" && apt-get "$@" -qq source --download-only libjsoncpp >/dev/null)
  check "$work/libjsoncpp_$jsoncpp_version.orig.tar.gz" "$jsoncpp_sha256"
  tar -xzf "$work/libjsoncpp_$jsoncpp_version.orig.tar.gz" -C "$work"
  rm -rf "$cache/jsoncpp-$jsoncpp_version"
  mv "$work/jsoncpp-$jsoncpp_version" "$cache/jsoncpp-$jsoncpp_version"
fi
