#!/usr/bin/env python3
"""The palette editor in the real window: P opens it over a picture of entries 10 and 12; a click on
entry 10, X-Swap and a click on entry 200 exchange the two swatches while the canvas keeps its
look (the pixels moved to 200); Enter keeps it, Ctrl+Z takes it back, and the editor ends.

Usage: palette_sitting.py path/to/qorpicg
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402


def cell(entry):
    """A point of the swatch of an entry in the window (beside an unused entry's cross)."""
    return (126 + 9 * (entry % 16) + 2, 22 + 9 * (entry // 16) + 4)


XSWAP = (300, 40)          # the X-Swap button
CANVAS = [(10, 20), (40, 20)]   # picture pixels of entry 10 and of entry 12, beside the window


def img():
    pixels = bytes(10 if c < 20 else 12 for _ in range(30) for c in range(40))
    return struct.pack("<hhHHHH", 0, 0, 40, 30, 0, 40 * 30) + pixels


def main():
    exe = os.path.abspath(sys.argv[1])
    work = xsession.workdir()
    with open(os.path.join(work, "pal.img"), "wb") as f:
        f.write(img())
    failures = []
    with xsession.Session(exe, work, ["pal.img"]) as s:
        def look(name):
            s.move(60, 120)   # the pointer away from the points looked at
            shot = os.path.join(work, name + ".png")
            s.screenshot(shot)
            return {"10": s.colour_at(shot, *cell(10)), "200": s.colour_at(shot, *cell(200)),
                    "canvas": [s.colour_at(shot, *p) for p in CANVAS]}

        s.key("p", settle=0.8)
        opened = look("opened")
        if opened["10"] == opened["200"]:
            failures.append("entries 10 and 200 show the same colour: %r" % opened)
        if opened["canvas"][0] != opened["10"]:
            failures.append("the canvas does not show entry 10's colour: %r" % opened)
        s.click(*cell(10))
        s.click(*XSWAP)
        s.click(*cell(200), settle=0.8)
        swapped = look("swapped")
        if (swapped["10"], swapped["200"]) != (opened["200"], opened["10"]):
            failures.append("X-Swap did not exchange the swatches: %r, then %r" % (opened, swapped))
        if swapped["canvas"] != opened["canvas"]:
            failures.append("the canvas changed its look: %r, then %r" % (opened, swapped))
        s.key("Return", settle=0.8)
        kept = look("kept")
        if kept["canvas"] != opened["canvas"]:
            failures.append("after OK the canvas looks different: %r" % kept)
        if "pal.img *" not in s.title():
            failures.append("after OK the title has no unsaved mark: %r" % s.title())
        s.key("ctrl+z", settle=0.8)
        undone = look("undone")
        if undone["canvas"] != opened["canvas"]:
            failures.append("after Ctrl+Z the canvas looks different: %r" % undone)
        if "pal.img *" in s.title():
            failures.append("after Ctrl+Z the title keeps the unsaved mark: %r" % s.title())
        s.key("Escape")
        s.key("y")
        status = s.wait_exit()
    return xsession.finish("palette sitting", failures, work, status)


if __name__ == "__main__":
    sys.exit(main())
