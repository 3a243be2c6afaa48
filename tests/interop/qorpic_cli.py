#!/usr/bin/python3
"""qorpic as a user runs it: info as text and JSON, export names and palettes, build from PCX and
PNG with its refusals, palette conversions, exit status, and no half-written files."""

import json
import os
import resource
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

import harness
from harness import check, entry, failures, to8  # noqa: F401

QORPIC = os.path.abspath(sys.argv[1])
harness.require_pillow()
from PIL import Image, PngImagePlugin  # noqa: E402


def qorpic(*args, cwd):
    return harness.run_qorpic(QORPIC, *args, cwd=cwd)



PAL6 = bytes((i * 7) % 64 for i in range(768))



def info_and_errors(d):
    cif = entry(2, 1, [1, 2], xo=-5, yo=3, nb=9) + entry(3, 2, [5] * 6) + \
        entry(4, 1, b"", size=9) + bytes(64) + bytes([163, 7, 6])   # ends in a compressed entry
    open(os.path.join(d, "set.cif"), "wb").write(cif)
    open(os.path.join(d, "bad.cif"), "wb").write(entry(1, 1, [1]) + entry(341, 1, b""))
    rc, out, err = qorpic("info", "set.cif", cwd=d)
    check(rc == 0 and out.startswith("set.cif: 3 pictures\n"), "info text: %r %r" % (out, err))
    check("offsets -5, 3" in out and "null_bytes 9" in out and "compressed yes" in out,
          "info text fields: %r" % out)

    open(os.path.join(d, "trunc.img"), "wb").write(entry(10, 10, [7] * 20))
    rc, out, err = qorpic("info", "--json", "set.cif", "bad.cif", "none.img", "trunc.img", cwd=d)
    check(rc == 1, "info --json with failures exits 1")
    lines = [json.loads(l) for l in out.splitlines()]
    check(len(lines) == 4, "one JSON object per file: %r" % out)
    check(lines[3]["error"]["code"] == 3 and lines[3]["pictures"] == [],
          "JSON lists no picture for an IMG that failed to load: %r" % lines[3])
    first = lines[0]["pictures"]
    check([p["index"] for p in first] == [0, 1, 2] and first[0]["x_offset"] == -5 and
          first[2]["compressed"] is True and first[2]["image_size"] == 4 and "error" not in lines[0],
          "JSON pictures: %r" % first)
    check(lines[1]["error"] == {"code": 4, "message": "Invalid Image Size Received"} and
          len(lines[1]["pictures"]) == 1, "JSON error keeps the pictures read: %r" % lines[1])
    check(lines[2]["error"]["code"] == 2, "JSON open failure: %r" % lines[2])

    rc, out, err = qorpic("info", "x.pcx", cwd=d)
    check(rc == 1 and "x.pcx: Unknown File Format" in err and out == "", "unknown kind: %r" % err)


def export(d):
    # A headerless 320 x 200 IMG with its own palette, and a CIF that has none.
    open(os.path.join(d, "FULL.IMG"), "wb").write(bytes(i % 251 for i in range(64000)) + PAL6)
    open(os.path.join(d, "two.cif"), "wb").write(entry(3, 1, [1, 2, 3]) + entry(1, 2, [200, 201]))
    open(os.path.join(d, "other.pal"), "wb").write(bytes(63 - v for v in PAL6))

    rc, out, err = qorpic("export", "FULL.IMG", "-o", "out", cwd=d)
    check(rc == 0, "export with the IMG's own palette: %r" % err)
    im = Image.open(os.path.join(d, "out", "FULL.IMG-000.pcx"))
    check(im.size == (320, 200) and bytes(im.getpalette()[:768]) == bytes(to8(v) for v in PAL6),
          "exported PCX keeps size and the IMG's palette")

    rc, out, err = qorpic("export", "two.cif", "--png", "-p", "other.pal", "-o", "png", cwd=d)
    check(rc == 0, "export --png: %r" % err)
    names = sorted(os.listdir(os.path.join(d, "png")))
    check(names == ["two.cif-000.png", "two.cif-001.png", "two.cif.json"], "export names: %r" % names)
    im = Image.open(os.path.join(d, "png", "two.cif-001.png"))
    pal = im.getpalette()
    check(im.mode == "P" and list(im.getdata()) == [200, 201] and
          pal[0] == ((63 - PAL6[0]) << 2 | (63 - PAL6[0]) >> 4), "PNG indices and palette")

    # Without -p and without a palette of its own, qorpicg.pal is needed.
    env_dir = tempfile.mkdtemp(dir=d)
    open(os.path.join(env_dir, "qorpicg.pal"), "wb").write(PAL6)
    rc, out, err = qorpic("export", os.path.join(d, "two.cif"), "-o", "o2", cwd=env_dir)
    check(rc == 0 and os.path.exists(os.path.join(env_dir, "o2", "two.cif-001.pcx")),
          "export with qorpicg.pal of the current directory: %r" % err)


