"""The Debian package as a user gets it: unpacked into a temporary root with dpkg -x, its
dependencies and file list, lintian, the installed converter's help, and the installed editor
opening a sample CIF under Xvfb until its window maps. The GIMP plug-in's package beside it
(qorpicg-gimp) likewise: its fields, files and lintian, and GIMP opening the installed sample
through the installed plug-in, with the installed palette.

usage: check_package.py PACKAGE.deb
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

DEB = os.path.abspath(sys.argv[1])
APP_ID = "org.qorpicg.QorPicG"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def run(*cmd, **kw):
    kw.setdefault("timeout", 120)
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


# Every file the package must hold, and the folders nothing else may be in.
EXPECTED = [
    "usr/bin/qorpicg",
    "usr/bin/qorpic",
    *(f"usr/share/qorpicg/{n}" for n in ("qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "qorpicg.txt",
                                         "button.pic", "mouse.pic", "sample.cif", "sample.img", "TEXTURE.000")),
    f"usr/share/applications/{APP_ID}.desktop",
    *(f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in (16, 32, 48, 64, 128, 256)),
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    "usr/share/mime/packages/qorpicg.xml",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/man/man1/qorpicg.1.gz",
    "usr/share/man/man1/qorpic.1.gz",
    "usr/share/bash-completion/completions/qorpic",
    "usr/share/doc/qorpicg/copyright",
    "usr/share/doc/qorpicg/changelog.gz",
]
ALLOWED = re.compile(r"^usr/(bin/qorpicg?|share/(qorpicg|applications|icons/hicolor|mime/packages|metainfo|"
                     r"man/man1|bash-completion/completions|doc/qorpicg)/.*)$")

# ---- Control fields and lintian ---------------------------------------------------------------
fields = run("dpkg-deb", "-f", DEB).stdout
check(re.search(r"^Package: qorpicg$", fields, re.M), "Package: qorpicg")
check(re.search(r"^Architecture: amd64$", fields, re.M), "Architecture: amd64")
depends = re.search(r"^Depends: (.*)$", fields, re.M)
for lib in ("libsdl2", "libpng"):
    check(depends and lib in depends.group(1), f"Depends names {lib}: {depends.group(1) if depends else None}")
check(re.match(r"qorpicg_[0-9.]+_amd64\.deb$", os.path.basename(DEB)), f"file name {os.path.basename(DEB)}")

if shutil.which("lintian"):
    r = run("lintian", "--tag-display-limit", "0", DEB, timeout=300)
    tags = [line for line in r.stdout.splitlines() if re.match(r"^[EW]: ", line)]
    check(not tags, "lintian: " + "; ".join(tags))
else:
    check(False, "lintian is not installed (scripts/deps installs it)")

with tempfile.TemporaryDirectory() as root:
    r = run("dpkg", "-x", DEB, root)
    check(r.returncode == 0, f"dpkg -x: {r.stderr}")
    files = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
    for path in EXPECTED:
        check(path in files, f"the package holds {path}")
    for path in files:
        check(ALLOWED.match(path), f"{path} is not in a folder of the package's own")
    for exe in ("usr/bin/qorpicg", "usr/bin/qorpic"):
        check(os.access(os.path.join(root, exe), os.X_OK), f"{exe} is executable")

    # ---- The installed programs name the package's version ---------------------------------------
    version = re.search(r"^Version: (.*)$", fields, re.M)
    for exe in ("qorpicg", "qorpic"):
        r = run(os.path.join(root, "usr/bin", exe), "--version")
        check(r.returncode == 0 and version and r.stdout.strip() == f"{exe} {version.group(1)}",
              f"installed {exe} --version: {r.stdout!r}")

    # ---- The installed converter --------------------------------------------------------------
    r = run(os.path.join(root, "usr/bin/qorpic"), "--help")
    check(r.returncode == 0 and "qorpic info" in r.stdout, f"installed qorpic --help: {r.returncode} {r.stderr}")
    r = run(os.path.join(root, "usr/bin/qorpic"), "info", os.path.join(root, "usr/share/qorpicg/sample.cif"))
    check(r.returncode == 0 and "4 pictures" in r.stdout, f"installed qorpic info on the sample: {r.stdout}{r.stderr}")

    # ---- The installed editor with a sample CIF, under Xvfb -------------------------------------
    work = os.path.join(root, "work")
    os.makedirs(work)
    shutil.copy(os.path.join(root, "usr/share/qorpicg/sample.cif"), work)
    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    with os.fdopen(rfd) as f:
        display = f.readline().strip()
    env = dict(os.environ, DISPLAY=":" + display)
    env.pop("SDL_VIDEODRIVER", None)
    editor = subprocess.Popen([os.path.join(root, "usr/bin/qorpicg"), "work/sample.cif"], cwd=root, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        r = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^QorPicG", env=env, timeout=30)
        check(r.returncode == 0 and r.stdout.strip(), "the installed editor's window maps")
        # The file was opened in its folder: the log is written there and names it.
        log = os.path.join(work, "qorpicg.log")
        deadline = time.time() + 10
        while time.time() < deadline and not (os.path.exists(log) and "sample.cif" in open(log).read()):
            time.sleep(0.2)
        check(os.path.exists(log) and "sample.cif" in open(log).read(), "the editor logs sample.cif in its folder")
        check(editor.poll() is None, "the editor is still running with the file loaded")
    finally:
        editor.terminate()
        try:
            editor.wait(timeout=10)
        except subprocess.TimeoutExpired:
            editor.kill()
            editor.wait()
        xvfb.terminate()
        xvfb.wait()

# ---- The GIMP plug-in's package ---------------------------------------------------------------------
PLUGIN = "usr/lib/gimp/2.0/plug-ins/file-qorpicg/file-qorpicg"
check(not (depends and "gimp" in depends.group(1)), "the editor's package needs nothing of GIMP")
gimp_debs = [os.path.join(os.path.dirname(DEB), n) for n in os.listdir(os.path.dirname(DEB))
             if re.match(r"qorpicg-gimp_[0-9.]+_amd64\.deb$", n)]
check(len(gimp_debs) == 1, "the GIMP plug-in's package qorpicg-gimp is beside the editor's")
for gimp_deb in gimp_debs:
    gfields = run("dpkg-deb", "-f", gimp_deb).stdout
    gdepends = re.search(r"^Depends: (.*)$", gfields, re.M)
    version = re.search(r"^Version: (.*)$", fields, re.M).group(1)
    for need in (f"qorpicg (= {version})", "gimp (>= 2.10)", "libgimp2.0"):
        check(gdepends and need in gdepends.group(1), f"qorpicg-gimp depends on {need}: {gdepends and gdepends.group(1)}")
    if shutil.which("lintian"):
        r = run("lintian", "--tag-display-limit", "0", gimp_deb, timeout=300)
        tags = [line for line in r.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        check(not tags, "lintian on qorpicg-gimp: " + "; ".join(tags))
    with tempfile.TemporaryDirectory() as root:
        for d in (DEB, gimp_deb):
            check(run("dpkg", "-x", d, root).returncode == 0, f"dpkg -x {d}")
        gfiles = sorted(line.split()[-1][2:] for line in run("dpkg-deb", "-c", gimp_deb).stdout.splitlines()
                        if not line.startswith("d"))
        check(gfiles == [PLUGIN, "usr/share/doc/qorpicg-gimp/changelog.gz", "usr/share/doc/qorpicg-gimp/copyright"],
              f"qorpicg-gimp holds the plug-in and its documents only: {gfiles}")
        check(os.access(os.path.join(root, PLUGIN), os.X_OK), "the plug-in is executable")
        if shutil.which("gimp") is None:
            print("SKIPPED: GIMP opening the installed sample (GIMP is not installed)")
            continue
        # GIMP in batch mode with a home of its own, the unpacked plug-in in its plug-in path.
        home = os.path.join(root, "home")
        gimprc_dir = os.path.join(home, ".config", "GIMP", "2.10")
        os.makedirs(os.path.join(gimprc_dir, "gradients"))
        with open(os.path.join(gimprc_dir, "gimprc"), "w") as f:
            f.write('(plug-in-path "${gimp_plug_in_dir}/plug-ins:%s")\n' % os.path.dirname(os.path.dirname(
                os.path.join(root, PLUGIN))))
        genv = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    XDG_CACHE_HOME=os.path.join(home, ".cache"))
        sample = os.path.join(root, "usr/share/qorpicg/sample.cif")
        script = ('(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s"))) '
                  '(cmap (cadr (gimp-image-get-colormap img)))) '
                  '(gimp-message (string-append "OPENED " (number->string (car (gimp-image-get-layers img))) '
                  '" " (number->string (vector-ref cmap 3)) " " (number->string (vector-ref cmap 4)))))' % (sample, sample))
        r = run("gimp", "-i", "-d", "-f", "-b", script, "-b", "(gimp-quit 0)", env=genv, timeout=180)
        pal = open(os.path.join(root, "usr/share/qorpicg/qorpicg.pal"), "rb").read()
        to8 = lambda v: (min(v, 63) << 2) | (min(v, 63) >> 4)
        check(f"OPENED 4 {to8(pal[3])} {to8(pal[4])}" in r.stdout + r.stderr,
              f"GIMP opens the installed sample through the installed plug-in, with the installed palette: "
              f"{(r.stdout + r.stderr)[-500:]}")

print(f"package {os.path.basename(DEB)}: {len(failures)} failures")
sys.exit(1 if failures else 0)
