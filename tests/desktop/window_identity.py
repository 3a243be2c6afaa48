#!/usr/bin/env python3
"""The window as the desktop sees it: its class is the one the menu entry names (StartupWMClass),
its icon (_NET_WM_ICON) shows the installed icon's squares, it cannot be made smaller than the
360 x 240 page; and the file dialog's suggested name is typed over without erasing it first.

Usage: window_identity.py path/to/qorpicg path/to/data-dir path/to/build/dist
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

APP_ID = "org.qorpicg.QorPicG"


def xprop(s, *args):
    return subprocess.run(["xprop", "-id", s.window, *args], env=s.env, check=True, timeout=10,
                          capture_output=True, text=True).stdout


def desktop_entry(dist):
    path = os.path.join(dist, APP_ID + ".desktop")
    return dict(line.strip().split("=", 1) for line in open(path, encoding="utf-8") if "=" in line)


def icon_differences(s, dist):
    """What differs between the window's icon and the installed PNG of the same size."""
    out = xprop(s, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\n", "_NET_WM_ICON")
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
    if len(values) < 2:
        return ["the window has no icon: %r" % out.strip()]
    w, h, argb = values[0], values[1], values[2:]
    path = os.path.join(dist, "icons", "hicolor", "%dx%d" % (w, h), "apps", APP_ID + ".png")
    if not os.path.exists(path):
        return ["the window's icon is %d x %d, a size that is not installed" % (w, h)]
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, timeout=20,
                          capture_output=True).stdout
    if len(argb) != w * h or len(rgba) != 4 * w * h:
        return ["the icon has %d pixels, not %d x %d" % (len(argb), w, h)]
    wrong = 0
    for i, v in enumerate(argb):
        r, g, b, a = rgba[4 * i:4 * i + 4]
        shown = (v >> 16 & 255, v >> 8 & 255, v & 255) if v >> 24 else None
        wrong += shown != ((r, g, b) if a else None)
    return ["%d of the icon's %d pixels differ from %s" % (wrong, w * h, path)] if wrong else []


def sitting(exe, data_dir, dist, work):
    """The checks of one run of the editor; what failed."""
    shutil.copy(os.path.join(data_dir, "sample.cif"), os.path.join(work, "sample.cif"))
    failures = []
    with xsession.Session(exe, work) as s:
        klass = re.findall(r'"([^"]*)"', xprop(s, "WM_CLASS"))
        wanted = desktop_entry(dist).get("StartupWMClass")
        if len(klass) != 2 or klass[1] != wanted:
            failures.append("WM_CLASS %r, the menu entry's StartupWMClass %r" % (klass, wanted))
        hints = xprop(s, "WM_NORMAL_HINTS")
        if "minimum size: 360 by 240" not in hints:
            failures.append("no minimum size of 360 x 240 in WM_NORMAL_HINTS:\n" + hints)
        failures += icon_differences(s, dist)
        s.menu(0, 0)                           # File / Load Picture, "temp.img" suggested
        s.type("sample.cif")
        s.key("Return", settle=1.5)
        s.move(300, 230)                       # off the canvas: the title without its pixel
        if s.title() != "QorPicG - sample.cif - offsets 0, 0":
            failures.append("typing over the suggestion loaded %r, not sample.cif" % s.title())
        s.key("Escape")
        s.key("y")
        status = s.wait_exit()
    if status != 0:
        failures.append("exit status %r, want 0" % status)
    return failures


def main():
    work = xsession.workdir()
    failures = sitting(*(os.path.abspath(a) for a in sys.argv[1:4]), work)
    ok = xsession.verdict("window identity", failures, work)
    if ok:  # an exception leaves the files for a look, as a failure does
        xsession.cleanup(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
