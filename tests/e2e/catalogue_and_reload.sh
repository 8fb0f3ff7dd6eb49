#!/usr/bin/env bash
# A user's first session in a real terminal: catalogue a disk whose label holds control
# bytes (they must show as glyphs, never reach the terminal raw), sort it, turn on the
# automatic load, save, quit; then start again and find the same totals and sort letter.
set -u

program=${1:?usage: catalogue_and_reload.sh path/to/vexa}
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

export LANG=C.UTF-8 LC_ALL=C.UTF-8
socket="vexa-e2e-$$"
work=$(mktemp -d)
export TMUX_TMPDIR="$work"
unset TMUX
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# The disk: a label with ESC and BEL in it, three directories, five files.
disk="$work/disk"
mkdir -p "$disk/docs/old" "$disk/src" "$work/home"
printf '\033]0;PWNED\007\033[31mX\n' >"$disk/.vexa-label"
for f in "docs/a.txt" "docs/old/b.txt" "src/main.c" "Read Me.txt" ".hidden"; do echo data >"$disk/$f"; done

tmx() { tmux -u -L "$socket" "$@"; }
pane() { tmx capture-pane -p -t e2e; }
fail() {
  echo "FAIL: $*"
  echo "--- pane ---"
  pane 2>/dev/null
  exit 1
}
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pane_shows() { pane | grep -qF -- "$1"; }
ended() { [ -s "$work/rc" ]; }
keys() { tmx send-keys -t e2e "$@"; sleep 0.2; }

start() {
  rm -f "$work/rc"
  tmx new-session -d -s e2e -x 80 -y 25 -c "$work/home" \
    env HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home" \
    sh -c '"$0"; echo $? >"$1"; exec sleep 600' "$program" "$work/rc" || fail "tmux could not start the program"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}

printf 'set -g default-terminal screen\nset -g set-titles on\nset -g set-titles-string "vexa-e2e"\n' >"$work/tmux.conf"
tmx -f "$work/tmux.conf" start-server
start

keys 2
wait_for 50 pane_shows "total volumes [   1]" || fail "cataloguing the disk did not finish"
pane_shows "total files [   8]" || fail "expected 8 entries (3 directories, 5 files)"
# The label's bytes are drawn as code-page-437 glyphs: ESC as ←, BEL as •.
pane_shows "[←]0;PWNED•←]" || fail "the label's control bytes were not drawn as glyphs"
raw=$(tmx capture-pane -p -e -t e2e)
grep -q $'\033\\[31m' <<<"$raw" && fail "the label's colour sequence reached the terminal"
title=$(tmx display-message -p -t e2e '#{pane_title}')
[ "$title" != PWNED ] || fail "the label's title sequence reached the terminal"

keys 3
keys 1
wait_for 30 pane_shows "sort  [N]" || fail "the sort letter did not become N"
keys 9
wait_for 30 pane_shows "Auto Load" || fail "the configuration screen did not open"
keys 4 4 4   # N -> Y -> S -> B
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
