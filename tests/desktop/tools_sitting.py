#!/usr/bin/env python3
"""The drawing tools in the real window: add a picture, draw a line and a filled rectangle at 300 %
with the mouse, undo the rectangle with Ctrl+Z, save, and quit. The saved file must hold the line
and not the rectangle.

Usage: tools_sitting.py path/to/qorpicg
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

COLOUR = 200           # swatch row 5, column 0
LINE = [(c, 2) for c in range(2, 21)]
RECT = [(c, r) for r in range(8, 13) for c in range(5, 11)]


def square(c, r):
    """A screen point inside picture pixel (c, r) at 300 %."""
    return 5 + 3 * c + 1, 14 + 3 * r + 1


def drag(s, a, b):
    s.move(*square(*a))
    s._xdotool("mousedown", "1")
    time.sleep(0.3)
    x0, y0 = square(*a)
    x1, y1 = square(*b)
    for i in range(1, 6):   # the line follows the pointer on its way
        s.move(x0 + (x1 - x0) * i // 5, y0 + (y1 - y0) * i // 5, settle=0.1)
    time.sleep(0.3)
    s._xdotool("mouseup", "1")
    time.sleep(0.5)


def main():
    exe = os.path.abspath(sys.argv[1])
    work = xsession.workdir()
    ok = False
    try:
        with xsession.Session(exe, work) as s:
            s.click(325, 27)                       # Add Pic: 24 x 24 as offered
            s.key("Return")
            s.key("Return", settle=1.0)
            s.click(7, 225)                        # colour 200
            s.click(270, 38)                       # 300%
            s.key("l")
            drag(s, LINE[0], LINE[-1])
            s.key("shift+r")
            drag(s, (10, 12), (5, 8))
            s.screenshot(os.path.join(work, "drawn.png"))
            s.key("ctrl+z", settle=0.8)
            s.menu(0, 1)                           # File / Save All
            s.file_dialog("t.cif", "temp.img")
            s.key("Escape")
            s.key("y")
            status = s.wait_exit()
        failures = []
        if status != 0:
            failures.append("exit status %r, want 0" % status)
        path = os.path.join(work, "t.cif")
        data = open(path, "rb").read() if os.path.exists(path) else b""
        if len(data) != 12 + 24 * 24:
            failures.append("t.cif has %d bytes, want one 24 x 24 picture" % len(data))
        else:
            w, h = struct.unpack_from("<HH", data, 4)
            pixels = data[12:]
            want = bytearray(24 * 24)
            for c, r in LINE:
                want[r * 24 + c] = COLOUR
            if (w, h) != (24, 24) or pixels != bytes(want):
                drawn = sorted((i % 24, i // 24) for i, v in enumerate(pixels) if v)
                failures.append("the picture holds %r, want the line alone" % drawn)
        ok = xsession.verdict("tools sitting", failures, work)
    finally:
        if ok:
            xsession.cleanup(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
