#!/usr/bin/env python3
"""Writes the client's skin folders (res/skins/<name>/) with only the standard
library: each skin gets a skin.ini, small PNG and BMP bitmaps drawn from a
palette, and a skin.ico (one PNG image inside an icon file). The card table's
pictures: a felt cloth of the skin's own colour ("TableCloth", 64 x 64, tiles
seamlessly) with the table colour its average; the wait pictures "waitbottom"
and "waitcall" (224 x 30, "等待庄家扣底" and "等待庄家叫主" on a plate, magenta
around it); the QR popup's background "AppSrcBack" (190 x 230, magenta
corners, a white square at (35, 40)-(147, 152) for the code); and in the first
skin the four frames of the waiting animation, waitsolo0..3.png (295 x 28,
"等待中" and four dots lit in turn, transparent around a bar). Run again after
a change; the output is the same every time."""

import math
import os
import struct
import sys

from glyphs import outline, text_mask
from imagefiles import bmp_bytes, png_bytes, write

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "skins")

MAGENTA = (255, 0, 255)  # key colour of window shapes


def ico_bytes(png):
    """An icon file holding one 32 x 32 PNG image."""
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def vertical(top, bottom, height):
    return lambda x, y: mix(top, bottom, y / max(1, height - 1))


def horizontal(left, right, width):
    return lambda x, y: mix(left, right, x / max(1, width - 1))


def rounded(width, height, radius, inner):
    """A picture whose corners outside the radius are the key colour."""
    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
            return MAGENTA
        return inner(x, y)
    return pixel


def corner(size, dark, light):
    # a quarter disc in the top-right corner on the key colour
    def pixel(x, y):
        if (size - 1 - x) ** 2 + y ** 2 <= (size - 1) ** 2:
            return mix(light, dark, y / max(1, size - 1))
        return MAGENTA
    return pixel


def felt(base, seed):
    """A felt cloth: fine per-pixel grain, a faint twill and a soft cloud, all periodic in 64 so it tiles."""
    def grain(x, y):
        h = (x * 73856093 ^ y * 19349663 ^ seed * 83492791) & 0xFFFFFFFF
        h = (h ^ (h >> 13)) * 1274126177 & 0xFFFFFFFF
        return ((h >> 8) & 0xFF) / 255.0 - 0.5

    def pixel(x, y):
        cloud = 0.5 * (math.sin(2 * math.pi * (x + 2 * y) / 64) + math.sin(2 * math.pi * (3 * x - y) / 64))
        twill = 1.0 if (x + y) % 4 == 0 else 0.0
        k = 1.0 + 0.16 * grain(x, y) + 0.05 * cloud - 0.05 * twill
        return tuple(max(0, min(255, int(round(c * k)))) for c in base)
    return pixel


def average(pixel, width, height):
    total = [0, 0, 0]
    for y in range(height):
        for x in range(width):
            for i, c in enumerate(pixel(x, y)):
                total[i] += c
    return tuple(int(round(t / (width * height))) for t in total)


def plate(width, height, radius, fill, edge, text, ink, rim, key):
    """A rounded plate with a text centred on it, key colour around it: pixel(x, y)."""
    w, h, glyph = text_mask(text)
    dx, dy = (width - w) // 2, (height - h) // 2
    glyph = {(x + dx, y + dy) for x, y in glyph}
    ring = outline(glyph)

    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > radius:
            return key
        if (x, y) in glyph:
            return ink
        if (x, y) in ring:
            return rim
        if d > radius - 1.5 or x in (0, width - 1) or y in (0, height - 1):
            return edge
        return fill
    return pixel


