#!/usr/bin/python3
"""qorpic over whole installs: folders and -r, names known by their base name, the output tree
mirroring the input, whole source names, name clashes within a run, threads giving the same files,
progress only on a terminal, failures reported mid-batch while the run goes on, contact sheets."""

import json
import os
import pty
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



def put_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)


def tree(root):
    """Every file under root with its bytes."""
    out = {}
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            out[os.path.relpath(p, root)] = open(p, "rb").read()
    return out


def make_install(d):
    root = os.path.join(d, "game")
    put_file(os.path.join(root, "a.img"), entry(3, 2, range(6), xo=-1))
    put_file(os.path.join(root, "Z.IMG"), entry(2, 2, [9] * 4))
    put_file(os.path.join(root, "readme.txt"), b"not a picture")
    put_file(os.path.join(root, "sub", "B.CIF"), entry(2, 1, [1, 2]) + entry(1, 3, [3, 4, 5], nb=2))
    put_file(os.path.join(root, "sub", "bad.cif"), entry(1, 1, [1]) + entry(341, 1, b""))   # damaged
    put_file(os.path.join(root, "sub", "c.cif"), entry(4, 1, [7, 7, 7, 7]))
    os.makedirs(os.path.join(root, "sub", "deep"))
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), os.path.join(root, "sub", "deep", "texture.001"))
    return root


def folders(d):
    make_install(d)
    rc, out, err = qorpic("export", "game", "-r", "-o", "out", "--png", "-p", "game.pal", "-j", "4", cwd=d)
    got = sorted(tree(os.path.join(d, "out")))
    want = sorted(["Z.IMG-000.png", "Z.IMG.json", "a.img-000.png", "a.img.json",
                   "sub/B.CIF-000.png", "sub/B.CIF-001.png", "sub/B.CIF.json", "sub/c.cif-000.png", "sub/c.cif.json"] +
                  ["sub/deep/texture.001-%03d.png" % k for k in range(10)] + ["sub/deep/texture.001.json"])
    check(got == want, "the output tree mirrors the install: %r" % got)
    lines = err.splitlines()
    check(rc == 1 and any("game/sub/bad.cif: Invalid Image Size Received" in l for l in lines),
          "a damaged file is reported with its reason and the run goes on: %r" % err)
    check(lines and lines[-1] == "qorpic: 6 files, 15 pictures, 1 failed", "the last line sums up: %r" % lines)
    check("\r" not in err and "s left" not in err, "no progress line off a terminal: %r" % err)
    m = json.load(open(os.path.join(d, "out", "sub", "deep", "texture.001.json")))
    check(m["kind"] == "texture" and m["source"] == "texture.001", "texture manifest: %r" % m["source"])

    rc, out, err = qorpic("export", "game", "-o", "flat", "-p", "game.pal", cwd=d)
    check(rc == 0 and sorted(tree(os.path.join(d, "flat"))) ==
          ["Z.IMG-000.pcx", "Z.IMG.json", "a.img-000.pcx", "a.img.json"], "without -r only the folder itself")
    # Threads change nothing in what is written.
    rc, _, _ = qorpic("export", "game", "-r", "-o", "one", "--png", "-p", "game.pal", "-j", "1", cwd=d)
    check(tree(os.path.join(d, "one")) == tree(os.path.join(d, "out")), "-j 1 and -j 4 write the same files")
    # A texture archive given with its folder is known by its base name.
    rc, out, err = qorpic("info", "--json", "game/sub/deep/texture.001", cwd=d)
    check(rc == 0 and len(json.loads(out)["pictures"]) == 10, "info of a texture archive in a folder: %r" % err)
    rc, out, err = qorpic("info", "-r", "--json", "game", cwd=d)
    files = [json.loads(l)["file"] for l in out.splitlines()]
    check(rc == 1 and files == ["game/Z.IMG", "game/a.img", "game/sub/B.CIF", "game/sub/bad.cif",
                                "game/sub/c.cif", "game/sub/deep/texture.001"], "info -r lists the install: %r" % files)


def clashes(d):
    put_file(os.path.join(d, "x", "a.img"), entry(1, 1, [1]))
    put_file(os.path.join(d, "y", "A.IMG"), entry(1, 1, [2]))
    put_file(os.path.join(d, "z", "a.img"), entry(1, 1, [3]))
    rc, out, err = qorpic("export", "x/a.img", "y/A.IMG", "z/a.img", "x/a.img", "-o", "c", "-p", "game.pal",
                          "-j", "1", cwd=d)
    names = sorted(os.listdir(os.path.join(d, "c")))
    check(rc == 0 and names == ["A.IMG-2-000.pcx", "A.IMG-2.json", "a.img-000.pcx", "a.img-3-000.pcx",
                                "a.img-3.json", "a.img-4-000.pcx", "a.img-4.json", "a.img.json"],
          "names that clash (in any case) get a number, nothing is replaced: %r %r" % (names, err))
    check("written as c/A.IMG-2*" in err, "a clash is told: %r" % err)
    for manifest, src in (("a.img.json", "x/a.img"), ("A.IMG-2.json", "y/A.IMG"), ("a.img-3.json", "z/a.img")):
        rc, _, err = qorpic("build", "back.img", os.path.join("c", manifest), "-p", "game.pal", cwd=d)
        check(rc == 0 and open(os.path.join(d, "back.img"), "rb").read() == open(os.path.join(d, src), "rb").read(),
              "%s brings %s back: %r" % (manifest, src, err))


