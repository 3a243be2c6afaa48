#!/usr/bin/python3
"""Lossless round trips through qorpic: export then build gives every IMG and every CIF without a
compressed entry back byte for byte (a compressed entry comes back as Save All writes it), over
the sample files and a generated table; the manifest's fields; PNG images carrying oFFs and
null_bytes on their own; put writing edited pictures back into a texture archive in place."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import harness
from harness import check, entry, failures, to8  # noqa: F401

QORPIC = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
harness.require_pillow()
from PIL import Image  # noqa: E402


def qorpic(*args, cwd):
    return harness.run_qorpic(QORPIC, *args, cwd=cwd)



def noise(n, seed):
    out, x = bytearray(), seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


PAL6 = bytes((i * 11) % 64 for i in range(768))

# name, bytes, byte-identical after export + build
TABLE = [
    ("plain.img", entry(7, 3, noise(21, 1), xo=-3, yo=12, nb=0x1234), True),
    ("widest.img", entry(340, 191, noise(340 * 191, 2), xo=32767, yo=-32768, nb=65535), True),
    ("one.IMG", entry(1, 1, [200]), True),
    ("short.img", entry(4, 4, noise(6, 3), size=6), True),           # size word below width * height
    ("long.img", entry(3, 2, noise(9, 4), size=9), True),            # and above it
    ("FLAT.IMG", noise(64000, 5), True),                             # headerless 320 x 200
    ("WITHPAL.IMG", noise(64000, 6) + bytes(63 - v for v in PAL6), True),   # ... with its own palette
    ("BLACKPAL.IMG", noise(64000, 7) + bytes(768), True),            # ... all of it black
    ("many.cif", b"".join(entry(1 + k % 9, 1 + k % 5, noise((1 + k % 9) * (1 + k % 5), k), xo=-k, yo=k, nb=k)
                          for k in range(100)), True),
    ("few.CIF", entry(2, 2, [1, 2, 3, 4], nb=7) + entry(340, 1, noise(340, 9)), True),
    ("packed.cif", entry(2, 1, [9, 8], xo=5) + entry(4, 3, b"", yo=-2, nb=3, size=5) + bytes(64) +
     bytes([1, 170, 6, 2]), False),                                  # ends in a compressed entry
]


def save_all_bytes(pictures, pngdir):
    """What the editor's Save All writes for the pictures as loaded: uncompressed entries."""
    out = b""
    for p in pictures:
        im = Image.open(os.path.join(pngdir, p["image"]))
        out += entry(p["width"], p["height"], im.tobytes(), p["x_offset"], p["y_offset"], p["null_bytes"])
    return out


def round_trips(d):
    shutil.copy(os.path.join(DATA, "sample.img"), d)
    shutil.copy(os.path.join(DATA, "sample.cif"), d)
    cases = [(n, b, same) for n, b, same in TABLE] + [
        ("sample.img", open(os.path.join(d, "sample.img"), "rb").read(), True),
        ("sample.cif", open(os.path.join(d, "sample.cif"), "rb").read(), False)]
    for name, data, identical in cases:
        open(os.path.join(d, name), "wb").write(data)
        for kind in ("pcx", "png"):
            out = "rt-" + kind
            rc, _, err = qorpic("export", name, "-p", "game.pal", "-o", out, *(["--png"] if kind == "png" else []),
                                cwd=d)
            check(rc == 0, "export %s as %s: %r" % (name, kind, err))
            rebuilt = "re-" + kind + "-" + name
            rc, _, err = qorpic("build", rebuilt, os.path.join(out, name + ".json"), "-p", "game.pal", cwd=d)
            check(rc == 0 and err == "", "build %s from its %s manifest: %r" % (name, kind, err))
            got = open(os.path.join(d, rebuilt), "rb").read()
            if identical:
                check(got == data, "%s through %s comes back byte for byte (%d vs %d bytes)" %
                      (name, kind, len(got), len(data)))
            elif kind == "png":
                pics = json.load(open(os.path.join(d, out, name + ".json")))["pictures"]
                check(any(p["compressed"] for p in pics), "%s lists its compressed entry" % name)
                check(got == save_all_bytes(pics, os.path.join(d, out)), "%s comes back as Save All writes it" % name)


def png_chunks(path):
    data = open(path, "rb").read()
    pos, chunks = 8, {}
    while pos + 8 <= len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.setdefault(kind.decode("latin-1"), []).append(data[pos + 8:pos + 8 + n])
        pos += 12 + n
    return chunks


