#!/usr/bin/env python3
"""Writes the chat's emoticon pictures (res/faces/<id>.bmp, 20 x 20, 24-bit,
white is transparent) and res/faces/face.ini ([Remark] <id>=tooltip) with only
the standard library. Each face is a round head with its own eyes, mouth and
colour. Run again after a change; the output is the same every time."""

import math
import os
import sys

from imagefiles import bmp_bytes, write

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "faces")
SIZE = 20
WHITE = (255, 255, 255)
INK = (60, 40, 20)

# Head colours: never pure white, which the picker keys out.
HEADS = {
    "sun": ((255, 214, 64), (214, 150, 20)),
    "red": ((250, 120, 100), (190, 60, 50)),
    "green": ((140, 210, 110), (70, 150, 60)),
    "blue": ((120, 180, 240), (50, 110, 190)),
    "violet": ((200, 150, 230), (130, 80, 170)),
}

# id: (tooltip, head, eyes, mouth, extra)
FACES = [
    ("微笑", "sun", "dot", "smile", None),
    ("大笑", "sun", "dot", "grin", None),
    ("眨眼", "sun", "wink", "smile", None),
    ("开心", "sun", "happy", "grin", None),
    ("惊讶", "sun", "wide", "o", None),
    ("难过", "blue", "dot", "frown", None),
    ("哭泣", "blue", "dot", "frown", "tear"),
    ("生气", "red", "angry", "frown", None),
    ("发怒", "red", "angry", "flat", "steam"),
    ("害羞", "sun", "happy", "smile", "blush"),
    ("得意", "sun", "shades", "smile", None),
    ("酷", "blue", "shades", "flat", None),
    ("无语", "sun", "dot", "flat", None),
    ("疑问", "sun", "dot", "flat", "question"),
    ("睡觉", "violet", "closed", "o", "zz"),
    ("困", "violet", "closed", "flat", None),
    ("晕", "green", "cross", "o", None),
    ("恶心", "green", "dot", "wave", None),
    ("调皮", "sun", "wink", "tongue", None),
    ("吐舌", "sun", "dot", "tongue", None),
    ("亲亲", "red", "closed", "kiss", "blush"),
    ("色", "red", "heart", "grin", None),
    ("流汗", "sun", "dot", "flat", "sweat"),
    ("偷笑", "sun", "happy", "smile", "hand"),
    ("鄙视", "green", "side", "flat", None),
    ("委屈", "blue", "wide", "wave", "tear"),
    ("奋斗", "red", "angry", "grin", "band"),
    ("再见", "sun", "happy", "smile", "wave_hand"),
    ("惊恐", "blue", "wide", "o", "sweat"),
    ("傲慢", "violet", "side", "smile", None),
    ("憨笑", "sun", "closed", "grin", None),
    ("可爱", "violet", "wide", "smile", "blush"),
    ("抓狂", "red", "cross", "grin", None),
    ("冷汗", "blue", "dot", "frown", "sweat"),
    ("坏笑", "violet", "wink", "smile", None),
    ("加油", "green", "happy", "grin", "band"),
    ("鼓掌", "sun", "happy", "o", "hand"),
    ("发呆", "green", "wide", "flat", None),
    ("闭嘴", "sun", "dot", "zip", None),
    ("胜利", "green", "shades", "grin", None),
]


