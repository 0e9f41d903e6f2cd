#!/bin/sh
# The main job: installs what is missing, builds, installs the library, tierstamp and the
# stand-in courier and logger into a fresh directory, and walks the whole road of a marking
# there with tierstamp, saying what it does at each step.
#   demo.sh                       set up, build in ./build, run
#   demo.sh --built DIR [--remove]  run on an existing build tree; --remove deletes the demo
#                                   directory at the end
#   demo.sh --windows [...]       the same road with tierstamp.exe and the DLL under Wine, from
#                                 the client's and the support package of the Windows tree
#                                 (./build-windows, or the one that --built names) unpacked into
#                                 a fresh directory of drive C:
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
remove=no
windows=no
while [ $# -gt 0 ]; do
  case $1 in
    --built) build=$2; shift 2 ;;
    --remove) remove=yes; shift ;;
    --windows) windows=yes; shift ;;
    *) echo "usage: demo.sh [--windows] [--built BUILD_DIR] [--remove]" >&2; exit 1 ;;
  esac
done
[ "$windows" = yes ] && . "$root/scripts/windows.sh"
if [ -z "$build" ]; then
  "$root/scripts/setup.sh"
  if [ "$windows" = yes ]; then
    build="$root/build-windows"
    echo "Building in $build ..."
    windows_build "$build" >/dev/null
  else
    build="$root/build"
    echo "Building in $build ..."
    "$root/scripts/build.sh" "$build" >/dev/null
  fi
fi

step() {
  printf '\n== %s\n' "$*"
}

# Shows a command as it could be typed.
show() {
  line='$'
  for word in "$@"; do
    case $word in
      "$ts") word=$shown ;;
      *[!A-Za-z0-9_./:=@-]*|'') word="'$word'" ;;
    esac
    line="$line $word"
  done
  printf '%s\n' "$line"
}

# Ends the demo after a step that failed, saying which one, with its exit code.
failed() {  # failed CODE COMMAND...
  code=$1
  shift
  printf '\ndemo: this step failed with exit code %s:\n' "$code" >&2
  show "$@" >&2
  exit 1
}

# Shows a command, then runs it; its output shows as it comes.
run() {
  show "$@"
  "$@" || failed $? "$@"
}

# Shows the status command and the line of parked audit entries from its output; the whole
# output when the command fails or prints no such line.
show_parked() {
  show "$ts" status
  code=0
  "$ts" status >"$work/status.txt" 2>&1 || code=$?
  if [ "$code" -eq 0 ] && grep "parked audit entries" "$work/status.txt"; then return 0; fi
  cat "$work/status.txt"
  [ "$code" -ne 0 ] || code="0, but no line of parked audit entries"
  failed "$code" "$ts" status
}

