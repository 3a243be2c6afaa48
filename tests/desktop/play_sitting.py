#!/usr/bin/env python3
"""The Preview plays a set in the real window: a CIF of three 40 x 30 frames in their own colours,
placed by offsets (0, 0), (100, 40) and (-10, 120) about the anchor (20, 20), so that they do not
overlap. Each frame is first stepped to (PgUp) and seen at its place alone; then the set plays at
2 frames a second, and screenshots must show at least two frames, in the set's order.

Usage: play_sitting.py path/to/qorpicg
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

FRAMES = [(200, 0, 0), (120, 100, 40), (40, -10, 120)]   # colour, x offset, y offset
CENTRES = [(20 + xo + 20, 20 + yo + 15) for _, xo, yo in FRAMES]
EMPTY = (300, 100)   # background in every frame


def cif():
    data = b""
    for colour, xo, yo in FRAMES:
        data += struct.pack("<hhHHHH", xo, yo, 40, 30, 0, 40 * 30) + bytes([colour]) * (40 * 30)
    return data


def frames_shown(s, shot):
    """The frames whose centre shows something other than the background."""
    back = s.colour_at(shot, *EMPTY)
    return [i for i, c in enumerate(CENTRES) if s.colour_at(shot, *c) != back]


def main():
    exe = os.path.abspath(sys.argv[1])
    work = xsession.workdir()
    with open(os.path.join(work, "play.cif"), "wb") as f:
        f.write(cif())
    failures = []
    with xsession.Session(exe, work, ["play.cif"]) as s:
        s.key("Tab", settle=0.8)
        for i in range(len(FRAMES)):
            shot = os.path.join(work, "frame%d.png" % (i + 1))
            s.screenshot(shot)
            seen = frames_shown(s, shot)
            if seen != [i]:
                failures.append("stepped to frame %d, the screen shows frames %r" % (i + 1, seen))
            s.key("Prior")
        s.key("Next")
        s.key("Next")
        for _ in range(8):                     # 10 frames a second down to 2
            s.key("minus", settle=0.15)
        s.key("space", settle=0.1)
        order = []
        t0 = time.monotonic()
        n = 0
        while time.monotonic() - t0 < 4.0:
            shot = os.path.join(work, "play%d.png" % n)
            n += 1
            s.screenshot(shot)
            seen = frames_shown(s, shot)
            if len(seen) != 1:
                failures.append("while playing, a screenshot shows frames %r" % seen)
            elif not order or order[-1] != seen[0]:
                order.append(seen[0])
            time.sleep(0.15)
        s.key("space")
        s.key("Escape", settle=0.8)
        s.key("Escape")
        s.key("y")
        status = s.wait_exit()
    if len(set(order)) < 2:
        failures.append("the play showed frames %r, want at least two" % order)
    if any(b != (a + 1) % len(FRAMES) for a, b in zip(order, order[1:])):
        failures.append("the play showed frames in the order %r" % order)
    return xsession.finish("play sitting", failures, work, status)


if __name__ == "__main__":
    sys.exit(main())
