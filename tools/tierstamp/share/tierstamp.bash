# bash completion for tierstamp: options (also as --NAME=VALUE), commands, actions, the options
# of each action, and @FILE wherever a JSON or a value may be read from a file.

# The options of each command, as tierstamp's table of commands declares them and its help
# shows them (a test compares the two): NAME= for one that takes a value.
_tierstamp_options() {
  case $1 in
    status) echo --json ;;
    prepare) echo --group= --dry-run ;;
    "log write") echo --no-upload ;;
    "log list") echo --parked ;;
    "monitor add"|"monitor count"|"monitor delete") echo --db= ;;
  esac
}

_tierstamp() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -n = || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  # "--lib=VALUE" as one word (with -n =) or as the three words "--lib" "=" "VALUE".
  local option="" value=$cur
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
  elif [ "$cur" = "=" ] && ((cword >= 1)); then
    option=$prev
    value=""
  elif [ "$prev" = "=" ] && ((cword >= 2)); then
    option=${words[cword-2]}
  else
    case $prev in
      --lib|--db|--code-page|--group) option=$prev ;;
      backup-db) [[ $cur == -* ]] || option=$prev ;;
    esac
  fi
  case $option in
    --lib|--db|backup-db)
      COMPREPLY=($(compgen -f -- "$value"))
      [[ $cur == --*=* ]] && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
      return ;;
    --group)
      COMPREPLY=($(compgen -g -- "$value"))
      [[ $cur == --*=* ]] && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
      return ;;
    --code-page)
      COMPREPLY=($(compgen -W "UTF-8 GBK GB18030 BIG5 CP936 CP1252" -- "$value"))
      [[ $cur == --*=* ]] && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
      return ;;
  esac
  # The command and its action: the first two words that are not options or their values;
  # after "help", the command and the action that it explains.
  local i group="" action="" asked=""
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --lib|--code-page|--db|--group)  # its value, also after an "=" that bash made a word of its own
        if [ "${words[i+1]}" = "=" ]; then ((i += 2)); else ((i++)); fi ;;
      -*) ;;
      help) if [ -z "$group$asked" ]; then asked=help; elif [ -z "$action" ]; then action=help; fi ;;
      *) if [ -z "$group" ]; then group=${words[i]}; elif [ -z "$action" ]; then action=${words[i]}; fi ;;
    esac
  done
  [ -n "$asked" ] && [ -n "$action" ] && return  # "help COMMAND ACTION" is whole
  if [ -z "$group" ]; then
    if [[ $cur == --*=* || $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--lib= --code-page= --trace --help --version" -- "$cur"))
      [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
    else
      COMPREPLY=($(compgen -W "status check prepare backup-db info range basis log mark kv backup
        monitor help" -- "$cur"))
    fi
    return
  fi
  if [ -z "$action" ]; then
    case $group in
      info) COMPREPLY=($(compgen -W "set get list delete" -- "$cur")) ;;
      range|basis|mark) COMPREPLY=($(compgen -W "set get" -- "$cur")) ;;
      kv) COMPREPLY=($(compgen -W "set get list" -- "$cur")) ;;
      log) COMPREPLY=($(compgen -W "write list replay" -- "$cur")) ;;
      backup) COMPREPLY=($(compgen -W "add list delete" -- "$cur")) ;;
      monitor) COMPREPLY=($(compgen -W "add count delete" -- "$cur")) ;;
      backup-db) if [[ $cur != -* ]]; then
          [ -z "$asked" ] && COMPREPLY=($(compgen -f -- "$cur"))
          return
        fi ;&
      status|check|prepare)
        COMPREPLY=($(compgen -W "$(_tierstamp_options "$group") --help" -- "$cur"))
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null ;;
    esac
    return
  fi
  # A JSON argument or a kv value from a file.
  if [[ $cur == @* ]]; then
    COMPREPLY=($(compgen -f -P @ -- "${cur#@}"))
    return
  fi
  local offered="$(_tierstamp_options "$group $action") --help"
  case $group in
    info|range|basis) [[ $cur == -* ]] || offered="1 2 $offered" ;;
  esac
  COMPREPLY=($(compgen -W "$offered" -- "$cur"))
  [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
}
complete -F _tierstamp tierstamp
