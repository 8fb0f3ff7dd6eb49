#!/usr/bin/env bash
# vexa catalog beside the full-screen program: on one disk, menu choices 2 then 4 and `vexa
# catalog` write the same catalogue files, first for a new disk and then for its update; two runs
# at once both land or one is refused, never a catalogue of one run's reading and the other's;
# and a full-screen session that loaded the catalogue before a run saved refuses to save over it.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

# The disk is a FAT image mounted with FUSE where that works, so that its free space (which a
# volume entry keeps) moves only with what this test writes; elsewhere a directory of /tmp, whose
# free space other programs move, and the files are compared but for that field.
disk="$work/disk"
mkdir -p "$disk"
exact=0
if command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null && [ -r /dev/fuse ] && [ -w /dev/fuse ]; then
  truncate -s 16M "$work/disk.img" && mkfs.vfat "$work/disk.img" >/dev/null &&
    fusefat "$work/disk.img" "$disk" -o rw+ >/dev/null 2>&1 && exact=1
fi
unmount_disk() {
  [ "$exact" = 1 ] || return 0
  for try in $(seq 1 30); do fusermount -u "$disk" >/dev/null 2>&1 && return 0; sleep 0.1; done
  fusermount -u -z "$disk" >/dev/null 2>&1
}
trap 'tmx kill-server >/dev/null 2>&1; unmount_disk; cleanup' EXIT
[ "$exact" = 1 ] && wait_for 50 grep -qF " $disk " /proc/self/mountinfo
echo "disk: $([ "$exact" = 1 ] && echo "a FAT image, compared byte for byte" || echo "a directory, compared but for the free space")"

printf 'WORK\n' >"$disk/.vexa-label"
mkdir -p "$disk/DOCS/OLD" "$disk/SRC"
for f in README.TXT DOCS/A.TXT DOCS/OLD/B.TXT SRC/MAIN.C SRC/UTIL.C; do echo "data of $f" >"$disk/$f"; done

screen_home="$work/screen"
cli_home="$work/cli"
mkdir -p "$screen_home" "$cli_home"
settings() {  # settings AUTOLOAD: VEXA.CFG with the catalogue in C:\CATALOG, disks from B
  printf 'C:\\CATALOG\r\nCAT\r\nB\r\n%s\r\n2\r\n3\r\n' "$1" | tee "$screen_home/VEXA.CFG" >"$cli_home/VEXA.CFG"
}
run_cli() {  # run_cli HOME ARGS...: the program without a terminal; status, out and err
  local home=$1
  shift
  (cd "$home" && env -u TERM HOME="$home" VEXA_DRIVES="B=$disk;C=$home" "$program" "$@" </dev/null \
    >"$work/out" 2>"$work/err")
  status=$?
}
same_catalogue() {  # same_catalogue FILE FILE: equal bytes (or but for the free space)
  if [ "$exact" = 1 ]; then cmp -s "$1" "$2"; return; fi
  python3 - "$1" "$2" <<'EOF'
import sys
a, b = (bytearray(open(p, 'rb').read()) for p in sys.argv[1:])
for data in (a, b):  # each FileRec half of a file-pair record: a volume entry's size zeroed
    for record in range(0, len(data) - 54, 55):
        if data[record] != 1: break
        for half in (record + 1, record + 28):
            if data[half + 4] == 12 and data[half + 5] == 0: data[half + 23:half + 27] = b'\0\0\0\0'
sys.exit(0 if a == b else 1)
EOF
}
compare() {  # compare WHAT: the two catalogues' data and index files
  same_catalogue "$screen_home/CATALOG/CAT.DAT" "$cli_home/CATALOG/CAT.DAT" || fail "$1: CAT.DAT differs"
  cmp -s "$screen_home/CATALOG/CAT.IND" "$cli_home/CATALOG/CAT.IND" || fail "$1: CAT.IND differs"
}
start_screen() {
  start_program "$screen_home" HOME="$screen_home" VEXA_DRIVES="B=$disk;C=$screen_home"
  wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
}
leave_screen() {
  keys 0
  wait_for 50 ended || fail "the program did not end"
  tmx kill-session -t e2e
}

# ---- A new disk: choice 2 then 4, against vexa catalog ------------------------------------------
settings N
start_screen
keys 2
wait_for 50 pane_shows "total volumes [   1]" || fail "choice 2 did not catalogue the disk"
keys 4
wait_for 50 pane_shows "Your choice" || fail "choice 4 did not come back"
leave_screen
run_cli "$cli_home" catalog
[ "$status" = 0 ] || fail "vexa catalog: status $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "catalogued WORK: 8 entries added, 0 removed, 0 comments carried, 0 dropped" ] ||
  fail "vexa catalog said: $(cat "$work/out")"
