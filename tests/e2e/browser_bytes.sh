#!/usr/bin/env bash
# What the keys of the browser send through tmux (TERM=tmux-256color): a Down recolours the two
# rows by a colour change alone, with no reset of every attribute, in little more than their text;
# a Down that scrolls lets the terminal scroll; a PgDn sends the cells that change, not the page.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
infocmp tmux-256color >/dev/null 2>&1 || { echo "no terminfo entry for tmux-256color: skipped"; exit 77; }
mkdir -p "$work/home" "$work/disk"
printf 'BIGDISK\n' >"$work/disk/.vexa-label"
for i in $(seq -w 1 60); do echo x >"$work/disk/F$i.TXT"; done

start_program "$work/home" TERM=tmux-256color HOME="$work/home" VEXA_DRIVES="B=$work/disk;C=$work/home"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
keys 2
wait_for 50 pane_shows "total files [  60]" || fail "cataloguing the disk did not finish"
keys 6
wait_for 30 pane_shows "Line=   1/  61" || fail "the browser did not open"
sleep 0.3

# bytes_of KEY LINE: the bytes the program sent for one key, which must bring the line counter to LINE.
bytes_of() {
  local out=$work/key.bytes
  : >"$out"
  tmx pipe-pane -t e2e -O "cat >>'$out'"
  keys "$1"
  wait_for 30 pane_shows "Line=  $2/  61" || fail "$1 did not reach line $2"
  sleep 0.4
  tmx pipe-pane -t e2e
  sleep 0.1
  cp "$out" "$work/last.bytes"
  stat -c %s "$out"
}
# expect_at_most WHAT BYTES LIMIT
expect_at_most() {
  [ "$2" -le "$3" ] || fail "$1 sent $2 bytes, more than $3: $(cat -v "$work/last.bytes")"
}

down=$(bytes_of Down " 2")
# The terminal's strings for going back to its plain colours (op, sgr0): none while the bar moves.
resets=$(grep -c -e $'\e\\[39;49m' -e $'\e\\[m' -e $'\e\\[0;' "$work/last.bytes")
[ "$resets" = 0 ] || fail "one Down reset every attribute: $(cat -v "$work/last.bytes")"
# The two rows' 77 cells each and the line counter's digit, in their colours, and the moves between
# (234 bytes when every change of colour was sent as two sequences and each update ended in a reset).
expect_at_most "A Down" "$down" 205

for line in 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22; do keys Down; done
wait_for 30 pane_shows "Line=  22/  61" || fail "the bar did not reach the last row"
sleep 0.3
scroll=$(bytes_of Down "23")
grep -q $'\e\\[2;' "$work/last.bytes" || fail "a scrolling Down did not scroll the rows: $(cat -v "$work/last.bytes")"
# A terminal scroll of the rows, the row it uncovers with its frame, the bar's row and the counter
# (364 bytes when the terminal scrolled but every cell of both rows was sent again).
expect_at_most "A scrolling Down" "$scroll" 200
[ "$(pane | sed -n 23p)" = "│F22.TXT               2  $(date +%m/%d/%y)                                             │" ] ||
  fail "the scrolled rows do not end with line 23"

page=$(bytes_of NPage "24")
# Only the line numbers' cells and the bar change from one page of these files to the next: a few
# bytes a row (404 when each row was reached by its full address).
expect_at_most "A PgDn" "$page" 330
# The other page keys, each to a page of other lines: only the cells that differ (256, 405 and 408
# bytes before).
back=$(bytes_of PPage " 2")
expect_at_most "A PgUp" "$back" 200
end=$(bytes_of End "61")
expect_at_most "End" "$end" 350
home=$(bytes_of Home " 1")
expect_at_most "Home" "$home" 350
echo "bytes: Down $down, scrolling Down $scroll, PgDn $page, PgUp $back, End $end, Home $home"
echo PASS
