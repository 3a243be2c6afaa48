#!/usr/bin/python3
"""qorpic build --match / put --match with --exclude LIST: images made by ImageMagick and Pillow
whose nearest colours lie in the game palette's entries 224 to 255 keep out of them (each pixel the
plain nearest of the entries left), a colour held at several entries takes the lowest one left, an
image that has the palette keeps its indices (said on standard error), and bad lists are refused
with the reason, exit status 1 and nothing written."""

import os
import random
import shutil
import subprocess
import sys
import tempfile

import harness
from harness import check, nearest, to8

QORPIC, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

harness.require_pillow()
from PIL import Image  # noqa: E402

if shutil.which("convert") is None:
    print("FAIL: convert is not installed (imagemagick)")
    sys.exit(1)

GAME6 = open(os.path.join(DATA, "qorpicg.pal"), "rb").read()[-768:]
GAME8 = bytes(to8(v) for v in GAME6)
KEPT = [k for k in range(256) if not 224 <= k <= 255]
rng = random.Random(21)
W, H = 16, 8
# The colours of entries 224 to 255 and a little off them: their nearest entries are up there.
COLOURS = [tuple(max(0, min(255, v + rng.randint(-2, 2))) for v in GAME8[3 * k:3 * k + 3])
           for k in (224 + rng.randrange(32) for _ in range(W * H))]


def qorpic(*args, cwd):
    return harness.run_qorpic(QORPIC, *args, cwd=cwd)


def pixels_of(path):
    return list(open(path, "rb").read()[12:])


def magick_png(path):
    """A truecolour PNG written by ImageMagick from a PPM of the colours."""
    ppm = path + ".ppm"
    open(ppm, "wb").write(b"P6 %d %d 255\n" % (W, H) + bytes(v for c in COLOURS for v in c))
    subprocess.run(["convert", ppm, "-depth", "8", "PNG24:" + path], check=True)


def pillow_png(path):
    """An RGBA PNG written by Pillow, a few pixels transparent."""
    im = Image.new("RGBA", (W, H))
    im.putdata([c + ((0 if k % 9 == 0 else 255),) for k, c in enumerate(COLOURS)])
    im.save(path)


