#!/usr/bin/env bash
# An optical disc: an ISO 9660 image mounted with FUSE (fuseiso), where nothing can be written.
# Choice 2 finds the disc write-protected and lets the user type its name; the disc is catalogued
# under it without a byte written, and catalogued again under the same name it is offered for the
# update. The catalogue is saved on drive C and the image stays as it was.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
source "$(dirname "$0")/lib/media.sh"
need_commands fuseiso genisoimage sha256sum

image="$work/disc.iso"
disc="$work/disc"
source_tree="$work/tree"
mkdir -p "$work/home" "$source_tree/docs" "$source_tree/src"
for f in docs/a.txt docs/b.txt src/main.c README.TXT; do echo data >"$source_tree/$f"; done
genisoimage -quiet -V HOLIDAY88 -J -R -o "$image" "$source_tree" || fail "genisoimage could not make the image"
before=$(sha256sum <"$image")
mount_or_skip fuseiso "$image" "$disc"
touch "$disc/probe" 2>/dev/null && fail "the ISO mount took a new file: it shows nothing"

start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disc;C=$work/home"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"

# Typed by hand: the write test fails, Enter leads to the manual name.
name_disc() {
  keys 2
  wait_for 50 pane_shows "Disk is write protected or Directory full" || fail "the disc was not found write-protected"
  keys Enter
  wait_for 30 pane_shows "Present Vol Name:" || fail "the manual name was not asked for"
  keys C D Space O N E Enter
}

name_disc
wait_for 50 pane_shows "total volumes [   1]" || fail "the disc was not catalogued"
pane_shows "volume  [CD ONE     ]" || fail "the status panel does not show the typed name"
pane_shows "total files [   6]" || fail "expected 6 entries (2 directories, 4 files)"
pane_shows "ERROR" && fail "cataloguing the disc showed an error"

name_disc
wait_for 50 pane_shows "Disk is already cataloged. Update? (Y/N)" || fail "the update was not offered"
keys Y
wait_for 50 pane_shows "Your choice" || fail "the update did not come back to the menu"
pane_shows "total files [   6]" || fail "the update changed the number of entries"
pane_shows "total volumes [   1]" || fail "the update made a second volume"

keys 4
wait_for 50 pane_shows "Your choice" || fail "the save did not come back to the menu"
[ -s "$work/home/CATALOG/CAT.DAT" ] && [ -s "$work/home/CATALOG/CAT.IND" ] || fail "the save wrote no files"
keys 0
wait_for 50 ended || fail "the program did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
unmount_all
[ "$(sha256sum <"$image")" = "$before" ] || fail "the image was changed"
echo PASS
