#!/usr/bin/env bash
# The signal table: each ending signal (HUP INT QUIT TERM USR1 USR2 ALRM PIPE) sent three times
# in a row, and the terminal going away, at the menu, in the browser, during a save, a walk and
# a print, with unsaved work. Each time the program must end with 128 + the signal (129 for the
# terminal gone), leave the terminal restored (no alternate screen, cursor shown), and keep the
# work: CAT.* exactly as before and a recovery copy CATR that loads with the unsaved work, or
# (a save that was running) the save completed and no copy. The nine cases of a state run at
# once, each in its own session and directory. strace, where it works, slows the save's syncs
# and renames and the walk's directory reads so that the signals surely come while they run,
# and its log shows when they came; without it the save is caught at its backup question and
# the walk is left to the unit tests.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

signals=(HUP INT QUIT TERM USR1 USR2 ALRM PIPE gone)
real_program=$(readlink -f "$program")
strace_works=false
strace -o /dev/null true >/dev/null 2>&1 && strace_works=true

# A disk of four entries (a file, a directory, two files in it) with the given label.
make_disk() {
  mkdir -p "$1/docs"
  printf '%s\n' "$2" >"$1/.vexa-label"
  for f in a.txt docs/b.txt docs/c.txt; do echo data >"$1/$f"; done
}
# The settings of every case: catalogue C:\CATALOG\CAT loaded at start, read drive B, LPT1.
write_settings() { printf 'C:\\CATALOG\r\nCAT\r\nB\r\nY\r\n2\r\n3\r\n' >"$1/VEXA.CFG"; }

say() { tmx send-keys -t "$1" "${@:2}"; }
shows() { tmx capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }
exit_code() { kill -l "$1" >/dev/null 2>&1 && echo $((128 + $(kill -l "$1"))) || echo 129; }

# Starts the program for case directory $1 in session $2; the command before it (strace) follows.
# The shell around it survives a hang-up, keeps the exit code in $1/rc, and then keeps the pane
# (with the modes the program left) until its terminal goes.
start_case() {
  local dir=$1 name=$2
  shift 2
  keep_server
  tmx new-session -d -s "$name" -x 80 -y 25 -c "$dir/home" \
    env HOME="$dir/home" VEXA_DRIVES="B=$dir/disk;C=$dir/home" VEXA_LPT1='|sleep 1000' \
    sh -c 'trap : HUP; "$@"; echo $? >../rc; read -r _' sh "$@" "$program"
}

# The program's process in session $1: the process running $program below the pane's shell.
program_pid_of() {
  local pane exe pid parent line fields
  pane=$(tmx display-message -p -t "$1" '#{pane_pid}')
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$real_program" ] || continue
    pid=${exe#/proc/}
    pid=${pid%/exe}
    parent=$pid
    while [ "$parent" -gt 1 ]; do
      [ "$parent" = "$pane" ] && { echo "$pid"; return; }
      read -r line 2>/dev/null <"/proc/$parent/stat" || break
      read -r -a fields <<<"${line##*) }"
      parent=${fields[1]}
    done
  done
}

# The strace command line of a state: what it slows, 0.3 s a call for the save, 0.1 s a
# directory read for the walk, and the log of those calls and of the signals.
strace_for() {
  $strace_works || return 0
  case $1 in
    save) echo strace -o ../trace -e trace=fsync,rename,renameat,renameat2,link,linkat \
      -e inject=fsync,rename,renameat,renameat2,link,linkat:delay_exit=300000 ;;
    walk) echo strace -o ../trace -e trace=getdents64 -e inject=getdents64:delay_exit=100000 ;;
  esac
}