with tempfile.TemporaryDirectory() as d:
    magick_png(os.path.join(d, "magick.png"))
    pillow_png(os.path.join(d, "pillow.png"))
    for name in ("magick.png", "pillow.png"):
        transparent = [name == "pillow.png" and k % 9 == 0 for k in range(W * H)]
        rc, _, err = qorpic("build", "all.img", name, "--match", cwd=d)
        high = [v for v in pixels_of(os.path.join(d, "all.img")) if v >= 224] if rc == 0 else []
        check(rc == 0 and len(high) > W * H // 2, "%s: most nearest colours in 224-255: %s" % (name, err))
        for form in (["--exclude", "224-255"], ["--exclude=224-239", "--exclude", "240-255"]):
            rc, _, err = qorpic("build", "out.img", name, "--match", *form, cwd=d)
            check(rc == 0, "%s %s: %s" % (name, form, err))
            if rc == 0:
                got = pixels_of(os.path.join(d, "out.img"))
                want = [0 if transparent[k] else nearest(GAME8, *COLOURS[k], allowed=KEPT) for k in range(W * H)]
                check(not [v for v in got if v >= 224], "%s %s: no pixel in 224-255" % (name, form))
                check(got == want, "%s %s: the nearest of the entries left, at %r" %
                      (name, form, [k for k in range(W * H) if got[k] != want[k]][:8]))
        # Dithering keeps out of them too.
        rc, _, err = qorpic("build", "dith.img", name, "--match", "--dither", "--exclude", "224-255", cwd=d)
        check(rc == 0 and not [v for v in pixels_of(os.path.join(d, "dith.img")) if v >= 224],
              "%s --dither: no pixel in 224-255 (%s)" % (name, err))

    # put: a picture of the archive painted over in those colours, put back with --exclude.
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), d)
    rc, _, err = qorpic("export", "TEXTURE.000", "--png", "-o", "ex", cwd=d)
    check(rc == 0, "export: %s" % err)
    first = os.path.join(d, "ex", "TEXTURE.000-000.png")
    size = Image.open(first).size
    colours = [COLOURS[k % len(COLOURS)] for k in range(size[0] * size[1])]
    im = Image.new("RGB", size)
    im.putdata(colours)
    im.save(first)
    # The untouched pictures keep their indices, listed ones too: counted in one line.
    untouched = [list(Image.open(os.path.join(d, "ex", n)).getdata())
                 for n in sorted(os.listdir(os.path.join(d, "ex"))) if n.endswith(".png") and "-000." not in n]
    used = min(v for px in untouched for v in px)
    holding = [sum(1 for v in px if v == used) for px in untouched]
    holding = [n for n in holding if n]
    allowed = [k for k in KEPT if k != used]
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("ex", "TEXTURE.000.json"), "-o", "TEXTURE.001",
                        "--match", "--exclude", "224-255,%d" % used, cwd=d)
    check(rc == 0, "put --exclude: %s" % err)
    said = "%d image%s of the palette keep%s %d pixels of entries of --exclude" % (
        len(holding), "s" if len(holding) > 1 else "", "" if len(holding) > 1 else "s", sum(holding))
    check(said in err and err.count("\n") == 1, "put --exclude: %r, want %r" % (err, said))
    if rc == 0:
        rc, _, err = qorpic("export", "TEXTURE.001", "--png", "-o", "back", cwd=d)
        got = list(Image.open(os.path.join(d, "back", "TEXTURE.001-000.png")).getdata()) if rc == 0 else []
        check(got == [nearest(GAME8, *c, allowed=allowed) for c in colours],
              "put --exclude: the nearest of the entries left (%s)" % err)

    # A colour at entries 7 and 200 (and nowhere else): the lowest one left, also where the
    # palette was rewritten (exact fit); with both out, the nearest other.
    pal6 = bytearray(v for i in range(256) for v in (i & 63, (i >> 6) * 16 + (i & 7), (i * 5) & 63))
    pal6[600:603] = pal6[21:24]
    open(os.path.join(d, "pal.pal"), "wb").write(bytes(pal6))
    pal8 = bytes(to8(v) for v in pal6)
    twice = tuple(pal8[21:24])
    Image.new("RGB", (4, 1), twice).save(os.path.join(d, "twice.png"))
    few = Image.new("P", (4, 1))
    few.putpalette(bytes(twice) + bytes(pal8[30:33]))
    few.putdata([0, 1, 0, 0])
    few.save(os.path.join(d, "few.png"))   # a palette of two colours: taken colour by colour
    other = nearest(pal8, *twice, allowed=[k for k in range(256) if k not in (7, 200)])
    for image, exclude, want in (("twice.png", "3", [7] * 4), ("twice.png", "7", [200] * 4),
                                 ("few.png", "0-7", [200, 10, 200, 200]),
                                 ("twice.png", "7,200", [other] * 4)):
        rc, _, err = qorpic("build", "t.img", image, "--match", "pal.pal", "--exclude", exclude, cwd=d)
        got = pixels_of(os.path.join(d, "t.img")) if rc == 0 else None
        check(got == want, "%s --exclude %s: %r, want %r (%s)" % (image, exclude, got, want, err))

    # An image that has the palette keeps its indices, those of the list too, and says so.
    same = Image.new("P", (4, 1))
    same.putpalette(GAME8)
    same.putdata([230, 5, 255, 230])
    same.save(os.path.join(d, "same.png"))
    rc, _, err = qorpic("build", "same.img", "same.png", "--match", "--exclude", "224-255", cwd=d)
    check(rc == 0 and pixels_of(os.path.join(d, "same.img")) == [230, 5, 255, 230] and
          "1 image of the palette keeps 3 pixels of entries of --exclude" in err,
          "the palette's own image: %d %r" % (rc, err))

    # Refusals: the reason, exit status 1, nothing written.
    for args, text in (
            (["--match", "--exclude", "256"], "'256' is no palette entry (0 to 255)"),
            (["--match", "--exclude", "255-224"], "runs backwards (give 224-255)"),
            (["--match", "--exclude", "0,,5"], "empty item"),
            (["--match", "--exclude", "1-2-3"], "neither an entry nor a range"),
            (["--match", "--exclude", "x"], "neither an entry nor a range"),
            (["--match", "--exclude="], "empty list"),
            (["--match", "--exclude", "0-100", "--exclude", "101-255"], "leaves no palette entry"),
            (["--match", "--exclude"], "--exclude needs a list of palette entries"),
            (["--exclude", "224-255"], "--exclude goes with --match")):
        rc, _, err = qorpic("build", "x.img", "magick.png", *args, cwd=d)
        check(rc == 1 and text in err and not os.path.exists(os.path.join(d, "x.img")),
              "%s: %d %r" % (args, rc, err))
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("ex", "TEXTURE.000.json"), "-o", "TEXTURE.002",
                        "--exclude", "5", cwd=d)
    check(rc == 1 and "put: --exclude goes with --match" in err and
          not os.path.exists(os.path.join(d, "TEXTURE.002")), "put --exclude alone: %d %r" % (rc, err))

sys.exit(harness.finish())
