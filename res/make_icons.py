#!/usr/bin/env python3
"""Writes the program's own icons (res/icons/<id>.png) with only the standard
library. 151 is the face shown for a player without a portrait: a head and
shoulders in grey-blue on a transparent ground, 32 x 32. Run again after a
change; the output is the same every time."""

import os
import sys

from imagefiles import png_bytes

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")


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


ICONS = {151: (32, 32, face)}


def main():
    os.makedirs(OUT, exist_ok=True)
    for ident, (w, h, pixel) in ICONS.items():
        with open(os.path.join(OUT, "%d.png" % ident), "wb") as f:
            f.write(png_bytes(w, h, pixel, alpha=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
