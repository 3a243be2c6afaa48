"""The real editor in a window under Xvfb, driven with xdotool as a person would drive it.

Logical coordinates (the editor's 360 x 240 screen) are mapped onto the window, whatever scale
and letterbox the window uses.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time


class Session:
    def __init__(self, exe, workdir, args=()):
        self.exe = exe
        self.args = list(args)
        self.workdir = workdir
        self.xvfb = None
        self.editor = None
        self.stdout = None

    # ---- start and stop ---------------------------------------------------------------------
    def __enter__(self):
        self._start_x()
        self.stdout = open(os.path.join(self.workdir, "stdout.txt"), "wb")
        self.editor = subprocess.Popen([self.exe, *self.args], cwd=self.workdir, stdout=self.stdout,
                                       stderr=subprocess.STDOUT, env=self.env)
        self.window = self._xdotool("search", "--sync", "--name", "^QorPicG", timeout=20).split()[0]
        self._geometry()
        time.sleep(1.0)   # start-up: the first full redraw
        return self

    def __exit__(self, *exc):
        if self.editor is not None and self.editor.poll() is None:
            self.editor.kill()
            self.editor.wait()
        if self.stdout is not None:
            self.stdout.close()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
        return False

    def _start_x(self):
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(wfd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        # The settings file of the sitting's own folder, whatever the person running it keeps.
        self.env = dict(os.environ, DISPLAY=":" + display,
                        XDG_CONFIG_HOME=os.path.join(self.workdir, "config"))
        self.env.pop("SDL_VIDEODRIVER", None)

    def _xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=timeout,
                              capture_output=True, text=True).stdout

    def _geometry(self):
        out = self._xdotool("getwindowgeometry", "--shell", self.window)
        g = dict(re.findall(r"(\w+)=(-?\d+)", out))
        x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        self.scale = max(1, min(w // 360, h // 240))
        self.ox = x + (w - 360 * self.scale) // 2
        self.oy = y + (h - 240 * self.scale) // 2

    def wait_exit(self, timeout=15):
        return self.editor.wait(timeout=timeout)

    # ---- what a person does -----------------------------------------------------------------
    def point(self, x, y):
        return (self.ox + x * self.scale + self.scale // 2, self.oy + y * self.scale + self.scale // 2)

    def move(self, x, y, settle=0.25):
        sx, sy = self.point(x, y)
        self._xdotool("mousemove", str(sx), str(sy))
        time.sleep(settle)

    def click(self, x, y, settle=0.5):
        # Rest over the point first: buttons arm only once they have seen the pointer.
        self.move(x, y)
        self._xdotool("click", "1")
        time.sleep(settle)

    def key(self, name, settle=0.5):
        self._xdotool("key", name)
        time.sleep(settle)

    def hold(self, name, seconds):
        self._xdotool("keydown", name)
        time.sleep(seconds)
        self._xdotool("keyup", name)
        time.sleep(0.3)

    def type(self, text, settle=0.8):
        self._xdotool("type", "--delay", "200", text)
        time.sleep(settle)

    def menu(self, head, entry):
        """Chooses entry (counted from 0, separators included) of menu head (0 File ... 3 Help)."""
        self.click(head * 60 + 30, 5)
        self.click(head * 60 + 20, 18 + 9 * entry)

    def file_dialog(self, name, suggested):
        """Replaces the suggested name (Backspace takes one character every 150 ms while held)
        and accepts the new one."""
        self.hold("BackSpace", 0.2 * len(suggested) + 0.5)
        self.type(name)
        self.key("Return", settle=1.5)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False, timeout=20)

    def title(self):
        return self._xdotool("getwindowname", self.window).strip()

    def colour_at(self, shot, x, y):
        """The colour a screenshot shows at the logical point (x, y), as ImageMagick names it."""
        sx, sy = self.point(x, y)
        return subprocess.run(["convert", shot, "-format", "%%[pixel:p{%d,%d}]" % (sx, sy), "info:"],
                              check=False, timeout=20, capture_output=True, text=True).stdout.strip()


def workdir():
    return tempfile.mkdtemp(prefix="qorpicg-desktop-")


def cleanup(path):
    shutil.rmtree(path, ignore_errors=True)


def verdict(name, failures, work):
    """Prints each failure and the sitting's result; true when it passed (the caller then removes
    work, which is kept for a look after a failure)."""
    for f in failures:
        print("FAIL:", f)
    print("%s: passed" % name if not failures else "%s: FAILED (files in %s)" % (name, work))
    return not failures


def finish(name, failures, work, status):
    """The end of a sitting whose editor exited with status: that status must be 0; the verdict
    printed; work removed when it passed, kept for a look otherwise. The test's exit status."""
    if status != 0:
        failures.append("exit status %r, want 0" % status)
    ok = verdict(name, failures, work)
    if ok:
        cleanup(work)
    return 0 if ok else 1
