#!/usr/bin/env bash
# A user's first session in a real terminal: catalogue a disk whose label holds control
# bytes (each is read as "_", so none reaches the terminal raw), sort it, turn on the
# automatic load, save, quit; then start again and find the same totals and sort letter.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
printf 'set -g set-titles on\nset -g set-titles-string "vexa-e2e"\n' >>"$work/tmux.conf"

# The disk: a label with ESC and BEL in it, three directories, five files.
disk="$work/disk"
mkdir -p "$disk/docs/old" "$disk/src" "$work/home"
printf '\033]0;PWNED\007\033[31mX\n' >"$disk/.vexa-label"
for f in "docs/a.txt" "docs/old/b.txt" "src/main.c" "Read Me.txt" ".hidden"; do echo data >"$disk/$f"; done

start() {
  start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}

start

keys 2
wait_for 50 pane_shows "total volumes [   1]" || fail "cataloguing the disk did not finish"
pane_shows "total files [   8]" || fail "expected 8 entries (3 directories, 5 files)"
# The label's control bytes, ESC and BEL, were read as "_".
pane_shows "[_]0;PWNED__]" || fail "the label's control bytes were not read as _"
raw=$(tmx capture-pane -p -e -t e2e)
grep -q $'\033\\[31m' <<<"$raw" && fail "the label's colour sequence reached the terminal"
title=$(tmx display-message -p -t e2e '#{pane_title}')
[ "$title" != PWNED ] || fail "the label's title sequence reached the terminal"

keys 3
keys 1
wait_for 30 pane_shows "sort  [N]" || fail "the sort letter did not become N"
keys 9
wait_for 30 pane_shows "Auto Load" || fail "the configuration screen did not open"
keys 4 4 4  # N -> Y -> S -> B
keys 9
keys Escape
wait_for 30 pane_shows "Your choice" || fail "back at the menu"
keys 4
wait_for 30 pane_shows "Your choice" || fail "the save did not come back to the menu"
[ -s "$work/home/CATALOG/CAT.DAT" ] && [ -s "$work/home/CATALOG/CAT.IND" ] || fail "the save wrote no files"
[ -s "$work/home/CATALOG/CAT.SRT" ] || fail "AutoLoad B saves the sort state"
keys 0
wait_for 50 ended || fail "the program did not end after 0 (nothing was unsaved)"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tmx kill-session -t e2e

start
wait_for 30 pane_shows "total files [   8]" || fail "the automatic load did not bring back the 8 entries"
pane_shows "total volumes [   1]" || fail "the automatic load did not bring back the volume"
pane_shows "sort  [N]" || fail "the sort state was not read back"
keys 0
wait_for 50 ended || fail "the program did not end"
echo PASS
