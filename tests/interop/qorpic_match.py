#!/usr/bin/python3
"""qorpic build --match over a table of images made elsewhere (written by Pillow or by hand):
each built picture must hold the indices a plain nearest-colour search gives ("redmean" on 8-bit
values, ties to the lower index, alpha below 128 to 0), an image that already has the palette its
indices; --dither, the default palette, a manifest build and the refusals besides."""

import json
import os
import random
import struct
import subprocess
import sys
import tempfile

import harness
from harness import check, failures, nearest, to8  # noqa: F401

QORPIC, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

harness.require_pillow()
from PIL import Image  # noqa: E402


# 256 different colours, and entry 7 again at 200 (an image with this palette keeps index 200).
PAL6 = bytearray(v for i in range(256) for v in (i & 63, (i >> 6) * 16 + (i & 7), (i * 5) & 63))
PAL6[600:603] = PAL6[21:24]
PAL8 = bytes(to8(v) for v in PAL6)
GAME6 = open(os.path.join(DATA, "qorpicg.pal"), "rb").read()[-768:]



def qorpic(*args, cwd):
    r = subprocess.run([QORPIC] + list(args), cwd=cwd, capture_output=True, text=True, timeout=60)
    return r.returncode, r.stderr


def pixels_of(path):
    data = open(path, "rb").read()
    return list(data[12:])


def pcx24(path, w, h, rgb):
    """Uncompressed-looking 24-bit PCX: every byte a literal (values from 0xC0 as runs of one)."""
    bpl = w + (w % 2)
    head = struct.pack("<bbbbhhhhhh", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72) + bytes(48)
    head += struct.pack("<bbhh", 0, 3, bpl, 1) + bytes(58)
    body = bytearray()
    for y in range(h):
        for c in range(3):
            for x in range(bpl):
                v = rgb[y * w + min(x, w - 1)][c]
                body += bytes([0xC1, v]) if v >= 0xC0 else bytes([v])
    open(path, "wb").write(head + bytes(body))


rng = random.Random(5)
W, H = 16, 6
COLOURS = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(W * H)]


def rgb_png(path):
    im = Image.new("RGB", (W, H))
    im.putdata(COLOURS)
    im.save(path)
    return [nearest(PAL8, *c) for c in COLOURS]


def rgba_png(path):
    data = [c + (rng.choice((0, 127, 128, 255)),) for c in COLOURS]
    im = Image.new("RGBA", (W, H))
    im.putdata(data)
    im.save(path)
    return [nearest(PAL8, *c[:3]) if c[3] >= 128 else 0 for c in data]


def grey_png(path):
    levels = [c[0] for c in COLOURS]
    im = Image.new("L", (W, H))
    im.putdata(levels)
    im.save(path)
    return [nearest(PAL8, v, v, v) for v in levels]


def other_palette_png(path):
    other = bytes(rng.randrange(256) for _ in range(768))
    idx = [rng.randrange(256) for _ in range(W * H)]
    im = Image.new("P", (W, H))
    im.putpalette(other)
    im.putdata(idx)
    im.save(path)
    return [nearest(PAL8, *other[3 * i:3 * i + 3]) for i in idx]


