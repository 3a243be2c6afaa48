#!/usr/bin/python3
"""qorpic never replaces a user's edits, never writes through a link, never hangs and never
reports a failure as success: exports over edited files, case variants and planted links;
-r over linked folders and loops; manifests read strictly and written as UTF-8 for any name;
FIFOs and devices; the file-size limit; names too long; an empty GIMP palette."""

import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile

import harness
from harness import check, entry, failures  # noqa: F401

QORPIC = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
harness.require_pillow()
from PIL import Image  # noqa: E402

PAL6 = bytes((i * 5) % 64 for i in range(768))
GAME_PAL = None   # set by main: the palette every export here is made with
CIF = entry(3, 2, [1, 2, 3, 4, 5, 6], xo=-1) + entry(2, 2, [7, 8, 9, 10], nb=3)


def qorpic(*args, cwd, timeout=20, limit=None):
    """A run that is bounded in time, so that a hang fails the test instead of stopping it."""
    pre = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))) if limit else None
    if args and args[0] in ("build", "put") and "-p" not in args and GAME_PAL:
        args = args + ("-p", GAME_PAL)   # the palette the exports were made with
    try:
        r = subprocess.run([QORPIC] + list(args), cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, preexec_fn=pre)
    except subprocess.TimeoutExpired:
        return None, "", "timed out after %d s" % timeout
    return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")


