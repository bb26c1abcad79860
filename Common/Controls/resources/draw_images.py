#!/usr/bin/env python3
"""Draws the controls' images in the library's grey palette and writes them as PNG files beside this
script. Run once after changing a drawing; the PNG files are kept in the source tree."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Picture:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [[colour] * width for _ in range(height)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.draw3d(x0, y0, x1, y1, colour, colour)

    def draw3d(self, x0, y0, x1, y1, top_left, bottom_right):
        self.fill(x0, y0, x1 - 1, y0 + 1, top_left)
        self.fill(x0, y0, x0 + 1, y1 - 1, top_left)
        self.fill(x1 - 1, y0, x1, y1, bottom_right)
        self.fill(x0, y1 - 1, x1, y1, bottom_right)

    def triangle(self, x0, y0, size, direction, colour):
        """A solid arrow in a size x size cell pointing 'up', 'down', 'left' or 'right'."""
        w, h = 8 * size // 16, 4 * size // 16
        for i in range(h):
            inset = (h - 1 - i) * w // (2 * h)
            if direction in ('up', 'down'):
                row = y0 + (size - h) // 2 + (i if direction == 'up' else h - 1 - i)
                self.fill(x0 + (size - w) // 2 + inset, row, x0 + (size + w) // 2 - inset, row + 1, colour)
            else:
                col = x0 + (size - h) // 2 + (i if direction == 'left' else h - 1 - i)
                self.fill(col, y0 + (size - w) // 2 + inset, col + 1, y0 + (size + w) // 2 - inset, colour)

    def save(self, name):
        raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

        png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0))
        png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
        with open(os.path.join(HERE, name), 'wb') as out:
            out.write(png)


def grey(v):
    return (v, v, v)


BLACK, LIGHT, DARK = grey(0x00), grey(0xB2), grey(0x51)


def face(p, x, y, size, colour):
    p.fill(x, y, x + size, y + size, colour)
    p.frame(x, y, x + size, y + size, BLACK)
    p.draw3d(x + 1, y + 1, x + size - 1, y + size - 1, LIGHT, DARK)


def scrollbar_skin(cell=16):
    """9 x 3 cells: rows normal, hot, pressed; columns up, down, thumb, track of the vertical bar, the
    same of the horizontal bar, and the corner."""
    p = Picture(9 * cell, 3 * cell)
    faces = [grey(0x69), grey(0x7B), grey(0x50)]
    tracks = [grey(0x78), grey(0x80), grey(0x5A)]
    for row in range(3):
        y = row * cell
        for col, arrow in ((0, 'up'), (1, 'down'), (4, 'left'), (5, 'right')):
            face(p, col * cell, y, cell, faces[row])
            p.triangle(col * cell, y, cell, arrow, BLACK)
        for col in (2, 6):
            face(p, col * cell, y, cell, faces[row])
            mid = cell // 2
            if col == 2:
                for k in (-3, 0, 3):
                    p.fill(col * cell + 4, y + mid + k, col * cell + cell - 4, y + mid + k + 1, DARK)
            else:
                for k in (-3, 0, 3):
                    p.fill(col * cell + mid + k, y + 4, col * cell + mid + k + 1, y + cell - 4, DARK)
        for col in (3, 7):
            p.fill(col * cell, y, col * cell + cell, y + cell, tracks[row])
            if col == 3:
                p.fill(col * cell, y, col * cell + 1, y + cell, BLACK)
            else:
                p.fill(col * cell, y, col * cell + cell, y + 1, BLACK)
        p.fill(8 * cell, y, 9 * cell, y + cell, grey(0x5A))
    p.save('scrollbar_skin.png')


def taskbar_header(width=200, height=20):
    p = Picture(width, height)
    for y in range(height):
        v = 0x9A - (0x9A - 0x5A) * y // (height - 1)
        p.fill(0, y, width, y + 1, grey(v))
    p.draw3d(0, 0, width, height, grey(0xB2), grey(0x32))
    p.save('taskbar_header.png')


def buttons(size=24):
    """A play button in four states: normal, hot, pressed, disabled."""
    looks = {'normal': (grey(0x5A), grey(0xE0)), 'hot': (grey(0x7B), grey(0xFF)),
             'pressed': (grey(0x3B), grey(0xC8)), 'disabled': (grey(0x46), grey(0x80))}
    for name, (back, mark) in looks.items():
        p = Picture(size, size, back)
        p.draw3d(0, 0, size, size, grey(0x82), grey(0x35))
        for i in range(size // 2):
            half = i if i < size // 4 else size // 2 - 1 - i
            p.fill(size // 3, size // 4 + i, size // 3 + half + 1, size // 4 + i + 1, mark)
        p.save('button_%s.png' % name)


if __name__ == '__main__':
    scrollbar_skin()
    taskbar_header()
    buttons()
