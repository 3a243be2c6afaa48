"""The desktop files of the build as the desktop's own tools read them: the menu entry, the
AppStream metainfo, the file types (which name gets which type, next to the system's own types),
the manual pages, the icon sizes and the bash completion of qorpic.

usage: dist_files.py BUILD_DIST_DIR SOURCE_DIST_DIR
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

OUT, SRC = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
APP_ID = "org.qorpicg.QorPicG"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def run(*cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=60, **kw)


# ---- Menu entry and metainfo -------------------------------------------------------------------
desktop = os.path.join(OUT, APP_ID + ".desktop")
r = run("desktop-file-validate", desktop)
check(r.returncode == 0 and not r.stdout.strip(), f"desktop-file-validate: {r.stdout}{r.stderr}")
entry = dict(line.strip().split("=", 1) for line in open(desktop, encoding="utf-8") if "=" in line)
check(entry.get("Exec") == "qorpicg %f", f"Exec is {entry.get('Exec')}")
check(entry.get("Categories") == "Graphics;2DGraphics;RasterGraphics;", f"Categories {entry.get('Categories')}")
check(entry.get("Icon") == APP_ID, f"Icon {entry.get('Icon')}")

metainfo = os.path.join(OUT, APP_ID + ".metainfo.xml")
r = run("appstreamcli", "validate", "--no-net", metainfo)
check(r.returncode == 0, f"appstreamcli validate: {r.stdout}{r.stderr}")
component = ET.parse(metainfo).getroot()
check(component.findtext("launchable") == APP_ID + ".desktop", "the launchable is the desktop file")
for image in component.iter("image"):
    name = image.text.rsplit("/", 1)[-1]
    check(os.path.exists(os.path.join(SRC, "screenshots", name)), f"screenshot {name} is in dist/screenshots")
declared = {m.text for m in component.iter("mediatype")}
listed = set(filter(None, entry["MimeType"].split(";")))
check(declared <= listed, f"the metainfo's media types {declared - listed} are not in the menu entry")

# ---- File types: the database built with the system's own types beside ours ----------------------
MIME_CASES = [
    ("set.cif", "image/x-qorpicg-cif"),
    ("SET.CIF", "image/x-qorpicg-cif"),
    ("TEXTURE.000", "image/x-qorpicg-texture"),
    ("texture.123", "image/x-qorpicg-texture"),     # beside the spreadsheet's *.123
    ("Texture.669", "image/x-qorpicg-texture"),
    ("texture.12", None),              # not ours: two digits
    ("mytexture.000", None),
    ("game.col", "application/x-qorpicg-palette"),
    ("GAME.COL", "application/x-qorpicg-palette"),
    ("disk.img", "application/x-raw-disk-image"),   # the disk image keeps .img
]
with tempfile.TemporaryDirectory() as tmp:
    packages = os.path.join(tmp, "mime", "packages")
    os.makedirs(packages)
    shutil.copy(os.path.join(SRC, "qorpicg-mime.xml"), os.path.join(packages, "qorpicg.xml"))
    shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", packages)
    r = run("update-mime-database", os.path.join(tmp, "mime"))
    check(r.returncode == 0 and "error" not in r.stderr.lower(), f"update-mime-database: {r.stderr}")
    with open(os.path.join(tmp, "mime", "globs2")) as f:
        img_glob = [line for line in f if line.strip().endswith(":image/x-qorpicg-img:*.img")]
    check(img_glob and int(img_glob[0].split(":")[0]) < 50, "the game's IMG type has a low weight")
    files = os.path.join(tmp, "files")
    os.makedirs(files)
    env = dict(os.environ, XDG_DATA_DIRS=tmp, XDG_DATA_HOME=tmp)
    for name, want in MIME_CASES:
        with open(os.path.join(files, name), "wb") as f:
            f.write(bytes([0, 1, 2, 0xFF, 0x80]))   # binary, so the name decides
        got = run("gio", "info", "-a", "standard::content-type", os.path.join(files, name), env=env)
        kind = got.stdout.rsplit("standard::content-type:", 1)[-1].strip()
        if want is None:
            check("qorpicg" not in kind, f"{name} is {kind}, not one of ours")
        else:
            check(kind == want, f"{name} is {kind!r}, not {want}")

# ---- Manual pages ---------------------------------------------------------------------------------
for page in ("qorpicg.1.gz", "qorpic.1.gz"):
    path = os.path.join(OUT, "man", page)
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    r = run("man", "--warnings", "-E", "UTF-8", "-l", path, env=env)
    check(r.returncode == 0 and not r.stderr.strip(), f"man -l {page}: {r.stderr}")
    name = page.split(".")[0]
    check(f"{name} - " in r.stdout and "@VERSION@" not in gzip.open(path, "rt").read(), f"{page} names itself")

# ---- Icons ------------------------------------------------------------------------------------------
for size in (16, 32, 48, 64, 128, 256):
    path = os.path.join(OUT, "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
    with open(path, "rb") as f:
        head = f.read(26)
    w, h, depth, colour_type = struct.unpack(">IIBB", head[16:26])
    check((w, h, depth, colour_type) == (size, size, 8, 3), f"{size}px icon: {w}x{h}, depth {depth}, type {colour_type}")
svg = ET.parse(os.path.join(OUT, "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")).getroot()
check(svg.tag.endswith("svg") and len(list(svg)) > 10, "the scalable icon draws the art")

# ---- bash completion of qorpic ----------------------------------------------------------------------
FILES = ["a.cif", "B.IMG", "TEXTURE.001", "pal.col", "game.PAL", "out.gpl", "sky.pcx", "sea.PNG",
         "notes.txt", "m.json", "pics/"]
COMPLETION_CASES = [
    # words on the line (the last one being completed), the answers
    (["qorpic", ""], {"info", "export", "build", "put", "sheet", "palette", "diff", "verify", "--help",
                      "--version"}),
    (["qorpic", "ex"], {"export"}),
    (["qorpic", "info", ""], {"a.cif", "B.IMG", "TEXTURE.001", "pics"}),
    (["qorpic", "info", "--"], {"--json"}),
    (["qorpic", "info", "-"], {"--json", "-r", "-L"}),
    (["qorpic", "export", "-"], {"-p", "-o", "--png", "-r", "-L", "-j", "--force"}),
    (["qorpic", "export", "a.cif", "-j", ""], set()),
    (["qorpic", "export", "a.cif", "-j", "4", ""], {"a.cif", "B.IMG", "TEXTURE.001", "pics"}),
    (["qorpic", "put", "TEXTURE.001", ""], {"m.json", "pics"}),
    (["qorpic", "put", "TEXTURE.001", "m.json", "-"], {"-o", "-p", "--match", "--dither", "--exclude"}),
    (["qorpic", "build", "x.cif", "--match", "--exclude", ""], set()),
    (["qorpic", "build", "x.cif", "--exclude", "224-255", ""], {"sky.pcx", "sea.PNG", "m.json", "pics"}),
    (["qorpic", "put", "TEXTURE.001", "m.json", "-p", ""], {"pal.col", "game.PAL", "out.gpl", "pics"}),
    (["qorpic", "build", "x.cif", "-p", "pal.col", ""], {"sky.pcx", "sea.PNG", "m.json", "pics"}),
    (["qorpic", "export", "a.cif", "-p", ""], {"pal.col", "game.PAL", "pics"}),
    (["qorpic", "export", "a.cif", "-o", ""], {"pics"}),
    (["qorpic", "build", ""], {"a.cif", "B.IMG", "pics"}),
    (["qorpic", "build", "x.cif", ""], {"sky.pcx", "sea.PNG", "m.json", "pics"}),
    (["qorpic", "build", "x.cif", "sky.pcx", "s"], {"sky.pcx", "sea.PNG"}),
    (["qorpic", "palette", ""], {"pal.col", "game.PAL", "out.gpl", "pics"}),
    (["qorpic", "palette", "a.col", "b.gpl", ""], set()),
    (["qorpic", "diff", ""], {"a.cif", "B.IMG", "TEXTURE.001", "sky.pcx", "sea.PNG", "m.json", "pics"}),
    (["qorpic", "diff", "a.cif", "B.IMG", ""], set()),
    (["qorpic", "diff", "a.cif", "B.IMG", "--png", ""], {"pics"}),
    (["qorpic", "diff", "-"], {"--json", "-r", "-L", "--png", "-p"}),
    (["qorpic", "verify", "a.cif", ""], {"a.cif", "B.IMG", "TEXTURE.001", "pal.col", "game.PAL", "m.json",
                                         "pics"}),
    (["qorpic", "verify", "-p", ""], {"pal.col", "game.PAL", "out.gpl", "pics"}),
]
completion = os.path.join(OUT, "completion", "qorpic")   # as the build wrote it from the table
with tempfile.TemporaryDirectory() as tmp:
    for name in FILES:
        if name.endswith("/"):
            os.makedirs(os.path.join(tmp, name))
        else:
            open(os.path.join(tmp, name), "w").close()
    for words, want in COMPLETION_CASES:
        line = " ".join(words)
        script = (f"source {completion}\n"
                  f"COMP_WORDS=({' '.join(repr(w) for w in words)}); COMP_CWORD={len(words) - 1}\n"
                  f"COMP_LINE={line!r}; COMP_POINT={len(line)}\n"
                  "_qorpic; printf '%s\\n' \"${COMPREPLY[@]}\"\n")
        r = run("bash", "--norc", "-c", script, cwd=tmp)
        got = set(filter(None, r.stdout.split("\n")))
        check(r.returncode == 0 and got == want, f"complete {line!r}: {sorted(got)} {r.stderr}, wanted {sorted(want)}")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
