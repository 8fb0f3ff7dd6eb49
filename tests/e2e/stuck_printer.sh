#!/usr/bin/env bash
# Printing to a command that never reads nor ends (VEXA_LPT1='|...sleep 1000') with a listing
# larger than a pipe holds: the program keeps reading keys (a key shows the pause prompt, ESC
# there ends the job and the command goes, reaped), and SIGTERM while it is stuck ends the
# program within a second with the terminal restored and the command gone.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

disk="$work/disk"
pidfile="$work/printer.pid"
mkdir -p "$disk" "$work/home"
printf 'MANY\n' >"$disk/.vexa-label"
for ((i = 1; i <= 2000; i++)); do : >"$disk/F$i.TXT"; done  # about 160 KiB of listing

# The program's own process: the child of the pane's shell (found in /proc: no procps needed).
program_pid() {
  local parent stat line fields
  parent=$(tmx display-message -p -t e2e '#{pane_pid}')
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${line##*) }"  # state, parent, ...
    if [ "${fields[1]}" = "$parent" ]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
      return
    fi
  done
}
# True while the process exists (a zombie counts).
exists() { [ -e "/proc/$1" ]; }
# The processes whose parent is $1 and that are zombies.
zombies_of() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${line##*) }"
    [ "${fields[1]}" = "$1" ] && [ "${fields[0]}" = Z ] && echo "${stat#/proc/}"
  done
}
# Starts a printer report of the whole catalogue and waits until it is stuck on the command.
print_until_stuck() {
  rm -f "$pidfile"
  keys 1
  keys P
  keys Enter
  wait_for 30 pane_shows "- printing....hit any key to pause" || fail "printing did not start"
  wait_for 30 test -s "$pidfile" || fail "the printer command never started"
  printer=$(cat "$pidfile")
  sleep 0.5
  exists "$printer" || fail "the printer command ended by itself"
  pane_shows "- printing....hit any key to pause" || fail "printing did not stay stuck on the command"
}

start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home" \
  VEXA_LPT1="|echo \$\$ >$pidfile; exec sleep 1000"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
keys 2
wait_for 100 pane_shows "total volumes [   1]" || fail "cataloguing the disk did not finish"
vexa=$(program_pid)
[ -n "$vexa" ] || fail "no program process"

# A key while stuck pauses; ESC at the pause ends the job: the command goes, no zombie is left.
keys 8
wait_for 30 pane_shows "1) List Catalog" || fail "the reports menu did not appear"
print_until_stuck
keys x
wait_for 10 pane_shows "press ESC to quit....any other key to continue" ||
  fail "a key pressed while the command was stuck did not pause the printing"
keys Escape
wait_for 10 eval '! exists "$printer"' || fail "ESC did not end the printer command $printer"
pane_shows "press ESC to quit" && fail "the pause prompt stayed after ESC"
pane_shows "Your choice" || fail "ESC did not go back to the reports menu"
[ -z "$(zombies_of "$vexa")" ] || fail "zombie children left: $(zombies_of "$vexa")"

# SIGTERM while stuck: the program ends within a second and takes the command with it.
print_until_stuck
kill -TERM "$vexa"
wait_for 10 ended || fail "the program did not end within a second of SIGTERM while printing"
[ "$(cat "$work/rc")" = 143 ] || fail "exit code $(cat "$work/rc") after SIGTERM, expected 143"
[ "$(tmx display-message -p -t e2e '#{alternate_on}')" = 0 ] || fail "the terminal stayed in full-screen mode"
wait_for 10 eval '! exists "$printer"' || fail "the printer command $printer outlived the program"
echo PASS
