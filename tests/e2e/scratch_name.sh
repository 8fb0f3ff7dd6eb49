#!/usr/bin/env bash
# The write test that cataloguing runs on a disk must leave the user's files alone: a file
# named like its scratch file, and a hard link of that name to a file elsewhere, both survive
# cataloguing byte for byte (the link still shared), and each is catalogued as a file.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

mkdir -p "$work/home" "$work/plain" "$work/linked" "$work/elsewhere"
printf 'PLAIN\n' >"$work/plain/.vexa-label"
printf 'LINKED\n' >"$work/linked/.vexa-label"
printf 'user data\000\377 kept\n' >"$work/plain/ZyXwKzJq.Q9z"
printf 'precious\000\001\002 elsewhere\n' >"$work/elsewhere/precious.bin"
ln "$work/elsewhere/precious.bin" "$work/linked/ZyXwKzJq.Q9z" || { echo "no hard links here: skipped"; exit 77; }
cp "$work/plain/ZyXwKzJq.Q9z" "$work/plain.copy"
cp "$work/elsewhere/precious.bin" "$work/precious.copy"

# Catalogues the disk in $1 (mapped as B:) and leaves without saving.
catalogue_disk() {
  local disk=$1
  start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
  keys 2
  wait_for 50 pane_shows "total volumes [   1]" || fail "cataloguing $disk did not finish"
  pane_shows "total files [   1]" || fail "the file of the scratch name was not catalogued on $disk"
  keys 0
  wait_for 30 pane_shows "Press Y to save, N for no save" || fail "no exit question"
  keys n
  wait_for 50 ended || fail "the program did not end"
  [ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
  tmx kill-session -t e2e
}

catalogue_disk "$work/plain"
cmp -s "$work/plain/ZyXwKzJq.Q9z" "$work/plain.copy" || fail "the file named ZyXwKzJq.Q9z was changed or erased"
[ "$(ls -A "$work/plain" | tr '\n' ' ')" = ".vexa-label ZyXwKzJq.Q9z " ] ||
  fail "the disk's root holds: $(ls -A "$work/plain" | tr '\n' ' ')"

catalogue_disk "$work/linked"
cmp -s "$work/elsewhere/precious.bin" "$work/precious.copy" || fail "the file behind the hard link was changed"
[ -e "$work/linked/ZyXwKzJq.Q9z" ] || fail "the hard link named ZyXwKzJq.Q9z was erased"
[ "$(stat -c %h "$work/elsewhere/precious.bin")" = 2 ] || fail "the hard link is no longer shared"
[ "$(ls -A "$work/linked" | tr '\n' ' ')" = ".vexa-label ZyXwKzJq.Q9z " ] ||
  fail "the disk's root holds: $(ls -A "$work/linked" | tr '\n' ' ')"
echo PASS
