"""The GIMP plug-in as GIMP runs it, in one batch session of GIMP with a configuration of its own
(a temporary home; the plug-in found through a gimprc plug-in-path pointing at the build tree):
open then export of every sample and of a table of generated files gives the expected bytes; the
layers, their places, parasites and the palettes are as the files say; a moved and an added layer
are written with their offsets; a texture archive takes an edited pixel in place; and the
refusals and damaged files end in a message, never a crash or a changed file.

usage: gimp_plugin.py GIMP_CASES DATADIR PLUGIN_PATH   (PLUGIN_PATH "none": not built, skipped)
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL: " + text)


def to8(v):
    v = min(v, 63)
    return (v << 2) | (v >> 4)


def entries(data):
    """(x_offset, y_offset, width, height, null_bytes) of each uncompressed CIF entry."""
    out, pos = [], 0
    while pos + 12 <= len(data):
        xo, yo, w, h, nb, size = struct.unpack_from("<hhHHHH", data, pos)
        out.append((xo, yo, w, h, nb))
        pos += 12 + size
    return out


def scheme_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Batch:
    """Script-Fu commands, each one -b of the same GIMP run, its output told apart by markers."""

    def __init__(self):
        self.commands = []

    def add(self, key, body):
        self.commands.append('(begin (gimp-message "BEGIN %s") %s (gimp-message "END %s"))' % (key, body, key))

    def run(self, env, cwd):
        args = ["gimp", "-i", "-d", "-f"]
        for c in self.commands + ["(gimp-quit 0)"]:
            args += ["-b", c]
        r = subprocess.run(args, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
        text = r.stdout.decode(errors="replace")
        parts, key = {}, None
        for line in text.splitlines():
            m = re.search(r"BEGIN (\S+)$", line)
            if m:
                key = m.group(1)
                parts[key] = []
            elif key is not None:
                parts[key].append(line)
        return text, {k: "\n".join(v) for k, v in parts.items()}


def load(path):
    return "(car (gimp-file-load RUN-NONINTERACTIVE %s %s))" % (scheme_string(path), scheme_string(path))


def save(image, drawable, path):
    return "(gimp-file-save RUN-NONINTERACTIVE %s %s %s %s)" % (image, drawable, scheme_string(path), scheme_string(path))


def roundtrip(src, dst):
    return ("(let* ((img %s)) %s (gimp-image-delete img))"
            % (load(src), save("img", "(car (gimp-image-get-active-drawable img))", dst)))


# Layers bottom first, each "name x y parasite"; then the canvas and the first colours.
PROBE = """
(let* ((img %s)
       (layers (cadr (gimp-image-get-layers img)))
       (n (vector-length layers))
       (cmap (cadr (gimp-image-get-colormap img))))
  (gimp-message (string-append "CANVAS " (number->string (car (gimp-image-width img))) " "
                               (number->string (car (gimp-image-height img)))))
  (let loop ((i (- n 1)))
    (if (>= i 0)
        (let* ((l (vector-ref layers i))
               (off (gimp-drawable-offsets l))
               (p (car (gimp-item-get-parasite l "qorpicg-picture"))))
          (gimp-message (string-append "LAYER " (car (gimp-item-get-name l)) " "
                                       (number->string (car off)) " " (number->string (cadr off)) " "
                                       (caddr p)))
          (loop (- i 1)))))
  (gimp-message (string-append "COLOURS" (apply string-append
      (map (lambda (k) (string-append " " (number->string (vector-ref cmap k)))) '(0 1 2 3 4 5)))))
  (gimp-image-delete img))
"""


def probe(path):
    return PROBE % load(path)


def probed(part):
    canvas = re.search(r"CANVAS (\d+) (\d+)", part)
    layers = re.findall(r"LAYER (\S+) (-?\d+) (-?\d+) (.*)$", part, re.M)
    colours = re.search(r"COLOURS ([\d ]+)", part)
    return (tuple(map(int, canvas.groups())) if canvas else None, layers,
            [int(v) for v in colours.group(1).split()] if colours else None)


def main():
    cases_exe, datadir, plugin_path = sys.argv[1:4]
    if plugin_path == "none":
        print("SKIPPED: the GIMP plug-in is not built (no libgimp2.0-dev; scripts/deps installs it)")
        return SKIP
    if shutil.which("gimp") is None:
        print("SKIPPED: GIMP is not installed (scripts/deps installs it)")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="qorpicg-gimp-")
    try:
        return run(tmp, cases_exe, datadir, plugin_path)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def run(tmp, cases_exe, datadir, plugin_path):
    home = os.path.join(tmp, "home")
    config = os.path.join(home, ".config")
    gimpdir = os.path.join(config, "GIMP", "2.10")
    for d in ("gradients", "brushes", "patterns", "palettes"):
        os.makedirs(os.path.join(gimpdir, d))
    with open(os.path.join(gimpdir, "gimprc"), "w") as f:
        f.write('(plug-in-path "${gimp_plug_in_dir}/plug-ins:%s")\n' % plugin_path)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    env.pop("DISPLAY", None)

    work = os.path.join(tmp, "work")
    for d in ("in", "expect", "out"):
        os.makedirs(os.path.join(work, d))
    r = subprocess.run([cases_exe, datadir, work], capture_output=True, text=True)
    if r.returncode != 0:
        print("FAIL: gimp_cases: " + r.stderr)
        return 1
    cases = [line.split() for line in open(os.path.join(work, "cases.txt"))]
    inp, out = os.path.join(work, "in"), os.path.join(work, "out")
    data = lambda path: open(path, "rb").read()

    batch = Batch()
    # ---- Open then export: every case, into out/ (texture archives in place there) -------------
    for name, _ in cases:
        if re.match(r"(?i)texture\.\d{3}$", name):
            shutil.copy(os.path.join(inp, name), os.path.join(out, name))
            batch.add("trip-" + name, roundtrip(os.path.join(out, name), os.path.join(out, name)))
        else:
            batch.add("trip-" + name, roundtrip(os.path.join(inp, name), os.path.join(out, name)))

    # ---- Layers, places, parasites and palettes ------------------------------------------------
    own = os.path.join(inp, "own")
    os.makedirs(own)
    own_pal = bytes((i * 3 + k * 21) % 64 for i in range(256) for k in range(3))
    with open(os.path.join(own, "QORPICG.PAL"), "wb") as f:  # found as on DOS, in any case
        f.write(own_pal)
    shutil.copy(os.path.join(inp, "placed.cif"), own)
    batch.add("probe-placed", probe(os.path.join(inp, "placed.cif")))
    batch.add("probe-own", probe(os.path.join(own, "placed.cif")))
    batch.add("probe-fullpal", probe(os.path.join(inp, "FULLPAL.IMG")))
    batch.add("probe-texture", probe(os.path.join(inp, "TEXTURE.000")))

    # ---- A moved layer and a new one -----------------------------------------------------------
    batch.add("moved", """
(let* ((img %s)
       (layers (cadr (gimp-image-get-layers img)))
       (new (car (gimp-layer-new img 2 2 INDEXED-IMAGE "new" 100 LAYER-MODE-NORMAL))))
  (gimp-layer-translate (vector-ref layers 1) 3 -2)
  (gimp-image-insert-layer img new 0 0)
  (gimp-layer-set-offsets new 45 66)
  (for-each (lambda (xy) (gimp-drawable-set-pixel new (car xy) (cadr xy) 1 #(9))) '((0 0) (1 0) (0 1) (1 1)))
  %s)""" % (load(os.path.join(inp, "placed.cif")), save("img", "new", os.path.join(out, "moved.cif"))))

    # ---- Kept in an XCF file and exported from it: the parasites travel with it ----------------
    xcf = os.path.join(out, "packed.xcf")
    batch.add("xcf-save", "(let* ((img %s)) (gimp-xcf-save 0 img (car (gimp-image-get-active-drawable img)) %s %s))"
              % (load(os.path.join(inp, "packed.cif")), scheme_string(xcf), scheme_string(xcf)))
    batch.add("xcf-export", "(let* ((img %s)) %s)" % (load(xcf), save("img", "(car (gimp-image-get-active-drawable img))",
                                                                      os.path.join(out, "from-xcf.cif"))))

    # ---- A layer with alpha: a pixel more transparent than not is colour 0 ---------------------
    batch.add("alpha", """
(let* ((img (car (gimp-image-new 2 1 INDEXED)))
       (l (car (gimp-layer-new img 2 1 INDEXEDA-IMAGE "a" 100 LAYER-MODE-NORMAL))))
  (gimp-image-insert-layer img l 0 0)
  (gimp-drawable-set-pixel l 0 0 2 #(9 128))
  (gimp-drawable-set-pixel l 1 0 2 #(9 127))
  %s)""" % save("img", "l", os.path.join(out, "alpha.img")))

    # ---- A pixel painted in a texture archive, written to a new archive name -------------------
    batch.add("paint", """
(let* ((img %s) (l (vector-ref (cadr (gimp-image-get-layers img)) 0)))
  (gimp-drawable-set-pixel l 1 1 1 #(201))
  %s)""" % (load(os.path.join(inp, "TEXTURE.000")), save("img", "l", os.path.join(out, "TEXTURE.001"))))

    # ---- Refusals: nothing written, the old file kept ------------------------------------------
    old = b"the old file"
    def indexed(w, h, n=1):
        layers = "".join('(let ((l (car (gimp-layer-new img %d %d INDEXED-IMAGE "L%d" 100 LAYER-MODE-NORMAL)))) '
                         '(gimp-image-insert-layer img l 0 0))' % (w, h, i) for i in range(n))
        return ("(let* ((img (car (gimp-image-new %d %d INDEXED)))) %s %%s)" % (w, h, layers),
                "(car (gimp-image-get-active-layer img))")
    refusals = []  # key, target file, body, phrase the message must hold
    rgb = ('(let* ((img (car (gimp-image-new 8 8 RGB))) (l (car (gimp-layer-new img 8 8 RGB-IMAGE "a" 100 '
           'LAYER-MODE-NORMAL)))) (gimp-image-insert-layer img l 0 0) %s)')
    refusals.append(("rgb", "rgb.cif", rgb % save("img", "l", os.path.join(out, "rgb.cif")), "Image > Mode > Indexed"))
    for key, w, h, n, target, phrase in (("wide", 341, 10, 1, "wide.cif", "341 x 10"),
                                          ("tall", 10, 221, 1, "tall.img", "10 x 221"),
                                          ("pixels", 300, 220, 1, "pixels.cif", "300 x 220"),
                                          ("two", 4, 4, 2, "two.img", "holds one picture"),
                                          ("many", 2, 2, 101, "many.cif", "at most 100 pictures")):
        body, drawable = indexed(w, h, n)
        refusals.append((key, target, body % save("img", drawable, os.path.join(out, target)), phrase))
    group = ('(let* ((img (car (gimp-image-new 8 8 INDEXED))) (g (car (gimp-layer-group-new img)))) '
             '(gimp-image-insert-layer img g 0 0) (gimp-image-insert-layer img (car (gimp-layer-new img 8 8 '
             'INDEXED-IMAGE "a" 100 LAYER-MODE-NORMAL)) g 0) %s)')
    refusals.append(("group", "group.cif", group % save("img", "g", os.path.join(out, "group.cif")), "Layer group"))
    for key, change, phrase in (("resized", "(gimp-layer-resize l 9 4 0 0)", "keeps its size"),
                                ("shifted", "(gimp-layer-translate l 1 0)", "was moved")):
        target = os.path.join(key, "TEXTURE.000")
        os.makedirs(os.path.join(out, key))
        shutil.copy(os.path.join(inp, "TEXTURE.000"), os.path.join(out, target))
        body = ("(let* ((img %s) (l (vector-ref (cadr (gimp-image-get-layers img)) 0))) %s %s)"
                % (load(os.path.join(out, target)), change, save("img", "l", os.path.join(out, target))))
        refusals.append((key, target, body, phrase))
    for _, target, _, _ in refusals:
        if not os.path.exists(os.path.join(out, target)):
            with open(os.path.join(out, target), "wb") as f:
                f.write(old)
    kept = {target: data(os.path.join(out, target)) for _, target, _, _ in refusals}
    for key, _, body, _ in refusals:
        batch.add("refuse-" + key, body)

    # ---- Damaged files: a message, no crash ----------------------------------------------------
    bad = os.path.join(inp, "bad")
    os.makedirs(bad)
    damaged = {
        "cut.cif": (struct.pack("<hhHHHH", 0, 0, 10, 10, 0, 100) + bytes(50), "Short Count"),
        "TEXTURE.009": (bytes(26), "Invalid Number of Images"),
        "junk.img": (bytes(range(200, 256)) * 3, "Invalid Image Size"),
        "nothing.cif": (b"", "Invalid Image Size"),
        "TEXTURE.010": (struct.pack("<H", 3) + bytes(24) + struct.pack("<HIH", 0, 0xFFFFFF00, 0) + bytes(12),
                        "TEXTURE.010"),
        "notatexture.005": (b"\x89PNGjunk", "not a texture archive"),
    }
    for name, (content, _) in damaged.items():
        with open(os.path.join(bad, name), "wb") as f:
            f.write(content)
        batch.add("bad-" + name, roundtrip(os.path.join(bad, name), os.path.join(out, "bad-" + name)))

    text, parts = batch.run(env, work)
    done = lambda key: key in parts and ("END " + key) in parts[key]

    # ---- Checks ----------------------------------------------------------------------------------
    for name, kind in cases:
        key = "trip-" + name
        check(done(key), "%s: open and export in GIMP: %s" % (name, parts.get(key, "never ran")))
        got = os.path.join(out, name)
        check(os.path.exists(got) and data(got) == data(os.path.join(work, "expect", name)),
              "%s: GIMP's export gives %s" % (name, "the file back byte for byte" if kind == "same"
                                                 else "what the editor's save writes"))
    check(sum(kind == "same" for _, kind in cases) >= 10, "most cases round-trip byte for byte")

    placed = entries(data(os.path.join(inp, "placed.cif")))
    left = min(e[0] for e in placed)
    top = min(e[1] for e in placed)
    width = max(e[0] + e[2] for e in placed) - left
    height = max(e[1] + e[3] for e in placed) - top
    canvas, layers, colours = probed(parts.get("probe-placed", ""))
    check(canvas == (width, height), "placed.cif: the canvas is the union of the pictures: %s" % (canvas,))
    check(len(layers) == 3, "placed.cif: three layers: %s" % (layers,))
    for i, (e, l) in enumerate(zip(placed, layers)):
        xo, yo, w, h, nb = e
        check(l[0] == str(i) and (int(l[1]), int(l[2])) == (xo - left, yo - top),
              "placed.cif: layer %d named by its number at its offsets from the origin: %s" % (i, l))
        words = dict(w.split("=") for w in l[3].split())
        check((int(words["x_offset"]), int(words["y_offset"]), int(words["null_bytes"]), words["compressed"])
              == (xo, yo, nb, "0"), "placed.cif: layer %d's parasite holds its header words: %s" % (i, l[3]))
    game_pal = data(os.path.join(datadir, "qorpicg.pal"))
    check(colours == [to8(v) for v in game_pal[:6]], "placed.cif shows the data folder's palette: %s" % colours)
    _, _, colours = probed(parts.get("probe-own", ""))
    check(colours == [to8(v) for v in own_pal[:6]], "a qorpicg.pal beside the file is taken first: %s" % colours)
    full = data(os.path.join(inp, "FULLPAL.IMG"))
    _, _, colours = probed(parts.get("probe-fullpal", ""))
    check(colours == [to8(v) for v in full[64000:64006]], "a 64,768-byte IMG shows its own palette: %s" % colours)
    canvas, layers, _ = probed(parts.get("probe-texture", ""))
    check(len(layers) == 10 and all("compressed=0" in l[3] for l in layers),
          "TEXTURE.000: ten layers with their header words: %s" % (layers,))

    moved = data(os.path.join(out, "moved.cif")) if os.path.exists(os.path.join(out, "moved.cif")) else b""
    want = bytearray(data(os.path.join(inp, "placed.cif")))
    at = 12 + 80 * 60
    struct.pack_into("<hh", want, at, placed[1][0] + 3, placed[1][1] - 2)
    want += struct.pack("<hhHHHH", 45 - (-left), 66 - (-top), 2, 2, 0, 4) + bytes([9] * 4)
    check(moved == bytes(want), "a moved layer keeps its header moved as far, a new one counts from the origin")

    from_xcf = os.path.join(out, "from-xcf.cif")
    check(os.path.exists(from_xcf) and data(from_xcf) == data(os.path.join(work, "expect", "packed.cif")),
          "a CIF kept as XCF exports as the CIF itself would: %s" % parts.get("xcf-export", "")[-300:])

    alpha = os.path.join(out, "alpha.img")
    check(os.path.exists(alpha) and data(alpha) == struct.pack("<hhHHHH", 0, 0, 2, 1, 0, 2) + bytes([9, 0]),
          "a layer with alpha: alpha below 128 gives colour 0")

    painted = os.path.join(out, "TEXTURE.001")
    src = data(os.path.join(inp, "TEXTURE.000"))
    new = data(painted) if os.path.exists(painted) else b""
    diff = [i for i in range(min(len(src), len(new))) if src[i] != new[i]]
    check(len(new) == len(src) and len(diff) == 1 and new[diff[0]] == 201,
          "one painted pixel changes one byte of the archive and nothing else: %d bytes differ" % len(diff))

    for key, target, _, phrase in refusals:
        part = parts.get("refuse-" + key, "")
        check(not done("refuse-" + key) and phrase in part,
              "refused %s: the message says '%s': %s" % (key, phrase, part.strip()[-300:]))
        check(data(os.path.join(out, target)) == kept[target], "refused %s: %s is unchanged" % (key, target))
    for name, (_, phrase) in damaged.items():
        part = parts.get("bad-" + name, "")
        check(not done("bad-" + name) and phrase in part,
              "damaged %s: refused with '%s': %s" % (name, phrase, part.strip()[-300:]))
    check("crash" not in text.lower() and "wire" not in text.lower(), "the plug-in never crashed")
    # Every call the plug-in makes to GIMP is one GIMP accepts (only the loads and exports fail).
    refused_calls = re.findall(r"error for procedure '(?!gimp-file-(?:load|save)')[^']*'", text)
    check(not refused_calls, "GIMP refused none of the plug-in's own calls: %s" % sorted(set(refused_calls)))
    left_over = [n for n in os.listdir(out) if n.startswith(".") or "tmp" in n]
    check(not left_over, "no temporary file is left: %s" % left_over)

    if failures:
        print("---- GIMP's output ----\n" + text)
    print("%d failures" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
