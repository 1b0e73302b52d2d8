#!/usr/bin/env python3
"""Writes the client's skin folders (res/skins/<name>/) with only the standard
library: each skin gets a skin.ini, small PNG and BMP bitmaps drawn from a
palette, and a skin.ico (one PNG image inside an icon file). Run again after a
change; the output is the same every time."""

import os
import struct
import sys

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


def cloth(base, dark):
    # a small woven check that tiles seamlessly at 32 x 32
    return lambda x, y: dark if (x // 4 + y // 4) % 2 == 0 and (x + y) % 3 == 0 else base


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


def label_box(width, height, face, edge):
    def pixel(x, y):
        if x in (0, width - 1) or y in (0, height - 1):
            return edge
        return face
    return pixel


def wait_frame(n, face, dot):
    # four frames of a dot walking along a bar
    def pixel(x, y):
        if abs(x - (8 + n * 16)) <= 4 and abs(y - 8) <= 4:
            return dot
        return face
    return pixel


SKINS = [
    {
        "folder": "skin1",
        "name": "青绿桌布",
        "dark": (26, 70, 46), "light": (66, 148, 115), "face": (214, 220, 204), "edge": (64, 64, 64),
        "table": "0 64 0", "waitfg": "46 70 26", "waitbg": "115 148 66",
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
        "table": "20 40 110", "waitfg": "90 40 20", "waitbg": "190 110 70",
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
    files = {
        "SplitterVerBK": ("splitter_ver.png", png_bytes(vw, 32, horizontal(light, dark, vw))),
        "SplitterHorBK": ("splitter_hor.png", png_bytes(32, hh, vertical(light, dark, hh))),
        "Operate2BK": ("operate2.png", png_bytes(64, 64, vertical(light, dark, 64))),
        "OperateBK": ("operate.png", png_bytes(64, 64, vertical(face, light, 64))),
        "CornerRightTop": ("corner_rt.png", png_bytes(16, 16, corner(16, dark, light))),
        "DlgBarBK": ("dlgbar.bmp", bmp_bytes(64, 32, vertical(face, light, 32))),
        "TableCloth": ("tablecloth.png", png_bytes(32, 32, cloth(dark, light))),
        "waitbottom": ("waitbottom.png", png_bytes(96, 24, label_box(96, 24, face, edge))),
        "waitcall": ("waitcall.png", png_bytes(96, 24, label_box(96, 24, light, edge))),
        "AppSrcBack": ("appsrcback.png", png_bytes(240, 140, rounded(240, 140, 12, vertical(face, light, 140)))),
        "CommDlgBK": ("commdlg.png", png_bytes(300, 90, vertical(face, light, 90))),
    }
    for name, (file, data) in files.items():
        write(os.path.join(d, file), data)
    write(os.path.join(d, "skin.ico"), ico_bytes(png_bytes(32, 32, rounded(32, 32, 6, vertical(light, dark, 32)))))
    if s["waitsolo"]:
        for n in range(4):
            write(os.path.join(d, "waitsolo%d.png" % n), png_bytes(72, 16, wait_frame(n, face, dark)))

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
              "TableColor=" + s["table"], ""]
    lines += ["[SysColors]"] + ["%s=%d %d %d" % ((key,) + rgb) for key, rgb in s["sys"].items()] + [""]
    write(os.path.join(d, "skin.ini"), "\n".join(lines).encode("utf-8"))


def main():
    for s in SKINS:
        make_skin(s)
    return 0


if __name__ == "__main__":
    sys.exit(main())
