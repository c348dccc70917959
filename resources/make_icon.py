#!/usr/bin/env python3
"""Draws the window's icon, resources/tform1.xpm: 32 x 32 pixels in the 16 standard
colours on a transparent field. Three blue axes meet in the middle (up, lower left,
lower right), with a yellow X in the upper left, a red Z in the upper right and a green
Y at the bottom.

Usage: make_icon.py [--field=#800080] [OUTPUT]
Without OUTPUT it rewrites tform1.xpm beside itself; --field draws the same picture on a
solid field instead of a transparent one."""

import sys
from pathlib import Path

SIZE = 32

# The 16 standard colours, one XPM character each; "." is the transparent field.
PALETTE = {
    "k": "#000000", "m": "#800000", "g": "#008000", "o": "#808000",
    "n": "#000080", "p": "#800080", "t": "#008080", "s": "#C0C0C0",
    "a": "#808080", "r": "#FF0000", "l": "#00FF00", "y": "#FFFF00",
    "b": "#0000FF", "f": "#FF00FF", "c": "#00FFFF", "w": "#FFFFFF",
}

LETTERS = {
    "X": [
        "##....##",
        "##....##",
        ".##..##.",
        "..####..",
        "...##...",
        "..####..",
        ".##..##.",
        "##....##",
        "##....##",
    ],
    "Y": [
        "##....##",
        "##....##",
        ".##..##.",
        "..####..",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
    ],
    "Z": [
        "########",
        "########",
        ".....##.",
        "....##..",
        "...##...",
        "..##....",
        ".##.....",
        "########",
        "########",
    ],
}


def line(grid, x0, y0, x1, y1, colour):
    """A two-pixel-wide straight line (Bresenham, doubled to the right)."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        for x in (x0, x0 + 1):
            if 0 <= x < SIZE and 0 <= y0 < SIZE:
                grid[y0][x] = colour
        if (x0, y0) == (x1, y1):
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def letter(grid, left, top, name, colour):
    for row, bits in enumerate(LETTERS[name]):
        for column, bit in enumerate(bits):
            if bit == "#":
                grid[top + row][left + column] = colour


def draw():
    grid = [["."] * SIZE for _ in range(SIZE)]
    centre = (15, 16)
    line(grid, *centre, 15, 1, "b")
    line(grid, *centre, 2, 30, "b")
    line(grid, *centre, 28, 30, "b")
    letter(grid, 1, 1, "X", "y")
    letter(grid, 23, 1, "Z", "r")
    letter(grid, 12, 22, "Y", "l")
    return grid


def xpm(grid, field):
    colours = dict(PALETTE)
    colours["."] = field
    lines = ["/* XPM */", "static const char *const tform1_xpm[] = {",
             f'"{SIZE} {SIZE} {len(colours)} 1",']
    lines += [f'"{key} c {value}",' for key, value in colours.items()]
    lines += [f'"{"".join(row)}",' for row in grid]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    field = "None"
    target = Path(__file__).with_name("tform1.xpm")
    for argument in sys.argv[1:]:
        if argument.startswith("--field="):
            field = argument.split("=", 1)[1]
        else:
            target = Path(argument)
    target.write_text(xpm(draw(), field))


if __name__ == "__main__":
    main()
