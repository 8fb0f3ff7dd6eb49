#!/usr/bin/env bash
# A disk whose names hold terminal sequences (ESC, CSI, OSC titles), CR, LF, BEL, bytes 80h-FFh
# and invalid UTF-8, names of 255 bytes and host paths longer than PATH_MAX, then a disk more
# than 100 levels deep: catalogued, browsed (the key I shows each host name) and reported in a
# real terminal; then catalogued by vexa catalog and read by find (in a terminal, in a pipe and
# with --print0), volumes and export. Nothing of those bytes may act on the terminal: every
# screen keeps its 25 rows of 80 columns, the pane title stays, and the raw output holds none of
# the names' sequences and is valid UTF-8 throughout; the lines show the controls as "\033",
# "\n" ...; --print0, CSV and JSON give every name back byte for byte.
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
# The key I on each root file: row 25 shows its host name with the controls made visible.
keys Home
: >"$work/host_lines.txt"
for step in $(seq 14); do
  keys Down
  keys I
  check_screen "host line $step"
  pane | tail -n 1 >>"$work/host_lines.txt"
done
for shown in '\033]2;PWNED\a.txt' 'lf\nname' 'cr\rname' 'bad\303(utf8' '\2332J.csi' 'high\200\233\351\377'; do
  grep -qF -- "$shown" "$work/host_lines.txt" || fail "the key I never showed $shown: $(cat "$work/host_lines.txt")"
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
# The key I shows "\033]2;PWNED\a" as text: the sequences themselves must never come.
for needle in (b"\x1b]2;PWNED", b"\x1b]0;PWNED", b"PWNED\x07", b"\x1b]2;DIR", b"\x1b]2;DEEP", b"\x1b[31mred",
               b"\x1b[5ninside", b"\r\x07", b"lf\nname", b"\x1b]2;T"):
    if needle in raw:
        print("raw output holds", needle); sys.exit(1)
PY
[ -s "$work/stderr" ] && fail "the program wrote to stderr: $(cat "$work/stderr")"

# The command line over the same hostile disk: vexa catalog writes the catalogue and its
# companion, then every read-only output is checked.
mkdir -p "$work/cli"
cli() { env HOME="$work/home" VEXA_DRIVES="C=$work/home" "$program" "$@" --catalog "$work/cli/CAT"; }
# The disk is read from a directory whose own name holds a CSI, CR and BEL: its mount path (a
# path with ';' cannot be a drive, so no OSC here).
hostile_mount="$work/mnt"$'\e[7m\r\a'
mv "$work/disk.hostile" "$hostile_mount"
cli catalog "$hostile_mount" >"$work/cli/summary" 2>"$work/cli/errors" ||
  fail "vexa catalog failed: $(cat "$work/cli/errors")"
[ -s "$work/cli/CAT.LFN" ] || fail "vexa catalog wrote no companion"
cli find '*' >"$work/cli/find.txt" 2>>"$work/cli/errors" || fail "vexa find failed"
cli find --print0 '*' >"$work/cli/find0.bin" 2>>"$work/cli/errors" || fail "vexa find --print0 failed"
cli volumes >"$work/cli/volumes.txt" 2>>"$work/cli/errors" || fail "vexa volumes failed"
cli export --format csv >"$work/cli/export.csv" 2>>"$work/cli/errors" || fail "vexa export csv failed"
cli export --format json >"$work/cli/export.json" 2>>"$work/cli/errors" || fail "vexa export json failed"
[ -s "$work/cli/errors" ] && fail "the commands wrote to stderr: $(cat "$work/cli/errors")"
python3 - "$work/cli" <<'PY' || fail "an output of the command line mishandled a hostile name"
import csv, io, json, os, sys
d = sys.argv[1]
read = lambda name: open(os.path.join(d, name), "rb").read()
names = [b"\x1b]2;PWNED\x07.txt", b"\x1b]0;PWNED\x1b\\", b"\x1b[2J\x1b[Hclear", b"\x1b[31mred\x1b[0m.c",
         b"cr\rname", b"lf\nname", b"bel\x07name", b"high\x80\x9b\xe9\xff", b"bad\xc3\x28utf8", b"\xff\xfe",
         "caf\u00e9-valid.txt".encode(), b"L" * 251 + b".txt", b"\x9b2J.csi", b"\x1b[5ninside"]
shown = [r"\033]2;PWNED\a.txt", "\\033]0;PWNED\\033\\\\", r"\033[2J\033[Hclear", r"\033[31mred\033[0m.c",
         r"cr\rname", r"lf\nname", r"bel\aname", r"high\200\233\351\377", r"bad\303(utf8", r"\377\376",
         "caf\u00e9-valid.txt", "L" * 251 + ".txt", r"\2332J.csi", r"\033[5ninside"]
