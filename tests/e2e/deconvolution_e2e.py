#!/usr/bin/env python3
"""End to end: 解析 → ピーク分離… in the real tscsim binary in a real X server.

Starts Xvfb and tscsim with the exponential background as the analysis window's remembered
choice, opens 解析 → ピーク分離… with the mouse, types the three-trap example's path into Qt's
file dialog, presses Return (実行, the window's default button), waits until the window shows each
component in its own colour, closes the window with Escape, checks that the main window shows none
of the components (they belong to the analysis window), and closes the main window through its
close box, which must end the program with exit code 0.

usage: deconvolution_e2e.py TSCSIM EXAMPLE
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import (TIMEOUT, close_window, component_colours, fail, find_window,  # noqa: E402
                        own_settings, run, start_xvfb, wait_exit)

# The first three colours of the components' palette.
COMPONENT_COLOURS = ["#%02X%02X%02X" % colour for colour in component_colours()[:3]]


def colour_pixels(path, colour, env):
    out = run(["/usr/bin/convert", path, "-fill", "black", "+opaque", colour, "-fill", "white",
               "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:round(mean*w*h)]", "info:"], env)
    return int(float(out))


def find_dialog(env, present=True):
    """The ピーク分離 window once it is shown, or None once it is gone when present is False."""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        out = run(["xdotool", "search", "--onlyvisible", "--name", "^ピーク分離$"], env, check=False)
        if bool(out) == present:
            return int(out.split()[0]) if out else None
        time.sleep(0.2)
    fail("the ピーク分離 window did not " + ("appear" if present else "close"))


def click(window, x, y, env):
    """A click at (x, y) inside window: no window manager moves windows on this display."""
    run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], env)
    time.sleep(0.4)


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    example = os.path.abspath(sys.argv[2])

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="tscsim-e2e-"))
    own_settings(env, ["deconvolution/background=指数"])
    app = None
    try:
        app = subprocess.Popen([binary], env=env)
        window = find_window(env)
        time.sleep(0.5)
        click(window, 84, 8, env)    # 解析, the second menu of the menu bar
        click(window, 132, 98, env)  # ピーク分離…, its fourth item
        time.sleep(0.6)
        run(["xdotool", "type", "--delay", "10", example], env)  # the file name field has the focus
        run(["xdotool", "key", "Return"], env)
        dialog = find_dialog(env)
        time.sleep(0.5)
        run(["xdotool", "key", "--window", str(dialog), "Return"], env)  # 実行

        # The fit ends when the window shows each component's colour.
        shot = tempfile.mktemp(suffix=".png")
        deadline = time.time() + TIMEOUT
        counts = []
        while time.time() < deadline:
            time.sleep(0.5)
            run(["/usr/bin/import", "-window", "root", shot], env)
            counts = [colour_pixels(shot, colour, env) for colour in COMPONENT_COLOURS]
            if min(counts) > 20:
                break
        if min(counts) <= 20:
            fail("the window does not show three components in their colours: %s" % counts)
        print("pixels of the three component colours on the screen: %s" % counts)

        # Escape closes the window; its curves leave with it. The key goes to the focus: a key sent
        # to the window itself would find it gone before its release.
        run(["xdotool", "key", "Escape"], env)
        find_dialog(env, present=False)
        time.sleep(0.5)
        run(["/usr/bin/import", "-window", "root", shot], env)
        after = [colour_pixels(shot, colour, env) for colour in COMPONENT_COLOURS]
        if max(after) > 0:
            fail("the main window shows the components: %s" % after)
        close_window(display, window)
        wait_exit(app, "its close box")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
