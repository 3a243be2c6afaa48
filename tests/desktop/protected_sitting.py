#!/usr/bin/env python3
"""Protected colours in the real window: a settings file protects two colours of the folder's
palette; the editor, started on a picture, shows "protected 2" in its title from the start; a
filled rectangle over the whole picture, a flip and Rand leave every pixel of the protected
colours where it was; Ctrl+S saves, and the file holds them. Save Palette then keeps the marks
(the settings file's other lines stay). The editor quits with status 0.

Usage: protected_sitting.py path/to/qorpicg path/to/data
"""
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

W, H = 24, 16
PROTECTED = (44, 113)
COLOUR = 200           # swatch row 5, column 0


def picture():
    """Colours 30 to 33, with the protected ones on every fifth diagonal and a column of 113."""
    pixels = bytearray()
    for r in range(H):
        for c in range(W):
            pixels.append(44 if (c + r) % 5 == 0 else 113 if c == 3 else 30 + (c * 3 + r) % 4)
    return pixels


def square(c, r):
    """A screen point inside picture pixel (c, r) at 300 %."""
    return 5 + 3 * c + 1, 14 + 3 * r + 1


def main():
    exe = os.path.abspath(sys.argv[1])
    data = os.path.abspath(sys.argv[2])
    work = xsession.workdir()
    shutil.copy(os.path.join(data, "qorpicg.pal"), os.path.join(work, "qorpicg.pal"))
    before = picture()
    with open(os.path.join(work, "p.img"), "wb") as f:
        f.write(struct.pack("<hhHHHH", 0, 0, W, H, 0, W * H) + bytes(before))
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "qorpicg"))
    settings = os.path.join(config, "qorpicg", "settings")
    palette = os.path.realpath(os.path.join(work, "qorpicg.pal"))
    with open(settings, "w") as f:
        f.write("# kept by hand\npalette protected=44,113 not-for-matching=250-255 %s\n" % palette)
    with xsession.Session(exe, work, ["p.img"]) as s:
        titles = [s.title()]
        s.click(7, 225)                        # colour 200
        s.click(270, 38)                       # 300%
        s.key("shift+r")
        s.move(*square(0, 0))
        s._xdotool("mousedown", "1")
        time.sleep(0.3)
        s.move(*square(W - 1, H - 1), settle=0.5)
        s._xdotool("mouseup", "1")
        time.sleep(0.5)
        s.key("Escape")                        # the brush again
        s.key("h")
        s.click(270, 122)                      # Rand
        s.screenshot(os.path.join(work, "drawn.png"))
        s.key("ctrl+s", settle=1.0)
        s.menu(0, 5)                           # File / Save Palette, as offered
        s.key("Return", settle=1.5)
        s.move(300, 230)
        titles.append(s.title())
        s.key("Escape")
        s.key("y")
        status = s.wait_exit()
    failures = []
    if not titles[0].startswith("QorPicG - p.img - offsets 0, 0 - protected 2"):
        failures.append("at start the title is %r, want the protected count" % titles[0])
    if titles[1] != "QorPicG - p.img - offsets 0, 0 - protected 2":
        failures.append("after the saves the title is %r" % titles[1])
    got = open(os.path.join(work, "p.img"), "rb").read()
    pixels = bytearray(got[12:])
    if len(pixels) != W * H:
        failures.append("p.img holds %d pixels, want %d" % (len(pixels), W * H))
    else:
        moved = [(i % W, i // W) for i in range(W * H)
                 if before[i] in PROTECTED and pixels[i] != before[i]]
        if moved:
            failures.append("protected pixels changed at %r" % moved[:10])
        if COLOUR not in pixels:
            failures.append("the rectangle drew nothing")
        if sum(v in PROTECTED for v in pixels) != sum(v in PROTECTED for v in before):
            failures.append("the count of protected pixels changed")
    text = open(settings).read()
    want = "palette protected=44,113 not-for-matching=250-255 %s\n" % palette
    if not text.startswith("# kept by hand\n") or want not in text:
        failures.append("the settings file reads %r after Save Palette" % text)
    return xsession.finish("protected sitting", failures, work, status)


if __name__ == "__main__":
    sys.exit(main())
