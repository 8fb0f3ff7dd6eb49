#!/usr/bin/env bash
# The large profile as a user meets it: a disk of 300 folders and 20,000 files, past both
# classic limits, catalogued with VEXA_LIMITS=large, saved, loaded again, browsed to its end,
# searched, commented, updated with its comments kept; then the classic profile refuses the
# catalogue (nothing on disk changes) and the commands honour --large.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

disk="$work/disk"
home="$work/home"
mkdir -p "$disk" "$home"
printf 'BIGDISK\n' >"$disk/.vexa-label"
dirs=()
for ((d = 0; d < 300; d++)); do
  if ((d % 20 == 0)); then dir="$disk/top$((d / 20))"; else dir="$disk/top$((d / 20))/sub$d"; fi
  mkdir -p "$dir"
  dirs+=("$dir")
done
for ((i = 0; i < 20000; i++)); do : >"${dirs[i % 300]}/f$i.txt"; done

start() {
  start_program "$home" HOME="$home" VEXA_DRIVES="B=$disk;C=$home" "$@"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}
sum() { md5sum "$home"/CATALOG/CAT.* | sort; }

start VEXA_LIMITS=large
pane_shows "total files [    0]" || fail "the status panel's counts are not five digits wide"
pane_shows "memory available for 32000 files or 32000 comments" || fail "the memory line"

keys 2
wait_for 200 pane_shows "total files [20300]" || fail "the disk was not catalogued whole (20,000 files, 300 folders)"
pane_shows "total volumes [    1]" || fail "one volume"
keys 4
wait_for 100 pane_shows "Your choice" || fail "the save did not come back"
[ "$(stat -c %s "$home/CATALOG/CAT.DAT")" = $((55 * (10151 + 300))) ] || fail "CAT.DAT is not 10451 records"

keys 1
keys Enter
wait_for 100 pane_shows "total files [20300]" || fail "the catalogue did not load again"

keys 6
wait_for 50 pane_shows "Line=    1/20301" || fail "the browser's position is not five digits wide"
keys End
wait_for 50 pane_shows "Line=20301/20301" || fail "End did not reach the last entry"
keys e
keys -l "last of all"
keys Enter
keys Home
keys f
keys 1
keys -l "F19999.TXT"
keys Enter
wait_for 50 pane_shows "Srch: F19999.TX" || fail "the search did not run"
pane_shows "F19999.TXT" || fail "the search did not find F19999.TXT"
keys Escape
keys 4
keys n
wait_for 100 pane_shows "Your choice" || fail "the second save did not come back"

# The disk changes: one file goes, three come; the update carries the comment.
rm "$disk/top0/f0.txt"
for n in 1 2 3; do : >"$disk/top5/new$n.txt"; done
keys 2
wait_for 50 pane_shows "Update? (Y/N)" || fail "the update question"
keys y
wait_for 200 pane_shows "total files [20302]" || fail "the update did not give 20,302 entries"
keys 6
keys f
keys 2
keys -l "last*"
keys Enter
wait_for 50 pane_shows "last of all" || fail "the comment was not kept by the update"
keys Escape
keys 4
keys n
wait_for 100 pane_shows "Your choice" || fail "the third save did not come back"
keys 0
wait_for 50 ended || fail "the program did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tmx kill-session -t e2e

# The classic profile refuses the catalogue and changes nothing.
before=$(sum)
start
keys 1
keys Enter
wait_for 50 pane_shows " - CAT.DAT holds 20303 entries:" || fail "the classic profile's refusal"
pane_shows "start Vexa with VEXA_LIMITS=large" || fail "the refusal says how to start"
keys x
wait_for 30 pane_shows "total files [   0]" || fail "the classic panel"
keys 0
wait_for 50 ended || fail "the program did not end"
[ "$(sum)" = "$before" ] || fail "the classic profile changed the catalogue files"

# The commands: refused in the classic profile, read with --large or VEXA_LIMITS=large.
(cd "$home" && HOME="$home" VEXA_DRIVES="B=$disk;C=$home" "$program" volumes >"$work/out" 2>"$work/err")
[ $? = 2 ] || fail "vexa volumes in the classic profile: status"
grep -qF "vexa volumes: CAT.DAT holds 20303 entries: start Vexa with VEXA_LIMITS=large" "$work/err" ||
  fail "vexa volumes: $(cat "$work/err")"
(cd "$home" && HOME="$home" VEXA_DRIVES="B=$disk;C=$home" "$program" find --large 'F19999.TXT' >"$work/out") ||
  fail "vexa find --large"
grep -qi '^BIGDISK:.*f19999.txt' "$work/out" || fail "vexa find --large found nothing"
(cd "$home" && VEXA_LIMITS=huge "$program" volumes 2>"$work/err")
[ $? = 2 ] && grep -qF "VEXA_LIMITS=huge: not a profile" "$work/err" || fail "an unknown profile is refused"
[ "$(sum)" = "$before" ] || fail "the commands changed the catalogue files"
echo PASS
