#!/bin/bash
# The bash completion of tierstamp: each case is the words of a command line as bash splits them
# (an "=" is a word of its own) with the word being completed last, and a word that the
# completion must offer.
#   completion_test.sh tierstamp.bash
set -u
. "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && touch plan.json store.so
compopt() { :; }  # only valid while bash itself completes

failed=0 passed=0
expect() {
  local offered=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tierstamp
  local word
  for word in "${COMPREPLY[@]}"; do
    if [ "$word" = "$offered" ]; then passed=$((passed + 1)); return; fi
  done
  echo "FAILED: '$*' did not offer '$offered' (offered: ${COMPREPLY[*]})"
  failed=$((failed + 1))
}

expect --lib=        tierstamp --l
expect --code-page=  tierstamp --co
expect store.so      tierstamp --lib = st
expect store.so      tierstamp --lib ""
expect GBK           tierstamp --code-page = G
expect --code-page=GB18030 tierstamp --code-page=GB
expect get           tierstamp --lib = store.so info g
expect get           tierstamp --code-page GBK kv g
expect list          tierstamp log l
expect list          tierstamp kv l
expect --parked      tierstamp log list --p
expect --no-upload   tierstamp log write --n
expect --db=         tierstamp monitor add --d
expect store.so      tierstamp monitor count --db = st
expect @plan.json    tierstamp info set @pl
expect @plan.json    tierstamp kv set key @p
expect @plan.json    tierstamp monitor add --db m.db @p
expect --json        tierstamp status --j
expect plan.json     tierstamp backup-db pl
expect kv            tierstamp help k
expect set           tierstamp help kv s
expect list          tierstamp --code-page GBK help log l
expect prepare       tierstamp pre
expect --dry-run     tierstamp prepare --d
expect --group=      tierstamp prepare --g
expect root          tierstamp prepare --group = ro
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
