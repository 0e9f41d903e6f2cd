#!/bin/bash
# The bash completion of tierstamp: each case is the words of a command line as bash splits them
# (an "=" is a word of its own) with the word being completed last, and a word that the
# completion must offer. Then, for every command that `tierstamp --help` lists, the options that
# its synopsis shows are exactly what the completion offers after "--" (with --help).
#   completion_test.sh tierstamp.bash tierstamp
set -u
. "$1"
tierstamp=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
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
# The synopses of `tierstamp --help`: "  NAME [ACTION] OPTIONS AND ARGUMENTS", 38 columns before
# the summary; a synopsis that is longer has the summary on a line of its own.
commands=0
while IFS= read -r line; do
  [[ $line == "  "[a-z]* ]] || continue
  read -r -a words <<<"${line:0:38}"
  name=${words[0]} first=1
  if [[ ${#words[@]} -gt 1 && ${words[1]} =~ ^[a-z]+$ ]]; then name+=" ${words[1]}"; first=2; fi
  want=(--help)
  for ((w = first; w < ${#words[@]}; w++)); do
    word=${words[w]}
    [[ $word == --* || $word == "[--"* ]] || continue
    option=${word#[}
    option=${option%]}
    next=${words[w+1]:-}
    if [[ $word != *] && -n $next && $next != "["* && $next != --* ]]; then option+="="; fi
    want+=("$option")
  done
  read -r -a line_words <<<"$name"
  COMP_WORDS=(tierstamp "${line_words[@]}" --)
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tierstamp
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "${want[@]}" | sort | tr '\n' ' ')
  if [ "$offered" = "$expected" ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: 'tierstamp $name --' offered '$offered', its synopsis shows '$expected'"
    failed=$((failed + 1))
  fi
  commands=$((commands + 1))
done < <("$tierstamp" --help | sed -n '/^Commands:/,/^$/p')
if [ "$commands" -eq 0 ]; then
  echo "FAILED: no command in the help of $tierstamp"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
