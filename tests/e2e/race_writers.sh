#!/usr/bin/env bash
# Two writers on one catalogue, raced round after round: two `vexa catalog` runs (other disks or
# the same, with and without --update), and a run beside a full-screen session that saves. Every
# round ends with the catalogue that the writers which said they saved make when run one after the
# other alone, and every writer that did not save says so and ends non-zero.
# VEXA_RACE_ROUNDS sets the number of rounds (default 12: two of each kind).
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
rounds=${VEXA_RACE_ROUNDS:-12}
trap 'tmx kill-server >/dev/null 2>&1; cleanup' EXIT

# The disks: three directory trees with labels of their own.
for disk in one two three; do
  mkdir -p "$work/$disk/SUB"
  printf '%s\n' "${disk^^}" >"$work/$disk/.vexa-label"
  for n in 1 2 3 4 5 6; do echo "$disk $n" >"$work/$disk/F$n.TXT"; done
  for n in 1 2 3; do echo "$disk sub $n" >"$work/$disk/SUB/S$n.TXT"; done
done

# run_catalog HOME NAME ARGS...: `vexa catalog ARGS` on the catalogue of HOME; its status, standard
# output and standard error in $work/NAME.status, .out and .err.
run_catalog() {
  local home=$1 name=$2
  shift 2
  (cd "$home" && env -u TERM HOME="$home" VEXA_DRIVES="C=$home" "$program" catalog "$@" </dev/null \
    >"$work/$name.out" 2>"$work/$name.err")
  echo $? >"$work/$name.status"
}

# contents HOME: the catalogue as `vexa export` gives it, each volume's free space (which other
# programs move on a directory of /tmp) left out.
contents() {
  (cd "$1" && env -u TERM HOME="$1" VEXA_DRIVES="C=$1" "$program" export --format json 2>&1) |
    sed -E 's/"free_kib":[0-9]+/"free_kib":-/'
}

# fresh HOME [STATE [LOCK]]: an empty catalogue home, or one holding the catalogue files of STATE;
# with LOCK "nolock" the lock file is left out (as in a directory only the full-screen program used).
fresh() {
  rm -rf "$1"
  mkdir -p "$1/CATALOG"
  printf 'C:\\CATALOG\r\nCAT\r\nB\r\nY\r\n2\r\n3\r\n' >"$1/VEXA.CFG"
  [ -n "${2:-}" ] && cp "$work/alone/$2/CATALOG/"* "$1/CATALOG/"
  [ "${3:-}" = nolock ] && rm -f "$1/CATALOG/.vexa-lock"
  return 0
}

# The results of the writers made alone, one after the other: alone STATE FROM STEP..., each
# STEP a disk name, with "+u" for --update.
alone() {
  local state=$1 from=$2 home="$work/alone/$1"
  shift 2
  fresh "$home" "$from"
  for step in "$@"; do
    if [ "${step%+u}" != "$step" ]; then run_catalog "$home" alone --update "$work/${step%+u}"; else
      run_catalog "$home" alone "$work/$step"; fi
    [ "$(cat "$work/alone.status")" = 0 ] || fail "alone $state, $step: $(cat "$work/alone.err")"
  done
  contents "$home" >"$work/alone/$state.json"
}
mkdir -p "$work/alone"
alone one "" one
alone one_two "" one two
alone two_one "" two one
alone one_u one one+u
alone one_u_u one one+u one+u
alone one_u_two one one+u two
alone one_two_u one two one+u
alone one_three one three
alone one_three_two one three two
for state in one one_two two_one one_three_two; do
  [ -s "$work/alone/$state.json" ] || fail "no result for $state"
done
cmp -s "$work/alone/one_two.json" "$work/alone/two_one.json" && fail "the two orders give one catalogue"

shared="$work/shared"
round=0
# is STATE: the shared catalogue is the result STATE made alone.
is() { contents "$shared" | cmp -s - "$work/alone/$1.json"; }
status_of() { cat "$work/$1.status"; }
said_nothing() { [ ! -s "$work/$1.out" ]; }
declare -A seen  # how often each kind of round ended each way
note() { seen["$kind: $1"]=$((${seen["$kind: $1"]:-0} + 1)); }
round_fail() { fail "round $round ($kind): $*; a: $(status_of a) $(cat "$work/a.err") b: $(status_of b) $(cat "$work/b.err")"; }

# Both runs started together; their results waited for.
race() {
  run_catalog "$shared" a "${args_a[@]}" &
  run_catalog "$shared" b "${args_b[@]}" &
  wait
}

# Two runs that both save (other disks, or an update beside anything): both 0, in either order.
both_save() {
  local first=$1 second=$2
  race
  [ "$(status_of a)" = 0 ] && [ "$(status_of b)" = 0 ] || round_fail "a run did not save"
  if is "$first"; then note "$first"; elif is "$second"; then note "$second"; else
    round_fail "the catalogue is neither $first nor $second"; fi
}

