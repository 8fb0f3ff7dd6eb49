#!/usr/bin/env python3
# Renders a terminal screen captured with `tmux capture-pane -e -p -N` (text with SGR colour
# sequences) as a PNG in the colours of a PC text screen. Needs python3-pil and a monospace
# TrueType font (fonts-dejavu-core).
"""Usage: pane_to_png.py CAPTURE OUT.png [--cursor COL,ROW] [--font FILE] [--size PT]"""

import argparse
import re
import sys
import unicodedata

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 25

# The sixteen colours of the PC text screen, in the terminal's (ANSI) order: 0 black, 1 red,
# 2 green, 3 brown, 4 blue, 5 magenta, 6 cyan, 7 light grey, then the bright ones.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][0-9A-Za-z]|.)")


def colour_of(value):
    """An SGR colour (palette index or RGB triple) as RGB."""
    if isinstance(value, tuple):
        return value
    if value < 16:
        return PALETTE[value]
    if value < 232:  # the 6x6x6 cube of the 256-colour palette
        value -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[value // 36], steps[value // 6 % 6], steps[value % 6])
    grey = 8 + (value - 232) * 10
    return (grey, grey, grey)


class Pen:
    """The attributes in force while a captured line is read."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.reverse = DEFAULT_FG, DEFAULT_BG, False, False

    def apply(self, parameters):
        codes = [int(p) if p else 0 for p in re.split("[;:]", parameters)] if parameters else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    value, i = codes[i + 2], i + 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    value, i = tuple(codes[i + 2:i + 5]), i + 4
                else:
                    value = None
                if value is not None:
                    if code == 38:
                        self.fg = value
                    else:
                        self.bg = value
            elif code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 22:
                self.bold = False
            elif code == 7:
                self.reverse = True
            elif code == 27:
                self.reverse = False
            elif 30 <= code <= 37:
                self.fg = code - 30
            elif code == 39:
                self.fg = DEFAULT_FG
            elif 40 <= code <= 47:
                self.bg = code - 40
            elif code == 49:
                self.bg = DEFAULT_BG
            elif 90 <= code <= 97:
                self.fg = code - 90 + 8
            elif 100 <= code <= 107:
                self.bg = code - 100 + 8
            i += 1

    def colours(self):
        fg, bg = self.fg, self.bg
        if self.bold and isinstance(fg, int) and fg < 8:
            fg += 8  # a terminal of eight colours shows the bright ones as bold
        if self.reverse:
            fg, bg = bg, fg
        return colour_of(fg), colour_of(bg)


def parse(capture):
    """The 80x25 cells of a capture: (character, foreground RGB, background RGB)."""
    blank = (" ", PALETTE[DEFAULT_FG], PALETTE[DEFAULT_BG])
    cells = [[blank] * COLUMNS for _ in range(ROWS)]
    pen = Pen()
    for row, line in enumerate(capture.split("\n")[:ROWS]):
        column, position = 0, 0
        while position < len(line) and column < COLUMNS:
            match = SGR.match(line, position)
            if match:
                pen.apply(match.group(1))
                position = match.end()
                continue
            other = OTHER_ESCAPE.match(line, position)
            if other:
                position = other.end()
                continue
            fg, bg = pen.colours()
            cells[row][column] = (line[position], fg, bg)
            column += 1
            position += 1
    return cells


WEIGHTS = {"LIGHT": 1, "SINGLE": 1, "HEAVY": 1, "DOUBLE": 2}
DIRECTIONS = {"UP": ("up",), "DOWN": ("down",), "LEFT": ("left",), "RIGHT": ("right",),
              "HORIZONTAL": ("left", "right"), "VERTICAL": ("up", "down")}


def box_arms(char):
    """The arms of a box-drawing character by their weight (1 single, 2 double), from its
    Unicode name; None for one that is not made of straight arms (dashes, arcs, diagonals)."""
    name = unicodedata.name(char, "")
    if not name.startswith("BOX DRAWINGS "):
        return None
    arms, pending, prefix = {}, [], None
    for word in name[len("BOX DRAWINGS "):].split():
        if word in WEIGHTS:
            if pending:
                arms.update({d: WEIGHTS[word] for d in pending})
                pending = []
            else:
                prefix = WEIGHTS[word]
        elif word in DIRECTIONS:
            if prefix is not None:
                arms.update({d: prefix for d in DIRECTIONS[word]})
            else:
                pending.extend(DIRECTIONS[word])
        elif word == "AND":
            continue
        else:
            return None
    if pending:
        return None
    return arms or None


def draw_box(draw, x, y, width, height, arms, colour):
    """Draws a box-drawing character as lines that meet their neighbours' at the cell edges."""
    cx, cy = x + width // 2, y + height // 2
    right, bottom = x + width - 1, y + height - 1
    thickness = max(1, round(width / 5))
    gap = max(2, round(width * 0.3))
    low, high = (thickness - 1) // 2, thickness // 2

    def line(x0, y0, x1, y1):
        """A line along one axis, as thick as the font's strokes, around its centre line."""
        draw.rectangle([min(x0, x1) - low, min(y0, y1) - low, max(x0, x1) + high, max(y0, y1) + high],
                       fill=colour)

    double = {d for d, w in arms.items() if w == 2}
    vertical_double = bool(double & {"up", "down"})
    horizontal_double = bool(double & {"left", "right"})
    for arm, weight in arms.items():
        if weight == 1:
            if arm == "right":
                line(cx - gap if vertical_double else cx, cy, right, cy)
            elif arm == "left":
                line(x, cy, cx + gap if vertical_double else cx, cy)
            elif arm == "down":
                line(cx, cy - gap if horizontal_double else cy, cx, bottom)
            else:
                line(cx, y, cx, cy + gap if horizontal_double else cy)
            continue
        # A double arm: two lines; each stops short at a double arm on its own side, else it
        # runs to the far line of the crossing arms (or to the centre when they are single).
        if arm in ("left", "right"):
            for offset, side in ((-gap, "up"), (gap, "down")):
                if not vertical_double:
                    inner = cx
                elif side in double:
                    inner = cx + gap if arm == "right" else cx - gap
                else:
                    inner = cx - gap if arm == "right" else cx + gap
                line(inner, cy + offset, right if arm == "right" else x, cy + offset)
        else:
            for offset, side in ((-gap, "left"), (gap, "right")):
                if not horizontal_double:
                    inner = cy
                elif side in double:
                    inner = cy + gap if arm == "down" else cy - gap
                else:
                    inner = cy - gap if arm == "down" else cy + gap
                line(cx + offset, inner, cx + offset, bottom if arm == "down" else y)


def draw_block(draw, x, y, width, height, char, fg, bg):
    """Draws the block and shade characters of the PC screen; False for any other."""
    right, bottom = x + width - 1, y + height - 1
    halves = {"\u2588": (x, y, right, bottom), "\u2580": (x, y, right, y + height // 2 - 1),
              "\u2584": (x, y + height // 2, right, bottom), "\u258c": (x, y, x + width // 2 - 1, bottom),
              "\u2590": (x + width // 2, y, right, bottom)}
    shades = {"\u2591": 0.25, "\u2592": 0.5, "\u2593": 0.75}
    if char in halves:
        draw.rectangle(halves[char], fill=fg)
    elif char in shades:
        share = shades[char]
        draw.rectangle([x, y, right, bottom],
                       fill=tuple(round(f * share + b * (1 - share)) for f, b in zip(fg, bg)))
    else:
        return False
    return True


def render(cells, font_file, size, cursor):
    font = ImageFont.truetype(font_file, size)
    ascent, descent = font.getmetrics()
    width, height = round(font.getlength("M")), ascent + descent
    margin = width
    image = Image.new("RGB", (COLUMNS * width + 2 * margin, ROWS * height + 2 * margin), PALETTE[0])
    draw = ImageDraw.Draw(image)
    for row, line in enumerate(cells):
        for column, (char, fg, bg) in enumerate(line):
            x, y = margin + column * width, margin + row * height
            draw.rectangle([x, y, x + width - 1, y + height - 1], fill=bg)
            if char == " " or draw_block(draw, x, y, width, height, char, fg, bg):
                continue
            arms = box_arms(char)
            if arms:
                draw_box(draw, x, y, width, height, arms, fg)
            else:
                draw.text((x, y), char, font=font, fill=fg)
    if cursor is not None:
        column, row = cursor
        if 0 <= column < COLUMNS and 0 <= row < ROWS:
            fg = cells[row][column][1]
            x, y = margin + column * width, margin + (row + 1) * height
            draw.rectangle([x, y - max(2, height // 8), x + width - 1, y - 1], fill=fg)
    return image


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("capture")
    parser.add_argument("output")
    parser.add_argument("--cursor", help="column,row of a visible cursor, from 0")
    parser.add_argument("--font", default="/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")
    parser.add_argument("--size", type=int, default=16)
    options = parser.parse_args()
    with open(options.capture, encoding="utf-8", errors="replace") as stream:
        cells = parse(stream.read())
    cursor = tuple(int(n) for n in options.cursor.split(",")) if options.cursor else None
    render(cells, options.font, options.size, cursor).save(options.output, optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
