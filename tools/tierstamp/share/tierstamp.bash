# bash completion for tierstamp: options, commands, actions and the options of each action.
_tierstamp() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  case $prev in
    --lib|--db|backup-db)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --code-page)
      COMPREPLY=($(compgen -W "UTF-8 GBK GB18030 BIG5 CP1252" -- "$cur"))
      return ;;
  esac
  # The command and its action: the first two words that are not options or their values.
  local i group="" action=""
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --lib|--code-page|--db)  # its value, also after an "=" that bash made a word of its own
        if [ "${words[i+1]}" = "=" ]; then ((i += 2)); else ((i++)); fi ;;
      -*) ;;
      *) if [ -z "$group" ]; then group=${words[i]}; elif [ -z "$action" ]; then action=${words[i]}; fi ;;
    esac
  done
  if [ -z "$group" ]; then
    COMPREPLY=($(compgen -W "--lib --code-page --trace --help --version status check backup-db
      info range basis log mark kv backup monitor" -- "$cur"))
    return
  fi
  if [ -z "$action" ]; then
    case $group in
      info) COMPREPLY=($(compgen -W "set get list delete" -- "$cur")) ;;
      range|basis|mark|kv) COMPREPLY=($(compgen -W "set get" -- "$cur")) ;;
      log) COMPREPLY=($(compgen -W "write replay" -- "$cur")) ;;
      backup) COMPREPLY=($(compgen -W "add list delete" -- "$cur")) ;;
      monitor) COMPREPLY=($(compgen -W "add count delete" -- "$cur")) ;;
      status) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
      backup-db) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
    return
  fi
  case $group in
    monitor) COMPREPLY=($(compgen -W "--db --help" -- "$cur")) ;;
    log) [ "$action" = write ] && COMPREPLY=($(compgen -W "--no-upload --help" -- "$cur")) ;;
    info|range|basis)
      if [[ $cur == @* ]]; then COMPREPLY=($(compgen -f -P @ -- "${cur#@}")); else
        COMPREPLY=($(compgen -W "1 2 --help" -- "$cur")); fi ;;
    *) [[ $cur == @* ]] && COMPREPLY=($(compgen -f -P @ -- "${cur#@}")) ;;
  esac
}
complete -F _tierstamp tierstamp
