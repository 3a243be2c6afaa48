#!/usr/bin/env python3
"""A new user's first sitting with the real editor: open the sample CIF through the menu and the
file dialog, page to the second picture, paint, undo and redo with Ctrl+Z and Ctrl+Y, fill, save as
a new CIF, export a PCX, and quit with the exit question, asked again with unsaved changes (then
with Save, Discard and Cancel). Before leaving, Load Picture with unsaved changes asks the same
three choices (Cancel keeps everything), and Save All over the sample, which is not the set's own
file any more, asks whether to replace it (No writes nothing). The files are then checked byte for
byte against what was done, and the title's unsaved mark.

Usage: first_sitting.py path/to/qorpicg path/to/data-dir
"""
import glob
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

PAINT = 200            # swatch row 5, column 0
PAINTED = [(3, 4), (10, 5), (11, 5)]
REDONE = (20, 6)       # painted, undone, redone: in the files
UNDONE = (21, 7)       # painted, undone: not in the files
LATE = (22, 8)         # painted after the saves: unsaved at the exit question


# ---- the formats, as a reader of the files would implement them ------------------------------
def read_cif(data):
    """Pictures of a CIF file: (header words, pixels); a compressed entry is decoded and ends it."""
    pics, pos = [], 0
    while pos + 12 <= len(data):
        xo, yo, w, h, nb, size = struct.unpack_from("<hhHHHH", data, pos)
        pos += 12
        if (w * h) & 0xFFFF == size:
            pics.append([(xo, yo, w, h, nb), bytearray(data[pos:pos + size])])
            pos += size
            if pos + 10 >= len(data):
                break
            continue
        pos += 64
        out = bytearray(w * h)
        n = 0

        def byte():
            nonlocal pos
            pos += 1
            return data[pos - 1] if pos - 1 < len(data) else 255
        while n < size and n < w * h:
            b = byte()
            if b < 162:
                out[n] = b
                n += 1
            else:
                c = byte()
                for _ in range(b - 161):
                    if n < w * h:
                        out[n] = c
                    n += 1
        pics.append([(xo, yo, w, h, nb), out])
        break
    return pics


def write_cif(pics):
    out = bytearray()
    for (xo, yo, w, h, nb), pixels in pics:
        out += struct.pack("<hhHHHH", xo, yo, w, h, nb, w * h) + pixels
    return bytes(out)


def flood(pixels, w, h, seed, colour):
    """The 4-connected area of the seed's colour within the first 239 columns and 174 rows."""
    cols, rows = min(w, 239), min(h, 174)
    old = pixels[seed[1] * w + seed[0]]
    stack = [seed]
    while stack:
        c, r = stack.pop()
        if 0 <= c < cols and 0 <= r < rows and pixels[r * w + c] == old:
            pixels[r * w + c] = colour
            stack += [(c + 1, r), (c - 1, r), (c, r + 1), (c, r - 1)]


def write_pcx(w, h, pixels, pal):
    head = struct.pack("<bbbbhhhhhh", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 300, 300) + bytes(48)
    head += struct.pack("<bbhh", 0, 1, w, 1) + bytes(58)
    body = bytearray()
    for r in range(h):
        row = pixels[r * w:(r + 1) * w]
        i = 0
        while i < w:
            n = 1
            while i + n < w and n < 63 and row[i + n] == row[i]:
                n += 1
            if n == 1 and row[i] < 0xC0:
                body.append(row[i])
            else:
                body += bytes([0xC0 + n, row[i]])
            i += n
    return head + bytes(body) + bytes([12]) + bytes(((min(v, 63) << 2) | (min(v, 63) >> 4)) for v in pal)


def read_pal(path):
    data = open(path, "rb").read()
    return data[8:776] if len(data) == 776 else data[:768]


# ---- the sitting -----------------------------------------------------------------------------
def choose_seed(pixels, w, h):
    for r in range(1, min(h, 174)):
        for c in range(1, min(w, 239)):
            if pixels[r * w + c] not in (0, 80, PAINT) and (c, r) not in PAINTED + [REDONE, UNDONE, LATE]:
                return c, r
    raise SystemExit("the sample's second picture has no pixel to start a fill on")


