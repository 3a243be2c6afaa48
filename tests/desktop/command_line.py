"""The editor's options end it before any window opens: with no display at all, --help and
--version still print and exit 0, a usage error exits 2 with the usage on standard error, and a
FILE that is not a regular file (a FIFO, a device) exits 1 at once."""
import os
import shutil
import subprocess
import sys
import tempfile

EXE = sys.argv[1]

# arguments, exit status, text on standard output, text on standard error
CASES = [
    (["--help"], 0, "Usage: qorpicg [FILE]", ""),
    (["--version"], 0, "qorpicg ", ""),
    (["--bogus"], 2, "", "unknown option '--bogus'"),
    (["a.cif", "b.cif"], 2, "", "Usage: qorpicg [FILE]"),
    # The control: a file alone goes on to the window, which cannot open here: a failure.
    (["a.cif"], 1, "", "cannot open a window"),
    # A FIFO would wait for a writer for ever: refused before any window.
    (["fifo.cif"], 1, "", "'fifo.cif': not a regular file"),
    (["/dev/null"], 1, "", "'/dev/null': not a regular file"),
]

# No display and a video driver that cannot exist: opening a window would fail loudly.
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
env["SDL_VIDEODRIVER"] = "none-such"
failures = 0
work = tempfile.mkdtemp(prefix="qorpicg-cmdline-")
os.mkfifo(os.path.join(work, "fifo.cif"))
for args, status, out, err in CASES:
    r = subprocess.run([EXE, *args], env=env, capture_output=True, text=True, timeout=20, cwd=work)
    problems = []
    if r.returncode != status:
        problems.append(f"exit status {r.returncode}, not {status}")
    if out not in r.stdout or (not out and r.stdout):
        problems.append(f"standard output {r.stdout!r}")
    if err not in r.stderr or (not err and r.stderr):
        problems.append(f"standard error {r.stderr!r}")
    if "cannot open a window" in r.stderr and "window" not in err:
        problems.append("it tried to open a window")
    for p in problems:
        print(f"qorpicg {' '.join(args)}: {p}")
    failures += bool(problems)
shutil.rmtree(work, ignore_errors=True)
print(f"{len(CASES) - failures} of {len(CASES)} command lines as expected")
sys.exit(1 if failures else 0)
