#!/usr/bin/env bash
# Starts the program in a private tmux server at 80x25 under a UTF-8 locale, checks the
# header frame is drawn with its box characters, leaves with 0, and checks the exit code and
# that the terminal was given back (no alternate screen, cursor shown, keypad mode off).
set -u

program=${1:?usage: start_and_exit.sh path/to/vexa}
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
[ -x "$program" ] || { echo "not an executable program: $program"; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

export LANG=C.UTF-8 LC_ALL=C.UTF-8
socket="vexa-e2e-$$"
work=$(mktemp -d)
export TMUX_TMPDIR="$work"  # the server's socket goes away with the work directory
unset TMUX
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/cwd" "$work/drive-a" "$work/drive-c"

tmx() { tmux -u -L "$socket" "$@"; }
fail() {
  echo "FAIL: $*"
  echo "--- pane ---"
  tmx capture-pane -p -t e2e 2>/dev/null
  exit 1
}
# Polls until the command succeeds, for at most the given number of tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pane() { tmx capture-pane -p -t e2e; }
pane_shows() { pane | grep -qF -- "$1"; }
ended() { [ -s "$work/rc" ]; }

# "screen" is in every ncurses installation. The shell stays in the pane after the program,
# so the pane's modes show what the program left behind.
printf 'set -g default-terminal screen\n' >"$work/tmux.conf"
tmx -f "$work/tmux.conf" new-session -d -s e2e -x 80 -y 25 -c "$work/cwd" \
  env HOME="$work/home" VEXA_DRIVES="A=$work/drive-a;C=$work/drive-c" \
  sh -c '"$0"; echo $? >"$1"; exec sleep 600' "$program" "$work/rc" ||
  fail "tmux could not start the program"

version="Vexa  Version 1.00   7/10/88"
wait_for 100 pane_shows "$version" || fail "the header never appeared"

screen=$(pane)
top=$(sed -n 1p <<<"$screen")
expected_top="╒$(printf '═%.0s' $(seq 78))╕"
[ "$top" = "$expected_top" ] || fail "row 1 is not the header frame's top: '$top'"
grep -qE "^│ +${version} +│" <<<"$screen" || fail "no row holds the version line between │ characters"

tmx send-keys -t e2e 0
wait_for 100 ended || fail "the program did not end after 0"

status=$(cat "$work/rc")
[ "$status" = 0 ] || fail "exit code $status, expected 0"
modes=$(tmx display-message -p -t e2e '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}')
[ "$modes" = "0 1 0" ] || fail "terminal not restored (alternate screen, cursor, keypad: $modes)"
echo "PASS"