# Brings case $1 (session $2) into its state; false with a reason in $2's result file.
enter_state() {
  local state=$1 name=$2 dir=$3
  case $state in
    menu) ;;
    browser)
      say "$name" 6
      wait_for 30 shows "$name" "[ EDIT COMMENTS ]" || { echo "the browser did not open"; return 1; } ;;
    save)
      say "$name" 4
      wait_for 30 shows "$name" "Make Backups? Y/N" || { echo "no backup question"; return 1; }
      if $strace_works; then
        say "$name" n
        sleep 0.5
      fi ;;
    walk)
      # The screen shows the walk's box only once it is over: the trace tells when it runs.
      rm -rf "$dir/disk"
      make_disk "$dir/disk" SLOW
      for ((i = 1; i <= 12; i++)); do mkdir -p "$dir/disk/D$i" && echo data >"$dir/disk/D$i/f.txt"; done
      walk_start=$(($(directory_reads "$dir/trace") + 6))
      say "$name" 2
      wait_for 50 eval '[ "$(directory_reads "$dir/trace")" -ge "$walk_start" ]' ||
        { echo "the walk did not start"; return 1; } ;;
    print)
      say "$name" 8
      wait_for 30 shows "$name" "1) List Catalog" || { echo "no reports menu"; return 1; }
      say "$name" 1 P Enter
      wait_for 30 shows "$name" "- printing....hit any key to pause" || { echo "printing did not start"; return 1; } ;;
  esac
}

# What the case must leave: "copy V E" (CAT.* as before, CATR with V volumes and E entries) or
# "saved V E" (CAT with them, no CATR).
expected_outcome() {
  local state=$1 signal=$2
  if [ "$state" = save ] && $strace_works; then
    echo "saved 2 8"
  elif [ "$state" = walk ] && [ "$signal" = gone ]; then
    # Nothing reads the keys during a walk: it ends, and the next key wait finds the terminal gone.
    echo "copy 3 36"
  else
    echo "copy 2 8"
  fi
}

directory_reads() { grep -c '^getdents64' "$1" 2>/dev/null; }

# With strace: the signals came while the save or the walk ran, and a walk stopped soon after.
check_trace() {
  local state=$1 trace=$2 first calls after
  [ -f "$trace" ] || return 0
  first=$(grep -n -m1 -- '^--- SIG' "$trace" | cut -d: -f1)
  [ -n "$first" ] || { echo "no signal in the trace"; return 1; }
  case $state in
    save)
      grep -q 'rename.*CAT\.IND' <(sed -n "$first,\$p" "$trace") ||
        { echo "the signals came after the save had put CAT.IND in place"; return 1; } ;;
    walk)
      # The whole walk of the disk SLOW reads its 14 directories twice each; stopped at its next
      # entry it reads a few more at most, and the recovery copy a few of its own.
      after=$(sed -n "$first,\$p" "$trace" | grep -c '^getdents64')
      [ "$after" -lt 12 ] || { echo "the walk went on after the signals ($after more directory reads)"; return 1; } ;;
  esac
}

