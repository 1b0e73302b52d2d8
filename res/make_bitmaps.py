#!/usr/bin/env python3
"""Writes the program's bitmaps of the card table (res/bitmaps/<id>.bmp, 24-bit BMP) with only the standard library.
Each is drawn on its key colour, which the table leaves out when it draws it:

  160  143 x 23  clock digits 0..9, 13 px each at x = 13 d, on pure green
  273   28 x 28  a five of hearts taken: a red heart with a 5, on white
  274   28 x 28  a five of hearts lost: a grey heart with a 5, crossed out, on white
  281   10 x 10  the bottom mark: a small yellow diamond, on black
  284  108 x 30  the trusteeship picture, "托管中" on a plate, on black
  306  200 x 35  banner digits 0..9, 20 px each at x = 20 d, on black
  307  285 x 35  the remaining-count banner, "还需选择 .. 张" with room for two banner digits at x 212..251, on black
  308   79 x 42  offline: a plug pulled out of its socket, on black
  162   32 x 32  the face of a player without a portrait (the exit-request popup): the icon 151's head and
                 shoulders on a light grey square; no key colour, every pixel shows

No drawn pixel is ever the key colour. Run again after a change; the output is the same every time."""

import os
import sys

from glyphs import digit_mask, outline, text_mask
from imagefiles import bmp_bytes, write
from make_icons import coverage, face, heart

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "bitmaps")

GREEN = (0, 255, 0)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
MAGENTA = (255, 0, 255)

YELLOW = (255, 224, 40)
BROWN = (70, 36, 4)


class Canvas:
    def __init__(self, width, height, key):
        self.width, self.height, self.key = width, height, key
        self.rows = [[key] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            assert colour != self.key
            self.rows[y][x] = colour

    def ink(self, pixels, colour, dx=0, dy=0):
        for x, y in pixels:
            self.put(x + dx, y + dy, colour)

    def outlined(self, pixels, colour, edge, dx=0, dy=0):
        self.ink(outline(pixels), edge, dx, dy)
        self.ink(pixels, colour, dx, dy)

    def rounded(self, left, top, width, height, radius, fill, edge):
        for y in range(top, top + height):
            for x in range(left, left + width):
                cx = min(max(x, left + radius), left + width - 1 - radius)
                cy = min(max(y, top + radius), top + height - 1 - radius)
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if d <= radius:
                    self.put(x, y, edge if d > radius - 1.5 or x in (left, left + width - 1)
                             or y in (top, top + height - 1) else fill)

    def bmp(self):
        return bmp_bytes(self.width, self.height, lambda x, y: self.rows[y][x])


def thick_line(points, half):
    """The pixels within half a width of a polyline."""
    ink = set()
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 4) + 1
        for i in range(steps + 1):
            px, py = x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps
            for y in range(int(py - half) - 1, int(py + half) + 2):
                for x in range(int(px - half) - 1, int(px + half) + 2):
                    if (x - px) ** 2 + (y - py) ** 2 <= half * half:
                        ink.add((x, y))
    return ink


def digit_strip(count_width, cell, digit_w, digit_h, stroke, height, key, colour, edge):
    c = Canvas(count_width, height, key)
    top = (height - digit_h) // 2
    left = (cell - digit_w) // 2
    for d in range(10):
        c.outlined(digit_mask(d, digit_w, digit_h, stroke), colour, edge, d * cell + left, top)
    return c


def clock_digits():
    return digit_strip(143, 13, 9, 19, 2, 23, GREEN, YELLOW, BROWN)


def banner_digits():
    return digit_strip(200, 20, 14, 29, 4, 35, BLACK, YELLOW, (120, 50, 6))


