#!/usr/bin/python3
"""PNG between the editor and Pillow: a picture saved by Save PCX under a .png name is read by
Pillow as 8-bit paletted, with the game palette by the 6-bit to 8-bit rule, the picture's offsets
in oFFs and its null_bytes in tEXt; a truecolour PNG that Pillow writes loads matched to the game
palette exactly as a plain nearest-colour search ("redmean", ties to the lower index) says.
The editor runs under the scenario runner: qorpicg_scenario and the build's data folder are given."""

import glob
import os
import random
import struct
import subprocess
import sys
import tempfile

import harness
from harness import check, failures, to8  # noqa: F401

RUNNER, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

harness.require_pillow()
from PIL import Image  # noqa: E402


raw = open(os.path.join(DATA, "qorpicg.pal"), "rb").read()
PAL6 = raw[-768:]
PAL8 = bytes(to8(v) for v in PAL6)


def nearest(r, g, b):
    return harness.nearest(PAL8, r, g, b)


def chunks(data):
    at, out = 8, []
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        out.append((kind, data[at + 8:at + 8 + n]))
        at += 12 + n
    return out


def type_name(name):
    """Script lines that replace the file dialog's suggestion with name and accept it."""
    return "keydown backspace\nwait 2000\nkeyup backspace\ntype \"%s\"\nwait 400\nkey enter\nwait 300\n" % name


def run_editor(folder, script):
    """Runs the script in a fresh working folder of the runner and returns that folder."""
    path = os.path.join(folder, "run.scn")
    open(path, "w").write(script + "key esc\nkey y\n")
    env = dict(os.environ, TMPDIR=folder)
    result = subprocess.run([RUNNER, path, "--data", DATA, "--keep"], env=env,
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "the editor's run failed: %s" % result.stderr)
    work = glob.glob(os.path.join(folder, "qorpicg-scenario-*", "work"))
    return work[0] if work else folder


def saved_png(folder):
    # 7 x 3, every kind of index (0, runs, from 0xC0 up, 255), offsets -7, 12, null_bytes 300.
    pixels = bytes([0, 1, 2, 0xC0, 0xC0, 0xFE, 255] + list(range(100, 107)) + [255] * 7)
    head = struct.pack("<hhHHHH", -7, 12, 7, 3, 300, len(pixels))
    open(os.path.join(folder, "pic.img"), "wb").write(head + pixels)
    script = "fixture pic.img\nwait 300\nclick 30 5\nclick 20 18\n" + type_name("pic.img")
    script += "click 30 5\nclick 20 90\n" + type_name("saved.png")
    work = run_editor(folder, script)
    name = os.path.join(work, "saved.png")
    if not os.path.exists(name):
        check(False, "Save PCX wrote no saved.png")
        return
    Image.open(name).verify()   # every chunk's CRC, oFFs included
    im = Image.open(name)
    check(im.mode == "P" and im.size == (7, 3), "mode and size: %s %r" % (im.mode, im.size))
    check(bytes(im.getdata()) == pixels, "indices: %r" % list(im.getdata()))
    check(bytes(im.getpalette()[:768]) == PAL8, "the palette is the game palette by the 8-bit rule")
    check(im.text.get("null_bytes") == "300", "null_bytes in tEXt: %r" % im.text)
    offs = [data for kind, data in chunks(open(name, "rb").read()) if kind == b"oFFs"]
    check(offs == [struct.pack(">iiB", -7, 12, 0)], "oFFs in pixels: %r" % offs)


def matched_truecolour(folder):
    rng = random.Random(11)
    w, h = 24, 10
    colours = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(w * h)]
    colours[:3] = [tuple(PAL8[0:3]), tuple(PAL8[600:603]), (255, 255, 255)]   # exact and extreme ones
    im = Image.new("RGB", (w, h))
    im.putdata(colours)
    im.save(os.path.join(folder, "true.png"))
    script = "fixture true.png\nwait 300\nclick 30 5\nclick 20 81\n" + type_name("true.png")
    script += "click 30 5\nclick 20 27\nkey enter\nwait 300\n"   # Save All: true.img
    work = run_editor(folder, script)
    name = os.path.join(work, "true.img")
    if not os.path.exists(name):
        check(False, "Save All wrote no true.img")
        return
    got = open(name, "rb").read()[12:]
    want = bytes(nearest(*c) for c in colours)
    bad = [i for i in range(w * h) if got[i:i + 1] != want[i:i + 1]]
    check(len(got) == w * h and not bad, "matched indices differ at %r" % bad[:10])


for test in (saved_png, matched_truecolour):
    with tempfile.TemporaryDirectory() as d:
        test(d)
sys.exit(harness.finish())