def fail(text):
    print(text); sys.exit(1)
def safe(text, tabs):
    bad = [c for c in text if (ord(c) < 0x20 and c not in tabs) or 0x7F <= ord(c) <= 0x9F or 0x2028 <= ord(c) <= 0x202E]
    if bad:
        fail("a control character in %r" % text)
# find in a pipe: one valid UTF-8 line of four fields per entry, every name made visible.
lines = read("find.txt").decode("utf-8").split("\n")
if lines.pop() != "":
    fail("find's output does not end with a line feed")
for line in lines:
    safe(line, "\t")
    if line.count("\t") != 3:
        fail("find's line is not four fields: %r" % line)
locations = [line.split("\t")[0] for line in lines]
for name in shown:
    if not any(location.endswith("\\" + name) for location in locations):
        fail("find did not show %r among %r" % (name, locations))
# --print0: the names raw, each entry ended by NUL, its last three tabs between its fields.
records = read("find0.bin").split(b"\0")
if records.pop() != b"" or len(records) != len(lines):
    fail("find --print0 gave %d records for %d lines" % (len(records), len(lines)))
raw = [record.rsplit(b"\t", 3)[0] for record in records]
for name in names:
    if not any(location.endswith(b"\\" + name) for location in raw):
        fail("find --print0 did not give %r" % name)
# CSV and JSON: every host name back byte for byte.
rows = list(csv.DictReader(io.StringIO(read("export.csv").decode("utf-8", "surrogateescape"), newline="")))
long_names = {row["long_name"].encode("utf-8", "surrogateescape") for row in rows}
objects = []
for line in read("export.json").decode("utf-8").splitlines():
    safe(line, "")
    objects.append(json.loads(line))
json_names = {(o["long_name"] or "").encode("utf-8", "surrogateescape") for o in objects}
for name in names:
    if name not in long_names:
        fail("CSV lost %r" % name)
    if name not in json_names:
        fail("JSON lost %r" % name)
paths = {(o["host_path"] or "").encode("utf-8", "surrogateescape") for o in objects}
if b"sub\r\ndir" not in paths or b"\x1b]2;DIR\x07" not in paths:
    fail("JSON lost a directory's host path: %r" % sorted(paths)[:4])
# volumes: one line, its fields safe.
volumes = read("volumes.txt").decode("utf-8").split("\n")
if len(volumes) != 2 or volumes[1] != "":
    fail("volumes printed %r" % volumes)
safe(volumes[0], "\t")
if not volumes[0].endswith("/mnt\\033[7m\\r\\a"):
    fail("volumes did not show the mount path made visible: %r" % volumes[0])
mounts = {o["mount_path"] for o in objects if o["kind"] == "volume"}
if not any(m.endswith("/mnt\x1b[7m\r\x07") for m in mounts):
    fail("JSON lost the mount path: %r" % mounts)
PY

# find, volumes and export in a terminal: nothing of the names acts on it. The commands wait until the pane's output
# is captured.
tmx new-session -d -s cli -x 80 -y 25 \
  env HOME="$work/home" VEXA_DRIVES="C=$work/home" sh -c 'while [ ! -e "$1.go" ]; do sleep 0.1; done
    "$0" find --catalog "$1" "*"; "$0" volumes --catalog "$1"; "$0" find --print0 --catalog "$1" "*"
    "$0" export --format csv --catalog "$1"; "$0" export --format json --catalog "$1"; echo; echo done; exec sleep 600' \
  "$program" "$work/cli/CAT" || fail "tmux could not start vexa find"
tmx pipe-pane -o -t cli "cat >>'$work/cli_raw.bin'"
cli_title=$(tmx display-message -p -t cli '#{pane_title}')
touch "$work/cli/CAT.go"
wait_for 50 sh -c "tmux -u -L '$socket' -f '$work/tmux.conf' capture-pane -p -t cli | grep -q '^done'" || fail "vexa find never finished in the terminal"
[ "$(tmx display-message -p -t cli '#{pane_title}')" = "$cli_title" ] || fail "a command changed the pane title"
tmx pipe-pane -t cli
python3 - "$work/cli_raw.bin" <<'PY' || fail "vexa find sent a name's bytes raw to the terminal"
import sys
raw = open(sys.argv[1], "rb").read()
raw.decode("utf-8")
for needle in (b"PWNED\x07", b"\x1b]2;DIR", b"\x1b]2;DEEP", b"\x1b[31mred", b"\x1b[5ninside", b"\x9b2J", b"cr\rname",
               b"mnt\x1b[7m"):
    if needle in raw:
        print("raw output holds", needle); sys.exit(1)
if b"033]2;PWNED" not in raw:
    print("the escaped name never reached the terminal"); sys.exit(1)
PY
echo PASS
