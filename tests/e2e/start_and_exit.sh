#!/usr/bin/env bash
# Starts the program in a private tmux server at 80x25 under a UTF-8 locale, checks the
# header frame is drawn with its box characters, leaves with 0, and checks the exit code and
# that the terminal was given back (no alternate screen, cursor shown, keypad mode off).
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
mkdir -p "$work/home" "$work/cwd" "$work/drive-a" "$work/drive-c"

start_program "$work/cwd" HOME="$work/home" VEXA_DRIVES="A=$work/drive-a;C=$work/drive-c"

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
