#!/usr/bin/env python3
"""The drawing tools in the real window: add a picture and at 300 % draw two lines in a row with
the line tool (it stays chosen), a filled rectangle, undo it with Ctrl+Z, give the brush back with
Esc, make it 3 pixels square with ] and draw a fast freehand stroke (the pointer jumps: the stroke
is joined), save with Save All's dialog, paint once more with a brush of one pixel, move the picture
by its offsets with Alt+Right and Shift+Alt+Up (the window manager's keys aside, they reach the
editor) and save with Ctrl+S (no dialog), and quit. The file must hold what was drawn and not the
rectangle, and the offsets; the title names the tool, the brush's size and the offsets.

Usage: tools_sitting.py path/to/qorpicg
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

COLOUR = 200           # swatch row 5, column 0
LINES = [[(c, 2) for c in range(2, 21)], [(c, 5) for c in range(2, 21)]]
STROKE = [(c, r) for r in range(15, 18) for c in range(2, 21)]   # (3, 16) to (19, 16), 3 x 3
LATE = (12, 21)        # painted after the first save, saved by Ctrl+S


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


def saved(work):
    path = os.path.join(work, "t.cif")
    return open(path, "rb").read() if os.path.exists(path) else b""


def main():
    exe = os.path.abspath(sys.argv[1])
    work = xsession.workdir()
    with xsession.Session(exe, work) as s:
        s.click(325, 27)                       # Add Pic: 24 x 24 as offered
        s.key("Return")
        s.key("Return", settle=1.0)
        s.click(7, 225)                        # colour 200
        s.click(270, 38)                       # 300%
        s.key("l")
        for line in LINES:                     # the tool stays chosen for the second line
            drag(s, line[0], line[-1])
        titles = [s.title()]
        s.key("shift+r")
        drag(s, (10, 12), (5, 8))
        s.screenshot(os.path.join(work, "drawn.png"))
        s.key("ctrl+z", settle=0.8)
        s.key("Escape")                        # the brush again
        s.key("bracketright")
        s.key("bracketright")                  # 3 x 3
        s.move(*square(3, 16))
        titles.append(s.title())
        s._xdotool("mousedown", "1")
        time.sleep(0.3)
        s.move(*square(19, 16), settle=0.3)    # one jump: the stroke joins it
        s._xdotool("mouseup", "1")
        time.sleep(0.5)
        s.screenshot(os.path.join(work, "stroke.png"))
        s.menu(0, 1)                           # File / Save All
        s.file_dialog("t.cif", "temp.img")
        first = saved(work)
        s.key("bracketleft")
        s.key("bracketleft")
        s.click(*square(*LATE))
        s.key("alt+Right")
        s.key("shift+alt+Up")                  # offsets (1, -10)
        s.key("ctrl+s", settle=1.0)            # to t.cif, without a dialog
        s.move(300, 230)
        titles.append(s.title())
        s.key("Escape")
        s.key("y")
        status = s.wait_exit()
    failures = []
    if not titles[0].startswith("QorPicG - offsets 0, 0 - Line"):
        failures.append("the title %r does not name the line tool" % titles[0])
    if not titles[1].startswith("QorPicG - offsets 0, 0 - Brush 3x3"):
        failures.append("the title %r does not name the brush's size" % titles[1])
    if titles[2] != "QorPicG - t.cif - offsets 1, -10":
        failures.append("after Ctrl+S the title is %r, want 'QorPicG - t.cif - offsets 1, -10'"
                        % titles[2])
    data = saved(work)
    want = bytearray(24 * 24)
    for c, r in LINES[0] + LINES[1] + STROKE:
        want[r * 24 + c] = COLOUR
    for name, got, extra, offsets in (("the first save", first, [], (0, 0)),
                                      ("Ctrl+S", data, [LATE], (1, -10))):
        if len(got) != 12 + 24 * 24:
            failures.append("%s: t.cif has %d bytes, want one 24 x 24 picture" % (name, len(got)))
            continue
        w, h = struct.unpack_from("<HH", got, 4)
        if struct.unpack_from("<hh", got, 0) != offsets:
            failures.append("%s: offsets %r, want %r" % (name, struct.unpack_from("<hh", got, 0),
                                                        offsets))
        pixels = bytearray(got[12:])
        expected = bytearray(want)
        for c, r in extra:
            expected[r * 24 + c] = COLOUR
        if (w, h) != (24, 24) or pixels != expected:
            drawn = sorted((i % 24, i // 24) for i, v in enumerate(pixels) if v)
            failures.append("%s: the picture holds %r, want the lines and the stroke" % (name, drawn))
    return xsession.finish("tools sitting", failures, work, status)


if __name__ == "__main__":
    sys.exit(main())