def face_pixels(head, eyes, mouth, extra):
    face, rim = HEADS[head]
    px = [[WHITE] * SIZE for _ in range(SIZE)]
    c, r = 9.5, 8.6

    def put(x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y][x] = colour

    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - c, y - c)
            if d <= r - 1:
                # A little light from the top left.
                t = max(0.0, min(1.0, (x + y) / (2.0 * SIZE)))
                px[y][x] = tuple(int(face[i] * (1.08 - 0.25 * t)) if face[i] * 1.08 < 255 else face[i]
                                 for i in range(3))
            elif d <= r:
                px[y][x] = rim

    def eye(x, y, kind, left):
        if kind == "dot":
            for dx, dy in ((0, 0), (0, 1)):
                put(x + dx, y + dy, INK)
        elif kind == "wide":
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    put(x + dx, y + dy, (250, 250, 250) if (dx or dy) else INK)
            put(x, y, INK)
        elif kind == "wink" and not left:
            for dx in (-1, 0, 1):
                put(x + dx, y + 1, INK)
        elif kind == "wink":
            eye(x, y, "dot", left)
        elif kind == "happy":
            put(x - 1, y + 1, INK), put(x, y, INK), put(x + 1, y + 1, INK)
        elif kind == "closed":
            put(x - 1, y, INK), put(x, y + 1, INK), put(x + 1, y, INK)
        elif kind == "angry":
            put(x, y + 1, INK)
            if left:
                put(x - 1, y - 1, INK), put(x, y, INK)
            else:
                put(x + 1, y - 1, INK), put(x, y, INK)
        elif kind == "cross":
            for d in (-1, 0, 1):
                put(x + d, y + d, INK), put(x + d, y - d, INK)
        elif kind == "heart":
            for dx, dy in ((-1, -1), (1, -1), (-1, 0), (0, 0), (1, 0), (0, 1)):
                put(x + dx, y + dy, (220, 20, 60))
        elif kind == "side":
            put(x + 1, y, INK), put(x + 1, y + 1, INK), put(x - 1, y, (250, 250, 250))
        elif kind == "shades":
            for dx in (-2, -1, 0, 1, 2):
                put(x + dx, y, (20, 20, 30)), put(x + dx, y + 1, (20, 20, 30))

    eye(6, 7, eyes, True)
    eye(13, 7, eyes, False)
    if eyes == "shades":
        for x in range(8, 12):
            put(x, 7, (20, 20, 30))

    red = (170, 30, 40)
    if mouth == "smile":
        for x, y in ((6, 12), (7, 13), (8, 14), (9, 14), (10, 14), (11, 14), (12, 13), (13, 12)):
            put(x, y, INK)
    elif mouth == "grin":
        for x in range(6, 14):
            put(x, 12, INK)
        for x in range(7, 13):
            put(x, 13, red)
        for x in range(8, 12):
            put(x, 14, INK)
    elif mouth == "frown":
        for x, y in ((6, 15), (7, 14), (8, 13), (9, 13), (10, 13), (11, 13), (12, 14), (13, 15)):
            put(x, y, INK)
    elif mouth == "o":
        for x, y in ((9, 12), (10, 12), (8, 13), (11, 13), (8, 14), (11, 14), (9, 15), (10, 15)):
            put(x, y, INK)
        put(9, 13, red), put(10, 13, red), put(9, 14, red), put(10, 14, red)
    elif mouth == "flat":
        for x in range(7, 13):
            put(x, 13, INK)
    elif mouth == "wave":
        for x in range(6, 14):
            put(x, 13 + (x % 2), INK)
    elif mouth == "tongue":
        for x in range(6, 14):
            put(x, 12, INK)
        for x, y in ((9, 13), (10, 13), (9, 14), (10, 14), (11, 13)):
            put(x, y, (230, 80, 110))
    elif mouth == "kiss":
        put(10, 12, red), put(9, 13, red), put(10, 14, red), put(9, 15, red)
    elif mouth == "zip":
        for x in range(6, 14):
            put(x, 13, INK)
        for x in range(7, 13, 2):
            put(x, 12, INK), put(x, 14, INK)

    if extra == "tear":
        for y in range(9, 13):
            put(5, y, (60, 140, 230))
    elif extra == "blush":
        for x in (4, 5, 14, 15):
            put(x, 10, (240, 110, 120))
    elif extra == "sweat":
        put(15, 3, (60, 140, 230)), put(15, 4, (60, 140, 230)), put(16, 5, (60, 140, 230))
    elif extra == "steam":
        for x, y in ((2, 2), (3, 1), (16, 1), (17, 2)):
            put(x, y, (120, 120, 120))
    elif extra == "question":
        for x, y in ((15, 0), (16, 0), (17, 1), (16, 2), (16, 4)):
            put(x, y, (40, 80, 200))
    elif extra == "zz":
        for x, y in ((14, 0), (15, 0), (16, 0), (15, 1), (14, 2), (15, 2), (16, 2)):
            put(x, y, (80, 80, 160))
    elif extra == "hand":
        for x in range(12, 17):
            for y in range(14, 18):
                put(x, y, (240, 200, 140))
    elif extra == "band":
        for x in range(3, 17):
            put(x, 3, (210, 30, 30)), put(x, 4, (210, 30, 30))
    elif extra == "wave_hand":
        for x in range(15, 19):
            for y in range(10, 15):
                put(x, y, (240, 200, 140))
    return px


def main():
    lines = ["[Remark]"]
    for n, (tip, head, eyes, mouth, extra) in enumerate(FACES, start=1):
        px = face_pixels(head, eyes, mouth, extra)
        write(os.path.join(OUT, "%d.bmp" % n), bmp_bytes(SIZE, SIZE, lambda x, y: px[y][x]))
        lines.append("%d=%s" % (n, tip))
    write(os.path.join(OUT, "face.ini"), ("\n".join(lines) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