def many_threads(d):
    """Many small files on four threads give the files, bytes and lines of one thread: clashes in
    any case (within a folder and between files given one by one) settled in the files' order, a
    folder with ".IMG" in its name telling headerless files by their own names only."""
    root = os.path.join(d, "many")
    for k in range(240):
        folder = os.path.join(root, "f%d" % (k % 4))
        name = ("P%03d.IMG" if k % 3 else "p%03d.img") % (k // 6)  # p000.img and P000.IMG clash
        w, h = 1 + k % 7, 1 + k % 5
        data = entry(w, h, [(k + i) % 256 for i in range(w * h)], xo=k % 9 - 4)
        put_file(os.path.join(folder, name), data if k % 5 else data + entry(2, 1, [k % 256, 1]))
        if k % 40 == 0:
            put_file(os.path.join(folder, "s%03d.cif" % k), entry(3, 1, [1, 2, 3]) + entry(1, 2, [4, 5]))
    put_file(os.path.join(root, "f1", "bad.cif"), entry(1, 1, [1]) + entry(341, 1, b""))
    put_file(os.path.join(root, "BACK.IMG", "WALL.IMG"), bytes(k % 256 for k in range(64000)))
    put_file(os.path.join(root, "BACK.IMG", "wall.img"), bytes(k % 256 for k in range(64000)))
    loose = ["many/f0/p000.img", "many/f1/P000.IMG", "many/f2/p000.img", "many/f0/p000.img"]
    runs = {}
    for png in (True, False):
        for jobs in ("1", "4"):
            rc, _, err = qorpic(*(["export", "many", "-r"] + loose + ["-o", "mt", "-p", "game.pal", "-j", jobs] +
                                  (["--png"] if png else [])), cwd=d)
            lines = err.splitlines()
            runs[png, jobs] = (rc, sorted(lines[:-1]), lines[-1:], tree(os.path.join(d, "mt")))
            shutil.rmtree(os.path.join(d, "mt"))
        one, four = runs[png, "1"], runs[png, "4"]
        check(len(one[3]) > 400 and one[3] == four[3], "png %s: -j 4 writes the files of -j 1, byte for byte" % png)
        check(one[:3] == four[:3] and one[0] == 1 and len(one[1]) == 45,
              "png %s: the same status and lines (in any order)" % png)
    files = runs[True, "1"][3]
    check(all(n in files for n in ("P000.IMG-2.json", "p000.img.json", "p000.img-3.json",
                                   "p000.img-4.json", "f0/P000.IMG.json", "f0/p000.img-2.json")),
          "clashes numbered in the files' order: %r" % sorted(n for n in files if "000.I" in n or "000.i" in n))
    check(json.loads(files["BACK.IMG/WALL.IMG.json"])["pictures"][0]["width"] == 320 and
          "BACK.IMG/wall.img.json" not in files, "only WALL.IMG is headerless in the folder BACK.IMG")


def progress(d):
    """On a terminal a progress line shows files and pictures of the totals (the pictures counted
    from the headers before the work starts; the damaged file counts none) and the rate; it is
    cleared before the sum."""
    master, slave = pty.openpty()
    p = subprocess.Popen([QORPIC, "export", "game", "-r", "-o", "tty", "-p", "game.pal"], cwd=d,
                         stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    text = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        text += chunk
    p.wait()
    os.close(master)
    shown = text.decode(errors="replace")
    lines = [s for s in shown.split("\r\x1b[K") if s.startswith("qorpic: exported ")]
    check(lines and all(" of 15 pictures, " in l for l in lines),
          "every progress line shows the pictures of the total: %r" % shown)
    last = lines[-1] if lines else ""
    check(last.startswith("qorpic: exported 6 of 6 files, 15 of 15 pictures, ") and last.endswith(" pictures/s, 0 s left"),
          "the last progress line: %r" % last)
    check(shown.rstrip().endswith("\r\x1b[Kqorpic: 6 files, 15 pictures, 1 failed"),
          "the sum after the progress, which is cleared first: %r" % shown)


def sheet(d):
    rc, out, err = qorpic("sheet", "game", "-r", "-o", "sheet.png", "-p", "game.pal", "--cols", "4", "--scale", "2",
                          cwd=d)
    check(rc == 1 and "bad.cif" in err, "sheet reports the damaged file: %r" % err)
    im = Image.open(os.path.join(d, "sheet.png"))
    check(im.mode == "P" and im.size[0] > 4 * 2 * 64 and im.size[1] > 5 * 2 * 16, "sheet size: %r" % (im.size,))
    check(len(set(im.tobytes())) > 8, "the sheet shows the pictures and their labels")
    rc, out, err = qorpic("sheet", "nothing", "-o", "none.png", "-p", "game.pal", cwd=d)
    check(rc == 1 and not os.path.exists(os.path.join(d, "none.png")), "no pictures, no sheet: %r" % err)


def main():
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "game.pal"), "wb").write(bytes((i * 5) % 64 for i in range(768)))
        for part in (folders, clashes, many_threads, progress, sheet):
            part(d)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
