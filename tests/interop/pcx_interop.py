#!/usr/bin/python3
"""PCX round trips between our reader and writer (through qorpic) and Pillow, ImageMagick and
netpbm, over a table of images: odd and even widths from 1 to 320, runs longer than 63, values
from 0xC0 up. Our files must be read back by each program with identical indices and palette;
8-bit files that each program writes (each with its own colour map) must import with identical
indices, given the palette they were made for."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

QORPIC = os.path.abspath(sys.argv[1])
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


try:
    from PIL import Image
except ImportError:
    print("FAIL: Pillow (python3-pil) is not installed")
    sys.exit(1)
for tool in ("convert", "pcxtoppm", "ppmtopcx"):
    if shutil.which(tool) is None:
        print("FAIL: %s is not installed (imagemagick / netpbm)" % tool)
        sys.exit(1)

# 256 different colours in the game's 6-bit values: red tells the index modulo 64, green the rest.
PAL6 = bytes(v for i in range(256) for v in (i & 63, (i >> 6) * 16 + (i & 7), (i * 5) & 63))
PAL8 = bytes((v << 2) | (v >> 4) for v in PAL6)   # as the editor's export scales them
COLOUR = {tuple(PAL8[3 * i:3 * i + 3]): i for i in range(256)}


def pattern(kind, w, h):
    n = w * h
    if kind == "ramp":   # every value, high ones included
        return bytes((i * 7 + i // w) & 0xFF for i in range(n))
    if kind == "runs":   # runs of 1, 2, 63, 64 and 70 pixels of low and high values
        out = bytearray()
        lengths = (70, 1, 64, 2, 63, 5)
        k = 0
        while len(out) < n:
            out += bytes([(0xC0 + 9 * k if k % 2 else 3 * k) & 0xFF]) * lengths[k % len(lengths)]
            k += 1
        return bytes(out[:n])
    if kind == "noise":
        x = 12345
        out = bytearray()
        for _ in range(n):
            x = (x * 1103515245 + 12345) & 0x7FFFFFFF
            out.append((x >> 16) & 0xFF)
        return bytes(out)
    raise ValueError(kind)


TABLE = []
for w in (1, 2, 3, 4, 5, 63, 64, 65, 127, 128, 255, 256, 319, 320):
    for kind in ("ramp", "runs", "noise"):
        h = 200 if w == 320 and kind == "noise" else (7 if w > 1 else 70)
        TABLE.append((w, h, kind, pattern(kind, w, h)))
TABLE.append((16, 16, "all colours", bytes(range(256))))


def cif_entry(w, h, pixels):
    return struct.pack("<hhHHHH", 0, 0, w, h, 0, w * h) + pixels


def read_cif(path):
    data = open(path, "rb").read()
    pics, pos = [], 0
    while pos + 12 <= len(data):
        _, _, w, h, _, size = struct.unpack("<hhHHHH", data[pos:pos + 12])
        pics.append((w, h, data[pos + 12:pos + 12 + size]))
        pos += 12 + size
    return pics


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def ppm_pixels(data):
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255)."""
    fields, pos = [], 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    return fields[0], fields[1], data[pos + 1:pos + 1 + 3 * fields[0] * fields[1]]


def indices_of(rgb):
    """The palette index of every pixel, and whether every colour is one of the palette's."""
    keys = [tuple(rgb[k:k + 3]) for k in range(0, len(rgb), 3)]
    return bytes(COLOUR.get(c, 0) for c in keys), all(c in COLOUR for c in keys)


def expect_indices(who, name, got_size, want_size, got, want):
    if got_size != want_size:
        fail("%s read %s as %dx%d, not %dx%d" % (who, name, got_size[0], got_size[1], *want_size))
    elif got != want:
        first = next(i for i in range(min(len(got), len(want))) if got[i] != want[i]) \
            if len(got) == len(want) else -1
        fail("%s read other indices from %s (first difference at pixel %d)" % (who, name, first))


