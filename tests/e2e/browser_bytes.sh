#!/usr/bin/env bash
# What one key in the browser sends through tmux (TERM=tmux-256color): the row that loses the
# bar goes back to light grey on black by a colour change alone, with no reset of every
# attribute in the middle of the update; only the update's own closing reset remains.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
infocmp tmux-256color >/dev/null 2>&1 || { echo "no terminfo entry for tmux-256color: skipped"; exit 77; }
mkdir -p "$work/home" "$work/disk"
printf 'BIGDISK\n' >"$work/disk/.vexa-label"
for i in $(seq -w 1 40); do echo x >"$work/disk/F$i.TXT"; done

start_program "$work/home" TERM=tmux-256color HOME="$work/home" VEXA_DRIVES="B=$work/disk;C=$work/home"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
keys 2
wait_for 50 pane_shows "total files [  40]" || fail "cataloguing the disk did not finish"
keys 6
wait_for 30 pane_shows "Line=   1/  41" || fail "the browser did not open"
sleep 0.3
tmx pipe-pane -t e2e -O "cat >>'$work/down.bytes'"
keys Down
wait_for 30 pane_shows "Line=   2/  41" || fail "Down did not move the bar"
sleep 0.5
tmx pipe-pane -t e2e
# The terminal's string for going back to its original colours, which follows a full reset.
resets=$(grep -o $'\e\\[39;49m' "$work/down.bytes" | wc -l)
[ "$resets" = 1 ] || fail "one Down sent $resets colour resets (expected only the closing one): $(cat -v "$work/down.bytes")"