def build(d):
    # Images of the palette they are built for keep their indices.
    open(os.path.join(d, "pics.pal"), "wb").write(PAL6)
    pal8 = bytes(to8(v) for v in PAL6)
    im = Image.frombytes("P", (3, 2), bytes([1, 2, 0xC5, 0xC5, 0xC5, 255]))
    im.putpalette(pal8)
    im.save(os.path.join(d, "a.png"))
    im = Image.new("P", (5, 1))
    im.putpalette(pal8)
    im.putdata([9, 8, 7, 6, 5])
    im.save(os.path.join(d, "b.pcx"))
    Image.new("RGB", (4, 4)).save(os.path.join(d, "rgb.png"))
    Image.new("P", (341, 1)).save(os.path.join(d, "wide.png"))
    Image.new("P", (300, 220)).save(os.path.join(d, "many.pcx"))   # 66000 pixels
    # Header words a picture cannot hold: refused, never cut or dropped.
    a_png = open(os.path.join(d, "a.png"), "rb").read()
    offs = struct.pack(">iiB", 40000, 0, 0)
    offs = struct.pack(">I", len(offs)) + b"oFFs" + offs + struct.pack(">I", zlib.crc32(b"oFFs" + offs))
    open(os.path.join(d, "far.png"), "wb").write(a_png[:33] + offs + a_png[33:])   # after IHDR
    odd = PngImagePlugin.PngInfo()
    odd.add_text("null_bytes", "-3")
    Image.open(os.path.join(d, "a.png")).save(os.path.join(d, "odd.png"), pnginfo=odd)

    rc, out, err = qorpic("build", "new.cif", "a.png", "b.pcx", "-p", "pics.pal", cwd=d)
    check(rc == 0, "build a CIF: %r" % err)
    data = open(os.path.join(d, "new.cif"), "rb").read()
    check(data == entry(3, 2, [1, 2, 0xC5, 0xC5, 0xC5, 255]) + entry(5, 1, [9, 8, 7, 6, 5]),
          "built CIF bytes")
    rc, out, err = qorpic("build", "one.img", "-p", "pics.pal", "b.pcx", cwd=d)
    check(rc == 0 and open(os.path.join(d, "one.img"), "rb").read() == entry(5, 1, [9, 8, 7, 6, 5]),
          "build an IMG: %r" % err)

    for args, words in ((["new.cif", "rgb.png"], "rgb.png: a truecolour PNG"),
                        (["new.cif", "a.png", "wide.png"], "wide.png: 341 x 1 is over the limit"),
                        (["new.cif", "many.pcx"], "many.pcx: not a PCX image that fits one picture (at most 340 x 220"),
                        (["new.cif", "missing.pcx"], "missing.pcx: cannot open"),
                        (["new.cif", "far.png"], "far.png: offsets 40000, 0: a picture holds -32768 to 32767"),
                        (["new.cif", "odd.png"], "odd.png: null_bytes '-3': a picture holds 0 to 65535"),
                        (["one.img", "a.png", "b.pcx"], "an IMG file holds one picture"),
                        (["new.txt", "a.png"], "must end in .img or .cif")):
        rc, out, err = qorpic("build", *args, "-p", "pics.pal", cwd=d)
        check(rc == 1 and words in err, "build %s refused with %r, got %r" % (args, words, err))
    check(open(os.path.join(d, "new.cif"), "rb").read() == data, "a refused build keeps the old file")
    leftovers = [n for n in os.listdir(d) if "~" in n]
    check(leftovers == [], "no temporary files left: %r" % leftovers)


def palettes(d):
    open(os.path.join(d, "game.col"), "wb").write(bytes(8) + PAL6)
    steps = (("game.col", "p.gpl"), ("p.gpl", "p.raw"), ("p.raw", "p.act"), ("p.act", "back.pal"))
    for src, dst in steps:
        rc, out, err = qorpic("palette", src, dst, cwd=d)
        check(rc == 0, "palette %s %s: %r" % (src, dst, err))
    check(open(os.path.join(d, "back.pal"), "rb").read() == PAL6, "palette round trip gives 768 bytes back")
    gpl = open(os.path.join(d, "p.gpl")).read().splitlines()
    check(gpl[0] == "GIMP Palette" and len([l for l in gpl if "Index" in l]) == 256, "GIMP palette text")
    raw = open(os.path.join(d, "p.raw"), "rb").read()
    check(len(raw) == 768 and raw[3] == (PAL6[3] << 2 | PAL6[3] >> 4), "raw palette is 8-bit")

    open(os.path.join(d, "bad.gpl"), "w").write("GIMP Palette\n1 2\n")
    open(os.path.join(d, "keep.pal"), "wb").write(b"old")
    for args, words in ((["bad.gpl", "keep.pal"], "line 2"), (["game.col", "x.bmp"], "unknown kind"),
                        (["short.raw", "keep.pal"], "cannot open")):
        rc, out, err = qorpic("palette", *args, cwd=d)
        check(rc == 1 and words in err, "palette %s refused with %r, got %r" % (args, words, err))
    check(open(os.path.join(d, "keep.pal"), "rb").read() == b"old", "a failed conversion keeps the old file")