def same_palette_png(path):
    idx = [200, 7, 0, 255] * (W * H // 4)
    im = Image.new("P", (W, H))
    im.putpalette(PAL8)
    im.putdata(idx)
    im.save(path)
    return idx   # 200 stays 200 though entry 7 has its colour


def own_palette_pcx(path):
    other = bytes(rng.randrange(256) for _ in range(768))
    idx = [rng.randrange(256) for _ in range(W * H)]
    im = Image.new("P", (W, H))
    im.putpalette(other)
    im.putdata(idx)
    im.save(path)
    # The game reads a PCX palette as 6-bit values, so matching sees them by the 8-bit rule.
    return [nearest(PAL8, *(to8(v >> 2) for v in other[3 * i:3 * i + 3])) for i in idx]


def rgb24_pcx(path):
    pcx24(path, W, H, COLOURS)
    return [nearest(PAL8, *c) for c in COLOURS]


CASES = [("truecolour PNG", "rgb.png", rgb_png), ("PNG with alpha", "rgba.png", rgba_png),
         ("grey PNG", "grey.png", grey_png), ("PNG of another palette", "other.png", other_palette_png),
         ("PNG of the same palette", "same.png", same_palette_png),
         ("8-bit PCX of its own palette", "own.pcx", own_palette_pcx), ("24-bit PCX", "rgb24.pcx", rgb24_pcx)]

with tempfile.TemporaryDirectory() as d:
    open(os.path.join(d, "pal.pal"), "wb").write(bytes(PAL6))
    for label, name, make in CASES:
        want = make(os.path.join(d, name))
        for form in (["--match", "pal.pal"], ["--match=pal.pal"]):
            rc, err = qorpic("build", "out.img", name, *form, cwd=d)
            check(rc == 0, "%s %s: %s" % (label, form, err))
            if rc == 0:
                got = pixels_of(os.path.join(d, "out.img"))
                bad = [i for i in range(W * H) if got[i] != want[i]]
                check(not bad, "%s %s: indices differ at %r" % (label, form, bad[:8]))

    # The default palette is the editor's qorpicg.pal, found in the data folder; several images
    # make a CIF.
    rc, err = qorpic("build", "two.cif", "--match", "rgb.png", "grey.png", cwd=d)
    game8 = bytes(to8(v) for v in GAME6)
    check(rc == 0, "--match with qorpicg.pal: %s" % err)
    if rc == 0:
        got = list(open(os.path.join(d, "two.cif"), "rb").read()[12:12 + W * H])
        check(got == [nearest(game8, *c) for c in COLOURS], "matched to qorpicg.pal")

    # Dithering a flat colour between two palette colours mixes them; without it one stays.
    flat = Image.new("RGB", (32, 8), (to8(10) + 2, to8(20) + 2, to8(30) + 2))
    flat.save(os.path.join(d, "flat.png"))
    for form, most in ((["--match", "pal.pal"], 1), (["--match", "pal.pal", "--dither"], 6)):
        rc, err = qorpic("build", "flat.img", "flat.png", *form, cwd=d)
        used = set(pixels_of(os.path.join(d, "flat.img"))) if rc == 0 else set()
        check(rc == 0 and (len(used) == 1 if most == 1 else 2 <= len(used) <= most),
              "%s: indices used %r (%s)" % (form, sorted(used), err))

    # A manifest build matches an image edited into truecolour, its header words kept.
    open(os.path.join(d, "pic.img"), "wb").write(struct.pack("<hhHHHH", -2, 3, W, H, 9, W * H) +
                                                bytes(range(1, 1 + W * H)))
    rc, err = qorpic("export", "pic.img", "--png", "-p", "pal.pal", "-o", "ex", cwd=d)
    check(rc == 0, "export: %s" % err)
    manifest = [n for n in os.listdir(os.path.join(d, "ex")) if n.endswith(".json")] if rc == 0 else []
    if manifest:
        image = json.load(open(os.path.join(d, "ex", manifest[0])))["pictures"][0]["image"]
        im = Image.open(os.path.join(d, "ex", image))
        im.convert("RGB").save(os.path.join(d, "ex", image))   # truecolour now, no oFFs any more
        rc, err = qorpic("build", "back.img", os.path.join("ex", manifest[0]), "--match", "pal.pal", cwd=d)
        check(rc == 0, "manifest --match: %s" % err)
        if rc == 0:
            back = open(os.path.join(d, "back.img"), "rb").read()
            check(back == open(os.path.join(d, "pic.img"), "rb").read(),
                  "manifest --match gives the picture back: %r" % back[:16])

    # Refusals: each a message and exit status 1, nothing written.
    for label, args, text in (
            ("truecolour without --match", ["x.img", "rgb.png"], "or build with --match"),
            ("24-bit PCX without --match", ["x.img", "rgb24.pcx"], "build with --match"),
            ("--dither alone", ["x.img", "rgb.png", "--dither"], "--dither goes with --match"),
            ("a missing palette", ["x.img", "rgb.png", "--match", "none.pal"], "none.pal"),
            ("too large", ["x.img", "big.png", "--match", "pal.pal"], "big.png")):
        if label == "too large":
            Image.new("RGB", (341, 10)).save(os.path.join(d, "big.png"))
        rc, err = qorpic("build", *args, cwd=d)
        check(rc == 1 and text in err and not os.path.exists(os.path.join(d, "x.img")),
              "%s: %d %r" % (label, rc, err))

sys.exit(harness.finish())
