#!/usr/bin/env bash
# A save of a 4000-entry catalogue killed with SIGKILL at a random instant, round after round,
# with renames and syncs slowed by strace where it is installed: after every kill the next start
# loads exactly the catalogue of before the save or exactly the one it was writing, with the
# matching backups, byte for byte, and leaves no hidden file behind. Each round adds a comment
# to the first entry or drops it, so the data and the index differ between the two catalogues.
# VEXA_KILL_ROUNDS sets the number of rounds (default 3; a long run: 200 or more);
# VEXA_KILL_STRACE=0 runs the program without strace.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

rounds=${VEXA_KILL_ROUNDS:-3}
real_program=$program
disk="$work/disk"
home="$work/home"
catalog="$home/CATALOG"

# A disk of exactly 4000 entries: the volume, 39 directories of 100 files, 60 files in the root.
mkdir -p "$disk" "$home"
printf 'BIGDISK\n' >"$disk/.vexa-label"
for d in $(seq -w 1 39); do
  mkdir "$disk/D$d"
  (cd "$disk/D$d" && touch $(printf 'F%03d.TXT ' $(seq 1 100)))
done
(cd "$disk" && touch $(printf 'R%02d.TXT ' $(seq 1 60)))
# Auto Load B: the catalogue and its sort state are loaded at every start.
printf 'C:\\CATALOG\r\nCAT\r\nB\r\nB\r\n1\r\n3\r\n' >"$home/VEXA.CFG"

# Under strace every rename and sync waits a while after it is done, so a kill lands between
# the steps of a save as often as inside one.
slow=0
if [ "${VEXA_KILL_STRACE:-1}" != 0 ] && command -v strace >/dev/null 2>&1 &&
  strace -qq -o /dev/null -e inject=fsync:delay_exit=1 true 2>/dev/null; then
  slow=1
  program="$work/slow-vexa"
  printf '#!/bin/sh\nexec strace -f -qq -o /dev/null -e inject=rename,renameat,renameat2,fsync,fdatasync:delay_exit=15000 "%s"\n' \
    "$real_program" >"$program"
  chmod +x "$program"
fi

