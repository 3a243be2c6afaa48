#!/usr/bin/python3
"""Exported pictures whose palette another program rewrote come back through build and put: one
pixel drawn with ImageMagick (which writes its own, shorter palette in a new order), the palette
sorted by Pillow, reduced by Pillow to the colours used, and the picture through truecolour and
back. Each comes back byte for byte (the drawn pixel the lowest index of its colour), also where
the palette holds a colour twice (the index the picture had stays); a colour the palette lacks is
refused with nothing written; put takes --match and --dither as build does."""

import os
import random
import shutil
import subprocess
import sys
import tempfile

import harness
from harness import check, entry

QORPIC, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

harness.require_pillow()
from PIL import Image  # noqa: E402

if shutil.which("convert") is None:
    print("FAIL: convert is not installed (imagemagick)")
    sys.exit(1)

GAME6 = open(os.path.join(DATA, "qorpicg.pal"), "rb").read()[-768:]
# The game's colours 0 to 127 twice over: every colour of entries 128 to 255 is also a lower one.
TWICE6 = GAME6[:384] * 2
rng = random.Random(18)


def qorpic(*args, cwd):
    return harness.run_qorpic(QORPIC, *args, cwd=cwd)


def pal8(pal6):
    return bytes(harness.to8(v) for v in pal6)


# ---- The rewrites: each changes the file in place and gives the indices it should come back as.

def drawn(path, pal6):
    """ImageMagick draws one pixel of a palette colour the pixel did not have."""
    im = Image.open(path)
    px = list(im.getdata())
    x, y = im.width // 2, im.height // 2
    want = [k for k in range(1, 128) if pal6[3 * k:3 * k + 3] != pal6[3 * px[y * im.width + x]:][:3]]
    colour = want[rng.randrange(len(want))]
    r, g, b = pal8(pal6)[3 * colour:3 * colour + 3]
    subprocess.run(["convert", path, "-fill", "rgb(%d,%d,%d)" % (r, g, b), "-draw", "point %d,%d" % (x, y),
                    path], check=True)
    px[y * im.width + x] = colour   # the lowest entry of that colour
    return px


def sorted_palette(path, pal6):
    """Pillow sorts the 256 entries by colour."""
    im = Image.open(path)
    old = im.getpalette()[:768]
    order = sorted(range(256), key=lambda k: (old[3 * k:3 * k + 3], k))
    where = {k: n for n, k in enumerate(order)}
    px = list(im.getdata())
    im.putdata([where[v] for v in px])
    im.putpalette(b"".join(bytes(old[3 * k:3 * k + 3]) for k in order))
    im.save(path)
    return px


def reduced(path, pal6):
    """Pillow keeps only the colours used (each once), in the order of their first use."""
    im = Image.open(path)
    old = im.getpalette()[:768]
    px = list(im.getdata())
    colours, new = [], []
    for v in px:
        c = tuple(old[3 * v:3 * v + 3])
        if c not in colours:
            colours.append(c)
        new.append(colours.index(c))
    out = Image.new("P", im.size)
    out.putpalette(b"".join(bytes(c) for c in colours))
    out.putdata(new)
    out.save(path)
    check(len(plte(path)) == 3 * len(colours), "%s: the palette is cut to its %d colours" % (path, len(colours)))
    return px


def through_truecolour(path, pal6):
    """To truecolour and back to a palette of Pillow's own choosing."""
    im = Image.open(path)
    px = list(im.getdata())
    rgb = im.convert("RGB")
    rgb.save(path)
    Image.open(path).convert("P", palette=Image.Palette.ADAPTIVE, colors=256).save(path)
    return px


REWRITES = [("ImageMagick, one pixel drawn", drawn), ("Pillow, palette sorted", sorted_palette),
            ("Pillow, reduced to the colours used", reduced), ("through truecolour and back", through_truecolour)]


def plte(path):
    data = open(path, "rb").read()
    at = data.index(b"PLTE")
    return data[at + 4:at + 4 + int.from_bytes(data[at - 4:at], "big")]


