#include "HookScript.h"

namespace quillmet {

// Runs on every hook event: shell built-ins only (the process walk reads /proc
// itself), so an event costs one bash and one curl.
// The token is handed to curl as a header file, never as an argument, and the
// relay talks only to a listener that belongs to this user, checked at a cost
// that does not depend on what else runs on the machine.
const std::string& HookScript::contents() {
    static const std::string script = R"RELAY(#!/bin/bash
# Quillmet hook relay (installed by Quillmet.app, rewritten at each launch).
# Forwards the Claude Code hook event to the Quillmet menu bar app on 127.0.0.1.
# It never approves anything by itself: if the app is closed or does not answer,
# nothing is printed and Claude Code falls back to its normal permission flow.

# Bytes, not characters, whatever the agent's locale.
LC_ALL=C
# Every value below that goes into a header is cleared of control characters:
# a line end there would start a header of its own.
EVENT="${1//[[:cntrl:]]/}"
EVENT="${EVENT:-unknown}"
AGENT="${2//[[:cntrl:]]/}"
AGENT="${AGENT:-claude}"
DIR="$HOME/.quillmet"

quiet_exit() {
  cat >/dev/null 2>&1
  exit 0
}

TOKEN=""
IFS= read -r TOKEN 2>/dev/null <"$DIR/token"
[ -n "$TOKEN" ] || quiet_exit
[ -r "$DIR/token.header" ] || quiet_exit

# The port, then the id and start time of the process listening on it, as
# the app writes them once it listens.
PORT="" OWNER="" OWNER_START=""
{ IFS= read -r PORT && read -r OWNER OWNER_START; } 2>/dev/null <"$DIR/port"
case "$PORT" in '' | *[!0-9]* | ????????*) quiet_exit ;; esac

# One /proc/PID/stat read per process, no ps: sets P_COMM, P_STATE, P_PPID,
# P_TTY and P_START.
# The name may hold blanks, parentheses and line ends, so the fields after it
# are taken from the last ')'.
read_stat() {
  local lines stat head
  mapfile -t lines 2>/dev/null <"/proc/$1/stat" || return 1
  stat="${lines[*]}"
  # Cut at the last ')' from the end: a longest-prefix match costs far more.
  head="${stat%)*}"
  [ "$head" != "$stat" ] || return 1
  P_COMM="${head#*\(}"
  set -- ${stat:${#head}+1}
  P_STATE="$1"
  P_PPID="$2"
  P_TTY="$5"
  P_START="${20}"
}

# The terminal's name as ps prints it ("pts/3", "tty1"), from the device
# number of the controlling terminal; empty when there is none.
tty_name() {
  local nr="$1" major minor name=""
  case "$nr" in '' | *[!0-9]*) return ;; esac
  major=$(((nr >> 8) & 0xfff))
  minor=$(((nr & 0xff) | ((nr >> 12) & 0xfff00)))
  case "$major" in
    13[6-9] | 14[0-3]) name="pts/$((minor + (major - 136) * 256))" ;;
    4) if [ "$minor" -lt 64 ]; then name="tty$minor"; else name="ttyS$((minor - 64))"; fi ;;
    5) [ "$minor" != 1 ] || name="console" ;;
  esac
  [ -n "$name" ] && [ -c "/dev/$name" ] && TTY="/dev/$name"
}

TTY=""
AGENT_PID=""
RUNNER=""
if [ "$EVENT" != "PreToolUse" ] && [ "$EVENT" != "PostToolUse" ]; then
  # Without an agent, the nearest process that is not a shell stands for it:
  # a shell between the agent and the relay ends with the hook.
  FALLBACK=""
  PID="$PPID"
  i=0
  while [ "$i" -lt 8 ]; do
    if [ -z "$PID" ] || ! [ "$PID" -gt 1 ] 2>/dev/null; then
      break
    fi
    read_stat "$PID" || break
    case "${P_COMM##*/}" in
      claude | claude-code | codex)
        AGENT_PID="$PID"
        break
        ;;
      sh | dash | bash | zsh | fish | ksh | mksh | ash | csh | tcsh)
        [ "$i" != 0 ] || RUNNER="$PID $P_START"
        ;;
      *) [ -n "$FALLBACK" ] || FALLBACK="$PID" ;;
    esac
    PID="$P_PPID"
    i=$((i + 1))
  done
  [ -n "$AGENT_PID" ] || AGENT_PID="${FALLBACK:-$PPID}"
  read_stat "$AGENT_PID" && tty_name "$P_TTY"
  # The process that ran the hook command: the shell that started this relay,
  # or the relay itself when the agent started it. The app watches it while
  # the request is held, which then ends with it even if the relay or its
  # curl is left running.
  if [ "$EVENT" = "PermissionRequest" ] && [ -z "$RUNNER" ]; then
    read_stat "$$" && RUNNER="$$ $P_START"
  fi
fi

# Only a listener of this user may receive the token: anyone can bind the port
# while the app is closed. While the process that wrote the port file lives,
# it holds the port and no other socket can take 127.0.0.1 on it, so one read
# of that process's /proc entry tells, however many sockets the machine has.
# Its start time tells it from a later process given the same id.
owner_listens() {
  case "$OWNER" in '' | *[!0-9]*) return 1 ;; esac
  case "$OWNER_START" in '' | *[!0-9]*) return 1 ;; esac
  [ -O "/proc/$OWNER" ] && read_stat "$OWNER" || return 1
  [ "$P_START" = "$OWNER_START" ] && [ "$P_STATE" != Z ] && [ "$P_STATE" != X ]
}
# Checked last, right before the connection, to keep the gap between the
# check and the connection small.
owner_listens || quiet_exit

if [ "$EVENT" = "PermissionRequest" ]; then MAXT=900; else MAXT=3 RUNNER=""; fi
TERM_NAME="${TERM_PROGRAM:-}"
BUNDLE="${__CFBundleIdentifier:-}"

curl -q -s -g --noproxy '*' --max-time "$MAXT" -X POST "http://127.0.0.1:$PORT/hook/$EVENT" \
  -H "Content-Type: application/json" \
  -H "@$DIR/token.header" \
  -H "X-Quillmet-Tty: $TTY" \
  -H "X-Quillmet-Agent: $AGENT" \
  -H "X-Quillmet-Pid: $AGENT_PID" \
  -H "X-Quillmet-Runner: $RUNNER" \
  -H "X-Quillmet-Term: ${TERM_NAME//[[:cntrl:]]/}" \
  -H "X-Quillmet-Bundle: ${BUNDLE//[[:cntrl:]]/}" \
  -H "Expect:" \
  --data-binary @- 2>/dev/null
exit 0
)RELAY";
    // Built once, on the first call, even when several threads arrive together, and alive until
    // the program ends, so a caller may keep the reference.
    return script;
}

} // namespace quillmet
