#!/usr/bin/env bash
# A USB stick as users have them: a FAT image without a label, mounted with FUSE (fusefat), whose
# file system keeps no permission bits (every mode change fails). Choice 2 asks for a label, writes
# it and catalogues the stick; the catalogue is saved into a directory on the stick; the stick is
# catalogued again (the update is offered) and saved over the old files with backups; the label is
# renamed with choice 5. After a remount everything is still on the image and loads back.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
source "$(dirname "$0")/lib/media.sh"
need_commands fusefat mkfs.vfat sha256sum

image="$work/stick.img"
stick="$work/stick"
mkdir -p "$work/home"
truncate -s 16M "$image" && mkfs.vfat "$image" >/dev/null || fail "mkfs.vfat could not make the FAT image"
mount_or_skip fusefat "$image" "$stick" -o rw+

# The stick: two directories of files, and C:\ (the catalogue's drive) a directory on it too.
mkdir -p "$stick/docs/old" "$stick/vexa" || fail "cannot make directories on the FAT image"
for f in docs/a.txt docs/old/b.txt "Read Me.txt"; do echo data >"$stick/$f"; done
chmod 0644 "$stick/docs/a.txt" 2>/dev/null && fail "this FAT mount keeps modes: it shows nothing"

start() {
  start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$stick;C=$stick/vexa"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}
no_error_box() { ! pane_shows "ERROR"; }
catalogue_sums() { (cd "$stick/vexa/CATALOG" && sha256sum CAT.* | sort); }
sum_of() { sha256sum <"$1" | cut -d' ' -f1; }
# The save's, the label's and the write test's scratch names.
scratch_files() { find "$stick" \( -name '.vexa-new-*' -o -name '.vexa-keep-*' -o -name '.vexa-label.*' -o -iname 'ZYXWKZJQ.Q9Z' \); }

start

# Choice 2 on a stick without a label: the label is asked for, written, and the stick catalogued.
keys 2
wait_for 50 pane_shows "No volume label on disk" || fail "the label was not asked for"
keys S T I C K Enter
wait_for 50 pane_shows "total volumes [   1]" || fail "the stick was not catalogued"
no_error_box || fail "labelling the stick showed an error"
pane_shows "volume  [STICK      ]" || fail "the status panel does not show the label"
pane_shows "total files [   6]" || fail "expected 6 entries (3 directories, 3 files)"
[ "$(cat "$stick/.vexa-label")" = "STICK      " ] || fail "the label file holds '$(cat "$stick/.vexa-label")'"

# The first save makes C:\CATALOG on the stick.
keys 4
wait_for 50 pane_shows "Your choice" || fail "the first save did not come back to the menu"
no_error_box || fail "the first save showed an error"
[ -s "$stick/vexa/CATALOG/CAT.DAT" ] && [ -s "$stick/vexa/CATALOG/CAT.IND" ] || fail "the first save wrote no files"
first=$(catalogue_sums)

# Catalogued again (two files more, the catalogue's own files and the save's lock file): the
# update is offered. At once, with no wait: FAT keeps directory times in 2-second steps and this
# root's time never moves, so the update must not trust a directory's time to show what was added.
echo more >"$stick/docs/new.txt"
echo more >"$stick/added.txt"
keys 2
wait_for 50 pane_shows "Disk is already cataloged. Update? (Y/N)" || fail "the update was not offered"
keys Y
wait_for 50 pane_shows "total files [  13]" ||
  fail "the update did not read the 7 new entries (CAT.LFN and the save's lock file among them)"
pane_shows "total volumes [   1]" || fail "the update made a second volume"
no_error_box || fail "the update showed an error"

# Saved again with backups: the old files become .DAB and .INB, the new ones replace them.
keys 4
wait_for 50 pane_shows "Make Backups? Y/N" || fail "the backup question did not come"
keys Y
wait_for 50 pane_shows "Your choice" || fail "the second save did not come back to the menu"
no_error_box || fail "saving over the catalogue on the stick showed an error"
catalog="$stick/vexa/CATALOG"
[ "$(sum_of "$catalog/CAT.DAB")" = "$(echo "$first" | awk '$2 == "CAT.DAT" {print $1}')" ] ||
  fail "CAT.DAB is not the previous CAT.DAT"
[ "$(sum_of "$catalog/CAT.INB")" = "$(echo "$first" | awk '$2 == "CAT.IND" {print $1}')" ] ||
  fail "CAT.INB is not the previous CAT.IND"
[ "$(sum_of "$catalog/CAT.LFB")" = "$(echo "$first" | awk '$2 == "CAT.LFN" {print $1}')" ] ||
  fail "CAT.LFB is not the previous companion CAT.LFN"
[ "$(sum_of "$catalog/CAT.DAT")" != "$(sum_of "$catalog/CAT.DAB")" ] || fail "CAT.DAT was not replaced"
[ -z "$(scratch_files)" ] || fail "scratch files were left on the stick: $(scratch_files)"

# Choice 5 renames the label: the label file is replaced on the stick.
keys 5
wait_for 30 pane_shows "Are you sure you want to change ?" || fail "the rename question did not come"
keys Y
wait_for 30 pane_shows "Enter new Volume Label >" || fail "the new label was not asked for"
keys S D Space C A R D Enter
wait_for 30 pane_shows "volume  [SD CARD    ]" || fail "the renamed label is not shown"
no_error_box || fail "renaming the label showed an error"
[ "$(cat "$stick/.vexa-label")" = "SD CARD    " ] || fail "the renamed label file holds '$(cat "$stick/.vexa-label")'"

keys 0
wait_for 50 ended || fail "the program did not end (the catalogue was saved)"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
saved=$(catalogue_sums)

# Taken out and put in again: the label and the catalogue are on the image and load back.
unmount_all
mount_image fusefat "$image" "$stick" -o rw+ || fail "$mount_error"
[ "$(cat "$stick/.vexa-label")" = "SD CARD    " ] || fail "the label did not reach the image"
[ "$(catalogue_sums)" = "$saved" ] || fail "the catalogue files on the image differ after the remount"
start
keys 1
wait_for 30 pane_shows "Catalog to Load:" || fail "the load did not ask for the name"
keys Enter
wait_for 50 pane_shows "total files [  13]" || fail "the catalogue did not load back from the stick"
pane_shows "total volumes [   1]" || fail "the loaded catalogue lost its volume"
no_error_box || fail "loading from the stick showed an error"
keys 0
wait_for 50 ended || fail "the program did not end"
echo PASS
