#!/usr/bin/python3
"""Lossless round trips through qorpic: export then build gives every IMG and every CIF without a
compressed entry back byte for byte (a compressed entry comes back as Save All writes it), over
the sample files and a generated table; the manifest's fields; PNG images carrying oFFs and
null_bytes on their own; put writing edited pictures back into a texture archive in place, and
refusing archives whose directory is damaged or pictures whose changes have no place; put and
build killed at any moment leaving the old file or the new one."""

import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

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
    ("sized.img", entry(300, 218, noise(65000, 10), size=65000), True),   # more pixels than 65000
    ("full.img", entry(340, 220, noise(65000, 11), size=65000), True),    # the most an IMG shows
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
    # A changed pixel beyond what an IMG's size word counts would be lost: nothing is written.
    rc, _, err = qorpic("export", "sized.img", "-p", "game.pal", "-o", "m", "--png", cwd=d)
    path = os.path.join(d, "m", "sized.img-000.png")
    im = Image.open(path)
    im.putpixel((299, 217), 5)
    im.save(path)
    rc, _, err = qorpic("build", "lost.img", os.path.join("m", "sized.img.json"), "-p", "game.pal", cwd=d)
    check(rc == 1 and "1 changed pixel lies beyond the first 65000" in err and
          not os.path.exists(os.path.join(d, "lost.img")), "a pixel beyond the size word is refused: %r" % err)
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


def edit_png(path, key):
    """The paletted PNG at path with every index changed (xor key), as another program saves it;
    its new indices."""
    im = Image.open(path)
    im.load()
    edited = Image.frombytes("P", im.size, bytes(v ^ key for v in im.tobytes()))
    edited.putpalette(im.getpalette())
    edited.save(path)
    return edited.tobytes()


def texture(records, pictures, size, fill_seed=20):
    """A texture archive laid out byte by byte: the count, 24 bytes of text, a record per offset,
    then the 28-byte headers (x, y, width, height, null_bytes, image_size, 16 more) of pictures
    (offset, width, height, image_size) over size bytes of noise."""
    b = bytearray(struct.pack("<H", len(records)) + b"texture archive of tests")
    for off in records:
        b += struct.pack("<HIH", 1, off, 2) + bytes(12)
    b += noise(size - len(b), fill_seed)
    for off, w, h, image_size in pictures:
        b[off:off + 28] = struct.pack("<hhHHHH", -1, 2, w, h, 0x4444, image_size) + bytes(16)
    return bytes(b)


# name, archive, the picture edited, exit status, words of the message (or of the reason the
# archive is left as it was)
PUT_TABLE = [
    ("wide", texture([100], [(100, 1000, 20, 28 + 20000)], 20200), 0, 0, ""),
    ("tall", texture([100], [(100, 1, 900, 28 + 900)], 1100), 0, 0, ""),
    ("over a header", texture([100, 140], [(100, 16, 2, 60), (140, 4, 1, 32)], 300), 0, 1,
     "picture 0: its rows in TEXTURE.000 overlap the header of picture 1"),
    ("over rows", texture([100, 150], [(100, 50, 2, 128), (150, 4, 1, 32)], 300), 1, 1,
     "picture 1: its rows in TEXTURE.000 overlap the rows of picture 0"),
    ("over the directory", texture([500, 600, 54], [(500, 2, 1, 30), (600, 2, 1, 30)], 700)[:54] +
     struct.pack("<hhHHHH", 0, 0, 4, 1, 0, 32) + texture([500, 600, 54], [(500, 2, 1, 30), (600, 2, 1, 30)],
                                                          700)[66:], 2, 1,
     "picture 2: its rows in TEXTURE.000 overlap the directory"),
    ("a short size word", texture([100], [(100, 4, 2, 32)], 200), 0, 1,
     "picture 0: 4 changed pixels have no place in TEXTURE.000"),
    ("no group", texture([400] * 11, [(400, 2, 1, 30)], 600), 10, 1, "picture 10: 2 changed pixels have no place"),
]