[ -s "$work/err" ] && fail "vexa catalog wrote to standard error: $(cat "$work/err")"
compare "a new disk"

# ---- The disk changed: the update of choice 2 (Y) then 4 (no backups), against --update --------
rm "$disk/SRC/UTIL.C"
echo new >"$disk/DOCS/NEW.TXT"
settings Y
start_screen
keys 2
wait_for 50 pane_shows "Disk is already cataloged. Update? (Y/N)" || fail "the update was not offered"
keys Y
wait_for 50 pane_shows "total files [   8]" || fail "the update did not finish"
keys 4
wait_for 50 pane_shows "Make Backups? Y/N" || fail "the backup question did not come"
keys n
wait_for 50 pane_shows "Your choice" || fail "the save did not come back"
leave_screen
run_cli "$cli_home" catalog --update "$disk"
[ "$status" = 0 ] || fail "vexa catalog --update: status $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "updated WORK: 1 entries added, 1 removed, 0 comments carried, 0 dropped" ] ||
  fail "vexa catalog --update said: $(cat "$work/out")"
compare "the update"

# ---- Two runs at once into one catalogue ---------------------------------------------------------
shared="$work/shared"
mkdir -p "$shared" "$work/one" "$work/two"
printf 'ONE\n' >"$work/one/.vexa-label"
printf 'TWO\n' >"$work/two/.vexa-label"
for n in 1 2 3 4 5 6 7 8; do echo "$n" >"$work/one/F$n.TXT"; echo "$n" >"$work/two/G$n.TXT"; done
for round in 1 2 3 4 5; do
  rm -rf "$shared/CATALOG"
  for disk_name in one two; do
    (cd "$shared" && env -u TERM HOME="$shared" VEXA_DRIVES="C=$shared" "$program" catalog "$work/$disk_name" \
      </dev/null >"$work/$disk_name.out" 2>"$work/$disk_name.err"; echo $? >"$work/$disk_name.status") &
  done
  wait
  (cd "$shared" && env -u TERM HOME="$shared" VEXA_DRIVES="C=$shared" "$program" volumes >"$work/volumes" 2>&1) ||
    fail "round $round: the catalogue does not read back: $(cat "$work/volumes")"
  expected=""
  for disk_name in one two; do
    case "$(cat "$work/$disk_name.status")" in
      0) expected="$expected${disk_name^^}"$'\t'"8"$'\n' ;;
      1) grep -q . "$work/$disk_name.err" || fail "round $round: a refused run said nothing" ;;
      *) fail "round $round: vexa catalog $disk_name ended with $(cat "$work/$disk_name.status")" ;;
    esac
  done
  got=$(cut -f1,2 "$work/volumes" | sort)
  [ "$got" = "$(printf '%s' "$expected" | sort)" ] ||
    fail "round $round: the runs said $(cat "$work"/*.status | tr '\n' ' ')but the catalogue holds: $got"
done

# ---- A full-screen session that loaded before a run saved ----------------------------------------
before=$(cut -f1 "$work/volumes" | tr '\n' ' ')
printf 'C:\\CATALOG\r\nCAT\r\nB\r\nY\r\n2\r\n3\r\n' >"$shared/VEXA.CFG"
mkdir -p "$work/three"
echo 3 >"$work/three/H.TXT"
start_program "$shared" HOME="$shared" VEXA_DRIVES="B=$work/one;C=$shared"
wait_for 100 pane_shows "total volumes [   $(wc -w <<<"$before")]" || fail "the session did not load the catalogue"
(cd "$shared" && env -u TERM HOME="$shared" VEXA_DRIVES="C=$shared" "$program" catalog --label three "$work/three" \
  </dev/null >"$work/out" 2>"$work/err") || fail "vexa catalog beside the session failed: $(cat "$work/err")"
keys 4
wait_for 50 pane_shows "Make Backups? Y/N" || fail "the session's save did not start"
keys n
wait_for 50 pane_shows "CAT.DAT changed since it was loaded:" || fail "the session's save did not refuse"
pane_shows "saving would overwrite it. Nothing was saved." || fail "the refusal does not say what it kept"
keys x
wait_for 50 pane_shows "Your choice" || fail "back at the menu"
(cd "$shared" && env -u TERM HOME="$shared" VEXA_DRIVES="C=$shared" "$program" volumes | cut -f1 | tr '\n' ' ') \
  >"$work/labels"
[ "$(cat "$work/labels")" = "${before}THREE " ] ||
  fail "the run's save was overwritten: the catalogue holds $(cat "$work/labels")"
leave_screen
echo PASS