def wait_frame(n, fill, edge):
    """Frame n of the waiting animation: "等待中" and four dots, dot n lit; RGBA."""
    width, height, radius = 295, 28, 10
    w, h, glyph = text_mask("等待中")
    dots_w = 4 * 16
    left = (width - (w + 12 + dots_w)) // 2
    glyph = {(x + left, y + (height - h) // 2) for x, y in glyph}
    ring = outline(glyph)
    centres = [(left + w + 12 + 8 + 16 * k, height // 2) for k in range(4)]

    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > radius:
            return (0, 0, 0, 0)
        if (x, y) in glyph:
            return (255, 246, 200, 255)
        if (x, y) in ring:
            return (20, 20, 20, 255)
        for k, (dx, dy) in enumerate(centres):
            r = ((x - dx) ** 2 + (y - dy) ** 2) ** 0.5
            if r <= 5:
                if k == n:
                    return (255, 214, 40, 255) if r <= 4 else (120, 70, 0, 255)
                return (110, 110, 110, 255) if r <= 4 else (50, 50, 50, 255)
        if d > radius - 1.5:
            return edge + (230,)
        return fill + (170,)
    return pixel


def qr_back(width, height, top, bottom, edge):
    """The QR popup's picture: magenta corners, a caption over a white square at (35, 40)-(147, 152)."""
    radius = 12
    w, h, glyph = text_mask("扫码下载")
    glyph = {(x + 91 - w // 2, y + 9) for x, y in glyph}
    ring = outline(glyph)

    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > radius:
            return MAGENTA
        if 35 <= x < 147 and 40 <= y < 152:
            return (255, 255, 255)
        if (33 <= x < 149 and 38 <= y < 154) or d > radius - 1.5 or x in (0, width - 1) or y in (0, height - 1):
            return edge
        if (x, y) in glyph:
            return (40, 30, 20)
        if (x, y) in ring:
            return (255, 255, 240)
        return mix(top, bottom, y / max(1, height - 1))
    return pixel


SKINS = [
    {
        "folder": "skin1",
        "name": "青绿桌布",
        "dark": (26, 70, 46), "light": (66, 148, 115), "face": (214, 220, 204), "edge": (64, 64, 64),
        "felt": (36, 118, 60), "waitfg": "46 70 26", "waitbg": "115 148 66",
        "frame": ("0 0 0", "128 128 128", "212 208 200", "255 255 255"),
        "btn": (60, 22, 2, 4), "splitter": (8, 6), "advert": (3, 3), "bkleft": 12,
        "waitsolo": True,
        # the skin layer's own colours, fed to every window (the system colours)
        "sys": {"ButtonFace": (214, 220, 204), "ButtonShadow": (124, 140, 112), "ButtonHighlight": (255, 255, 250),
                "Light3d": (230, 236, 222), "DarkShadow3d": (52, 64, 44), "GrayText": (128, 136, 120),
                "Menu": (214, 220, 204), "MenuText": (0, 0, 0), "Highlight": (38, 104, 68),
                "HighlightText": (255, 255, 255), "Window": (255, 255, 252), "WindowText": (0, 0, 0),
                "GridLine": (200, 210, 190), "InfoBk": (255, 255, 225), "InfoText": (0, 0, 0)},
    },
    {
        "folder": "skin2",
        "name": "深海蓝",
        "dark": (20, 40, 90), "light": (70, 110, 190), "face": (200, 210, 230), "edge": (30, 30, 60),
        "felt": (34, 70, 140), "waitfg": "90 40 20", "waitbg": "190 110 70",
        "frame": ("10 10 40", "90 90 140", "200 210 230", "240 245 255"),
        "btn": (64, 24, 1, 6), "splitter": (6, 5), "advert": (4, 2), "bkleft": 10,
        "waitsolo": False,
        "sys": {"ButtonFace": (200, 210, 230), "ButtonShadow": (104, 116, 150), "ButtonHighlight": (250, 252, 255),
                "Light3d": (222, 230, 244), "DarkShadow3d": (30, 36, 70), "GrayText": (120, 128, 150),
                "Menu": (244, 247, 253), "MenuText": (10, 16, 40), "Highlight": (40, 70, 150),
                "HighlightText": (255, 255, 255), "Window": (246, 249, 255), "WindowText": (10, 16, 40),
                "GridLine": (190, 200, 226), "InfoBk": (236, 242, 255), "InfoText": (10, 16, 40)},
    },
]


def make_skin(s):
    d = os.path.join(OUT, s["folder"])
    dark, light, face, edge = s["dark"], s["light"], s["face"], s["edge"]
    vw, hh = s["splitter"]
    cloth = felt(s["felt"], 1 if s["folder"] == "skin1" else 2)
    table = "%d %d %d" % average(cloth, 64, 64)
    ink, rim = (255, 240, 150), (20, 16, 8)
    files = {
        "SplitterVerBK": ("splitter_ver.png", png_bytes(vw, 32, horizontal(light, dark, vw))),
        "SplitterHorBK": ("splitter_hor.png", png_bytes(32, hh, vertical(light, dark, hh))),
        "Operate2BK": ("operate2.png", png_bytes(64, 64, vertical(light, dark, 64))),
        "OperateBK": ("operate.png", png_bytes(64, 64, vertical(face, light, 64))),
        "CornerRightTop": ("corner_rt.png", png_bytes(16, 16, corner(16, dark, light))),
        "DlgBarBK": ("dlgbar.bmp", bmp_bytes(64, 32, vertical(face, light, 32))),
        "TableCloth": ("tablecloth.png", png_bytes(64, 64, cloth)),
        "waitbottom": ("waitbottom.png", png_bytes(224, 30, plate(224, 30, 8, dark, light, "等待庄家扣底", ink, rim,
                                                                  MAGENTA))),
        "waitcall": ("waitcall.png", png_bytes(224, 30, plate(224, 30, 8, dark, light, "等待庄家叫主", ink, rim,
                                                              MAGENTA))),
        "AppSrcBack": ("appsrcback.png", png_bytes(190, 230, qr_back(190, 230, face, light, edge))),
        "CommDlgBK": ("commdlg.png", png_bytes(300, 90, vertical(face, light, 90))),
    }
    for name, (file, data) in files.items():
        write(os.path.join(d, file), data)
    write(os.path.join(d, "skin.ico"), ico_bytes(png_bytes(32, 32, rounded(32, 32, 6, vertical(light, dark, 32)))))
    if s["waitsolo"]:
        for n in range(4):
            write(os.path.join(d, "waitsolo%d.png" % n), png_bytes(295, 28, wait_frame(n, dark, light), alpha=True))

    bw, bh, btop, bint = s["btn"]
    lines = [
        "[SKIN]", "Name=" + s["name"], "",
        "[DLGBAR]", "AdvertLeft=%d" % s["advert"][0], "AdvertTop=%d" % s["advert"][1],
        "BTNWidth=%d" % bw, "BTNHeight=%d" % bh, "BTNTopOffset=%d" % btop, "BTNInterval=%d" % bint, "",
        "[SPLITTER]", "VerWidth=%d" % vw, "HorHeight=%d" % hh, "",
        "[FRAMECOLOR]", "LeftIn=%s" % s["frame"][0], "LeftOut=%s" % s["frame"][1],
        "RightIn=%s" % s["frame"][2], "RightOut=%s" % s["frame"][3], "",
        "[BitmapResource]", "DlgBarBKLeftWidth=%d" % s["bkleft"],
    ]
    lines += ["%s=%s" % (name, file) for name, (file, _) in files.items()]
    lines += ["", "[CommColors]", "WaitBarfg=" + s["waitfg"], "WaitBarbg=" + s["waitbg"],
              "TableColor=" + table, ""]
    lines += ["[SysColors]"] + ["%s=%d %d %d" % ((key,) + rgb) for key, rgb in s["sys"].items()] + [""]
    write(os.path.join(d, "skin.ini"), "\n".join(lines).encode("utf-8"))


def main():
    for s in SKINS:
        make_skin(s)
    return 0


if __name__ == "__main__":
    sys.exit(main())