def ours_to_theirs(tmp):
    """Files that our writer makes, read by each of the programs."""
    open(os.path.join(tmp, "game.pal"), "wb").write(PAL6)
    open(os.path.join(tmp, "table.cif"), "wb").write(
        b"".join(cif_entry(w, h, px) for w, h, _, px in TABLE))
    run([QORPIC, "export", "table.cif", "-p", "game.pal", "-o", "ours"], cwd=tmp)
    for n, (w, h, kind, px) in enumerate(TABLE):
        name = "%dx%d %s" % (w, h, kind)
        path = os.path.join(tmp, "ours", "table.cif-%03d.pcx" % n)
        try:
            im = Image.open(path)
            im.load()
        except OSError as e:
            fail("Pillow could not read %s: %s" % (name, e))
            continue
        if im.mode != "P":
            fail("Pillow read %s as mode %s" % (name, im.mode))
            continue
        expect_indices("Pillow", name, im.size, (w, h), bytes(im.getdata()), px)
        if bytes(im.getpalette()[:768]) != PAL8:
            fail("Pillow read another palette from %s" % name)
        for who, cmd in (("ImageMagick", ["convert", path, "-depth", "8", "ppm:-"]),
                         ("netpbm", ["pcxtoppm", path])):
            result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if result.returncode != 0:
                fail("%s could not read %s: %s" % (who, name, result.stderr.decode(errors="replace")))
                continue
            gw, gh, rgb = ppm_pixels(result.stdout)
            idx, known = indices_of(rgb)
            if not known:
                fail("%s read colours from %s that are not in its palette" % (who, name))
            expect_indices(who, name, (gw, gh), (w, h), idx, px)


def theirs_to_ours(tmp):
    """8-bit files that each program writes, imported by our reader."""
    made = {"Pillow": [], "ImageMagick": [], "netpbm": []}
    for n, (w, h, kind, px) in enumerate(TABLE):
        im = Image.new("P", (w, h))
        im.putpalette(PAL8)
        im.putdata(px)
        pil = os.path.join(tmp, "pil-%03d.pcx" % n)
        im.save(pil)
        made["Pillow"].append(pil)
        ppm = os.path.join(tmp, "in-%03d.ppm" % n)
        im.convert("RGB").save(ppm)
        colours = len(set(px))
        if colours >= 2:   # ImageMagick writes a one-colour picture in 24 bits
            magick = os.path.join(tmp, "im-%03d.pcx" % n)
            run(["convert", ppm, "-type", "Palette", "PCX:" + magick])
            made["ImageMagick"].append(magick)
        npbm = os.path.join(tmp, "np-%03d.pcx" % n)
        with open(npbm, "wb") as out:
            subprocess.run(["ppmtopcx", "-8bit", ppm], check=True, stdout=out, stderr=subprocess.PIPE)
        made["netpbm"].append(npbm)

    for who, files in made.items():
        for path in files:
            head = open(path, "rb").read(128)
            if head[3] != 8 or head[65] != 1:
                fail("%s wrote %s with %d bits in %d planes, not 8-bit" %
                     (who, os.path.basename(path), head[3], head[65]))
        out = os.path.join(tmp, who + ".cif")
        # Pillow keeps our colour map; the others choose their own, which build maps back.
        run([QORPIC, "build", out, "-p", os.path.join(tmp, "game.pal")] + files)
        for path, (w, h, pixels) in zip(files, read_cif(out)):
            n = int(path[-7:-4])
            tw, th, kind, px = TABLE[n]
            name = "%dx%d %s" % (tw, th, kind)
            expect_indices("our reader", name + " from " + who, (w, h), (tw, th), pixels, px)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        try:
            ours_to_theirs(tmp)
            theirs_to_ours(tmp)
        except subprocess.CalledProcessError as e:
            fail("%s failed: %s" % (" ".join(e.cmd), e.stderr.decode(errors="replace")))
    print("%d images, %d failures" % (len(TABLE), len(failures)))
    return 1 if failures else 0


sys.exit(main())
