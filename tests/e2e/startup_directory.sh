#!/usr/bin/env bash
# Started in a directory that no mapped drive holds (B a disk, C the home directory): that
# directory becomes drive D and a report named LIST.TXT is written there, not in the home
# directory. The settings saved with choice 9 go to ~/.config/vexa (the start-up directory has
# no VEXA.CFG) and the next start reads them back; once the start-up directory holds a VEXA.CFG,
# that one is read and written.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

disk="$work/disk"
start_dir="$work/start"
mkdir -p "$disk/docs" "$work/home" "$start_dir"
printf 'WORK DISK\n' >"$disk/.vexa-label"
echo data >"$disk/docs/a.txt"
echo data >"$disk/readme.txt"

start() {
  start_program "$start_dir" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}

start
keys 2
wait_for 50 pane_shows "total volumes [   1]" || fail "cataloguing the disk did not finish"

# Choice 9: item 3 steps the read drive B, C, D (D is the start-up directory), then saves.
keys 9
wait_for 30 pane_shows "Read Disks From Drive" || fail "the configuration screen did not open"
keys 3 3
pane_shows "Read Disks From Drive: D:" || fail "item 3 did not reach drive D"
keys 9
keys Escape
wait_for 30 pane_shows "Your choice" || fail "not back at the menu after the configuration"
pane_shows "disks   in [D]" || fail "the status panel does not show read drive D"
settings="$work/home/.config/vexa/VEXA.CFG"
[ -f "$settings" ] || fail "VEXA.CFG was not written in ~/.config/vexa"
[ -e "$start_dir/VEXA.CFG" ] && fail "VEXA.CFG went into the start-up directory, which had none"
[ -e "$work/home/VEXA.CFG" ] && fail "VEXA.CFG went into the home directory"
[ "$(sed -n 3p "$settings")" = $'D\r' ] || fail "VEXA.CFG line 3 is not the read drive D"

# Choice 8: the whole catalogue to the disk file LIST.TXT.
keys 8
wait_for 30 pane_shows "List Catalog" || fail "the reports menu did not open"
keys 1 D
wait_for 30 pane_shows "Enter Report file name" || fail "no report file prompt"
keys LIST.TXT Enter
wait_for 30 pane_shows "List Catalog" || fail "not back at the reports menu after the report"
[ -f "$start_dir/LIST.TXT" ] || fail "LIST.TXT was not written in the start-up directory"
[ -e "$work/home/LIST.TXT" ] && fail "LIST.TXT went into the home directory"
grep -q "README.TXT" "$start_dir/LIST.TXT" || fail "LIST.TXT does not list the catalogued file"
keys 0
wait_for 30 pane_shows "Your choice" || fail "not back at the main menu"
keys 0
wait_for 30 pane_shows "Press Y to save" || fail "no exit question for the unsaved catalogue"
keys n
wait_for 50 ended || fail "the program did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tmx kill-session -t e2e

# The next start in the same directory takes the settings from ~/.config/vexa.
start
pane_shows "disks   in [D]" || fail "the saved read drive D was not read back at start-up"
keys 0
wait_for 50 ended || fail "the program did not end"
tmx kill-session -t e2e

# A VEXA.CFG in the start-up directory wins, and choice 9 writes that one back.
printf 'C:\\CATALOG\r\nCAT\r\nC\r\nN\r\n2\r\n3\r\n' >"$start_dir/VEXA.CFG"
cp "$settings" "$work/settings.before"
start
pane_shows "disks   in [C]" || fail "the start-up directory's VEXA.CFG (read drive C) was not read"
keys 9
wait_for 30 pane_shows "Read Disks From Drive" || fail "the configuration screen did not open"
keys 3 9 Escape
wait_for 30 pane_shows "Your choice" || fail "not back at the menu after the configuration"
[ "$(sed -n 3p "$start_dir/VEXA.CFG")" = $'D\r' ] || fail "the start-up directory's VEXA.CFG was not written back"
cmp -s "$settings" "$work/settings.before" || fail "~/.config/vexa/VEXA.CFG changed though the start-up one was read"
keys 0
wait_for 50 ended || fail "the program did not end"
echo PASS
