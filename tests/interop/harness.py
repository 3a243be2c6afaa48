"""What the interop scripts share: failures collected and reported, Pillow required, qorpic run as
a user runs it, picture entries built byte by byte, and the palette rules written files follow."""

import struct
import subprocess
import sys

failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL: " + text)


def require_pillow():
    try:
        import PIL  # noqa: F401  (the scripts import what they use themselves)
    except ImportError:
        print("FAIL: Pillow (python3-pil) is not installed")
        sys.exit(1)


def run_qorpic(qorpic, *args, cwd, timeout=120):
    """Exit status, standard output and standard error of one run."""
    r = subprocess.run([qorpic] + list(args), cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def entry(w, h, pixels, xo=0, yo=0, nb=0, size=None):
    """One picture as an IMG file or a CIF entry holds it: the six header words, then the pixels."""
    return struct.pack("<hhHHHH", xo, yo, w, h, nb, w * h if size is None else size) + bytes(pixels)


def to8(v):
    """The one rule of every 8-bit palette written: above 63 counts as 63, then (v << 2) | (v >> 4)."""
    v = min(v, 63)
    return (v << 2) | (v >> 4)


def nearest(pal8, r, g, b, allowed=range(256)):
    """The plain reference of colour matching: the redmean distance over the allowed entries (all
    256 by default), ties to the lower index."""
    def distance(i):
        r2, g2, b2 = pal8[3 * i:3 * i + 3]
        rs = r + r2
        return (1024 + rs) * (r - r2) ** 2 + 2048 * (g - g2) ** 2 + (1534 - rs) * (b - b2) ** 2
    return min(allowed, key=lambda i: (distance(i), i))


def finish():
    print("%d failures" % len(failures) if failures else "all passed")
    return 1 if failures else 0