def five_mark(lost):
    c = Canvas(28, 28, WHITE)
    body, rim = ((160, 160, 168), (96, 96, 104)) if lost else ((220, 28, 36), (120, 10, 16))
    shape = set()
    for y in range(28):
        for x in range(28):
            if coverage(heart, x, y, 28, margin=1.5, n=3) >= 0.5:
                shape.add((x, y))
    c.ink(shape, body)
    c.ink({p for p in shape if any(q not in shape for q in
                                     ((p[0] + 1, p[1]), (p[0] - 1, p[1]), (p[0], p[1] + 1), (p[0], p[1] - 1)))}, rim)
    c.ink(digit_mask(5, 8, 13, 3), (250, 246, 200) if not lost else (236, 236, 236), 10, 6)
    if lost:
        cross = set()
        for i in range(4, 24):
            for w in (0, 1):
                cross.add((i + w, i))
                cross.add((27 - i - w, i))
        c.outlined(cross, (200, 20, 20), (90, 0, 0))
    return c


def bottom_mark():
    c = Canvas(10, 10, BLACK)
    for y in range(10):
        for x in range(10):
            d = abs(x - 4.5) + abs(y - 4.5)
            if d <= 4.6:
                c.put(x, y, (255, 150, 20) if d > 3.2 else (255, 236, 60))
    return c


def plate_text(width, height, text, fill, edge, colour, rim, key=BLACK):
    c = Canvas(width, height, key)
    c.rounded(0, 0, width, height, 7, fill, edge)
    w, h, ink = text_mask(text)
    c.outlined(ink, colour, rim, (width - w) // 2, (height - h) // 2)
    return c


def trustee():
    return plate_text(108, 30, "托管中", (40, 70, 150), (150, 190, 255), (255, 255, 210), (10, 24, 60))


def banner():
    c = Canvas(285, 35, BLACK)
    c.rounded(0, 0, 285, 35, 9, (110, 24, 20), (250, 200, 80))
    # a small fan of three cards on the left
    for n, (x0, y0) in enumerate(((18, 9), (30, 7), (42, 5))):
        for y in range(y0, y0 + 22):
            for x in range(x0, x0 + 16):
                rim = x in (x0, x0 + 15) or y in (y0, y0 + 21)
                c.put(x, y, (60, 60, 70) if rim else (246, 244, 236))
        pip = (200, 20, 30) if n != 1 else (30, 30, 36)
        for y in range(y0 + 3, y0 + 8):
            for x in range(x0 + 3, x0 + 8):
                if abs(x - x0 - 5) + abs(y - y0 - 5) <= 2:
                    c.put(x, y, pip)
    w, h, ink = text_mask("还需选择")
    c.outlined(ink, (255, 244, 200), (60, 8, 4), 204 - w, (35 - h) // 2)
    w, h, ink = text_mask("张")
    c.outlined(ink, (255, 244, 200), (60, 8, 4), 257, (35 - h) // 2)
    return c


def offline():
    c = Canvas(79, 42, BLACK)
    grey, dark, copper = (180, 184, 192), (90, 94, 104), (230, 150, 60)
    # the cable coming in from the left and the plug at its end
    for y in range(19, 24):
        for x in range(0, 10):
            c.put(x, y, dark)
    c.rounded(10, 12, 16, 19, 4, grey, dark)
    for y in (15, 26):
        for x in range(26, 34):
            c.put(x, y, copper)
            c.put(x, y + 1, copper)
    # the socket on the right, with its two holes
    c.rounded(50, 8, 22, 27, 5, grey, dark)
    for y in (15, 26):
        for x in range(50, 56):
            c.put(x, y, dark)
            c.put(x, y + 1, dark)
    # a red flash in the gap between them
    c.outlined(thick_line(((43, 3), (36, 19), (44, 22), (37, 39)), 1.3), (240, 40, 30), (110, 10, 10))
    return c


def default_face():
    ground = (212, 216, 222)
    c = Canvas(32, 32, MAGENTA)
    for y in range(32):
        for x in range(32):
            r, g, b, a = face(x, y)
            c.put(x, y, (r, g, b) if a else ground)
    return c


BITMAPS = {
    160: clock_digits,
    162: default_face,
    273: lambda: five_mark(False),
    274: lambda: five_mark(True),
    281: bottom_mark,
    284: trustee,
    306: banner_digits,
    307: banner,
    308: offline,
}


def main():
    for ident, make in BITMAPS.items():
        write(os.path.join(OUT, "%d.bmp" % ident), make().bmp())
    return 0


if __name__ == "__main__":
    sys.exit(main())
