#!/usr/bin/env bash
# The program told to end while work is unsaved: SIGTERM with the browser open, then SIGHUP at
# the menu. Each time the terminal must come back out of full-screen mode, the exit code be
# 128 + the signal, the unsaved catalogue be kept as a recovery copy beside CAT.DAT/CAT.IND
# (never over them, nor over an earlier copy), and the copy load by its name with choice 1.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

disk="$work/disk"
catalog="$work/home/CATALOG"
mkdir -p "$disk/docs" "$work/home"
printf 'FIRST\n' >"$disk/.vexa-label"
for f in a.txt docs/b.txt docs/c.txt; do echo data >"$disk/$f"; done

start() {
  start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}
# The program's own process: the child of the pane's shell (found in /proc: no procps needed).
program_pid() {
  local parent stat line fields
  parent=$(tmx display-message -p -t e2e '#{pane_pid}')
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    read -r -a fields <<<"${line##*) }"  # state, parent, ...
    if [ "${fields[1]}" = "$parent" ]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
      return
    fi
  done
}
snapshot() { (cd "$catalog" && sha256sum CAT.* | sort); }

# Kills the program with the signal; checks exit code, restored terminal and the notice.
kill_and_check() {
  local signal=$1 code=$2 copy=$3
  local pid
  pid=$(program_pid)
  [ -n "$pid" ] || fail "no program process to signal"
  kill "-$signal" "$pid"
  wait_for 50 ended || fail "the program did not end on SIG$signal"
  [ "$(cat "$work/rc")" = "$code" ] || fail "exit code $(cat "$work/rc") after SIG$signal, expected $code"
  [ "$(tmx display-message -p -t e2e '#{alternate_on}')" = 0 ] || fail "the terminal stayed in full-screen mode"
  pane_shows "Your choice" && fail "the menu is still on the screen after SIG$signal"
  pane_shows "recovery copy $copy in C:\\CATALOG" || fail "no notice of the recovery copy $copy"
  [ -s "$catalog/$copy.DAT" ] && [ -s "$catalog/$copy.IND" ] || fail "the recovery files $copy.DAT/.IND are missing"
  [ "$(snapshot)" = "$before" ] || fail "CAT.* changed: $(snapshot)"
  tmx kill-session -t e2e
}

start

# A saved catalogue of one disk, then a second disk catalogued and left unsaved.
keys 2
wait_for 50 pane_shows "total volumes [   1]" || fail "cataloguing the first disk did not finish"
keys 4
wait_for 30 pane_shows "Your choice" || fail "the save did not come back to the menu"
[ -s "$catalog/CAT.DAT" ] && [ -s "$catalog/CAT.IND" ] || fail "the save wrote no files"
printf 'SECOND\n' >"$disk/.vexa-label"
keys 2
wait_for 50 pane_shows "total volumes [   2]" || fail "cataloguing the second disk did not finish"
before=$(snapshot)

# SIGTERM with the browser open (choice 6; where it is not there yet, at the menu).
keys 6
kill_and_check TERM 143 CATR

# The copy loads by its name and holds both disks: 4 entries each (a file, a directory, two files).
start
keys 1
keys C A T R Enter
wait_for 30 pane_shows "total volumes [   2]" || fail "loading CATR did not bring back both volumes"
pane_shows "total files [   8]" || fail "loading CATR did not bring back the 8 entries"
pane_shows "catalog [CATR    ]" || fail "the loaded catalogue is not named CATR"

# A change to the loaded copy, then SIGHUP at the menu: a new copy CATRR, CATR kept as it was.
cp "$catalog/CATR.DAT" "$work/CATR.DAT" && cp "$catalog/CATR.IND" "$work/CATR.IND"
printf 'THIRD\n' >"$disk/.vexa-label"
keys 2
wait_for 50 pane_shows "total volumes [   3]" || fail "cataloguing the third disk did not finish"
kill_and_check HUP 129 CATRR
cmp -s "$catalog/CATR.DAT" "$work/CATR.DAT" && cmp -s "$catalog/CATR.IND" "$work/CATR.IND" ||
  fail "the earlier recovery copy CATR was changed"

# Nothing unsaved: SIGTERM just ends the program and writes nothing.
start
rm -f "$catalog/CATRR."*
keys 1
keys C A T R Enter
wait_for 30 pane_shows "total volumes [   2]" || fail "loading CATR again failed"
pid=$(program_pid)
kill -TERM "$pid"
wait_for 50 ended || fail "the program did not end on SIGTERM with nothing unsaved"
[ "$(cat "$work/rc")" = 143 ] || fail "exit code $(cat "$work/rc") with nothing unsaved"
pane_shows "recovery copy" && fail "a recovery copy was written with nothing unsaved"
ls "$catalog" | grep -q '^CATRR\.' && fail "recovery files written with nothing unsaved"
echo PASS