def export(d, source, out, *palette):
    # --force: the same folder is exported into again after each program's rewrite
    rc, _, err = qorpic("export", source, "--png", "-o", out, "--force", *palette, cwd=d)
    check(rc == 0, "export %s: %r" % (source, err))
    return sorted(n for n in os.listdir(os.path.join(d, out)) if n.endswith(".png"))


def pictures_of(d, folder):
    return [list(Image.open(os.path.join(d, folder, n)).getdata())
            for n in sorted(os.listdir(os.path.join(d, folder))) if n.endswith(".png")]


def rewritten_back(d):
    """Every picture of each file through each rewrite, back through build (CIF) or put (archive)."""
    rnd = random.Random(3)
    twice = [entry(17, 9, [rnd.randrange(256) for _ in range(17 * 9)], xo=-3, yo=5, nb=2),
             entry(40, 30, [rnd.choice((3, 131, 7, 135, 200)) for _ in range(1200)])]
    open(os.path.join(d, "twice.cif"), "wb").write(b"".join(twice))
    open(os.path.join(d, "twice.pal"), "wb").write(TWICE6)
    shutil.copy(os.path.join(DATA, "sample.cif"), d)
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), d)
    # A headerless IMG with a palette of its own (colours held twice), which its export carries.
    own6 = GAME6[384:] * 2
    open(os.path.join(d, "FULL.IMG"), "wb").write(bytes(rnd.randrange(256) for _ in range(64000)) + own6)
    for source, pal6, palette in (("sample.cif", GAME6, []), ("twice.cif", TWICE6, ["-p", "twice.pal"]),
                                  ("TEXTURE.000", TWICE6, ["-p", "twice.pal"]), ("FULL.IMG", own6, [])):
        archive = source.startswith("TEXTURE")
        built = "NEW.IMG" if source.endswith(".IMG") else "new.cif"   # a headerless IMG by its name
        names = export(d, source, "plain", *palette)
        # The untouched export's way back: as the picture file stands (a compressed CIF entry
        # as Save All writes it).
        if archive:
            want = open(os.path.join(d, source), "rb").read()
        else:
            rc, _, err = qorpic("build", "plain." + built[4:], os.path.join("plain", source + ".json"), *palette,
                                cwd=d)
            want = open(os.path.join(d, "plain." + built[4:]), "rb").read()
            if source != "sample.cif":   # no compressed entry: the export itself comes back whole
                check(want == open(os.path.join(d, source), "rb").read(), "%s: the export comes back" % source)
        for label, rewrite in REWRITES:
            what = "%s, %s" % (source, label)
            names = export(d, source, "ed", *palette)
            wanted = [rewrite(os.path.join(d, "ed", n), pal6) for n in names]
            if archive:
                rc, _, err = qorpic("put", source, os.path.join("ed", source + ".json"), "-o", "TEXTURE.001",
                                    *palette, cwd=d)
                got_file = "TEXTURE.001"
            else:
                rc, _, err = qorpic("build", built, os.path.join("ed", source + ".json"), *palette, cwd=d)
                got_file = built
            check(rc == 0, "%s: %r" % (what, err))
            if rc != 0:
                continue
            reported = [n for n in names
                        if "ed/%s: palette rewritten by another program; colours mapped exactly" % n in err]
            check(len(reported) == len(names), "%s: each file reported, not %r: %r" % (what, reported, err))
            got = open(os.path.join(d, got_file), "rb").read()
            if rewrite is not drawn:
                check(got == want, "%s: comes back byte for byte" % what)
                continue
            # The drawn pixels: the rest of the file stays, each picture reads back as drawn.
            check(len(got) == len(want) and sum(a != b for a, b in zip(got, want)) <= len(names),
                  "%s: only the drawn pixels change" % what)
            export(d, got_file, "back", *palette)
            check(pictures_of(d, "back") == wanted, "%s: each picture reads back with its drawn pixel" % what)
            shutil.rmtree(os.path.join(d, "back"))
        shutil.rmtree(os.path.join(d, "ed"))
        shutil.rmtree(os.path.join(d, "plain"))