# A session of its own keeps the server up while the program's session is ended and made anew.
tmx new-session -d -s keeper -x 80 -y 25 sleep 100000 || fail "tmux could not start"
start() {
  tmx kill-session -t e2e >/dev/null 2>&1
  start_program "$home" HOME="$home" VEXA_DRIVES="B=$disk;C=$home"
}
# The program's own process: below the pane's shell, under strace or not (found in /proc).
children_of() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${line##*) }"
    [ "${fields[1]}" = "$1" ] && { stat=${stat#/proc/}; echo "${stat%/stat}"; }
  done
}
program_pid() {
  local pid child
  for pid in $(children_of "$(tmx display-message -p -t e2e '#{pane_pid}')"); do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vexa ]; then echo "$pid"; return; fi
    for child in $(children_of "$pid"); do
      [ "$(cat "/proc/$child/comm" 2>/dev/null)" = vexa ] && { echo "$child"; return; }
    done
  done
}
hash_of() { if [ -e "$catalog/$1" ]; then sha256sum <"$catalog/$1" | cut -c1-16; else echo -; fi; }
family() { echo "$(hash_of CAT.DAT) $(hash_of CAT.IND) $(hash_of CAT.SRT) $(hash_of CAT.DAB) $(hash_of CAT.INB)"; }
hidden() { ls -A "$catalog" | grep -v '^\.vexa-lock$' | grep -c '^\.vexa-'; }  # the lock file stays
menu_back() { wait_for 100 pane_shows "Your choice" || fail "$1"; }
# Adds the comment to the first entry (state 1) or drops it again (state 0), in the browser.
change_to() {
  keys 6
  wait_for 50 pane_shows "EDIT COMMENTS" || fail "the browser did not open"
  if [ "$1" = 1 ]; then
    keys E
    tmx send-keys -t e2e "kill round" Enter
    wait_for 30 pane_shows "kill round" || fail "the comment was not taken"
  else
    keys M
  fi
  tmx send-keys -t e2e Escape
  menu_back "the browser did not give the menu back"
}
ask_save() {
  keys 4
  wait_for 50 pane_shows "Make Backups? Y/N" || fail "no backup question"
}
# The menu's "Your choice" stays visible behind the backup question: a save has come back only
# once the question has gone.
save_back() {
  wait_for 100 eval '! pane_shows "Make Backups? Y/N"' || fail "$1"
  menu_back "$1"
}

# The first save of the disk, then a comment saved: the two catalogues a round goes between.
start
wait_for 100 pane_shows "File Not Found" && keys x  # no catalogue yet: the start-up load says so
menu_back "the main menu never appeared"
keys 2
wait_for 300 pane_shows "total files [3999]" || fail "cataloguing the 4000 entries did not finish"
keys 4
wait_for 100 eval '[ -s "$catalog/CAT.IND" ]' || fail "the first save wrote nothing"
menu_back "the first save did not come back to the menu"
dat[0]=$(hash_of CAT.DAT) ind[0]=$(hash_of CAT.IND)
change_to 1
ask_save
keys n
save_back "the second save did not come back"
wait_for 100 eval '[ "$(hash_of CAT.IND)" != "${ind[0]}" ]' || fail "the second save did not replace the index"
dat[1]=$(hash_of CAT.DAT) ind[1]=$(hash_of CAT.IND)
srt=$(hash_of CAT.SRT)
[ "${dat[0]}" != "${dat[1]}" ] && [ "${ind[0]}" != "${ind[1]}" ] || fail "the two catalogues do not differ"
state=1 dab=- inb=-

olds=0 news=0 cut=0 mid=0
for ((round = 1; round <= rounds; round++)); do
  next=$((1 - state))
  answer=n
  ((RANDOM % 2)) && answer=y
  old="${dat[state]} ${ind[state]} $srt $dab $inb"
  if [ "$answer" = y ]; then new_backups="${dat[state]} ${ind[state]}"; else new_backups="$dab $inb"; fi
  new="${dat[next]} ${ind[next]} $srt $new_backups"
  change_to "$next"
  ask_save
  pid=$(program_pid)
  [ -n "$pid" ] || fail "no program process to kill"
  # A save takes about 10 ms, or about 200 ms with strace: kill within twice that.
  if [ "$slow" = 1 ]; then delay=$((RANDOM % 400)); else delay=$((RANDOM % 25)); fi
  tmx send-keys -t e2e "$answer"
  sleep "$(printf '0.%03d' "$delay")"
  kill -KILL "$pid" 2>/dev/null
  wait_for 50 ended || fail "round $round: the program did not end on SIGKILL"
  left=$(hidden)
  ((left > 0)) && cut=$((cut + 1))
  ls -A "$catalog" | grep -q '^\.vexa-intent-' && mid=$((mid + 1))

  # The next start settles what the killed save left, then loads it.
  start
  menu_back "round $round: the start after the kill did not reach the menu"
  pane_shows "ERROR" && fail "round $round: the start after the kill showed an error"
  now=$(family)
  if [ "$now" = "$old" ]; then
    olds=$((olds + 1))
  elif [ "$now" = "$new" ]; then
    news=$((news + 1))
    state=$next dab=${new_backups% *} inb=${new_backups#* }
  else
    fail "round $round (backups $answer, killed after ${delay} ms): files are neither the old family nor the new
  old: $old
  new: $new
  now: $now"
  fi
  [ "$(hidden)" = 0 ] || fail "round $round: hidden files left after the start: $(ls -A "$catalog")"
done

# A save that runs to its end leaves nothing behind either.
change_to $((1 - state))
ask_save
keys n
save_back "the last save did not come back"
wait_for 100 eval '[ "$(hidden)" = 0 ]'
[ "$(hidden)" = 0 ] || fail "hidden files left after the last save"
keys 0
wait_for 50 ended || fail "the program did not end"
echo "PASS: $rounds rounds (strace: $slow): $olds old, $news new; $cut kills left hidden files, $mid inside the commit"
