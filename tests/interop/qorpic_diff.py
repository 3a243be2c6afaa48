#!/usr/bin/python3
"""qorpic diff and verify as a user runs them: a table of pairs (a pixel, a header word, pictures
added and removed, palettes, images from Pillow, manifests, folders with files on one side only),
every field of the JSON, the change images and where they may be written, the exit statuses; verify
on files that round-trip and on each kind that would change."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import harness
from harness import check, entry

QORPIC = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
harness.require_pillow()
from PIL import Image  # noqa: E402


def qorpic(*args, cwd):
    return harness.run_qorpic(QORPIC, *args, cwd=cwd)


def write(d, name, data):
    path = os.path.join(d, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)
    return path


def diff_json(d, a, b, *more):
    rc, out, err = qorpic("diff", "--json", a, b, *more, cwd=d)
    return rc, [json.loads(line) for line in out.splitlines()], err


PX = bytes(range(20))            # a 5 x 4 picture
PAL6 = bytes((i * 5) % 64 for i in range(768))


def changed(px, at, v):
    px = bytearray(px)
    px[at] = v
    return bytes(px)


def pairs(d):
    """Each case: two files, the statuses of their pictures, and what the changed one says."""
    base = entry(5, 4, PX, xo=-2, yo=3, nb=1) + entry(2, 2, [1, 2, 3, 4])
    cases = [
        ("same", base, base, ["same", "same"], 0),
        ("one pixel", base, entry(5, 4, changed(PX, 13, 99), xo=-2, yo=3, nb=1) + entry(2, 2, [1, 2, 3, 4]),
         ["changed", "same"], 1),
        ("a header word", base, entry(5, 4, PX, xo=-2, yo=4, nb=1) + entry(2, 2, [1, 2, 3, 4]),
         ["changed", "same"], 1),
        ("a picture added", base, base + entry(1, 1, [7]), ["same", "same", "added"], 1),
        ("a picture removed", base, entry(5, 4, PX, xo=-2, yo=3, nb=1), ["same", "removed"], 1),
        ("a compressed entry", base, entry(5, 4, PX, xo=-2, yo=3, nb=1) +
         entry(2, 2, b"", size=3) + bytes(64) + bytes([1, 2, 3]), ["same", "changed"], 1),
    ]
    for what, a, b, statuses, rc_want in cases:
        write(d, "a.cif", a)
        write(d, "b.cif", b)
        rc, out, err = diff_json(d, "a.cif", "b.cif")
        check(rc == rc_want and len(out) == 1, "%s: exit %d (%s)" % (what, rc, err))
        if not out:
            continue
        pics = out[0]["pictures"]
        check([p["status"] for p in pics] == statuses, "%s: statuses %r" % (what, pics))
        check(out[0]["status"] == ("same" if rc_want == 0 else "changed"), "%s: file status" % what)
        rc2, text, _ = qorpic("diff", "a.cif", "b.cif", cwd=d)
        check(rc2 == rc and text.startswith("b.cif: "), "%s: the table: %r" % (what, text))

    # Every field of a changed picture.
    write(d, "a.cif", base)
    write(d, "b.cif", entry(5, 4, changed(changed(PX, 6, 0), 13, 0), xo=7, yo=3, nb=2) +
          entry(2, 2, b"", size=3) + bytes(64) + bytes([1, 2, 3]))
    rc, out, _ = diff_json(d, "a.cif", "b.cif")
    f = out[0]
    check(set(f) == {"file", "a", "b", "status", "pictures"} and f["a"] == "a.cif" and
          f["b"] == "b.cif" and f["file"] == "b.cif", "file fields: %r" % f)
    p = f["pictures"][0]
    check(set(p) == {"index", "status", "width", "height", "changed_pixels", "foreign_pixels", "box", "words",
                     "palette"},
          "picture fields: %r" % p)
    check(p["changed_pixels"] == 2 and p["box"] == {"x": 1, "y": 1, "width": 3, "height": 2},
          "pixels and box: %r" % p)
    check(p["words"] == {"x_offset": {"a": -2, "b": 7}, "null_bytes": {"a": 1, "b": 2}},
          "header words: %r" % p["words"])
    q = f["pictures"][1]
    check(q["words"] == {"compressed": {"a": False, "b": True}} and q["changed_pixels"] == 1,
          "the compressed one (its codes give other pixels): %r" % q)
    rc, text, _ = qorpic("diff", "a.cif", "b.cif", cwd=d)
    check("000  changed  2 pixels in 3 x 2 at 1, 1; x_offset -2 -> 7; null_bytes 1 -> 2" in text,
          "the table names the changes: %r" % text)


def palettes_and_images(d):
    # Two headerless IMG files with their palettes, one entry apart; and one without.
    px = bytes(i % 256 for i in range(64000))
    pal2 = bytearray(PAL6)
    pal2[3 * 17 + 2] = 63
    write(d, "p/A.IMG", px + PAL6)
    write(d, "p/B.IMG", px + bytes(pal2))
    write(d, "p/C.IMG", px)
    rc, out, _ = diff_json(d, "p/A.IMG", "p/B.IMG")
    pal = out[0]["pictures"][0]["palette"]
    check(rc == 1 and pal["bits"] == 6 and [e["index"] for e in pal["entries"]] == [17] and
          pal["entries"][0]["b"][2] == 63 and pal["colours"] == {"a": 256, "b": 256},
          "one palette entry: %r" % pal)
    rc, out, _ = diff_json(d, "p/A.IMG", "p/C.IMG")
    check(rc == 1 and out[0]["pictures"][0]["palette"] == {"only_in": "a"}, "palette only in one: %r" % out)

    # A PNG exported here against the same picture saved again by Pillow, which drops oFFs and tEXt.
    write(d, "p/pic.img", entry(5, 4, PX, xo=-2, yo=3, nb=1))
    rc, _, err = qorpic("export", "p/pic.img", "--png", "-o", "p/out", "-p", os.path.join(DATA, "qorpicg.pal"), cwd=d)
    check(rc == 0, "export: %s" % err)
    png = os.path.join(d, "p/out/pic.img-000.png")
    Image.open(png).save(os.path.join(d, "p/pillow.png"))
    rc, out, _ = diff_json(d, "p/out/pic.img-000.png", "p/pillow.png")
    w = out[0]["pictures"][0]["words"] if out else {}
    check(rc == 1 and w == {"x_offset": {"a": -2, "b": None}, "y_offset": {"a": 3, "b": None},
                            "null_bytes": {"a": 1, "b": None}}, "Pillow dropped the header words: %r" % w)
    check(out and out[0]["pictures"][0]["changed_pixels"] == 0 and out[0]["pictures"][0]["palette"] is None,
          "Pillow kept indices and palette: %r" % out)
    # The game file against its own export, PNG and manifest: the same.
    for other in ("p/out/pic.img-000.png", "p/out/pic.img.json"):
        rc, out, err = diff_json(d, "p/pic.img", other)
        check(rc == 0 and out[0]["status"] == "same", "pic.img against %s: %r %s" % (other, out, err))
    # A PNG whose palette Pillow reordered: the indices changed, the colours did not.
    im = Image.open(png)
    lut = [(i + 1) % 256 for i in range(256)]
    moved = im.point(lut)
    old = im.getpalette()
    moved.putpalette(old[-3:] + old[:-3])
    moved.save(os.path.join(d, "p/moved.png"))
    rc, out, _ = diff_json(d, png, "p/moved.png")
    p = out[0]["pictures"][0]
    check(rc == 1 and p["changed_pixels"] == 20 and p["palette"]["bits"] == 8 and
          len(p["palette"]["entries"]) > 0, "reordered palette: %r" % p)
    # ImageMagick rewrites the palette (the colours used, in its own order): beside the game file
    # the image is taken as build takes it, its colours back to their indices.
    subprocess.run(["convert", png, os.path.join(d, "p/magick.png")], check=True)
    rc, out, err = diff_json(d, "p/pic.img", "p/magick.png", "-p", os.path.join(DATA, "qorpicg.pal"))
    check(rc in (0, 1) and out and out[0]["pictures"][0]["changed_pixels"] == 0,
          "ImageMagick's palette: %r %s" % (out, err))
    # A PCX has no place for offsets: against the game file it is the same.
    rc, _, err = qorpic("export", "p/pic.img", "-o", "p/pcx", "-p", os.path.join(DATA, "qorpicg.pal"), cwd=d)
    rc, out, err = diff_json(d, "p/pic.img", "p/pcx/pic.img-000.pcx")
    check(rc == 0 and out[0]["status"] == "same", "a PCX export: %r %s" % (out, err))
    # A truecolour PNG has no indices: an error.
    Image.new("RGB", (5, 4)).save(os.path.join(d, "p/rgb.png"))
    rc, out, err = diff_json(d, png, "p/rgb.png")
    check(rc == 2 and out[0]["status"] == "error" and "no palette indices" in out[0]["error"],
          "truecolour PNG: %r %s" % (out, err))


def folders(d):
    write(d, "f/a/one.cif", entry(2, 2, [1, 2, 3, 4]))
    write(d, "f/b/one.cif", entry(2, 2, [1, 2, 3, 5]))
    write(d, "f/a/same.img", entry(1, 1, [1]))
    write(d, "f/b/SAME.IMG", entry(1, 1, [1]))          # paired without regard to case
    write(d, "f/a/gone.img", entry(1, 1, [1]))
    write(d, "f/b/new.img", entry(1, 1, [1]))
    write(d, "f/a/sub/deep.cif", entry(1, 1, [1]))
    write(d, "f/b/sub/deep.cif", entry(1, 1, [2]))
    write(d, "f/a/notes.txt", b"not a picture")
    write(d, "f/a/notes.json", b'{"not": "a manifest"}')          # named as no export names one
    rc, out, err = diff_json(d, "f/a", "f/b")
    got = {o["file"]: o["status"] for o in out}
    check(rc == 1 and got == {"one.cif": "changed", "same.img": "same", "gone.img": "removed",
                              "new.img": "added"}, "folders: %r %s" % (got, err))
    check([o for o in out if o["file"] == "new.img"][0]["a"] is None, "a file on one side only: %r" % out)
    rc, out, err = diff_json(d, "f/a", "f/b", "-r")
    got = {o["file"]: o["status"] for o in out}
    check(got.get("sub/deep.cif") == "changed" and len(got) == 5, "-r takes subfolders: %r" % got)
    rc, text, err = qorpic("diff", "f/a", "f/b", "-r", cwd=d)
    check(text.strip().endswith("5 files: 1 same, 2 changed, 1 only in f/a, 1 only in f/b") and
          "same.img" not in text and "one.cif: 1 of 1 picture differs" in text,
          "the folder table lists what differs, and the count: %r" % text)
    # A link to a folder is followed with -L only, as info and export follow them.
    os.symlink("sub", os.path.join(d, "f/b/linked"))
    rc, out, err = diff_json(d, "f/a", "f/b", "-r")
    check("linked/deep.cif" not in {o["file"] for o in out} and "not followed" in err,
          "a linked folder is not followed: %r" % err)
    rc, out, err = diff_json(d, "f/a", "f/b", "-r", "-L")
    check({o["file"]: o["status"] for o in out}.get("linked/deep.cif") == "added", "-L follows it: %r" % out)
    os.remove(os.path.join(d, "f/b/linked"))
    write(d, "f/c/same.img", entry(1, 1, [1]))
    write(d, "f/d/same.img", entry(1, 1, [1]))
    rc, _, _ = qorpic("diff", "f/c", "f/d", cwd=d)
    check(rc == 0, "same folders exit 0")


def errors(d):
    write(d, "e/ok.cif", entry(1, 1, [1]))
    write(d, "e/bad.cif", entry(341, 1, b""))
    for args, what in ((("e/ok.cif", "e/missing.cif"), "a missing file"),
                       (("e/ok.cif", "e/bad.cif"), "a damaged file"),
                       (("e/ok.cif", "e"), "a file and a folder"),
                       (("e/ok.cif",), "one name"),
                       (("e/ok.cif", "e/ok.cif", "--frob"), "an unknown option")):
        rc, out, err = qorpic("diff", *args, cwd=d)
        check(rc == 2 and err.startswith("qorpic: "), "%s exits 2 with a message: %d %r" % (what, rc, err))


def change_images(d):
    write(d, "c/a.cif", entry(5, 4, PX) + entry(3, 3, [1] * 9) + entry(2, 2, [0] * 4))
    write(d, "c/b.cif", entry(5, 4, changed(PX, 7, 200)) + entry(3, 3, [1] * 9, xo=4) + entry(2, 2, [3] * 4))
    pal = os.path.join(DATA, "qorpicg.pal")
    rc, _, err = qorpic("diff", "c/a.cif", "c/b.cif", "--png", "c/png", "-p", pal, cwd=d)
    names = sorted(os.listdir(os.path.join(d, "c/png")))
    check(rc == 1 and names == ["b.cif-000.png", "b.cif-002.png"],
          "a change image per picture with changed pixels: %r %s" % (names, err))
    im = Image.open(os.path.join(d, "c/png/b.cif-000.png")).convert("RGB")
    pal6 = open(pal, "rb").read()
    new = tuple(harness.to8(v) for v in pal6[600:603])
    check(im.size == (7, 6) and im.getpixel((3, 2)) == new, "the changed pixel in its colour: %r" % (im.getpixel((3, 2)),))
    r, g, b = im.getpixel((1, 1))
    check(r == g == b, "an unchanged pixel in grey: %r" % ((r, g, b),))
    check(im.getpixel((2, 1)) == (255, 0, 255) and im.getpixel((4, 3)) == (255, 0, 255), "the box is framed")

    # Names below the folder never go through a symbolic link or outside it.
    os.makedirs(os.path.join(d, "c/outside"), exist_ok=True)
    write(d, "c/x/sub/p.cif", entry(1, 1, [1]))
    write(d, "c/y/sub/p.cif", entry(1, 1, [2]))
    os.makedirs(os.path.join(d, "c/png2"), exist_ok=True)
    os.symlink(os.path.join(d, "c/outside"), os.path.join(d, "c/png2/sub"))
    rc, _, err = qorpic("diff", "c/x", "c/y", "-r", "--png", "c/png2", "-p", pal, cwd=d)
    check(rc == 2 and os.listdir(os.path.join(d, "c/outside")) == [] and "not a real folder" in err,
          "a linked folder is not written through: %d %r" % (rc, err))
    os.makedirs(os.path.join(d, "c/png3"), exist_ok=True)
    target = write(d, "c/target.txt", b"keep")
    os.symlink(target, os.path.join(d, "c/png3/b.cif-000.png"))
    rc, _, err = qorpic("diff", "c/a.cif", "c/b.cif", "--png", "c/png3", "-p", pal, cwd=d)
    check(open(target, "rb").read() == b"keep" and
          not os.path.islink(os.path.join(d, "c/png3/b.cif-000.png")),
          "a link in the image's place is replaced, not written through")


def texture_with_a_short_picture():
    """Two pictures of 4 x 2 in groups of their own; the second's size word leaves room for one
    row and a half, so the reader never fills its last row."""
    first = 26 + 2 * 20
    out = struct.pack("<H", 2) + b"t".ljust(24, b"\0")
    for at in (first, first + 28 + 8):
        out += struct.pack("<HIH", 1, at, 2) + bytes(12)
    out += struct.pack("<hhHHHH", 0, 0, 4, 2, 0, 28 + 8) + bytes(16) + bytes(range(8))
    return out + struct.pack("<hhHHHH", 0, 0, 4, 2, 0, 28 + 6) + bytes(16) + bytes(range(10, 16))


def verify(d):
    pal = open(os.path.join(DATA, "qorpicg.pal"), "rb").read()
    high = bytearray(pal)
    high[30] = 70
    two = entry(2, 2, [1, 2, 3, 4], xo=-1) + entry(3, 1, [5, 6, 7])
    comp = entry(4, 1, b"", size=3) + bytes(64) + bytes([1, 163, 9])
    files = {
        # name: bytes, round trip, the kinds of change, the kinds of note
        "good.cif": (two, True, [], []),
        "good.img": (entry(3, 2, [1] * 6, nb=9), True, [], []),
        "odd.img": (entry(3, 3, [1, 2, 3, 4], size=4), True, [], []),
        "tail.cif": (two + b"12345", False, ["trailing_bytes"], []),
        "tail.img": (entry(1, 1, [1]) + b"xy", False, ["trailing_bytes"], []),
        "packed.cif": (two + comp, False, ["compressed"], []),
        "after.cif": (two + comp + two, False, ["compressed", "not_read"], []),
        "many.cif": (entry(1, 1, [1]) * 101, False, ["not_read"], []),
        "FLAT.IMG": (bytes(64000), False, ["headerless"], []),
        "PAL.IMG": (bytes(64000) + bytes(high), False, ["headerless", "palette_dropped"],
                    ["palette_above_63"]),
        "game.pal": (pal, True, [], []),
        "high.pal": (bytes(high), True, [], ["palette_above_63"]),
        "head.col": (bytes(8) + pal, False, ["palette_header"], []),
        "long.pal": (pal + b"xx", False, ["trailing_bytes"], []),
        "TEXTURE.321": (texture_with_a_short_picture(), True, [], ["pixels_not_read"]),
    }
    for name, (data, _, _, _) in files.items():
        write(d, "v/" + name, data)
    write(d, "v/settings.json", b"{}")   # not named as a manifest: no file of the program
    rc, out, err = qorpic("verify", "--json", "v", cwd=d)
    got = {os.path.basename(o["file"]): o for o in map(json.loads, out.splitlines())}
    check(rc == 1 and set(got) == set(files), "verify a folder: %r %s" % (sorted(got), err))
    for name, (data, ok, changes, notes) in files.items():
        o = got.get(name)
        if o is None:
            continue
        check(o["round_trip"] == ok and [c["what"] for c in o["changes"]] == changes and
              [n["what"] for n in o["notes"]] == notes and o["bytes"] == len(data) and o["error"] is None,
              "verify %s: %r" % (name, o))
    o = got["packed.cif"]
    check(set(o) == {"file", "kind", "round_trip", "bytes", "written", "pictures", "changes", "notes", "error"} and
          o["kind"] == "cif" and o["pictures"] == 3 and o["written"] == len(two) + 16 and
          o["changes"][0] == {"what": "compressed", "picture": 2, "offset": len(two), "bytes": 12 + 64 + 3,
                              "text": o["changes"][0]["text"]}, "verify fields: %r" % o)
    rc, text, _ = qorpic("verify", "v/good.cif", "v/FLAT.IMG", cwd=d)
    check(rc == 1 and "v/good.cif: round trip byte for byte" in text and
          "v/FLAT.IMG: would change (1 picture, 64000 -> 64012 bytes)" in text, "verify text: %r" % text)
    # A damaged archive cannot be verified, for the reason put gives when it refuses it.
    short = texture_with_a_short_picture()
    odd = bytearray(short)
    odd[26 + 40 + 10] = 5  # the first picture's size word: less than its header
    write(d, "w/x.json", json.dumps({"source": "T", "kind": "texture", "pictures": [
        {"image": "a.pcx", "index": 0, "width": 4, "height": 2, "x_offset": 0, "y_offset": 0,
         "null_bytes": 0, "compressed": False}]}).encode())
    for name, data, reason in (("TEXTURE.001", short[:30], "Short Count Received on File Read/Write"),
                               ("TEXTURE.002", bytes(odd), "Invalid Image Size Received")):
        write(d, "w/" + name, data)
        rc, text, _ = qorpic("verify", "w/" + name, cwd=d)
        put_rc, _, put_err = qorpic("put", "w/" + name, "w/x.json", cwd=d)
        check(rc == 1 and text == "w/%s: cannot be verified: %s\n" % (name, reason) and
              put_rc == 1 and "w/%s: %s" % (name, reason) in put_err,
              "verify and put of a damaged archive: %r %r" % (text, put_err))
    rc, _, _ = qorpic("verify", "v/good.cif", "v/good.img", "v/game.pal", cwd=d)
    check(rc == 0, "files that round-trip exit 0")
    # The samples and the texture archive of the data folder go back as they came, but for the
    # sample's compressed entry.
    rc, text, err = qorpic("verify", DATA, cwd=d)
    check(rc == 1 and "TEXTURE.000: round trip byte for byte" in text and
          "sample.img: round trip byte for byte" in text and "sample.cif: would change" in text and
          "picture 3 (at byte 2276) is compressed" in text, "the data folder: %r %s" % (text, err))
    write(d, "v/bad.cif", entry(341, 1, b""))
    rc, out, _ = qorpic("verify", "--json", "v/bad.cif", "v/none.img", cwd=d)
    o = [json.loads(line) for line in out.splitlines()]
    check(rc == 1 and len(o) == 2 and all(x["error"] and not x["round_trip"] for x in o),
          "files that cannot be read: %r" % o)


def manifests(d):
    """verify of an export against its game file, and diff of the two, as other programs leave it."""
    pal_path = os.path.join(DATA, "qorpicg.pal")
    pal6 = open(pal_path, "rb").read()
    have = {tuple(pal6[3 * k:3 * k + 3]) for k in range(256)}
    alien = next((r, g, b) for r in range(64) for g in range(64) for b in range(64) if (r, g, b) not in have)
    write(d, "m/g/set.cif", entry(5, 4, PX, xo=-2, yo=3, nb=1) + entry(4, 2, [9] * 8) + entry(3, 3, [4] * 9))
    write(d, "m/g/sub/one.img", entry(2, 1, [7, 8], nb=5))
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), os.path.join(d, "m/g/TEXTURE.000"))
    rc, _, err = qorpic("export", "m/g", "-r", "--png", "-o", "m/e", "-p", pal_path, cwd=d)
    check(rc == 0, "export: %s" % err)

    def verify(*names):
        rc, out, err = qorpic("verify", "--json", "-p", pal_path, *names, cwd=d)
        got = {o["file"]: o for o in map(json.loads, out.splitlines())}
        return rc, got, err

    # Untouched, paired by their path below the folders: each manifest gives its file back.
    rc, got, err = verify("m/g", "m/e", "-r")
    m = {k: v for k, v in got.items() if v["kind"] == "manifest"}
    check(rc == 0 and len(m) == 3 and all(v["round_trip"] and v["source"] for v in m.values()),
          "untouched exports round-trip: %r %s" % (m, err))
    check(m["m/e/TEXTURE.000.json"]["route"] == "put" and m["m/e/sub/one.img.json"]["source"] == "m/g/sub/one.img" and
          set(m["m/e/set.cif.json"]) == {"file", "kind", "route", "source", "round_trip", "bytes", "written",
                                          "pictures", "changes", "notes", "error"},
          "manifest fields: %r" % m)

    # Pillow saves picture 0 again (dropping oFFs and the null_bytes text) and reorders the palette
    # of picture 1: build still gives the file back, and says what it found.
    e = os.path.join(d, "m/e")
    Image.open(os.path.join(e, "set.cif-000.png")).save(os.path.join(e, "set.cif-000.png"))
    im = Image.open(os.path.join(e, "set.cif-001.png"))
    old = im.getpalette()
    moved = im.point([(i + 3) % 256 for i in range(256)])
    moved.putpalette(old[-9:] + old[:-9])
    moved.save(os.path.join(e, "set.cif-001.png"))
    rc, got, _ = verify("m/g/set.cif", "m/e/set.cif.json")
    o = got["m/e/set.cif.json"]
    check(rc == 0 and o["round_trip"] and [n["what"] for n in o["notes"]] ==
          ["offsets_dropped", "null_bytes_dropped", "palette_rewritten", "offsets_dropped", "null_bytes_dropped"],
          "dropped chunks and a rewritten palette: %r" % o)
    rc, out, _ = diff_json(d, "m/g/set.cif", "m/e/set.cif.json", "-p", pal_path)
    check(rc == 0 and out[0]["status"] == "same", "diff takes the rewritten palette as build does: %r" % out)

    # One pixel to another colour of the palette, then one of a colour the palette lacks.
    im = Image.open(os.path.join(e, "set.cif-002.png"))
    im.putpixel((1, 1), 200)
    im.save(os.path.join(e, "set.cif-002.png"))
    rc, got, _ = verify("m/g/set.cif", "m/e/set.cif.json")
    o = got["m/e/set.cif.json"]
    check(rc == 1 and not o["round_trip"] and [c["what"] for c in o["changes"]] == ["pixels"] and
          o["changes"][0]["picture"] == 2 and o["changes"][0]["bytes"] == 1, "an edited pixel: %r" % o)
    # What verify builds in memory is what build writes.
    rc, _, err = qorpic("build", "m/rebuilt.cif", "m/e/set.cif.json", cwd=d)
    check(rc == 0 and os.path.getsize(os.path.join(d, "m/rebuilt.cif")) == o["written"],
          "verify's build is build's: %s" % err)
    rc, out, _ = diff_json(d, "m/g/set.cif", "m/e/set.cif.json", "-p", pal_path)
    p = out[0]["pictures"][2]
    check(rc == 1 and p["changed_pixels"] == 1 and p["box"] == {"x": 1, "y": 1, "width": 1, "height": 1},
          "diff names the edited pixel: %r" % p)
    palette = im.getpalette()
    palette[3 * 201:3 * 201 + 3] = [v << 2 for v in alien]
    im.putpalette(palette)
    im.putpixel((2, 2), 201)
    im.save(os.path.join(e, "set.cif-002.png"))
    rc, got, _ = verify("m/g/set.cif", "m/e/set.cif.json")
    o = got["m/e/set.cif.json"]
    check(rc == 1 and [c["what"] for c in o["changes"]] == ["palette_missing"] and o["changes"][0]["bytes"] == 1 and
          o["written"] is None, "a colour the palette lacks: %r" % o)
    rc, out, _ = diff_json(d, "m/g/set.cif", "m/e/set.cif.json", "-p", pal_path)
    p = out[0]["pictures"][2]
    check(p["changed_pixels"] == 2 and p["foreign_pixels"] == 1, "diff counts the foreign pixel: %r" % p)

    # A headerless IMG with its palette comes back through build as it was.
    write(d, "m/h/FULL.IMG", bytes(i % 251 for i in range(64000)) + PAL6)
    rc, _, err = qorpic("export", "m/h/FULL.IMG", "--png", "-o", "m/h/e", cwd=d)
    rc, out, err = qorpic("verify", "--json", "m/h/FULL.IMG", "m/h/e/FULL.IMG.json", cwd=d)
    got = {o["file"]: o for o in map(json.loads, out.splitlines())}
    check(rc == 1 and got["m/h/e/FULL.IMG.json"]["round_trip"] and not got["m/h/FULL.IMG"]["round_trip"],
          "a headerless IMG: Save All adds a header, build does not: %r %s" % (got, err))

    # Without its game file the manifest is judged by its images alone.
    rc, got, _ = verify("m/e/sub/one.img.json")
    o = got["m/e/sub/one.img.json"]
    check(rc == 0 and o["round_trip"] and o["source"] is None and
          [n["what"] for n in o["notes"]] == ["source_not_found"], "no game file at hand: %r" % o)
    # A texture picture that changed its size: put refuses it.
    Image.open(os.path.join(e, "TEXTURE.000-001.png")).crop((0, 0, 3, 3)).save(os.path.join(e, "TEXTURE.000-001.png"))
    rc, got, _ = verify("m/g/TEXTURE.000", "m/e/TEXTURE.000.json")
    o = got["m/e/TEXTURE.000.json"]
    check(rc == 1 and "size" in [c["what"] for c in o["changes"]], "put refuses a new size: %r" % o)


def docs():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    readme = open(os.path.join(root, "README.md")).read()
    man = open(os.path.join(root, "dist", "man", "qorpic.1")).read()
    completion = open(os.path.join(root, "dist", "completion", "qorpic.in")).read()  # the commands
    rc, help_text, _ = qorpic("--help", cwd=root)
    for command in ("diff", "verify"):
        check("qorpic " + command in readme and command in man and command in completion and
              "qorpic " + command in help_text, "the %s command is documented everywhere" % command)


def main():
    with tempfile.TemporaryDirectory() as d:
        for part in (pairs, palettes_and_images, folders, errors, change_images, verify, manifests):
            part(d)
    docs()
    return harness.finish()


sys.exit(main())