def refusals(d):
    """A colour the palette lacks: refused, the file named with the count and --match, nothing
    written; with --match (and --dither) put takes it."""
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), d)
    shutil.copy(os.path.join(DATA, "sample.cif"), d)
    original = open(os.path.join(d, "TEXTURE.000"), "rb").read()
    for source, way in (("sample.cif", ["build", "fresh.cif"]), ("TEXTURE.000", ["put", "TEXTURE.000"])):
        export(d, source, "new", "-p", "twice.pal")
        path = os.path.join(d, "new", source + "-001.png")
        subprocess.run(["convert", path, "-fill", "rgb(1,254,3)", "-draw", "point 0,0", path], check=True)
        args = way + [os.path.join("new", source + ".json"), "-p", "twice.pal"]
        rc, _, err = qorpic(*args, cwd=d)
        check(rc == 1 and "new/%s-001.png: 1 colour is not in the palette twice.pal" % source in err and
              "%s with --match" % way[0] in err, "%s: a new colour is refused: %d %r" % (way[0], rc, err))
        check(not os.path.exists(os.path.join(d, "fresh.cif")) and
              open(os.path.join(d, "TEXTURE.000"), "rb").read() == original and
              not [n for n in os.listdir(d) if "~" in n], "%s: nothing is written" % way[0])
    # With --match put takes the new colour as its nearest: that one pixel changes.
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("new", "TEXTURE.000.json"), "-o", "TEXTURE.002",
                        "-p", "twice.pal", "--match", cwd=d)
    got = open(os.path.join(d, "TEXTURE.002"), "rb").read() if rc == 0 else b""
    check(len(got) == len(original) and sum(a != b for a, b in zip(got, original)) == 1,
          "put --match takes the new colour, nothing else changes: %r" % err)
    # A picture made truecolour: refused without --match, back byte for byte with it (the colours
    # exact, equal ones the index they had), also dithered.
    export(d, "TEXTURE.000", "tc", "-p", "twice.pal")
    for k in (2, 4):   # pictures that use entries of colours held twice
        picture = os.path.join(d, "tc", "TEXTURE.000-%03d.png" % k)
        Image.open(picture).convert("RGB").save(picture)
    manifest = os.path.join("tc", "TEXTURE.000.json")
    rc, _, err = qorpic("put", "TEXTURE.000", manifest, "-p", "twice.pal", cwd=d)
    check(rc == 1 and "tc/TEXTURE.000-002.png: a truecolour PNG has no palette indices" in err and
          "put with --match" in err, "put refuses a truecolour picture without --match: %r" % err)
    for extra in (["--match"], ["--match", "twice.pal", "--dither"], ["--match=twice.pal"]):
        rc, _, err = qorpic("put", "TEXTURE.000", manifest, "-o", "TEXTURE.002", *extra,
                            *([] if "twice.pal" in " ".join(extra) else ["-p", "twice.pal"]), cwd=d)
        check(rc == 0 and open(os.path.join(d, "TEXTURE.002"), "rb").read() == original,
              "put %s gives truecolour pictures back byte for byte: %r" % (extra, err))
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("new", "TEXTURE.000.json"), "--dither", cwd=d)
    check(rc == 1 and "put: --dither goes with --match" in err, "put --dither alone: %r" % err)
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("new", "TEXTURE.000.json"), "-p", "twice.pal",
                        "--match", "other.pal", cwd=d)
    check(rc == 1 and "name two palettes" in err, "two palettes: %r" % err)


def main():
    for part in (rewritten_back, refusals):
        with tempfile.TemporaryDirectory() as d:
            open(os.path.join(d, "twice.pal"), "wb").write(TWICE6)
            part(d)
    return harness.finish()


sys.exit(main())
