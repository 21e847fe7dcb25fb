#!/usr/bin/env python3
"""Writes the two pointer images shipped beside the program.

HAND-M.CUR: the hand shown over push buttons (a Windows cursor file, whose
hot spot is the tip of the index finger). drag.ico: the pointer shown while a
file-list row is moved (a Windows icon; its centre is the hot spot).

Both are 32 x 32, 32 bits per pixel with an AND mask, the form that Qt's
ico reader and every Windows version read. Run from the repository root:
    python3 resources/tools/make_pointers.py
"""
import struct
import sys
from pathlib import Path

SIZE = 32
BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)

# '#' outline, '.' fill, ' ' transparent.
HAND = [
    "      ##",
    "     #..#",
    "     #..#",
    "     #..#",
    "     #..#",
    "     #..###",
    "     #..#..###",
    "     #..#..#..##",
    " ### #..#..#..#.#",
    " #..##..#..#..#..#",
    " #...#..........#",
    "  #.............#",
    "  #.............#",
    "   #............#",
    "   #...........#",
    "    #..........#",
    "    #.........#",
    "     #........#",
    "     #........#",
    "     ##########",
]
HAND_HOT_SPOT = (6, 0)

DRAG = [
    "       #",
    "      #.#",
    "     #...#",
    "    #.....#",
    "   #.......#",
    "  #####.#####",
    "      #.#",
    "      #.#",
    "##### #.# #####",
    "#...# #.# #...#",
    "##### #.# #####",
    "      #.#",
    "      #.#",
    "  #####.#####",
    "   #.......#",
    "    #.....#",
    "     #...#",
    "      #.#",
    "       #",
]


def place(art, left, top):
    """32 x 32 rows of RGBA pixels, the art drawn at (left, top)."""
    pixels = [[None] * SIZE for _ in range(SIZE)]
    for y, row in enumerate(art):
        for x, ch in enumerate(row):
            if ch == "#":
                pixels[top + y][left + x] = BLACK
            elif ch == ".":
                pixels[top + y][left + x] = WHITE
    return pixels


def image_bytes(pixels):
    """BITMAPINFOHEADER, BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        bits = 0
        for x, p in enumerate(row):
            if p is None:
                colour += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)  # transparent: keep the screen
            else:
                r, g, b, a = p
                colour += bytes((b, g, r, a))
        mask += struct.pack(">I", bits)
    return header + bytes(colour) + bytes(mask)


def icon_file(pixels, kind, hot_spot=(0, 0)):
    """kind 1 = icon, 2 = cursor (whose entry carries the hot spot)."""
    image = image_bytes(pixels)
    directory = struct.pack("<HHH", 0, kind, 1)
    if kind == 2:
        fields = struct.pack("<HH", *hot_spot)
    else:
        fields = struct.pack("<HH", 1, 32)
    entry = struct.pack("<BBBB", SIZE, SIZE, 0, 0) + fields + struct.pack("<II", len(image), 6 + 16)
    return directory + entry + image


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("resources")
    left, top = 4, 2
    hand = place(HAND, left, top)
    hot = (HAND_HOT_SPOT[0] + left, HAND_HOT_SPOT[1] + top)
    (out / "HAND-M.CUR").write_bytes(icon_file(hand, 2, hot))
    width = max(len(r) for r in DRAG)
    drag = place(DRAG, (SIZE - width) // 2, (SIZE - len(DRAG)) // 2)
    (out / "drag.ico").write_bytes(icon_file(drag, 1))


if __name__ == "__main__":
    main()
