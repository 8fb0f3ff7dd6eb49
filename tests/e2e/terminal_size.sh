#!/usr/bin/env bash
# The real program on terminals of other sizes. At 80x24 it asks the terminal to grow (CSI 8;25;80 t);
# tmux refuses, so the notice shows with its fix, at exact cells, and the menu comes once the
# window is 80x25. A terminal that is wide enough keeps its width in the request (120x24 asks
# for 25 rows and 120 columns); one that is large enough is asked nothing and shows the 80x25
# screen centred, cell for cell the screen of an 80x25 terminal. NO_COLOR sends no colour at
# all, whatever VEXA.CFG says, and leaves VEXA.CFG as it was.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
mkdir -p "$work/home" "$work/start"
drives="C=$work/home"

# Starts the program in a session of the given size; what it sends to the terminal is kept in
# $work/sent (the program starts once the pane's output is being copied).
start_sized() {
  local width=$1 height=$2
  shift 2
  rm -f "$work/rc" "$work/sent"
  tmx kill-session -t e2e >/dev/null 2>&1
  keep_server
  tmx new-session -d -s e2e -x "$width" -y "$height" -c "$work/start" \
    env HOME="$work/home" VEXA_DRIVES="$drives" "$@" \
    sh -c 'sleep 0.5; "$0"; echo $? >"$1"; exec sleep 600' "$program" "$work/rc" ||
    fail "tmux could not start the program at ${width}x$height"
  tmx pipe-pane -O -t e2e "cat >>'$work/sent'"
}
sent_request() { grep -c $'\e\\[8;'"$1"'t' "$work/sent" 2>/dev/null; }
leave() {
  keys 0
  wait_for 50 ended || fail "the program did not end"
  [ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
}

# The 80x25 screen as a reference: the main menu of a first start.
start_sized 80 25
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared at 80x25"
pane >"$work/menu-80x25"
IFS=, read -r cursor_x cursor_y < <(tmx display-message -p -t e2e '#{cursor_x},#{cursor_y}')
[ "$(sent_request '[0-9]*;[0-9]*')" = 0 ] || fail "an 80x25 terminal was asked to change its size"
leave

# 80x24: the request, then the notice with its fix at exact cells, then the menu at 80x25.
start_sized 80 24
wait_for 100 pane_shows "resize the window" || fail "no notice at 80x24"
[ "$(sent_request '25;80')" = 1 ] || fail "the 80x24 terminal was not asked once to grow to 25 rows and 80 columns"
{
  for _ in $(seq 11); do echo; done
  echo "          Vexa needs a terminal of at least 80x25 - this one is 80x24:"
  echo "                      resize the window to at least 80x25"
  for _ in $(seq 11); do echo; done
} >"$work/notice-80x24"
pane >"$work/shown"
diff "$work/notice-80x24" "$work/shown" >"$work/diff" || fail "the 80x24 notice is not at its cells: $(cat "$work/diff")"
tmx resize-window -t e2e -x 80 -y 25
wait_for 50 pane_shows "Your choice" || fail "the menu did not come when the window became 80x25"
pane >"$work/shown"
diff "$work/menu-80x25" "$work/shown" >"$work/diff" || fail "the menu after growing differs: $(cat "$work/diff")"
leave

# 120x24: wide enough, so the request keeps the 120 columns.
start_sized 120 24
wait_for 100 pane_shows "resize the window" || fail "no notice at 120x24"
[ "$(sent_request '25;120')" = 1 ] || fail "the 120x24 terminal was not asked for 25 rows and its 120 columns"
[ "$(sent_request '25;80')" = 0 ] || fail "the 120x24 terminal was asked to shrink to 80 columns"
tmx kill-session -t e2e

# 100x30: nothing asked; the screen centred (10 columns and 2 rows before it), cell for cell the
# 80x25 one, and the cursor where it stands there, moved by the same offsets.
start_sized 100 30
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared at 100x30"
[ "$(sent_request '[0-9]*;[0-9]*')" = 0 ] || fail "a 100x30 terminal was asked to change its size"
{
  echo
  echo
  sed 's/^\(.\)/          \1/' "$work/menu-80x25"
  echo
  echo
  echo
} >"$work/menu-100x30"
pane >"$work/shown"
diff "$work/menu-100x30" "$work/shown" >"$work/diff" || fail "the screen is not centred at 100x30: $(cat "$work/diff")"
cursor=$(tmx display-message -p -t e2e '#{cursor_x},#{cursor_y}')
expected="$((cursor_x + 10)),$((cursor_y + 2))"
[ "$cursor" = "$expected" ] || fail "the cursor is at $cursor at 100x30, expected $expected ($cursor_x,$cursor_y moved by 10,2)"
leave

# NO_COLOR: VEXA.CFG chooses colour set 1, yet no colour is sent; without NO_COLOR it is.
printf 'C:\\CATALOG\r\nCAT\r\nB\r\nN\r\n2\r\n1\r\n' >"$work/start/VEXA.CFG"
cp "$work/start/VEXA.CFG" "$work/settings.before"
# The colour parameters of the SGR sequences in a capture with attributes (39 and 49, the
# terminal's own colours, are none).
colours_shown() {
  tmx capture-pane -e -p -t e2e | grep -ao $'\e\\[[0-9;]*m' | tr -d '\033[m' | tr ';' '\n' |
    grep -cE '^(3[0-8]|4[0-8]|9[0-7]|10[0-7])$'
}
for no_color in "" 1; do
  start_sized 80 25 NO_COLOR="$no_color"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared (NO_COLOR='$no_color')"
  shown=$(colours_shown)
  if [ -n "$no_color" ]; then
    [ "$shown" = 0 ] || fail "NO_COLOR=1: $shown colour parameters sent"
    keys 9
    wait_for 30 pane_shows "Color Group 1" || fail "NO_COLOR=1: the configuration screen does not show the chosen set"
    [ "$(colours_shown)" = 0 ] || fail "NO_COLOR=1: colour sent on the configuration screen"
    # Its frame has a light background in the monochrome set: reverse video.
    tmx capture-pane -e -p -t e2e | grep -qa $'\e\\[7m' || fail "NO_COLOR=1: no reverse video for a light background"
    keys Escape
    wait_for 30 pane_shows "Your choice" || fail "not back at the menu"
  else
    [ "$shown" -gt 0 ] || fail "colour set 1 without NO_COLOR sent no colour"
  fi
  pane >"$work/shown"
  diff "$work/menu-80x25" "$work/shown" >/dev/null || fail "NO_COLOR='$no_color': the menu's text differs"
  leave
  cmp -s "$work/start/VEXA.CFG" "$work/settings.before" || fail "VEXA.CFG changed (NO_COLOR='$no_color')"
done
echo PASS