def clamped_palettes(d):
    # Values above 63 count as 63 in every 8-bit palette written; a game palette keeps them.
    pal = bytearray(PAL6)
    pal[0:6] = bytes([64, 100, 255, 63, 0, 1])
    open(os.path.join(d, "hot.pal"), "wb").write(bytes(pal))
    open(os.path.join(d, "one.img"), "wb").write(entry(2, 1, [0, 1]))
    for dst in ("hot.raw", "hot.gpl", "hot-copy.pal"):
        rc, out, err = qorpic("palette", "hot.pal", dst, cwd=d)
        check(rc == 0, "palette hot.pal %s: %r" % (dst, err))
    for kind in ("--png", "--pcx"):
        rc, out, err = qorpic("export", "one.img", "-p", "hot.pal", "-o", "hot" + kind[2:],
                              *([kind] if kind == "--png" else []), cwd=d)
        check(rc == 0, "export %s with hot.pal: %r" % (kind, err))
    want = [255, 255, 255, 255, 0, 4]
    raw = open(os.path.join(d, "hot.raw"), "rb").read()
    gpl = [l.split()[:3] for l in open(os.path.join(d, "hot.gpl")).read().splitlines() if "Index" in l]
    png = Image.open(os.path.join(d, "hotpng", "one.img-000.png")).getpalette()
    pcx = Image.open(os.path.join(d, "hotpcx", "one.img-000.pcx")).getpalette()
    for name, got in (("raw", list(raw[:6])), ("gpl", [int(v) for v in gpl[0] + gpl[1]]),
                      ("png", png[:6]), ("pcx", pcx[:6])):
        check(got == want, "%s palette clamps above 63: %r" % (name, got))
    check(open(os.path.join(d, "hot-copy.pal"), "rb").read() == bytes(pal),
          "a game palette is copied as it stands")