def put_file(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    open(path, "wb").write(data)


def read(path):
    return open(path, "rb").read()


def tree(root):
    """Every name under root (links as they stand, not followed) with the bytes of the files."""
    out = {}
    for d, dirs, names in os.walk(root):
        for n in dirs + names:
            p = os.path.join(d, n)
            out[os.path.relpath(p, root)] = ("link", os.readlink(p)) if os.path.islink(p) else \
                read(p) if os.path.isfile(p) else "folder"
    return out


def edits(d):
    """A second export leaves equal files alone, keeps the ones edited since (named, counted,
    status 1) unless --force, and never takes a name that differs only in case."""
    put_file(os.path.join(d, "e", "set.cif"), CIF)
    run = ("export", "set.cif", "-p", "../game.pal", "-o", "out", "--png")
    e = os.path.join(d, "e")
    rc, _, err = qorpic(*run, cwd=e)
    check(rc == 0, "first export: %r" % err)
    png = os.path.join(e, "out", "set.cif-001.png")
    fresh = read(png)
    before = os.stat(png)
    rc, _, err = qorpic(*run, cwd=e)
    after = os.stat(png)
    check(rc == 0 and (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns),
          "an unchanged file is left as it is: %r" % err)

    im = Image.open(png)
    im.putpixel((0, 0), 99)
    im.save(png)
    edited = read(png)
    manifest = os.path.join(e, "out", "set.cif.json")
    open(manifest, "a").write("\n")   # an edited manifest is kept too
    rc, _, err = qorpic(*run, cwd=e)
    check(rc == 1 and "kept out/set.cif-001.png: it differs from the export; --force replaces it" in err and
          "kept out/set.cif.json:" in err and err.splitlines()[-1] == "qorpic: 1 file, 1 picture, 0 failed, 2 kept",
          "an edited file is kept, named and counted: %r" % err)
    check(read(png) == edited, "the edited PNG is untouched")
    rc, _, err = qorpic(*(run + ("--force",)), cwd=e)
    check(rc == 0 and read(png) == fresh, "--force replaces it: %r" % err)

    # A user's file whose name differs only in case is another file.
    os.rename(png, os.path.join(e, "out", "SET.CIF-001.PNG"))
    put_file(os.path.join(e, "out", "SET.CIF-001.PNG"), b"mine")
    rc, _, err = qorpic(*(run + ("--force",)), cwd=e)
    check(rc == 0 and read(os.path.join(e, "out", "SET.CIF-001.PNG")) == b"mine" and read(png) == fresh,
          "SET.CIF-001.PNG is never replaced by set.cif-001.png: %r" % err)
    leftovers = [n for n in os.listdir(os.path.join(e, "out")) if "~" in n]
    check(leftovers == [], "no temporary files: %r" % leftovers)


def links(d):
    """A link planted at an output name or at a folder below -o is refused and reported, with
    --force too; what it leads to stays as it was."""
    l = os.path.join(d, "l")
    put_file(os.path.join(l, "game", "sub", "a.img"), entry(2, 1, [5, 6]))
    put_file(os.path.join(l, "victim"), b"precious")
    os.makedirs(os.path.join(l, "outside"))
    table = [
        # what is planted (name below out -> where it leads), the name refused
        ("sub/a.img-000.pcx", "../../victim", "out/sub/a.img-000.pcx: a symbolic link"),
        ("sub/a.img.json", "../../victim", "out/sub/a.img.json: a symbolic link"),
        ("sub/a.img-000.pcx", "../../nowhere", "out/sub/a.img-000.pcx: a symbolic link"),
        ("sub", "../outside", "out/sub: a symbolic link in the output folder"),
    ]
    for planted, to, words in table:
        out = os.path.join(l, "out")
        subprocess.run(["rm", "-rf", out, os.path.join(l, "nowhere")])
        os.makedirs(os.path.join(out, "sub"))
        target = os.path.join(out, planted)
        if os.path.isdir(target) and not os.path.islink(target):
            os.rmdir(target)
        os.symlink(to, target)
        for force in ([], ["--force"]):
            rc, _, err = qorpic("export", "game", "-r", "-p", "../game.pal", "-o", "out", *force, cwd=l)
            check(rc == 1 and words in err, "%s -> %s %s: refused with %r: %r" % (planted, to, force, words, err))
            check(read(os.path.join(l, "victim")) == b"precious" and os.listdir(os.path.join(l, "outside")) == [] and
                  not os.path.exists(os.path.join(l, "nowhere")) and os.readlink(target) == to,
                  "%s -> %s %s: nothing written through the link" % (planted, to, force))


def walks(d):
    """-r takes no link to a folder (each file once, however many links lead back); -L follows
    them but never into a folder it lies in. Bounded in time, so that a loop fails fast."""
    t = os.path.join(d, "t")
    put_file(os.path.join(t, "a", "one.img"), entry(1, 1, [1]))
    put_file(os.path.join(t, "two.cif"), entry(1, 1, [2]))
    put_file(os.path.join(d, "away", "three.img"), entry(1, 1, [3]))
    os.symlink(".", os.path.join(t, "l1"))
    os.symlink(".", os.path.join(t, "l2"))
    os.symlink("..", os.path.join(t, "a", "up"))
    os.symlink("/", os.path.join(t, "root"))
    os.symlink("../away", os.path.join(t, "far"))
    for follow, want in (([], ["t/a/one.img", "t/two.cif"]),
                         (["-L"], ["t/a/one.img", "t/far/three.img", "t/two.cif"])):
        if follow:
            os.remove(os.path.join(t, "root"))   # -L over / would walk the whole machine, as asked
        rc, out, err = qorpic("info", "-r", *follow, "t", cwd=d, timeout=10)
        files = sorted(l.split(":")[0] for l in out.splitlines() if not l.startswith(" "))
        check(rc == 0 and files == want, "info -r %s lists each file once: %r %r" % (follow, files, err))
        check(("leads back into a folder it lies in" in err) == bool(follow) and
              ("not followed (-L follows links)" in err) != bool(follow), "info -r %s tells the links: %r" % (follow, err))
        rc, _, err = qorpic("export", "-r", *follow, "t", "-p", "game.pal", "-o", "w", cwd=d, timeout=10)
        got = sorted(n for n in tree(os.path.join(d, "w")) if n.endswith(".pcx"))
        check(rc == 0 and got == sorted(w[2:] + "-000.pcx" for w in want),
              "export -r %s writes each file once: %r %r" % (follow, got, err))
        subprocess.run(["rm", "-rf", os.path.join(d, "w")])


MANIFEST = {"source": "m.cif", "kind": "cif", "pictures": [
    {"image": "m.cif-000.pcx", "index": 0, "width": 3, "height": 2, "x_offset": -1, "y_offset": 0,
     "null_bytes": 0, "compressed": False}]}


def manifests(d):
    """Strict manifests: each bad one refused with its reason before anything is written."""
    m = os.path.join(d, "m")
    put_file(os.path.join(m, "m.cif"), CIF[:18])
    rc, _, err = qorpic("export", "m.cif", "-p", "../game.pal", "-o", ".", cwd=m)
    good = json.dumps(MANIFEST)
    pic = good[good.index('{"image"'):-2]
    put_file(os.path.join(d, "secret.pcx"), read(os.path.join(m, "m.cif-000.pcx")))
    table = [
        (good.replace('"x_offset": -1', '"x_offset": 0x20'), "a bad number"),
        (good.replace('"x_offset": -1', '"x_offset": 032'), "without a leading zero"),
        (good.replace('"x_offset": -1', '"x_offset": +1'), "unexpected character"),
        (good.replace('"x_offset": -1', '"x_offset": Infinity'), "unexpected character"),
        (good.replace('"x_offset": -1', '"x_offset": 1.'), "a digit must follow"),
        (good.replace('"kind": "cif"', '"kind": "cif", "kind": "img"'), '"kind" appears twice'),
        (good.replace('"index": 0', '"index": 0, "index": 1'), '"index" appears twice'),
        (good.replace(pic, pic + ", " + pic), "index 0 is listed twice"),
        (good.replace("m.cif-000.pcx", "m.cif-000.pcx\\u0000.txt"), "U+0000"),
        (good.replace("m.cif-000.pcx", "\\ud800.pcx"), "half a surrogate pair"),
        (good.replace(pic, ""), "lists no pictures"),
        (good.replace("m.cif-000.pcx", os.path.join(d, "secret.pcx")), "an absolute name"),
        (good.replace("m.cif-000.pcx", "../secret.pcx"), "leaves the manifest's folder"),
        (good.replace("m.cif-000.pcx", "sub/../../secret.pcx"), "leaves the manifest's folder"),
        (good.replace("m.cif-000.pcx", "..\\\\secret.pcx"), "a backslash"),
        (good.replace("m.cif-000.pcx", "C:/secret.pcx"), "a drive letter"),
    ]
    for text, words in table:
        put_file(os.path.join(m, "bad.json"), text.encode())
        for cmd in (["build", "out.cif", "m/bad.json"], ["put", "TEXTURE.000", "m/bad.json"]):
            rc, _, err = qorpic(*cmd, cwd=d)
            check(rc == 1 and words in err and not os.path.exists(os.path.join(d, "out.cif")),
                  "%s of %s: refused with %r: %r" % (cmd[0], text, words, err))
    # What stays valid: numbers in any decimal form, escapes, the manifest named from anywhere.
    ok = good.replace('"x_offset": -1', '"x_offset": -1e0').replace("m.cif-000", "m.cif\\u002d000")
    put_file(os.path.join(m, "ok.json"), ok.encode())
    for cwd, name in ((d, "m/ok.json"), (m, "ok.json"), (d, os.path.join(m, "ok.json"))):
        rc, _, err = qorpic("build", os.path.join(d, "ok.cif"), name, cwd=cwd)
        check(rc == 0 and read(os.path.join(d, "ok.cif")) == CIF[:18], "a valid manifest %s builds: %r" % (name, err))


def byte_names(d):
    """A name that is not UTF-8 gives a manifest that is UTF-8 JSON and names the files exactly
    (the bytes as Python's surrogateescape gives them); build takes it back byte for byte."""
    b = os.path.join(d, "b").encode()
    os.makedirs(b)
    name = b"\xe9t\xe9 \xff.cif"
    open(os.path.join(b, name), "wb").write(CIF)
    r = subprocess.run([QORPIC, "export", name, "-p", "../game.pal", "-o", "x", "--png"], cwd=b,
                       stderr=subprocess.PIPE, timeout=20)
    check(r.returncode == 0, "export of a name that is not UTF-8: %r" % r.stderr)
    text = read(os.path.join(b, b"x", name + b".json"))
    try:
        m = json.loads(text.decode("utf-8"))
    except ValueError as e:
        check(False, "the manifest is UTF-8 JSON: %s" % e)
        return
    check(os.fsencode(m["source"]) == name and
          all(os.path.exists(os.path.join(b, b"x", os.fsencode(p["image"]))) for p in m["pictures"]),
          "the names map back to the bytes: %r" % m)
    r = subprocess.run([QORPIC, "build", b"back.cif", b"x/" + name + b".json", b"-p", b"../game.pal"], cwd=b, stderr=subprocess.PIPE,
                       timeout=20)
    check(r.returncode == 0 and read(os.path.join(b, b"back.cif")) == CIF, "build brings it back: %r" % r.stderr)
    r = subprocess.run([QORPIC, "info", "--json", name], cwd=b, stdout=subprocess.PIPE, timeout=20)
    check(os.fsencode(json.loads(r.stdout.decode("utf-8"))["file"]) == name, "info --json names it exactly")


def not_files(d):
    """A FIFO, a device or a folder where a file is read is refused at once, never waited on."""
    f = os.path.join(d, "f")
    put_file(os.path.join(f, "f.cif"), CIF)
    qorpic("export", "f.cif", "-p", "../game.pal", "-o", ".", cwd=f)
    for n in ("fifo.pcx", "fifo.json", "fifo.img", "fifo.pal", "fifo.gpl", "tree/x.cif"):
        os.makedirs(os.path.dirname(os.path.join(f, n)), exist_ok=True)
        os.mkfifo(os.path.join(f, n))
    os.symlink("/dev/zero", os.path.join(f, "zero.pcx"))
    os.mkdir(os.path.join(f, "dir.pcx"))
    good = read(os.path.join(f, "f.cif.json")).decode()
    table = [
        (["build", "o.cif", "fifo.pcx"], "fifo.pcx: not a regular file (a FIFO)"),
        (["build", "o.cif", "fifo.json"], "fifo.json: not a regular file (a FIFO)"),
        (["info", "fifo.img"], "fifo.img: not a regular file (a FIFO)"),
        (["info", "-r", "tree"], "tree/x.cif: not a regular file (a FIFO)"),
        (["export", "tree", "-r", "-p", "fifo.pal"], "fifo.pal: not a regular file (a FIFO)"),
        (["palette", "fifo.gpl", "x.pal"], "fifo.gpl: not a regular file (a FIFO)"),
    ]
    shutil.copy(os.path.join(DATA, "TEXTURE.000"), os.path.join(f, "TEXTURE.000"))
    qorpic("export", "TEXTURE.000", "-p", "../game.pal", "-o", ".", cwd=f)
    archive = read(os.path.join(f, "TEXTURE.000.json")).decode()
    for image, words in (("fifo.pcx", "not a regular file (a FIFO)"), ("zero.pcx", "not a regular file (a device)"),
                         ("dir.pcx", "cannot open the file (Is a directory)")):
        open(os.path.join(f, image + ".json"), "w").write(good.replace("f.cif-001.pcx", image))
        open(os.path.join(f, image + ".t.json"), "w").write(archive.replace("TEXTURE.000-001.pcx", image))
        table.append((["build", "o.cif", image + ".json"], "%s: " % image + words))
        table.append((["put", "TEXTURE.000", image + ".t.json"], "%s: " % image + words))
    for args, words in table:
        rc, _, err = qorpic(*args, cwd=f, timeout=10)
        check(rc == 1 and words in err, "%s: refused with %r: %r" % (args, words, err))


def limits(d):
    """Over the file-size limit a write fails as any write does: "File too large", status 1, the old
    file whole and no temporary file left."""
    z = os.path.join(d, "z")
    big = b"".join(entry(100, 100, bytes((k * 7 + i) % 256 for i in range(10000))) for k in range(3))
    put_file(os.path.join(z, "big.cif"), big)
    rc, _, err = qorpic("export", "big.cif", "-p", "../game.pal", "-o", ".", "--png", cwd=z)
    for name, data in (("old.cif", b"old"), ("old.gpl", b"GIMP Palette\n")):
        put_file(os.path.join(z, name), data)
    table = [
        (["build", "old.cif", "big.cif.json"], "old.cif"),
        (["export", "big.cif", "-p", "../game.pal", "-o", "ex"], "ex/big.cif-000.pcx"),
        (["palette", "../game.pal", "old.gpl"], "old.gpl"),
        (["sheet", "big.cif", "-p", "../game.pal", "-o", "sheet.png"], "sheet.png"),
    ]
    for args, name in table:
        before = read(os.path.join(z, name)) if os.path.exists(os.path.join(z, name)) else None
        rc, _, err = qorpic(*args, cwd=z, limit=2048)
        after = read(os.path.join(z, name)) if os.path.exists(os.path.join(z, name)) else None
        leftovers = [n for _, _, names in os.walk(z) for n in names if "~" in n]
        check(rc == 1 and "%s: " % name in err and "(File too large)" in err and after == before and not leftovers,
              "%s over ulimit -f: %r %r" % (args, err, leftovers))


def reasons(d):
    """Every failure names the system's reason, also for a name over 255 bytes."""
    r = os.path.join(d, "r")
    put_file(os.path.join(r, "r.cif"), CIF)
    qorpic("export", "r.cif", "-p", "../game.pal", "-o", ".", cwd=r)
    long = "n" * 300
    table = [
        ["info", long + ".img"], ["export", long + ".img", "-p", "../game.pal"],
        ["export", "r.cif", "-p", "../game.pal", "-o", long], ["export", "r.cif", "-p", long + ".pal"],
        ["build", long + ".cif", "r.cif-000.pcx"], ["build", "x.cif", long + ".pcx"], ["build", "x.cif", long + ".png"],
        ["build", "x.cif", long + ".json"], ["put", long + ".000", "r.cif.json"], ["put", "TEXTURE.000", long + ".json"],
        ["palette", long + ".gpl", "x.pal"], ["palette", "../game.pal", long + ".gpl"],
        ["palette", "../game.pal", long + ".pal"], ["sheet", "r.cif", "-p", "../game.pal", "-o", long + ".png"],
    ]
    table = [(args, "(File name too long)") for args in table]
    put_file(os.path.join(r, "afile"), b"")
    table.append((["export", "r.cif", "-p", "../game.pal", "-o", "afile/x"], "afile: the folder cannot be made (Not a directory)"))
    for args, words in table:
        rc, _, err = qorpic(*args, cwd=r)
        check(rc == 1 and words in err, "%s: %r %r" % ([a[:12] for a in args], words, err[:200]))
    for text in (b"", b"\n", b"1 2 3\n"):
        put_file(os.path.join(r, "e.gpl"), text)
        rc, _, err = qorpic("palette", "e.gpl", "e.pal", cwd=r)
        check(rc == 1 and "not a GIMP palette" in err and not os.path.exists(os.path.join(r, "e.pal")),
              "palette refuses %r without the GIMP Palette line: %r" % (text, err))


def main():
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "game.pal"), "wb").write(PAL6)
        global GAME_PAL
        GAME_PAL = os.path.join(d, "game.pal")
        for part in (edits, links, walks, manifests, byte_names, not_files, limits, reasons):
            part(d)
    return harness.finish()


sys.exit(main())
