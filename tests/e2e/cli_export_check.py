#!/usr/bin/env python3
"""vexa export read back by other programs: a catalogue and its companion file written here byte
by byte in their formats (encoders of this file, not the program's), with host names that hold
controls, C1, bidi characters and invalid UTF-8, exported as CSV and read with the csv module,
and as JSON Lines read line by line with the json module; every row must be the entry it came
from, its host bytes exactly, and vexa find must print the same entries: their controls made
visible in its lines, raw with --print0. Usage: cli_export_check.py PATH/TO/vexa"""

import csv
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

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


def varint(n):
    out = bytearray()
    while True:
        out.append((n & 0x7F) | (0x80 if n > 0x7F else 0))
        n >>= 7
        if not n:
            return bytes(out)


def companion_record(extra):
    """One slot's record of the companion file, version 1."""
    if extra is None:
        return b"\0"
    texts = [extra.get(k, b"") for k in ("host_name", "host_path", "short_name", "uuid", "mount_path", "fs_label")]
    flags = 1
    for bit, value in enumerate(texts, 1):
        flags |= (1 << bit) if value else 0
    seconds = extra.get("seconds", 0)
    out = bytes([flags])
    if texts[0]:
        out += varint(len(texts[0])) + texts[0]
    out += varint(extra.get("size", 0)) + varint((seconds << 1) ^ (seconds >> 63)) + varint(extra.get("ns", 0))
    for value in texts[1:]:
        if value:
            out += varint(len(value)) + value
    return out


def host_str(value: bytes) -> str:
    """Host bytes as Python reads them back from CSV and JSON: undecodable bytes as surrogates."""
    return value.decode("utf-8", "surrogateescape")


HIDDEN = [(0x00, 0x1F), (0x7F, 0x9F), (0x61C, 0x61C), (0x200B, 0x200F), (0x2028, 0x202E), (0x2060, 0x2064),
          (0x2066, 0x206F), (0xFEFF, 0xFEFF), (0xFFF9, 0xFFFB)]
SHORT = {7: "a", 8: "b", 9: "t", 10: "n", 11: "v", 12: "f", 13: "r"}


def visible(value: bytes) -> str:
    """Host bytes as a line of vexa find shows them: ls -b's escapes, octal for the rest."""
    out, i = "", 0
    while i < len(value):
        lead = value[i]
        size = 1 if lead < 0x80 else 2 if 0xC2 <= lead < 0xE0 else 3 if 0xE0 <= lead < 0xF0 else 4
        try:
            char = value[i:i + size].decode("utf-8")
        except UnicodeDecodeError:
            out += "\\%03o" % lead
            i += 1
            continue
        if char == "\\":
            out += "\\\\"
        elif any(a <= ord(char) <= b for a, b in HIDDEN):
            out += "\\" + SHORT[ord(char)] if ord(char) in SHORT else "".join("\\%03o" % c for c in value[i:i + size])
        else:
            out += char
        i += size
    return out


def mtime(seconds, ns):
    import datetime
    when = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds)
    return when.strftime("%Y-%m-%dT%H:%M:%S") + ".%09dZ" % ns


