#!/usr/bin/env python3
"""Draws the panes' button icons (browse 132: three dots, clear 135: a cross) as 16x16 white shapes on a
transparent ground and writes them as icon files (one PNG image each) beside this script. Run once after
changing a drawing; the icon files are kept in the source tree."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
WHITE = (255, 255, 255, 255)


def png(pixels):
    rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def icon(image):
    # ICONDIR, one ICONDIRENTRY, then the PNG.
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


def blank():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def dots():
    p = blank()
    for x0 in (2, 7, 12):
        for y in range(11, 13):
            for x in range(x0, x0 + 2):
                p[y][x] = WHITE
    return p


def cross():
    p = blank()
    for i in range(3, 13):
        for d in (0, 1):
            if i + d < SIZE:
                p[i][i + d] = WHITE
                p[i][SIZE - 1 - i - d] = WHITE
    return p


for name, pixels in (("browse.ico", dots()), ("clear.ico", cross())):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(icon(png(pixels)))
