#!/usr/bin/env bash
# The real program stopped by job control (SIGTSTP from outside; in raw mode Ctrl+Z is a key)
# under an interactive shell: the terminal is given back while it is stopped, and after fg the
# whole screen is drawn again and the keys work.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
mkdir -p "$work/home"

rm -f "$work/rc"
keep_server
tmx new-session -d -s e2e -x 80 -y 25 -c "$work/home" env PS1='$ ' bash --norc --noprofile -i ||
  fail "tmux could not start a shell"
keys "HOME='$work/home' VEXA_DRIVES='C=$work/home' '$program'" Enter
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
# The program is the child of this pane's shell (other tests may run the same program meanwhile).
shell=$(tmx display-message -p -t e2e '#{pane_pid}')
pid=$(pgrep -P "$shell") || fail "the program's process was not found"

kill -TSTP "$pid"
wait_for 50 pane_shows "Stopped" || fail "the shell did not report the program stopped"
modes=$(tmx display-message -p -t e2e '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}')
[ "$modes" = "0 1 0" ] || fail "terminal not given back while stopped (alternate screen, cursor, keypad: $modes)"

keys "fg; echo \$? >'$work/rc'" Enter
wait_for 50 pane_shows "Your choice" || fail "the main menu was not drawn again after fg"
pane_shows "total volumes" || fail "the status panel was not drawn again after fg"
[ "$(tmx display-message -p -t e2e '#{alternate_on}')" = 1 ] || fail "not back in full-screen mode after fg"
keys 9
wait_for 30 pane_shows "Default Catalog Name" || fail "keys do not work after fg"
keys Escape
wait_for 30 pane_shows "Your choice" || fail "ESC did not leave the configuration screen"
keys 0
wait_for 100 ended || fail "the program did not end after 0"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc"), expected 0"
echo PASS
