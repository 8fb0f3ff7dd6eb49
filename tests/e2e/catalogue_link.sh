#!/usr/bin/env bash
# A catalogue directory kept as a symbolic link to another disk (~/CATALOG -> elsewhere): the
# save writes its files there and leaves the link a link, a new session loads them back, and a
# CAT.DAT that is a fifo is refused at once by load and save, without hanging either.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

disk="$work/disk"
cats="$work/other disk/cats"
mkdir -p "$disk/docs" "$cats" "$work/home"
printf 'LINKTEST\n' >"$disk/.vexa-label"
for f in docs/a.txt docs/b.txt top.txt; do echo data >"$disk/$f"; done
ln -s "$cats" "$work/home/CATALOG"

start() {
  start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}
quit() {
  keys 0
  if wait_for 10 pane_shows "Press Y to save, N for no save"; then keys n; fi
  wait_for 50 ended || fail "the program did not end"
  [ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
  tmx kill-session -t e2e
}

start
keys 2
wait_for 50 pane_shows "total files [   4]" || fail "cataloguing the disk did not finish"
keys 4
wait_for 30 pane_shows "Your choice" || fail "the save did not come back to the menu"
pane_shows "ERROR" && fail "the save into the linked directory failed"
[ -L "$work/home/CATALOG" ] || fail "the catalogue directory is no longer a link"
[ "$(stat -c %s "$cats/CAT.DAT")" = 220 ] || fail "CAT.DAT was not written behind the link (5 slots, 1 directory)"
[ "$(stat -c %s "$cats/CAT.IND")" = 26 ] || fail "CAT.IND was not written behind the link"
quit

start
pane_shows "total files [   0]" || fail "a fresh session should start empty"
keys 1
wait_for 30 pane_shows "Catalog to Load:" || fail "no name prompt"
keys Enter
wait_for 30 pane_shows "total files [   4]" || fail "the catalogue did not load from the linked directory"
pane_shows "total volumes [   1]" || fail "the volume did not load"
keys 4
wait_for 30 pane_shows "Make Backups? Y/N" || fail "a second save asks about backups"
keys y
wait_for 30 pane_shows "Your choice" || fail "the save with backups did not come back to the menu"
[ -f "$cats/CAT.DAB" ] && [ -f "$cats/CAT.INB" ] || fail "the backups were not made behind the link"
[ -L "$work/home/CATALOG" ] || fail "the catalogue directory is no longer a link"

rm "$cats/CAT.DAT"
mkfifo "$cats/CAT.DAT"
keys 1
wait_for 30 pane_shows "Catalog to Load:" || fail "no name prompt"
keys Enter
wait_for 30 pane_shows " - CAT.DAT is not a regular file" || fail "the fifo was not refused by the load"
keys Space
wait_for 30 pane_shows "Your choice" || fail "the load did not come back to the menu"
keys 4
wait_for 30 pane_shows " - CAT.DAT is not a regular file" || fail "the fifo was not refused by the save"
keys Space
wait_for 30 pane_shows "Your choice" || fail "the save did not come back to the menu"
[ -p "$cats/CAT.DAT" ] || fail "the fifo was replaced"
quit
echo PASS
