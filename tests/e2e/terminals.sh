#!/usr/bin/env bash
# The real program on terminals it must refuse and terminals it must read right: no terminal
# on standard input or output, TERM unset, unknown or unable to move the cursor give exit 1
# and a message naming the cause, before the terminal is touched; under TERM=vt100 PgDn and
# the keypad's 3 page down in the browser; in the C locale a non-ASCII byte loses no key.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
mkdir -p "$work/home" "$work/disk"
printf 'BIGDISK\n' >"$work/disk/.vexa-label"
for i in $(seq -w 1 40); do echo x >"$work/disk/F$i.TXT"; done
drives="B=$work/disk;C=$work/home"

# Standard input that is no terminal is named as the cause, whatever TERM says.
for term in xterm dumb ""; do
  env TERM="$term" HOME="$work/home" "$program" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || fail "no terminal on standard input (TERM='$term'): exit $status, expected 1"
  [ "$(cat "$work/err")" = "vexa: standard input is not a terminal" ] ||
    fail "no terminal on standard input (TERM='$term'): stderr '$(cat "$work/err")'"
  [ -s "$work/out" ] && fail "no terminal on standard input: wrote to standard output"
done

# Runs one command line in a fresh pane of session "e2e" under a shell that first prints a
# marker; the exit status goes to $work/rc. The marker must survive a refusal untouched.
run_in_pane() {
  rm -f "$work/rc"
  tmx kill-session -t e2e >/dev/null 2>&1
  keep_server
  tmx new-session -d -s e2e -x 80 -y 25 -c "$work/home" \
    sh -c 'printf "MARKER-BEFORE\n"; '"$1"'; echo $? >"$0"; exec sleep 600' "$work/rc" ||
    fail "tmux could not start '$1'"
  wait_for 100 ended || fail "'$1' did not end"
}

# Each line: env's options for one refused start, its redirection of standard output, '|'
# between, and the message expected.
while IFS='|' read -r options redirection expected; do
  what="env $options $redirection"
  run_in_pane "env $options HOME='$work/home' VEXA_DRIVES='$drives' '$program' $redirection 2>'$work/err'"
  [ "$(cat "$work/rc")" = 1 ] || fail "$what: exit $(cat "$work/rc"), expected 1"
  [ "$(cat "$work/err")" = "vexa: $expected" ] || fail "$what: stderr '$(cat "$work/err")', expected 'vexa: $expected'"
  [ "$(pane | grep -v '^$')" = "MARKER-BEFORE" ] || fail "$what: the terminal was touched"
done <<CASES
|>'$work/out'|standard output is not a terminal
TERM=dumb||the terminal type 'dumb' (TERM) cannot move the cursor; a full-screen terminal is needed
TERM=no-such-terminal||the terminal type 'no-such-terminal' (TERM) is not known here: it has no terminfo entry
-u TERM||TERM is not set: it must name the type of this terminal, e.g. TERM=xterm
CASES
tmx kill-session -t e2e >/dev/null 2>&1

# TERM=vt100: PgDn as PC-style terminals send it (ESC [ 6 ~, not in the vt100 entry) and the
# keypad's 3 in application mode (ESC O s, which the entry calls its upper right key) page down.
start_program "$work/home" TERM=vt100 HOME="$work/home" VEXA_DRIVES="$drives"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared under TERM=vt100"
keys 2
wait_for 50 pane_shows "total files [  40]" || fail "cataloguing the disk did not finish"
keys 6
wait_for 30 pane_shows "Line=   1/  41" || fail "the browser did not open"
for key in NPage KP3; do
  keys "$key"
  wait_for 20 pane_shows "Line=  23/  41" || fail "TERM=vt100: $key did not page down"
  keys KP9  # the keypad's 9 is PgUp
  wait_for 20 pane_shows "Line=   1/  41" || fail "TERM=vt100: keypad 9 did not page up"
done
tmx kill-session -t e2e

# The C locale: the byte E9h typed before A, B and C in one burst costs only itself.
start_program "$work/home" LANG=C LC_ALL=C HOME="$work/home" VEXA_DRIVES="$drives"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared in the C locale"
keys 9
wait_for 30 pane_shows "Default Catalog Name" || fail "the configuration screen did not open"
keys 2
wait_for 20 pane_shows "Default Catalog Name: [CAT" || fail "the name field did not open"
tmx send-keys -t e2e -H e9 41 42 43
wait_for 20 pane_shows "Default Catalog Name: [ABC     ]" || fail "C locale: the keys after byte E9h were lost"
echo PASS