class Catalogue:
    """Entries made the way the directory walk makes them, with what an export must say of each."""

    def __init__(self):
        self.files = []       # FileRec bytes, slot order
        self.dirs = []        # DirRec bytes
        self.comments = []    # CommentRec bytes
        self.volumes = []     # (first, last)
        self.expected = []    # the export's row of each slot
        self.extras = {}      # slot -> what the companion holds of it
        self.shown = []       # each slot's location as a line of find shows it

    def volume(self, label: bytes, free_kib: int, root, directories, comments=None, host=None):
        """host: the companion's extras, by the entry's stored name or path ("" the volume)."""
        comments = comments or {}
        self.host = host or {}
        first = len(self.files) + 1
        volume = len(self.volumes) + 1
        shown_label = label.decode("cp437")
        row = dict(kind="volume", location=shown_label + ":", directory=None, name=None, long_name=None,
                   size=None, date=None, free_kib=free_kib)
        extra = self.host.get("")
        if extra:
            row.update(uuid=extra.get("uuid", b"").decode() or None, mount_path=host_str(extra["mount_path"]),
                       fs_label=host_str(extra["fs_label"]))
        self._entry(0, b"\0" + label.ljust(11), volume, 0, free_kib, None, comments.get(""), row, extra,
                    shown_label + ":")
        tail = 0
        for name, size, time in root:
            tail = self._file(tail, name, size, time, volume, None, shown_label, b"", comments.get(name))
        for path, files in directories:
            self.dirs.append(None)
            index = len(self.dirs) - 1
            row = dict(kind="directory", location="%s:\\%s\\" % (shown_label, path.decode("cp437")),
                       directory=path.decode("cp437"), name=path.split(b"\\")[-1].decode("cp437"),
                       long_name=path.split(b"\\")[-1].decode("cp437"), size=None, date=iso(0), free_kib=None)
            shown = row["location"]
            extra = self.host.get(path)
            if extra:
                names = extra["host_path"].split(b"/")
                row.update(location="%s:\\%s\\" % (shown_label, host_str(b"\\".join(names))),
                           long_name=host_str(extra["host_name"]), host_path=host_str(extra["host_path"]),
                           mtime=mtime(extra["seconds"], extra["ns"]))
                shown = "%s:\\%s\\" % (shown_label, "\\".join(visible(n) for n in names))
            slot = self._entry(0, b"\x01", volume, 0, 0, index, comments.get(path), row, extra, shown)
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
        row = dict(kind="file", location=location, directory=shown_path, name=name.decode("cp437"),
                   long_name=name.decode("cp437"), size=size, date=iso(time), free_kib=None)
        shown = location
        extra = self.host.get(path + b"\\" + name if path else name)
        if extra:
            parent = self.host.get(path, {}).get("host_path") if path else None
            prefix = "%s:\\%s" % (label, host_str(parent.replace(b"/", b"\\")) + "\\" if parent else shown_path + "\\" if path else "")
            row.update(location=prefix + host_str(extra["host_name"]), long_name=host_str(extra["host_name"]),
                       true_size=extra["size"], mtime=mtime(extra["seconds"], extra["ns"]),
                       host_path=host_str(parent) if parent else None)
            shown_prefix = "%s:\\%s" % (label, "\\".join(visible(n) for n in parent.split(b"/")) + "\\" if parent else shown_path + "\\" if path else "")
            shown = shown_prefix + visible(extra["host_name"])
        return self._entry(link, name, volume, time, size, directory, comment, row, extra, shown)

    def _entry(self, link, name, volume, time, size, directory, comment, row, extra=None, shown=None):
        slot = len(self.files) + 1
        self.files.append(struct.pack("<hh", link, slot) + text(name, 12) + struct.pack("<hii", volume, time, size))
        if comment is not None:
            self.comments.append(text(comment, 40) + struct.pack("<h", slot))
        for column in ("uuid", "mount_path", "true_size", "mtime", "host_path", "fs_label"):
            row.setdefault(column, None)
        row.update(slot=slot, volume=volume, comment=(comment or b"").decode("cp437"))
        self.expected.append(row)
        self.extras[slot] = extra
        self.shown.append(shown or row["location"])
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
        if not any(self.extras.values()):
            return
        lfn = b"VXLFN\r\n\x1a" + struct.pack("<IIIIII", 1, len(data), zlib.crc32(data), len(index), zlib.crc32(index), n)
        for slot in range(1, n + 1):
            lfn += companion_record(self.extras.get(slot))
        lfn += struct.pack("<I", zlib.crc32(lfn))
        with open(os.path.join(directory, name + ".LFN"), "wb") as out:
            out.write(lfn)