# One disk twice without --update: one run catalogues it, the other is told it is there already.
one_refused() {
  race
  local saved refused
  if [ "$(status_of a)" = 0 ]; then saved=a refused=b; else saved=b refused=a; fi
  [ "$(status_of "$saved")" = 0 ] && [ "$(status_of "$refused")" = 1 ] || round_fail "not one saved, one refused"
  grep -qF "is catalogued already: give --update" "$work/$refused.err" || round_fail "the refused run did not say why"
  said_nothing "$refused" || round_fail "the refused run wrote to standard output"
  is one || round_fail "the catalogue is not the one run's"
  note "one saved, one refused"
}

start_session() {  # the full-screen program on the shared catalogue, disk B the tree three
  start_program "$shared" HOME="$shared" VEXA_DRIVES="B=$work/three;C=$shared"
  wait_for 100 pane_shows "total volumes [   1]" || round_fail "the session did not load the catalogue"
}
session_catalogues_three() {
  keys 2
  wait_for 50 pane_shows "total volumes [   2]" || round_fail "the session did not catalogue THREE"
}
leave_session() {  # dismisses a box, leaves without saving
  pane_shows "Your choice" || keys x
  wait_for 30 pane_shows "Your choice" || round_fail "the session is not back at its menu"
  keys 0
  wait_for 30 pane_shows "Press Y to save, N for no save, ESC for menu:" && keys N
  wait_for 50 ended || round_fail "the session did not end"
  tmx kill-session -t e2e
}
refused_in_session() { pane_shows "changed since it was loaded:" || pane_shows "is being saved by another run"; }

# The session loaded, a run saved, then the session saves: it refuses and saves nothing.
session_after_run() {
  start_session
  run_catalog "$shared" a "$work/two"
  [ "$(status_of a)" = 0 ] || round_fail "the run beside the session did not save"
  session_catalogues_three
  keys 4
  wait_for 50 pane_shows "Make Backups? Y/N" || round_fail "the session's save did not start"
  keys n
  wait_for 50 pane_shows "CAT.DAT changed since it was loaded:" || round_fail "the session's save did not refuse"
  pane_shows "saving would overwrite it. Nothing was saved." || round_fail "the refusal does not say what it kept"
  leave_session
  is one_two || round_fail "the session's refused save changed the catalogue"
  note "session refused"
}

# The session's save and a run at the same instant: one of them saves first; the other is refused
# (and saved nothing) or, having waited for the lock, builds on what the first saved.
session_with_run() {
  start_session
  session_catalogues_three
  keys 4
  wait_for 50 pane_shows "Make Backups? Y/N" || round_fail "the session's save did not start"
  run_catalog "$shared" a "$work/two" &
  local delays=(0 0.02 0.05 0.1 0.2)  # the session's key a little later each round, so either may lead
  sleep "${delays[$((round / ${#kinds[@]} % ${#delays[@]}))]}"
  tmx send-keys -t e2e n
  wait
  sleep 0.5
  if is one_two; then
    [ "$(status_of a)" = 0 ] || round_fail "the run's result without its success"
    wait_for 30 refused_in_session || round_fail "the session's save vanished without a refusal"
    note "run saved, session refused ($lock)"
  elif is one_three_two; then
    [ "$(status_of a)" = 0 ] || round_fail "the run saved but ended $(status_of a)"
    refused_in_session && round_fail "the session said it was refused, but its volume is there"
    note "session saved, then the run ($lock)"
  elif is one_three; then
    [ "$(status_of a)" = 1 ] || round_fail "the run's volume is missing, but it ended $(status_of a)"
    grep -q . "$work/a.err" || round_fail "the refused run said nothing"
    said_nothing a || round_fail "the refused run wrote to standard output"
    refused_in_session && round_fail "the session said it was refused, but its volume is there"
    note "session saved, run refused ($lock)"
  else
    round_fail "the catalogue is none of the writers' results: $(contents "$shared" | cut -c1-60 | sort -u)"
  fi
  leave_session
}

kinds=(other_disks same_disk both_update update_and_other session_after session_with)
counts=()
for ((round = 1; round <= rounds; round++)); do
  kind=${kinds[$(((round - 1) % ${#kinds[@]}))]}
  lock=$([ $((round % 4)) -lt 2 ] && echo lock || echo nolock)  # half the session rounds without a lock file
  case $kind in
    other_disks) fresh "$shared"; args_a=("$work/one"); args_b=("$work/two"); both_save one_two two_one ;;
    same_disk) fresh "$shared"; args_a=("$work/one"); args_b=("$work/one"); one_refused ;;
    both_update) fresh "$shared" one; args_a=(--update "$work/one"); args_b=("${args_a[@]}"); both_save one_u one_u_u ;;
    update_and_other) fresh "$shared" one; args_a=(--update "$work/one"); args_b=("$work/two")
      both_save one_u_two one_two_u ;;
    session_after) fresh "$shared" one "$lock"; session_after_run ;;
    session_with) fresh "$shared" one "$lock"; session_with_run ;;
  esac
done
for outcome in "${!seen[@]}"; do echo "$outcome: ${seen[$outcome]}"; done | sort
echo "PASS: $rounds rounds"
