#!/usr/bin/env bash
# A disk whose names hold terminal sequences (ESC, CSI, OSC titles), CR, LF, BEL, bytes 80h-FFh
# and invalid UTF-8, names of 255 bytes and host paths longer than PATH_MAX, then a disk more
# than 100 levels deep: catalogued, browsed and reported in a real terminal. Nothing of those
# bytes may act on the terminal: every screen keeps its 25 rows of 80 columns, the pane title
# stays, and the raw output holds none of the names' sequences and is valid UTF-8 throughout.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
command -v python3 >/dev/null 2>&1 || { echo "python3 not installed: skipped"; exit 77; }

mkdir -p "$work/home"
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1].encode()

def make_file(name, data=b"x\n"):
    with open(name, "wb") as f:
        f.write(data)

# The hostile disk.
disk = work + b"/disk"
os.mkdir(disk)
os.chdir(disk)
# The label: ESC [2J, BEL, CSI (9Bh), FFh, OSC. Its control bytes are read as "_", 80h-FFh stay.
make_file(b".vexa-label", b"\x1b[2J\x07\x9b\xe9\xff\x1b]2;T\n")
names = [
    b"\x1b]2;PWNED\x07.txt", b"\x1b]0;PWNED\x1b\\", b"\x1b[2J\x1b[Hclear", b"\x1b[31mred\x1b[0m.c",
    b"cr\rname", b"lf\nname", b"bel\x07name", b"high\x80\x9b\xe9\xff", b"bad\xc3\x28utf8", b"\xff\xfe",
    "caf\u00e9-valid.txt".encode(), b"L" * 251 + b".txt", b"\x9b2J.csi",
]
for name in names:
    make_file(name)
for sub in (b"\x1b]2;DIR\x07", b"sub\r\ndir"):
    os.mkdir(sub)
    make_file(sub + b"/\x1b[5ninside")
# Directories of 255-byte names, 17 deep: the host path passes PATH_MAX (4096) on the way down.
os.chdir(disk)
for level in range(17):
    long = bytes([ord("A") + level]) * 255
    os.mkdir(long)
    os.chdir(long)
    make_file(b"\x1b]2;DEEP\x07" + str(level).encode())

# The deep disk: a chain of 105 directories, a file at the bottom.
deep = work + b"/deep"
os.mkdir(deep)
os.chdir(deep)
make_file(b".vexa-label", b"DEEP\n")
for level in range(105):
    os.mkdir(b"d")
    os.chdir(b"d")
make_file(b"bottom\x1b]2;PWNED\x07")
PY
[ $? = 0 ] || { echo "FAIL: the hostile tree could not be made"; exit 1; }

# The screen as it must always be: 25 rows of exactly 80 columns, the title untouched.
check_screen() {
  local where=$1
  tmx capture-pane -p -N -t e2e >"$work/screen.txt"
  python3 - "$work/screen.txt" <<'PY' || fail "$where: a row was shifted or cut"
import sys
rows = open(sys.argv[1], encoding="utf-8").read().split("\n")
if rows and rows[-1] == "":
    rows.pop()
bad = [(i + 1, len(r)) for i, r in enumerate(rows) if len(r) != 80]
if len(rows) != 25 or bad:
    print(len(rows), "rows; wrong widths:", bad[:5])
    sys.exit(1)
PY
  local title
  title=$(tmx display-message -p -t e2e '#{pane_title}')
  [ "$title" = "$initial_title" ] || fail "$where: the pane title became '$title'"
  [ "$(tmx display-message -p -t e2e '#{alternate_on}')" = 1 ] || fail "$where: the full-screen mode was left"
}

tmx new-session -d -s e2e -x 80 -y 25 -c "$work/home" \
  env HOME="$work/home" VEXA_DRIVES="B=$work/disk;C=$work/home" \
  sh -c 'exec 2>"$2"; "$0"; echo $? >"$1"; exec sleep 600' "$program" "$work/rc" "$work/stderr" ||
  fail "tmux could not start the program"
