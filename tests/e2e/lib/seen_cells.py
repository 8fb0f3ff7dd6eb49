#!/usr/bin/env python3
# Two panes' cells compared as a viewer sees them, from two files of `tmux capture-pane -e -N -p`:
# per cell its glyph, background and reverse video, and for a non-blank also its foreground,
# bold and blink (a blank shows none of them). The capture leaves out the cells a clear reached at
# a row's end: those match blanks. Exit status 1 and the rows that differ when they differ.
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def apply(pen, params):
    values = [int(v) if v else 0 for v in params.split(";")] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            pen.update(fg="d", bg="d", bold=0, blink=0, rev=0)
        elif v in (1, 5, 7):
            pen[{1: "bold", 5: "blink", 7: "rev"}[v]] = 1
        elif v in (22, 25, 27):
            pen[{22: "bold", 25: "blink", 27: "rev"}[v]] = 0
        elif 30 <= v <= 37 or 90 <= v <= 97:
            pen["fg"] = str(v - 30 if v < 90 else v - 90 + 8)
        elif 40 <= v <= 47 or 100 <= v <= 107:
            pen["bg"] = str(v - 40 if v < 100 else v - 100 + 8)
        elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
            pen["fg" if v == 38 else "bg"] = str(values[i + 2])
            i += 2
        elif v == 39:
            pen["fg"] = "d"
        elif v == 49:
            pen["bg"] = "d"
        i += 1


def rows(path):
    pen = dict(fg="d", bg="d", bold=0, blink=0, rev=0)
    result = []
    with open(path, encoding="utf-8") as capture:
        text = capture.read()
    for line in text.rstrip("\n").split("\n"):
        cells, at = [], 0
        for match in SGR.finditer(line + "\x1b[m"):
            for glyph in line[at:match.start()]:
                seen = f"{pen['bg']}/{pen['rev']}"
                if glyph != " ":
                    seen += f"/{pen['fg']}/{pen['bold']}/{pen['blink']}"
                cells.append(glyph + seen)
            if match.end() <= len(line):
                apply(pen, match.group(1))
            at = match.end()
        result.append(cells)
    return result


def same(a, b):
    if a[: len(b)] != b[: len(a)]:
        return False
    return all(cell.startswith(" ") for cell in (a[len(b):] + b[len(a):]))


def main():
    first, second = rows(sys.argv[1]), rows(sys.argv[2])
    differ = [r for r in range(max(len(first), len(second)))
              if not same(first[r] if r < len(first) else [], second[r] if r < len(second) else [])]
    for r in differ:
        print(f"row {r + 1}:\n  {' '.join(first[r]) if r < len(first) else ''}\n  {' '.join(second[r]) if r < len(second) else ''}")
    sys.exit(1 if differ else 0)


main()