def manifest_and_png(d):
    rc, _, err = qorpic("export", "few.CIF", "-p", "game.pal", "-o", "m", "--png", cwd=d)
    m = json.load(open(os.path.join(d, "m", "few.CIF.json")))
    check(m["source"] == "few.CIF" and m["kind"] == "cif", "manifest source and kind: %r" % m)
    want = [{"image": "few.CIF-000.png", "index": 0, "width": 2, "height": 2, "x_offset": 0, "y_offset": 0,
             "null_bytes": 7, "compressed": False},
            {"image": "few.CIF-001.png", "index": 1, "width": 340, "height": 1, "x_offset": 0, "y_offset": 0,
             "null_bytes": 0, "compressed": False}]
    check(m["pictures"] == want, "manifest pictures: %r" % m["pictures"])
    rc, _, err = qorpic("export", "plain.img", "-p", "game.pal", "-o", "m", "--png", cwd=d)
    path = os.path.join(d, "m", "plain.img-000.png")
    chunks = png_chunks(path)
    check(chunks.get("oFFs") == [struct.pack(">iiB", -3, 12, 0)], "oFFs holds the offsets: %r" % chunks.get("oFFs"))
    im = Image.open(path)
    check(im.text.get("null_bytes") == str(0x1234), "tEXt null_bytes: %r" % im.text)
    check(bytes(im.getpalette()[:6]) == bytes((v << 2) | (v >> 4) for v in PAL6[:6]), "PNG palette")
    # One PNG stands on its own: building from it alone keeps offsets and null_bytes.
    rc, _, err = qorpic("build", "alone.img", path, "-p", "game.pal", cwd=d)
    check(rc == 0 and open(os.path.join(d, "alone.img"), "rb").read() == TABLE[0][1],
          "a PNG alone rebuilds its IMG byte for byte: %r" % err)
    # A changed size is taken and reported.
    Image.open(path).crop((0, 0, 5, 3)).save(path)
    rc, _, err = qorpic("build", "resized.img", os.path.join("m", "plain.img.json"), "-p", "game.pal", cwd=d)
    check(rc == 0 and "now 5 x 3 (it was 7 x 3)" in err, "a changed size is reported: %r" % err)
    check(struct.unpack("<hhHH", open(os.path.join(d, "resized.img"), "rb").read()[:8]) == (-3, 12, 5, 3),
          "the resized picture keeps its offsets")
    for bad, words in (('{"source": "x"}', "not a manifest"), ("{", "line 1"),
                       ('{"source": "a", "kind": "cif", "pictures": [{"image": "a.png", "index": 0, "width": 1,'
                        ' "height": 1, "x_offset": 99999, "y_offset": 0, "null_bytes": 0}]}', "x_offset")):
        open(os.path.join(d, "bad.json"), "w").write(bad)
        rc, _, err = qorpic("build", "bad.cif", "bad.json", cwd=d)
        check(rc == 1 and words in err and not os.path.exists(os.path.join(d, "bad.cif")),
              "a bad manifest %r is refused with %r: %r" % (bad, words, err))


def put(d):
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), os.path.join(d, "TEXTURE.000"))
    original = open(os.path.join(d, "TEXTURE.000"), "rb").read()
    rc, _, err = qorpic("export", "TEXTURE.000", "-p", "game.pal", "-o", "tex", "--png", cwd=d)
    check(rc == 0, "export the archive: %r" % err)
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("tex", "TEXTURE.000.json"), "-p", "game.pal", cwd=d)
    check(rc == 0 and open(os.path.join(d, "TEXTURE.000"), "rb").read() == original,
          "untouched images give the same archive byte for byte: %r" % err)
    # Edit picture 1 (a member of an interleaved group) in another program, and put it back.
    path = os.path.join(d, "tex", "TEXTURE.000-001.png")
    im = Image.open(path)
    edited = bytes((v + 1) & 0xFF for v in im.tobytes())
    im.frombytes(edited)
    im.save(path)
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("tex", "TEXTURE.000.json"), "-o", "TEXTURE.001", "-p", "game.pal",
                        cwd=d)
    check(rc == 0, "put an edited picture: %r" % err)
    new = open(os.path.join(d, "TEXTURE.001"), "rb").read()
    check(len(new) == len(original) and new != original, "the archive keeps its length and changes")
    rc, _, err = qorpic("export", "TEXTURE.001", "-p", "game.pal", "-o", "back", "--png", cwd=d)
    for k in range(10):
        a = Image.open(os.path.join(d, "tex", "TEXTURE.000-%03d.png" % k)).tobytes()
        b = Image.open(os.path.join(d, "back", "TEXTURE.001-%03d.png" % k)).tobytes()
        check(a == b, "picture %d reads back as put" % k)
    changed = sum(1 for x, y in zip(new, original) if x != y)
    check(changed <= len(edited), "only the edited picture's bytes changed (%d)" % changed)
    # A picture must keep its size; the archive is then left alone.
    im.crop((0, 0, 2, 2)).save(path)
    rc, _, err = qorpic("put", "TEXTURE.001", os.path.join("tex", "TEXTURE.000.json"), "-p", "game.pal", cwd=d)
    check(rc == 1 and "keeps its size" in err and open(os.path.join(d, "TEXTURE.001"), "rb").read() == new,
          "a changed size is refused and the archive untouched: %r" % err)


def main():
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "game.pal"), "wb").write(PAL6)
        for part in (round_trips, manifest_and_png, put):
            part(d)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