# Case $1/$2 from start to end; writes PASS or the failure into its directory's result file.
run_case() {
  local state=$1 signal=$2 name="$1-$2" dir="$work/cases/$1-$2" pid reason
  mkdir -p "$dir/home/CATALOG"
  cp "$work/ref/CATALOG/CAT.DAT" "$work/ref/CATALOG/CAT.IND" "$dir/home/CATALOG/"
  write_settings "$dir/home"
  make_disk "$dir/disk" SECOND
  (cd "$dir/home/CATALOG" && sha256sum CAT.* >"$dir/before")
  # shellcheck disable=SC2046
  start_case "$dir" "$name" $(strace_for "$state")
  { wait_for 100 shows "$name" "total volumes [   1]" && say "$name" 2 &&
    wait_for 100 shows "$name" "total volumes [   2]"; } || { echo "the second disk was not catalogued" >"$dir/result"; return; }
  pid=$(program_pid_of "$name")
  [ -n "$pid" ] || { echo "no program process" >"$dir/result"; return; }
  reason=$(enter_state "$state" "$name" "$dir") || { echo "$reason" >"$dir/result"; return; }
  if [ "$signal" = gone ]; then
    tmx kill-session -t "$name"
  else
    # Apart, so that each is a signal of its own: the later ones come while the first is acted
    # on (a program already gone has nothing left to cut short).
    kill -s "$signal" "$pid"
    sleep 0.1
    kill -s "$signal" "$pid" 2>/dev/null
    sleep 0.1
    kill -s "$signal" "$pid" 2>/dev/null
  fi
  wait_for 150 test -s "$dir/rc" || { echo "the program did not end" >"$dir/result"; return; }
  [ "$(cat "$dir/rc")" = "$(exit_code "$signal")" ] ||
    { echo "exit code $(cat "$dir/rc"), expected $(exit_code "$signal")" >"$dir/result"; return; }
  if [ "$signal" != gone ]; then
    [ "$(tmx display-message -p -t "$name" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
      { echo "the terminal was not restored (alternate screen, cursor)" >"$dir/result"; return; }
    tmx kill-session -t "$name"
  fi
  read -r kind volumes entries <<<"$(expected_outcome "$state" "$signal")"
  if [ "$kind" = copy ]; then
    (cd "$dir/home/CATALOG" && sha256sum CAT.*) | cmp -s - "$dir/before" ||
      { echo "CAT.* changed without a save" >"$dir/result"; return; }
    [ -f "$dir/home/CATALOG/CATR.DAT" ] || { echo "no recovery copy" >"$dir/result"; return; }
  else
    (cd "$dir/home/CATALOG" && sha256sum CAT.*) | cmp -s - "$dir/before" &&
      { echo "the save did not complete" >"$dir/result"; return; }
    ls "$dir/home/CATALOG" | grep -q '^CATR\.' && { echo "a recovery copy beside a completed save" >"$dir/result"; return; }
  fi
  if [ "$signal" != gone ]; then
    reason=$(check_trace "$state" "$dir/trace") || { echo "$reason" >"$dir/result"; return; }
  fi
  echo "$kind $volumes $entries" >"$dir/loads"
  echo PASS >"$dir/result"
}

# The catalogue a case left loads with its volumes: CAT at start-up, or CATR by its name.
check_load() {
  local dir=$1 name="$2-load" kind volumes entries
  [ -f "$dir/loads" ] || return 0
  read -r kind volumes entries <"$dir/loads"
  rm -f "$dir/rc"
  [ "$kind" = copy ] && rm "$dir/home/VEXA.CFG"  # no automatic load, so Load asks nothing first
  start_case "$dir" "$name"
  wait_for 100 shows "$name" "Your choice" || { echo "no menu for the load check" >"$dir/result"; return; }
  if [ "$kind" = copy ]; then
    say "$name" 1 C A T R Enter
    wait_for 50 shows "$name" "catalog [CATR    ]" || { echo "the recovery copy did not load" >"$dir/result"; return; }
  fi
  wait_for 50 shows "$name" "total volumes [   $volumes]" ||
    { echo "the catalogue left does not load with $volumes volumes" >"$dir/result"; return; }
  shows "$name" "$(printf 'total files [%4d]' "$entries")" ||
    { echo "the catalogue left does not hold $entries entries" >"$dir/result"; return; }
  tmx kill-session -t "$name"
}

# The saved catalogue every case starts from: the disk FIRST, catalogued and saved once.
make_disk "$work/first" FIRST
mkdir -p "$work/ref"
tmx new-session -d -s ref -x 80 -y 25 -c "$work/ref" \
  env HOME="$work/ref" VEXA_DRIVES="B=$work/first;C=$work/ref" "$program" || fail "tmux could not start the program"
keep_server
wait_for 100 eval 'tmx capture-pane -p -t ref | grep -qF "Your choice"' || fail "the main menu never appeared"
tmx send-keys -t ref 2
wait_for 100 eval 'tmx capture-pane -p -t ref | grep -qF "total volumes [   1]"' || fail "the first disk was not catalogued"
tmx send-keys -t ref 4
wait_for 50 test -s "$work/ref/CATALOG/CAT.IND" || fail "the first save wrote nothing"
sleep 0.3
tmx kill-session -t ref

# SIGNAL_STATES picks states to run (all by default), for a closer look at one.
read -r -a states <<<"${SIGNAL_STATES:-menu browser save walk print}"
if ! $strace_works; then
  echo "strace cannot trace here: the save is caught at its backup question, the walk is not run"
  read -r -a states <<<"${states[*]/walk/}"
fi
failures=0
for state in "${states[@]}"; do
  for signal in "${signals[@]}"; do run_case "$state" "$signal" & done
  wait
  for signal in "${signals[@]}"; do
    [ "$(cat "$work/cases/$state-$signal/result" 2>/dev/null)" = PASS ] && check_load "$work/cases/$state-$signal" "$state-$signal" &
  done
  wait
  for signal in "${signals[@]}"; do
    result=$(cat "$work/cases/$state-$signal/result" 2>/dev/null || echo "no result")
    if [ "$result" != PASS ]; then
      echo "FAIL: $state, SIG$signal: $result"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" = 0 ] || exit 1
echo PASS