def put_table(d):
    for name, archive, edit, status, words in PUT_TABLE:
        t = os.path.join(d, "table")
        shutil.rmtree(t, ignore_errors=True)
        os.mkdir(t)
        open(os.path.join(t, "TEXTURE.000"), "wb").write(archive)
        rc, _, err = qorpic("export", "TEXTURE.000", "-p", os.path.join(d, "game.pal"), "-o", "ex", "--png", cwd=t)
        check(rc == 0, "%s: export: %r" % (name, err))
        edited = edit_png(os.path.join(t, "ex", "TEXTURE.000-%03d.png" % edit), 0x5A)
        rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("ex", "TEXTURE.000.json"), "-p", os.path.join(d, "game.pal"), cwd=t)
        left = sorted(os.listdir(t))
        check(rc == status and words in err, "%s: put exits %d with %r: %d %r" % (name, status, words, rc, err))
        check(left == ["TEXTURE.000", "ex"], "%s: no file is left beside the archive: %r" % (name, left))
        now = open(os.path.join(t, "TEXTURE.000"), "rb").read()
        if status:
            check(now == archive and "TEXTURE.000: nothing was written" in err,
                  "%s: the archive is left as it was" % name)
            continue
        rc, _, err = qorpic("export", "TEXTURE.000", "-p", os.path.join(d, "game.pal"), "-o", "back", "--png",
                            cwd=t)
        back = Image.open(os.path.join(t, "back", "TEXTURE.000-%03d.png" % edit)).tobytes()
        check(len(now) == len(archive) and back == edited, "%s: the edit reads back" % name)


def killed(d):
    """put and build killed at any moment leave the old file or the new one, whole."""
    k = os.path.join(d, "kill")
    os.mkdir(k)
    # 50 groups of two pictures of 64 x 64 (headers 28 bytes apart), 240 KiB from one to the next
    pics = [(26 + 20 * 100 + (240 << 10) * g + 28 * m, 64, 64, 28 + 4096) for g in range(50) for m in range(2)]
    archive = texture([p[0] for p in pics], pics, 12 << 20)
    open(os.path.join(k, "TEXTURE.000"), "wb").write(archive)
    qorpic("export", "TEXTURE.000", "-p", os.path.join(d, "game.pal"), "-o", "ex", "--png", cwd=k)
    for n in range(100):
        edit_png(os.path.join(k, "ex", "TEXTURE.000-%03d.png" % n), 0x33)
    rc, _, err = qorpic("put", "TEXTURE.000", os.path.join("ex", "TEXTURE.000.json"), "-o", "NEW.000", "-p", os.path.join(d, "game.pal"), cwd=k)
    check(rc == 0, "put for the kill loop: %r" % err)
    new = open(os.path.join(k, "NEW.000"), "rb").read()
    check(new != archive and len(new) == len(archive), "put's result for the kill loop")
    cif = b"".join(entry(200, 150, noise(30000, 40 + n)) for n in range(20))
    open(os.path.join(k, "big.cif"), "wb").write(cif)
    qorpic("export", "big.cif", "-p", os.path.join(d, "game.pal"), "-o", "cx", "--png", cwd=k)
    qorpic("build", "built.cif", os.path.join("cx", "big.cif.json"), "-p", os.path.join(d, "game.pal"), cwd=k)
    built = open(os.path.join(k, "built.cif"), "rb").read()
    open(os.path.join(k, "built.cif"), "wb").write(b"the old file")
    runs = [("put", "TEXTURE.000", os.path.join("ex", "TEXTURE.000.json"), "-p", os.path.join(d, "game.pal")),
            ("build", "built.cif", os.path.join("cx", "big.cif.json"), "-p", os.path.join(d, "game.pal"))]
    whole = {"TEXTURE.000": (archive, new), "built.cif": (b"the old file", built)}
    # Each run starts from the old file and is killed at a moment spread over how long a whole
    # run took (and a little beyond, so that some may finish).
    took = {}
    for args in runs:
        start = time.monotonic()
        qorpic(*args, cwd=k)
        took[args[0]] = time.monotonic() - start
    seed, seen = 1, set()
    for turn in range(40):
        args = runs[turn % 2]
        open(os.path.join(k, args[1]), "wb").write(whole[args[1]][0])
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        delay = (seed % 1000) / 1000 * 1.2 * took[args[0]]
        p = subprocess.Popen([QORPIC] + list(args), cwd=k, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        now = open(os.path.join(k, args[1]), "rb").read()
        check(now in whole[args[1]], "%s killed after %.3f s leaves the old or the new file whole (%d bytes)" %
              (args[0], delay, len(now)))
        seen.add((args[0], now == whole[args[1]][1]))
    check(("put", False) in seen and ("build", False) in seen, "the kills met runs before their end: %r" %
          sorted(seen))
    for args in runs:
        rc, _, err = qorpic(*args, cwd=k)
        check(rc == 0 and open(os.path.join(k, args[1]), "rb").read() == whole[args[1]][1],
              "%s after the kills writes the new file: %r" % (args[0], err))
    left = sorted(os.listdir(k))
    check(left == ["NEW.000", "TEXTURE.000", "big.cif", "built.cif", "cx", "ex"],
          "a whole run takes over what a killed one left: %r" % left)


def main():
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "game.pal"), "wb").write(PAL6)
        for part in (round_trips, manifest_and_png, put, put_table, killed):
            part(d)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
