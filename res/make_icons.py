#!/usr/bin/env python3
"""Writes the program's own icons (res/icons/<id>.png) with only the standard
library. 151 is the face shown for a player without a portrait: a head and
shoulders in grey-blue on a transparent ground, 32 x 32. 261 to 265 are the
suit buttons' icons, 20 x 20 on a transparent ground: 261 clubs, 262 diamonds,
263 hearts, 265 spades and 264 the five of hearts (a heart with a 5). The
bidding dialog's: 150, the 20 x 20 mark of each row of bids (a gold token);
269 and 270, the 16 x 16 arrows of its -5 and +5 buttons. The trump dialog's
suit buttons, 32 x 32: 276 diamonds, 277 clubs, 278 hearts, 279 spades. The
chat pane's face button: 152, a 16 x 16 smiling face. Run
again after a change; the output is the same every time."""

import os
import sys

from glyphs import digit_mask
from imagefiles import png_bytes

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")

RED = (214, 24, 32)
BLACK = (24, 24, 28)


def face(x, y):
    skin, shirt, edge = (236, 200, 160, 255), (70, 100, 150, 255), (40, 50, 70, 255)
    cx, cy = 15.5, 11.5
    d_head = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d_head <= 7.5:
        if d_head > 6.6:
            return edge
        if y in (10, 11) and x in (12, 13, 18, 19):
            return edge  # eyes
        if y == 15 and 13 <= x <= 18:
            return edge  # mouth
        return skin
    # shoulders: the top of an ellipse below the head
    dx, dy = (x - cx) / 13.0, (y - 31.5) / 11.0
    d_body = (dx * dx + dy * dy) ** 0.5
    if d_body <= 1.0 and y >= 20:
        return edge if d_body > 0.9 else shirt
    return (0, 0, 0, 0)


# Suit shapes in unit coordinates: u, v in -1..1, v downwards; True inside.

def heart(u, v):
    x, y = u * 1.18, -v * 1.15 + 0.12
    return (x * x + y * y - 1) ** 3 - x * x * y ** 3 <= 0


def diamond(u, v):
    return abs(u) / 0.78 + abs(v) / 1.0 <= 1.0


def spade(u, v):
    if heart(u / 0.82, -(v + 0.2) / 0.82):
        return True
    return stem(u, v)


def stem(u, v):
    # a flared foot under spades and clubs
    if 0.2 <= v <= 0.98:
        half = 0.07 + (v - 0.2) * 0.42
        return abs(u) <= half
    return False


def club(u, v):
    r = 0.34
    for cx, cy in ((0.0, -0.55), (-0.48, -0.02), (0.48, -0.02)):
        if (u - cx) ** 2 + (v - cy) ** 2 <= r * r:
            return True
    if abs(u) <= 0.2 and -0.5 <= v <= 0.05:
        return True
    return stem(u, v)


def coverage(shape, x, y, size, margin=1.0, n=4):
    """Part of pixel (x, y) inside the shape drawn over size x size with a margin, by n x n samples."""
    inside = 0
    scale = (size - 2 * margin) / 2.0
    for j in range(n):
        for i in range(n):
            u = (x + (i + 0.5) / n - size / 2.0) / scale
            v = (y + (j + 0.5) / n - size / 2.0) / scale
            inside += shape(u, v)
    return inside / (n * n)


def suit_icon(shape, colour, size=20):
    def pixel(x, y):
        a = coverage(shape, x, y, size)
        return colour + (int(round(a * 255)),)
    return pixel


def five_of_hearts(size=20):
    five = {(x + 7, y + 4) for x, y in digit_mask(5, 6, 9, 2)}

    def pixel(x, y):
        if (x, y) in five:
            return (255, 244, 170, 255)
        a = coverage(heart, x, y, size, margin=0.0)
        return RED + (int(round(a * 255)),)
    return pixel


def token(size=20):
    """A gold token with a darker rim and a lighter upper left."""
    rim, gold, shine = (150, 100, 20), (226, 176, 48), (250, 226, 140)
    c = (size - 1) / 2.0

    def pixel(x, y):
        inside = 0
        edge = 0
        light = 0
        n = 4
        for j in range(n):
            for i in range(n):
                u = x + (i + 0.5) / n - 0.5 - c
                v = y + (j + 0.5) / n - 0.5 - c
                d = (u * u + v * v) ** 0.5
                if d <= c - 0.5:
                    inside += 1
                    if d > c - 2.2:
                        edge += 1
                    elif (u + 2.5) ** 2 + (v + 2.5) ** 2 <= 9.0:
                        light += 1
        if inside == 0:
            return (0, 0, 0, 0)
        colour = rim if edge * 2 >= inside else (shine if light * 2 >= inside else gold)
        return colour + (int(round(inside * 255 / (n * n))),)
    return pixel


def arrow(up, size=16):
    """A solid triangle pointing up or down, dark on a transparent ground."""
    colour = (30, 60, 30)

    def inside(u, v):
        # u, v in -1..1; the apex at the top for up
        if not up:
            v = -v
        if v < -0.75 or v > 0.55:
            return False
        half = (v + 0.75) / 1.3 * 0.85
        return abs(u) <= half

    def pixel(x, y):
        a = coverage(inside, x, y, size, margin=1.5)
        return colour + (int(round(a * 255)),)
    return pixel


def smiley(size=16):
    yellow, rim, ink = (250, 210, 50), (170, 110, 10), (60, 40, 10)
    c = (size - 1) / 2.0

    def inside(u, v):
        return u * u + v * v <= 1.0

    def pixel(x, y):
        u, v = (x - c) / (size / 2.0), (y - c) / (size / 2.0)
        a = coverage(inside, x, y, size, margin=0.5)
        if a == 0:
            return (0, 0, 0, 0)
        d = (u * u + v * v) ** 0.5
        colour = yellow
        if d > 0.8:
            colour = rim
        elif abs(v + 0.28) < 0.14 and 0.2 < abs(u) < 0.45:
            colour = ink  # eyes
        elif 0.18 < v < 0.52 and abs(u) < 0.5 and abs((u * u + (v - 0.05) ** 2) ** 0.5 - 0.42) < 0.08:
            colour = ink  # mouth
        return colour + (int(round(a * 255)),)
    return pixel


ICONS = {
    150: (20, 20, token()),
    152: (16, 16, smiley()),
    151: (32, 32, face),
    261: (20, 20, suit_icon(club, BLACK)),
    262: (20, 20, suit_icon(diamond, RED)),
    263: (20, 20, suit_icon(heart, RED)),
    264: (20, 20, five_of_hearts()),
    265: (20, 20, suit_icon(spade, BLACK)),
    269: (16, 16, arrow(up=False)),
    270: (16, 16, arrow(up=True)),
    276: (32, 32, suit_icon(diamond, RED, 32)),
    277: (32, 32, suit_icon(club, BLACK, 32)),
    278: (32, 32, suit_icon(heart, RED, 32)),
    279: (32, 32, suit_icon(spade, BLACK, 32)),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for ident, (w, h, pixel) in ICONS.items():
        with open(os.path.join(OUT, "%d.png" % ident), "wb") as f:
            f.write(png_bytes(w, h, pixel, alpha=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
