#!/usr/bin/env python3
"""vexa export read back by other programs: a catalogue written here byte by byte in the
catalogue file format (its own encoder, not the program's), exported as CSV and read with the csv
module, and as JSON Lines read line by line with the json module; every row must be the entry it
came from, and vexa find must print the same entries. Usage: cli_export_check.py PATH/TO/vexa"""

import csv
import io
import json
import os
import struct
import subprocess
import sys
import tempfile

COLUMNS = ["slot", "volume", "label", "kind", "location", "directory", "name", "long_name", "size",
           "date", "comment", "free_kib", "uuid", "mount_path", "true_size", "mtime", "host_path", "fs_label"]


def text(value: bytes, capacity: int) -> bytes:
    """A length-prefixed text of fixed capacity."""
    assert len(value) <= capacity
    return bytes([len(value)]) + value + bytes(capacity - len(value))


def packed(year, month, day, hour, minute, second):
    return ((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second // 2)


def iso(time):
    date, clock = time >> 16, time & 0xFFFF
    return "%04d-%02d-%02dT%02d:%02d:%02d" % (1980 + (date >> 9), (date >> 5) & 15, date & 31,
                                                clock >> 11, (clock >> 5) & 63, (clock & 31) * 2)


class Catalogue:
    """Entries made the way the directory walk makes them, with what an export must say of each."""

    def __init__(self):
        self.files = []       # FileRec bytes, slot order
        self.dirs = []        # DirRec bytes
        self.comments = []    # CommentRec bytes
        self.volumes = []     # (first, last)
        self.expected = []    # the export's row of each slot

    def volume(self, label: bytes, free_kib: int, root, directories, comments=None):
        comments = comments or {}
        first = len(self.files) + 1
        volume = len(self.volumes) + 1
        shown_label = label.decode("cp437")
        self._entry(0, b"\0" + label.ljust(11), volume, 0, free_kib, None, comments.get(""),
                    dict(kind="volume", location=shown_label + ":", directory=None, name=None, long_name=None,
                         size=None, date=None, free_kib=free_kib))
        tail = 0
        for name, size, time in root:
            tail = self._file(tail, name, size, time, volume, None, shown_label, b"", comments.get(name))
        for path, files in directories:
            self.dirs.append(None)
            index = len(self.dirs) - 1
            slot = self._entry(0, b"\x01", volume, 0, 0, index, comments.get(path),
                               dict(kind="directory", location="%s:\\%s\\" % (shown_label, path.decode("cp437")),
                                    directory=path.decode("cp437"), name=path.split(b"\\")[-1].decode("cp437"),
                                    long_name=path.split(b"\\")[-1].decode("cp437"), size=None, date=iso(0),
                                    free_kib=None))
            tail = slot
            for name, size, time in files:
                tail = self._file(tail, name, size, time, volume, index, shown_label, path, comments.get(path + b"\\" + name))
            self.dirs[index] = text(path, 40) + struct.pack("<hh", index + 1, tail)
        self.volumes.append((first, len(self.files)))
        for row in self.expected[first - 1:]:
            row["label"] = shown_label

    def _file(self, link, name, size, time, volume, directory, label, path, comment):
        shown_path = path.decode("cp437")
        location = "%s:\\%s%s" % (label, shown_path + "\\" if path else "", name.decode("cp437"))
        return self._entry(link, name, volume, time, size, directory, comment,
                           dict(kind="file", location=location, directory=shown_path, name=name.decode("cp437"),
                                long_name=name.decode("cp437"), size=size, date=iso(time), free_kib=None))

    def _entry(self, link, name, volume, time, size, directory, comment, row):
        slot = len(self.files) + 1
        self.files.append(struct.pack("<hh", link, slot) + text(name, 12) + struct.pack("<hii", volume, time, size))
        if comment is not None:
            self.comments.append(text(comment, 40) + struct.pack("<h", slot))
        row.update(slot=slot, volume=volume, comment=(comment or b"").decode("cp437"), uuid=None, mount_path=None,
                   true_size=None, mtime=None, host_path=None, fs_label=None)
        self.expected.append(row)
        return slot

    def write(self, directory, name):
        data = bytearray()
        for k in range(0, len(self.files), 2):
            pair = self.files[k:k + 2]
            data += b"\x01" + pair[0] + (pair[1] if len(pair) > 1 else bytes(27))
        for record in self.dirs:
            data += b"\x02" + record + bytes(9)
        for record in self.comments:
            data += b"\x03" + record + bytes(11)
        n = len(self.files)
        index = struct.pack("<Bhhhhhxx", 3, n, len(self.volumes), n, len(self.dirs), len(self.comments))
        for first, last in self.volumes:
            index += struct.pack("<Bhh8x", 1, first, last)
        with open(os.path.join(directory, name + ".DAT"), "wb") as out:
            out.write(data)
        with open(os.path.join(directory, name + ".IND"), "wb") as out:
            out.write(index)


def fixture():
    cat = Catalogue()
    march, june = packed(1994, 3, 7, 14, 22, 10), packed(2003, 6, 30, 8, 5, 0)
    cat.volume(b"WORK", 1200,
               [(b"README.TXT", 120, march), (b"CAF\x82.TXT", 7, june)],
               [(b"DOCS", [(b"A,B.TXT", 3, june)]), (b"DOCS\\OLD", []), (b"SRC", [(b"MAIN.C", 2147483647, march)])],
               {b"": b"the work disk", b"README.TXT": b'keep, "quoted"', b"DOCS\\OLD": b"old, older",
                b"SRC\\MAIN.C": b"na\x8bve \xe1eta"})
    cat.volume(b"MY DISK", 0, [(b"X.TXT", 0, march)], [], {b"X.TXT": b"\\REP; 50% \xf8 done"})
    return cat


def run(program, home, *words):
    result = subprocess.run([program, *words], cwd=home, capture_output=True, env=dict(
        os.environ, HOME=home, VEXA_DRIVES="C=" + home))
    if result.returncode != 0 or result.stderr:
        sys.exit("FAIL: vexa %s: status %d: %s" % (" ".join(words), result.returncode, result.stderr.decode()))
    return result.stdout


def csv_value(value):
    return "" if value is None else str(value)


def main():
    program = os.path.abspath(sys.argv[1])
    cat = fixture()
    with tempfile.TemporaryDirectory() as home:
        os.makedirs(os.path.join(home, "CATALOG"))
        cat.write(os.path.join(home, "CATALOG"), "CAT")
        expected = [[row[c] for c in COLUMNS] for row in cat.expected]

        raw = run(program, home, "export", "--format", "csv")
        assert b"\r\n" in raw and raw.endswith(b"\r\n"), "CSV lines end in CR LF"
        rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
        if rows[0] != COLUMNS:
            sys.exit("FAIL: the CSV header is %r" % rows[0])
        for want, got in zip(expected, rows[1:]):
            if [csv_value(v) for v in want] != got:
                sys.exit("FAIL: CSV row\n  %r, expected\n  %r" % (got, [csv_value(v) for v in want]))
        if len(rows) - 1 != len(expected):
            sys.exit("FAIL: %d CSV rows for %d entries" % (len(rows) - 1, len(expected)))

        lines = run(program, home, "export", "--format", "json").decode("utf-8").splitlines()
        if len(lines) != len(expected):
            sys.exit("FAIL: %d JSON lines for %d entries" % (len(lines), len(expected)))
        for want, line in zip(expected, lines):
            got = json.loads(line)
            if list(got) != COLUMNS or list(got.values()) != want:
                sys.exit("FAIL: JSON line\n  %s, expected\n  %r" % (line, dict(zip(COLUMNS, want))))

        # One volume alone, and find printing the same entries.
        mine = [row for row in cat.expected if row["label"] == "MY DISK"]
        lines = run(program, home, "export", "--format", "json", "--volume", "my disk").decode().splitlines()
        if [json.loads(line)["slot"] for line in lines] != [row["slot"] for row in mine]:
            sys.exit("FAIL: --volume exported %r" % lines)
        found = run(program, home, "find", "*").decode("utf-8").splitlines()
        if [line.split("\t")[0] for line in found] != [row["location"] for row in cat.expected]:
            sys.exit("FAIL: find printed %r" % found)
    print("PASS")


if __name__ == "__main__":
    main()