tmx pipe-pane -o -t e2e "cat >>'$work/raw.bin'"
initial_title=$(tmx display-message -p -t e2e '#{pane_title}')
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"

# Catalogue the hostile disk: 15 root files, 2 directories with a file each, 17 long ones with a
# file each that cannot all be reached (the host path grows past PATH_MAX).
keys 2
wait_for 100 pane_shows "total volumes [   1]" || fail "cataloguing the hostile disk did not finish"
check_screen "after cataloguing"
# The label's control bytes ESC and BEL are "_"; 9Bh ¢, E9h Θ and FFh no-break space are glyphs.
pane_shows "[_[2J_¢Θ"$'\u00a0'"_]2]" || fail "the label was not read and drawn as expected"

# Browse: every hostile name shows as its short name, and moving about shifts nothing.
keys 6
wait_for 30 pane_shows "cursor keys move" || fail "the browser did not open"
check_screen "browser"
pane_shows "__2_PW~1.TXT" || fail "the OSC name is not shown as its short name"
for key in Down Down Down NPage End Home NPage; do
  keys "$key"
  check_screen "browser after $key"
done
keys Escape
wait_for 30 pane_shows "Your choice" || fail "the browser did not return to the menu"

# Report the whole catalogue on the screen, then into a file.
keys 8
wait_for 30 pane_shows "List Catalog" || fail "the reports menu did not open"
keys 1
keys S
sleep 0.5
check_screen "catalogue on the screen"
keys Escape
wait_for 30 pane_shows "Your choice" || fail "the screen listing did not go back to the reports menu"
keys 1
keys D
keys R E P O R T . T X T Enter
wait_for 30 pane_shows "Your choice" || fail "the disk report did not come back"
check_screen "after the disk report"
keys 0
wait_for 30 pane_shows "Catalog a vol" || fail "back at the main menu"
report="$work/home/REPORT.TXT"
[ -s "$report" ] || fail "no report file"
python3 - "$report" <<'PY' || fail "the report file holds a name's or the label's control bytes or a broken line"
import sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\r\n")
if lines[-1] != b"":
    print("the file does not end with CR LF"); sys.exit(1)
label = b"_[2J_\x9b\xe9\xff_]2"  # the volume column: the label as read, CP437 bytes kept
if not any(line.startswith(b"VOL-> " + label) for line in lines):
    print("no volume line with the label", label); sys.exit(1)
for number, line in enumerate(lines[:-1], 1):
    if len(line) > 80:
        print("line", number, "is", len(line), "bytes"); sys.exit(1)
    if any(b < 0x20 or b == 0x7F for b in line):
        print("line", number, "holds a control byte:", line); sys.exit(1)
PY

# The deep disk: more than 50 subdirectories, so it is refused with its message; nothing breaks.
mv "$work/disk" "$work/disk.hostile" && mv "$work/deep" "$work/disk"
keys 2
wait_for 100 pane_shows "Too Many Nested Sub-Directories" || fail "the deep disk did not give its message"
check_screen "the deep disk's message"
keys Space
wait_for 50 pane_shows "total volumes [   2]" || fail "the deep disk did not become volume 2"

keys 0
wait_for 30 pane_shows "Press Y to save, N for no save" || fail "the exit question did not come"
keys N
wait_for 50 ended || fail "the program did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"
tmx pipe-pane -t e2e
python3 - "$work/raw.bin" <<'PY' || fail "a name's bytes reached the terminal raw"
import sys
raw = open(sys.argv[1], "rb").read()
if len(raw) < 10000:
    print("only", len(raw), "bytes of output were captured"); sys.exit(1)
try:
    raw.decode("utf-8")
except UnicodeDecodeError as error:
    print("raw output is not UTF-8:", error); sys.exit(1)
for needle in (b"PWNED", b"]2;DIR", b"]2;DEEP", b"[31mred", b"[5ninside", b"\r\x07", b"lf\nname", b"\x1b]2;T"):
    if needle in raw:
        print("raw output holds", needle); sys.exit(1)
PY
[ -s "$work/stderr" ] && fail "the program wrote to stderr: $(cat "$work/stderr")"
echo PASS