def others_can_reach(path):
    """Whether another user may pass through every folder on the way to path."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


def copy_for_others():
    """qorpic and the palette it falls back to, copied to a fresh folder of mode 0755 under /tmp:
    the build may lie under a folder of mode 0700 (root's home, a mktemp -d) that another user
    cannot pass. The caller removes the folder."""
    where = tempfile.mkdtemp(prefix="qorpic-cli-others-", dir="/tmp")
    os.chmod(where, 0o755)
    shutil.copy(QORPIC, os.path.join(where, "qorpic"))
    os.chmod(os.path.join(where, "qorpic"), 0o755)
    data = os.path.join(os.path.dirname(QORPIC), "data", "qorpicg.pal")
    if os.path.exists(data):
        os.mkdir(os.path.join(where, "data"), 0o755)
        shutil.copy(data, os.path.join(where, "data", "qorpicg.pal"))
        os.chmod(os.path.join(where, "data", "qorpicg.pal"), 0o644)
    return where


def reasons(d):
    """Why a file could not be read or written: the system's reason after the format text."""
    open(os.path.join(d, "r.cif"), "wb").write(entry(2, 1, [1, 2]))
    rc, out, err = qorpic("export", "r.cif", "-o", "rout", cwd=d)
    os.mkdir(os.path.join(d, "adir.cif"))
    os.mkdir(os.path.join(d, "adir.pal"))
    locked = os.path.join(d, "locked")
    os.mkdir(locked, 0o755)
    as_nobody = os.getuid() == 0   # root passes every permission check
    others_dir = copy_for_others() if as_nobody else None
    if as_nobody:
        os.chmod(d, 0o777)
    if as_nobody and not others_can_reach(d):
        print("skipped: the Permission denied cases, as the work folder %s cannot be reached by "
              "another user" % d)
    table = [
        (["build", "nodir/x.cif", "rout/r.cif-000.pcx"], "nodir/x.cif: Failed to Open File (No such file or directory)"),
        (["build", "adir.cif", "rout/r.cif-000.pcx"], "adir.cif: Failed to Open File (Is a directory)"),
        (["info", "nodir/a.img"], "nodir/a.img: Failed to Open File (No such file or directory)"),
        (["palette", "adir.pal", "x.gpl"], "adir.pal: Failed to Open File (Is a directory)"),
        (["export", "r.cif", "-p", "nodir/p.pal"], "nodir/p.pal: Failed to Open File (No such file or directory)"),
        (["palette", "hot.pal", "nodir/p.gpl"], "nodir/p.gpl: cannot create the file (No such file or directory)"),
        (["build", "locked/x.cif", "rout/r.cif-000.pcx"], "locked/x.cif: Failed to Open File (Permission denied)"),
        (["export", "r.cif", "-o", "locked"], "locked/r.cif-000.pcx: could not be written (Permission denied)"),
    ]
    for args, words in table:
        if "locked" in " ".join(args) and os.getuid() != 0 and os.access(locked, os.W_OK):
            continue
        if "locked" in " ".join(args) and as_nobody and not others_can_reach(d):
            continue
        pre = (lambda: os.setuid(65534)) if as_nobody and "locked" in " ".join(args) else None
        exe = os.path.join(others_dir, "qorpic") if pre else QORPIC
        if pre:
            for root, dirs, files in os.walk(d):
                for n in dirs + files:
                    if n != "locked":
                        os.chmod(os.path.join(root, n), 0o777 if n in dirs else 0o666)
            os.chmod(d, 0o777)
        r = subprocess.run([exe] + args, cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           preexec_fn=pre)
        check(r.returncode == 1 and words in r.stderr.decode(),
              "%s: expected %r, got %r" % (args, words, r.stderr.decode()))
    if others_dir:
        shutil.rmtree(others_dir, ignore_errors=True)
    # No space left: a tiny file system of its own, where one can be mounted.
    full = os.path.join(d, "full")
    os.mkdir(full)
    if os.getuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", full],
                                          stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: no small file system could be mounted for the no-space case")
        return
    try:
        open(os.path.join(full, "fill"), "wb").write(bytes(6000))
        rc, out, err = qorpic("build", "full/x.cif", "rout/r.cif-000.pcx", cwd=d)
        check(rc == 1 and "full/x.cif: Short Count Received on File Read/Write (No space left on device)" in err,
              "no space left: %r" % err)
        check(os.listdir(full) == ["fill"], "nothing left behind on a full disk: %r" % os.listdir(full))
    finally:
        subprocess.run(["umount", full])


def usage(d):
    rc, out, err = qorpic("--version", cwd=d)
    check(rc == 0 and out.startswith("qorpic ") and out.strip().split()[1][0].isdigit(),
          "--version: %r" % out)
    rc, out, err = qorpic("--help", cwd=d)
    check(rc == 0 and "qorpic info" in out, "--help")
    for args in ((), ("frob",), ("info",), ("export",), ("palette", "a.pal")):
        rc, out, err = qorpic(*args, cwd=d)
        check(rc == 1 and err, "usage error %r exits 1 with a message" % (args,))


def headerless_names(d):
    """The headerless forms (64,000 and 64,768 bytes) are known by ".img" in any case."""
    for name, size in (("title.img", 64000), ("Sky.Img", 64768), ("WALL.IMG", 64000)):
        open(os.path.join(d, name), "wb").write(bytes(range(250)) * (size // 250) + bytes(size % 250))
        rc, out, err = qorpic("info", name, cwd=d)
        check(rc == 0 and ("%s: 1 picture" % name) in out and "320 x 200" in out,
              "info %s: %r %r" % (name, out, err))


def fatal_report(d):
    """A fatal error report (memory exhausted) ends with status 1, not as a success. The memory is
    cut with an address-space limit: the smallest that still lets qorpic start."""
    data = b"".join(entry(320, 200, bytes([i]) * 64000) for i in range(100))
    open(os.path.join(d, "huge.cif"), "wb").write(data)
    for mb in range(4, 33):
        limit = mb << 20

        def cut(limit=limit):
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        started = subprocess.run([QORPIC, "--version"], cwd=d, capture_output=True, preexec_fn=cut)
        if started.returncode != 0:
            continue
        r = subprocess.run([QORPIC, "info", "huge.cif"], cwd=d, capture_output=True, preexec_fn=cut)
        if b"BUG: Could not allocate memory" not in r.stdout + r.stderr:
            if r.returncode == 0:
                break          # enough memory from here on
            continue           # failed before the report could be made: a little more
        check(r.returncode == 1, "exit status %d after a fatal error report" % r.returncode)
        return
    print("skipped: no address-space limit gave a fatal error report (a sanitizer build?)")


def main():
    with tempfile.TemporaryDirectory() as d:
        for part in (info_and_errors, export, build, palettes, clamped_palettes, reasons, usage,
                     headerless_names, fatal_report):
            part(d)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