def fixture():
    cat = Catalogue()
    march, june = packed(1994, 3, 7, 14, 22, 10), packed(2003, 6, 30, 8, 5, 0)
    cat.volume(b"WORK", 1200,
               [(b"README.TXT", 120, march), (b"CAF\x82.TXT", 7, june)],
               [(b"DOCS", [(b"A,B.TXT", 3, june)]), (b"DOCS\\OLD", []), (b"SRC", [(b"MAIN.C", 2147483647, march)])],
               {b"": b"the work disk", b"README.TXT": b'keep, "quoted"', b"DOCS\\OLD": b"old, older",
                b"SRC\\MAIN.C": b"na\x8bve \xe1eta"})
    cat.volume(b"MY DISK", 0, [(b"X.TXT", 0, march)], [], {b"X.TXT": b"\\REP; 50% \xf8 done"})
    # A volume read with the companion: host names that hold everything a terminal acts on.
    hostile = [b"\x1b[31mred\x1b[0m", b"\x1b]2;PWNED\x07", b"cr\rlf\ntab\t,\"q\"", b"del\x7f\x01",
               b"c1\xc2\x9b2J", b"raw\x80\x9b\x9f", b"bad\xc3(\xff", b"\xc0\xaf\xed\xa0\x80", b"evil\xe2\x80\xaefdp.exe",
               b"back\\slash", "caf\u00e9 \U0001F600".encode(), b"N" * 251 + b".txt"]
    host = {"": dict(uuid=b"1234-ABCD", mount_path=b"/media/u/\x1b]2;X\x07", fs_label=b"Lbl\xff")}
    root = []
    for k, name in enumerate(hostile):
        short = b"F%d.TXT" % k
        size = (5 << 30) + k if k % 2 else k  # the record holds the size up to 2,147,483,647
        root.append((short, min(size, 2147483647), june))
        host[short] = dict(host_name=name, size=size, seconds=1714557600 - k, ns=123456789)
    host[b"SUB"] = dict(host_name=b"sub\x1b[2J", host_path=b"sub\x1b[2J", short_name=b"SUB", seconds=-1, ns=999999999)
    host[b"SUB\\IN.TXT"] = dict(host_name=b"in\nside", size=4, seconds=0, ns=0)
    cat.volume(b"HOST", 9, root, [(b"SUB", [(b"IN.TXT", 4, june)])], {}, host)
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
        rows = list(csv.reader(io.StringIO(raw.decode("utf-8", "surrogateescape"), newline="")))
        if rows[0] != COLUMNS:
            sys.exit("FAIL: the CSV header is %r" % rows[0])
        for want, got in zip(expected, rows[1:]):
            if [csv_value(v) for v in want] != got:
                sys.exit("FAIL: CSV row\n  %r, expected\n  %r" % (got, [csv_value(v) for v in want]))
        if len(rows) - 1 != len(expected):
            sys.exit("FAIL: %d CSV rows for %d entries" % (len(rows) - 1, len(expected)))

        lines = run(program, home, "export", "--format", "json").decode("utf-8", "strict").split("\n")
        if lines.pop() != "":
            sys.exit("FAIL: the JSON lines do not end with a line feed")
        if len(lines) != len(expected):
            sys.exit("FAIL: %d JSON lines for %d entries" % (len(lines), len(expected)))
        for want, line in zip(expected, lines):
            got = json.loads(line)
            if any(a <= ord(c) <= b for c in line for a, b in HIDDEN):
                sys.exit("FAIL: a JSON line holds a control character: %r" % line)
            if list(got) != COLUMNS or list(got.values()) != want:
                sys.exit("FAIL: JSON line\n  %s, expected\n  %r" % (line, dict(zip(COLUMNS, want))))

        # One volume alone, and find printing the same entries.
        mine = [row for row in cat.expected if row["label"] == "MY DISK"]
        lines = run(program, home, "export", "--format", "json", "--volume", "my disk").decode().splitlines()
        if [json.loads(line)["slot"] for line in lines] != [row["slot"] for row in mine]:
            sys.exit("FAIL: --volume exported %r" % lines)
        found = run(program, home, "find", "*").decode("utf-8").split("\n")
        if found.pop() != "" or [line.split("\t")[0] for line in found] != cat.shown:
            sys.exit("FAIL: find printed\n  %r, expected\n  %r" % (found, cat.shown))
        for line in found:
            if line.count("\t") != 3 or any(ord(c) < 0x20 and c != "\t" or 0x7F <= ord(c) <= 0x9F for c in line):
                sys.exit("FAIL: a line of find holds a control character: %r" % line)
        records = run(program, home, "find", "--print0", "*").split(b"\0")
        if records.pop() != b"":
            sys.exit("FAIL: the last --print0 record does not end with NUL")
        located = [record.rsplit(b"\t", 3)[0] for record in records]
        if located != [row["location"].encode("utf-8", "surrogateescape") for row in cat.expected]:
            sys.exit("FAIL: find --print0 printed %r" % located)
    print("PASS")


if __name__ == "__main__":
    main()
