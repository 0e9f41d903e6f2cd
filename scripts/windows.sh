# Sourced by the scripts that build the Windows tree and run its programs under Wine, with root
# set to the project's directory.
#   windows_build DIR [CMAKE-OPTIONS...]
#                        fetches SQLite and JsonCpp (once) and cross-builds DIR with mingw-w64
#   wine_find            sets wine and wineserver to Wine's programs
#   wine_start PREFIX    uses PREFIX as the Wine prefix, with one persistent server of its own
#                        (the caller stops it with "$wineserver" -k)

windows_build() (
  "$root/scripts/fetch-sources.sh"
  # CMake keeps the compiler of a tree's first configuration, whatever the toolchain file names
  # later: a tree configured with another compiler than clang is configured anew. The toolchain
  # file sets the compiler as a plain variable, so the cache does not name it; the compiler's
  # description in CMakeFiles does. A tree of clang keeps its objects.
  if [ -f "$1/CMakeCache.txt" ] &&
    ! grep -qs 'CMAKE_CXX_COMPILER_ID "Clang"' "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
  fi
  dir=$1
  shift
  "$root/scripts/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "$@"
)

# Wine's binaries are not on PATH: Debian's package lists where it put them.
wine_find() {
  wineserver=$(dpkg -L wine64 | grep '/wineserver64$' | head -n 1)
  wine=$(dpkg -L wine64 | grep '/wine64$' | head -n 1)
}

wine_start() {
  wine_find
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  # One persistent server of this prefix: without it every program waits seconds for the
  # server to go at its end. A server left from an earlier run goes first.
  mkdir -p "$WINEPREFIX"
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -p
  # The first program of a server starts Wine's own services, which inherit its standard
  # streams: wineboot starts them with none, or a reader of the output would wait for them.
  [ -f "$WINEPREFIX/system.reg" ] || echo "creating the Wine prefix $WINEPREFIX"
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
}