def main():
    exe, data_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    samples = sorted(glob.glob(os.path.join(data_dir, "*.cif")) + glob.glob(os.path.join(data_dir, "*.CIF")))
    if not samples:
        raise SystemExit("no sample CIF in " + data_dir)
    sample = os.path.basename(samples[0])
    work = xsession.workdir()
    shutil.copy(samples[0], os.path.join(work, sample))
    pics = read_cif(open(samples[0], "rb").read())
    if len(pics) < 2:
        raise SystemExit("the sample CIF has fewer than two pictures")
    (_, _, w, h, _), second = pics[1]
    for c, r in PAINTED + [REDONE]:
        second[r * w + c] = PAINT
    seed = choose_seed(second, w, h)
    flood(second, w, h, seed, PAINT)

    with xsession.Session(exe, work) as s:
        s.menu(0, 0)                           # File / Load Picture
        s.file_dialog(sample.lower(), "temp.img")
        s.key("Prior")                         # PgUp: the next picture
        s.click(7, 225)                        # swatch of colour 200
        for c, r in PAINTED:
            s.click(5 + c, 14 + r, settle=0.3)
        titles = [s.title()]                   # unsaved changes
        s.click(5 + REDONE[0], 14 + REDONE[1], settle=0.3)
        s.key("ctrl+z")
        s.key("ctrl+y")
        s.click(5 + UNDONE[0], 14 + UNDONE[1], settle=0.3)
        s.key("ctrl+z")
        s.click(270, 94)                       # Fill
        s.click(5 + seed[0], 14 + seed[1], settle=1.0)
        s.menu(0, 1)                           # File / Save All
        s.file_dialog("new.cif", sample.lower())
        s.menu(0, 8)                           # File / Save PCX
        s.file_dialog("out.pcx", "temp.pcx")
        s.move(300, 230)                       # off the canvas: the title without its pixel
        titles.append(s.title())               # saved
        clean_shot, unsaved_shot = os.path.join(work, "exit-saved.png"), os.path.join(work, "exit-unsaved.png")
        s.key("Escape")
        s.screenshot(clean_shot)
        s.key("n")
        s.click(5 + LATE[0], 14 + LATE[1], settle=0.3)
        s.move(300, 230)
        titles.append(s.title())               # unsaved again
        s.key("Escape")
        s.screenshot(unsaved_shot)
        # The question with its extra line is a text line taller: its title bar starts higher.
        bars = [s.colour_at(clean_shot, 180, 89), s.colour_at(unsaved_shot, 180, 84),
                s.colour_at(clean_shot, 180, 84)]
        s.key("c")                             # Cancel: back to the editor
        load_shot, replace_shot = os.path.join(work, "load-unsaved.png"), os.path.join(work, "replace.png")
        s.menu(0, 0)                           # File / Load Picture: the three choices first
        s.screenshot(load_shot)
        s.key("c")
        s.move(300, 230)
        titles.append(s.title())               # still unsaved, nothing loaded
        s.menu(0, 1)                           # File / Save All over the sample
        s.file_dialog(sample.lower(), "new.cif")
        s.screenshot(replace_shot)
        s.key("n")
        questions = [s.colour_at(load_shot, 180, 84), s.colour_at(replace_shot, 180, 84)]
        s.key("Escape")
        s.key("d")                             # Discard the late change and leave
        status = s.wait_exit()
    report = open(os.path.join(work, "stdout.txt"), "rb").read().decode("latin-1")
    failures = []
    name = "QorPicG - " + sample.lower()
    # The PCX holds one picture of the set: the title keeps naming the CIF saved.
    if not (titles[0].startswith(name + " *") and titles[1] == "QorPicG - new.cif - offsets -12, -40"
            and titles[2] == "QorPicG - new.cif * - offsets -12, -40"):
        failures.append("titles %r: want the unsaved mark after painting, none after saving" % titles)
    if not (bars[0] == bars[1] != bars[2]):
        failures.append("the exit question with unsaved changes is not a line taller: %r" % bars)
    if titles[3] != "QorPicG - new.cif * - offsets -12, -40":
        failures.append("after Cancel at the Load question the title is %r" % titles[3])
    if questions != [bars[1], bars[1]]:
        failures.append("no two-line question window at Load Picture or at the Replace: %r, want %r"
                        % (questions, bars[1]))
    if open(os.path.join(work, sample), "rb").read() != open(samples[0], "rb").read():
        failures.append("the sample was written over although the Replace question was answered No")
    if not re.search(r"Initial/Final Memory = \d+ / \d+ bytes\nFarHeapCheck\(\) returns = -?\d+\n", report):
        failures.append("no memory report on standard output:\n" + report)
    want_cif = write_cif(pics)
    got = os.path.join(work, "new.cif")
    if not os.path.exists(got) or open(got, "rb").read() != want_cif:
        failures.append("new.cif differs from the sample with the second picture painted and filled")
    want_pcx = write_pcx(w, h, second, read_pal(os.path.join(data_dir, "qorpicg.pal")))
    got = os.path.join(work, "out.pcx")
    if not os.path.exists(got) or open(got, "rb").read() != want_pcx:
        failures.append("out.pcx differs from the edited second picture")
    return xsession.finish("first sitting", failures, work, status)


if __name__ == "__main__":
    sys.exit(main())