# What differs between the systems: where the demo directory is, how the programs get there,
# where KeystoneClient.ini goes, and how a path of the demo directory is given to the program
# (arg_path) and inside its JSON (json_path).
if [ "$windows" = no ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/tierstamp-demo-XXXXXX")
  [ "$remove" = yes ] && trap 'rm -rf "$work"' EXIT
  ts="$work/bin/tierstamp"
  shown=tierstamp

  arg_path() { printf '%s' "$1"; }

  install_programs() {
    step "Installing the store library, tierstamp and the stand-in courier and logger into $work"
    cmake --install "$build" --prefix "$work" >/dev/null
    (cd "$work" && find bin lib -maxdepth 1 -type f | sort | sed 's/^/   /')
    echo "The store's database will be $work/lib/vTierStampData.db, beside the library."
  }

  # KeystoneClient.ini in a directory of the demo's own.
  place_ini() {
    mkdir -p "$work/etc"
    printf '[SYSTEM]\nComputerID=DEMO-PC-0042\n' >"$work/etc/KeystoneClient.ini"
    export TIERSTAMP_SYSTEM_DIR="$work/etc"
    echo "   TIERSTAMP_SYSTEM_DIR=$TIERSTAMP_SYSTEM_DIR holds KeystoneClient.ini (ComputerID=DEMO-PC-0042)"
  }
else
  build=$(cd "$build" && pwd)
  # Under the Windows stage's ctest the prefix and its server are there; alone, the demo starts
  # the build tree's prefix with a server of its own and stops it at the end.
  if [ -n "${WINEPREFIX:-}" ]; then
    wine_find
    own_server=no
  else
    wine_start "$build/wine-prefix"
    own_server=yes
  fi
  # Wine's own error messages stay on for the demo's programs (normal runs have none): when Wine
  # cannot load or run a program, the step that failed says so beside its output.
  export WINEDEBUG=-all,err+all
  work=$(mktemp -d "$WINEPREFIX/drive_c/tierstamp-demo-XXXXXX")
  ini="$WINEPREFIX/drive_c/windows/system32/KeystoneClient.ini"
  finish() {
    rm -f "$ini"
    [ "$remove" = no ] || rm -rf "$work"
    [ "$own_server" = no ] || "$wineserver" -k 2>/dev/null || true
  }
  trap finish EXIT
  ts=tierstamp_exe
  shown=tierstamp.exe

  # C:\... for a path of drive C:, Z:\... for any other (Wine shows the root of this machine as Z:).
  arg_path() {
    case $1 in
      "$WINEPREFIX/drive_c"/*) printf 'C:%s' "${1#"$WINEPREFIX/drive_c"}" | tr / '\\' ;;
      *) printf 'Z:%s' "$1" | tr / '\\' ;;
    esac
  }

  tierstamp_exe() {
    "$wine" "$(arg_path "$work/bin/tierstamp.exe")" "$@"
  }

  install_programs() {
    step "Unpacking the client's and the support package into $(arg_path "$work/package"); the DLL, with tierstamp.exe and the stand-in courier and logger from the support package beside it, into $(arg_path "$work/bin")"
    (cd "$build" && cpack -G ZIP -B "$work/package" >/dev/null)
    client=$(basename "$(ls "$work/package"/vTierStampLocalData64-*-win64.zip)" .zip)
    support=$client-support
    for folder in "$client" "$support"; do
      echo "   $folder.zip"
      unzip -q "$work/package/$folder.zip" -d "$work/package"
    done
    mkdir -p "$work/bin"
    cp "$work/package/$client/bin/vTierStampLocalData64.dll" "$work/package/$support/bin/tierstamp.exe" \
      "$work/package/$support/stand-ins/vCourier.dll" "$work/package/$support/stand-ins/ScribeX64.dll" \
      "$work/bin/"
    (cd "$work" && find bin -maxdepth 1 -type f | sort | sed 's/^/   /')
    printf "The store's database will be %s, beside the DLL.\n" "$(arg_path "$work/bin/vTierStampData.db")"
    echo "The stand-in logger writes the store's log lines to standard error, each after [scribe]."
  }

  # KeystoneClient.ini in the Windows system directory of the prefix; it goes at the end.
  place_ini() {
    printf '[SYSTEM]\r\nComputerID=DEMO-PC-0042\r\n' >"$ini"
    printf '   %s, the system directory, holds KeystoneClient.ini (ComputerID=DEMO-PC-0042)\n' \
      'C:\windows\system32'
  }
fi
# The path as the program takes it, inside a JSON text.
json_path() { arg_path "$1" | sed 's/\\/\\\\/g'; }
docs="$work/documents"
spool="$work/spool"
monitor=$(arg_path "$work/monitor.db")

install_programs

step "Two real documents to mark, and this computer's ID for the audit entries"
mkdir -p "$docs" "$spool"
place_ini
echo "Quarterly plan" >"$docs/plan.docx"
echo "Budget 2025" >"$docs/budget.xlsx"
ls -l "$docs" | sed '1d; s/^/   /'

step "A preliminary marking (State 1) of plan.docx: FilePath is its folder, FileName its name"
run "$ts" info set '{"FileGUID":"6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01","State":1,"FileName":"plan.docx","FilePath":"'"$(json_path "$docs/")"'","FileSize":15,"FileSec":2,"SecType":1,"UnitName":"Planning office","SubmitUserID":7,"SubmitUserName":"li","SubmitTime":"2024-03-05 09:12:00","AuditUserID":9,"AuditUserName":"zhang","KnownRange":"Planning office"}'
echo "Who may know it (knowledge range) and on what basis its level was set:"
run "$ts" range set 1 6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01 '[{"KnownNodeType":1,"KnownNodeID":1001},{"KnownNodeType":2,"KnownNodeID":2002}]'
run "$ts" basis set 1 6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01 '[{"BasisID":7,"BasisName":"Planning rules, article 7"}]'
run "$ts" info get 1 6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01
run "$ts" range get 1 6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01

step "A formal marking (State 2) of budget.xlsx: FilePath names the file itself"
run "$ts" info set '{"FileGUID":"b2c3d4e5f60718293a4b5c6d7e8f9012","State":2,"FileName":"budget.xlsx","FilePath":"'"$(json_path "$docs/budget.xlsx")"'","FileSize":12,"FileSec":3,"Permission":1,"IsUpload":false,"TierstampTime":"2024-03-06 10:00:00","ResponseUserName":"wang","IssueUserName":"zhao","IssueTime":"2024-03-06 10:05:00"}'
run "$ts" range set 2 b2c3d4e5f60718293a4b5c6d7e8f9012 '[{"KnownNodeType":1,"KnownNodeID":1001}]'
run "$ts" basis set 2 b2c3d4e5f60718293a4b5c6d7e8f9012 '[{"BasisID":3,"BasisName":"Finance rules, article 3"},{"BasisID":4,"BasisName":"Finance rules, article 4"}]'
run "$ts" basis get 2 b2c3d4e5f60718293a4b5c6d7e8f9012

step "The list read tests that each file exists: a record for a file that is not there is left out"
run "$ts" info set '{"FileGUID":"0ff1ce0ff1ce0ff1ce0ff1ce0ff1ce00","State":1,"FileName":"missing.docx","FilePath":"'"$(json_path "$docs/")"'"}'
echo "Two preliminary records are stored, but only the one whose file exists is listed:"
run "$ts" info list 1

step "Audit entries while the courier refuses them (TIERSTAMP_COURIER_REFUSE=7): they are parked"
TIERSTAMP_COURIER_SPOOL=$(arg_path "$spool")
export TIERSTAMP_COURIER_SPOOL
TIERSTAMP_COURIER_REFUSE=7
export TIERSTAMP_COURIER_REFUSE
run "$ts" log write '{"UserID":7,"UserName":"li","FileGuid":"6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01","FileName":"plan.docx","FilePath":"'"$(json_path "$docs/plan.docx")"'","FileSec":2,"TierstampState":1,"LogTime":"2024-03-05 09:12:00","Type":1,"Result":0,"Comment":"preliminary marking"}'
run "$ts" log write '{"UserID":8,"UserName":"wang","FileGuid":"b2c3d4e5f60718293a4b5c6d7e8f9012","FileName":"budget.xlsx","FilePath":"'"$(json_path "$docs/budget.xlsx")"'","FileSec":3,"TierstampState":2,"LogTime":"2024-03-06 10:05:00","Type":2,"Result":0,"Comment":"formal marking"}'
show_parked
echo "Documents in the spool: $(ls "$spool" | wc -l)"

step "The courier accepts again: the parked entries are replayed and delivered to the spool"
unset TIERSTAMP_COURIER_REFUSE
run "$ts" log replay
show_parked
echo "Documents in the spool:"
ls "$spool" | sed 's/^/   /'
first=$(ls "$spool" | head -n 1)
echo "The first one, as the courier received it:"
cat "$spool/$first"

step "The MD5 of plan.docx with the label, seal and watermark applied to it"
run "$ts" mark set 6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01 '{"MD5":"0d5a1e5c6b2f4d0e8c7a9b1f3e2d4c6a","LabelIndex":1,"SealIndex":2,"WatermarkIndex":3}'
run "$ts" mark get 6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01

step "A key-value pair"
run "$ts" kv set last-sync '2024-03-06 10:05:00'
run "$ts" kv get last-sync

step "Two backup entries of plan.docx, one per version"
run "$ts" backup add '{"FilePath":"'"$(json_path "$docs/plan.docx")"'","Fingerprint":"f1a2b3","Version":1,"FileSize":15,"ModifiedTime":"2024-03-05 09:00:00","BackUpPath":"'"$(json_path "$work/backup/f1a2b3")"'"}'
run "$ts" backup add '{"FilePath":"'"$(json_path "$docs/plan.docx")"'","Fingerprint":"c4d5e6","FingerprintParent":"f1a2b3","Version":2,"FileSize":15,"ModifiedTime":"2024-03-05 11:30:00","BackUpPath":"'"$(json_path "$work/backup/c4d5e6")"'"}'
run "$ts" backup list "$(arg_path "$docs/plan.docx")"

step "Monitor events in a database of their own: counted, then purged"
run "$ts" monitor add --db "$monitor" '{"CheckType":"usb","UserName":"li","FileGUID":"6a1f0c2e8b7d4e5f9a3c1b2d4e6f8a01","FileName":"plan.docx"}'
run "$ts" monitor add --db "$monitor" '{"CheckType":"usb","UserName":"li","FileName":"budget.xlsx"}'
run "$ts" monitor add --db "$monitor" '{"CheckType":"print","UserName":"wang","FileName":"budget.xlsx"}'
echo "li's usb events since 2000-01-01 (older ones would be purged):"
run "$ts" monitor count --db "$monitor" li usb '2000-01-01 00:00:00'
echo "With a threshold after every event, none is newer and li's usb events are purged:"
run "$ts" monitor count --db "$monitor" li usb '9999-12-31 23:59:59'
run "$ts" monitor count --db "$monitor" li usb '2000-01-01 00:00:00'
echo "And every event of wang is deleted:"
run "$ts" monitor delete --db "$monitor" wang
run "$ts" monitor count --db "$monitor" wang print '2000-01-01 00:00:00'

step "What the store holds now"
run "$ts" status
if [ "$remove" = no ]; then
  printf '\nThe demo directory stays for you to explore: %s\n' "$work"
  if [ "$windows" = no ]; then
    echo "Try: $ts --help"
  else
    printf "Try: WINEPREFIX=%s %s '%s' --help\n" "$WINEPREFIX" "$wine" "$(arg_path "$work/bin/tierstamp.exe")"
  fi
fi
