#!/usr/bin/env python3
"""End to end: 解析 → ピーク分離… in the real tscsim binary in a real X server.

Starts Xvfb and tscsim, opens 解析 → ピーク分離… with the mouse, types the three-trap example's
path into Qt's file dialog, chooses the exponential background, presses Return (実行, the
dialog's default button), waits until the chart shows each component in its own colour, closes
the dialog with Escape (the curves stay), and closes the window through its close box, which must
end the program with exit code 0.

usage: deconvolution_e2e.py TSCSIM EXAMPLE [--screenshot PATH]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import TIMEOUT, close_window, fail, find_window, run, start_xvfb, wait_exit  # noqa: E402

# The first three colours of the components' palette (Paul Tol's muted): rose, indigo, green.
COMPONENT_COLOURS = ["#CC6677", "#332288", "#117733"]


def colour_pixels(path, colour, env):
    out = run(["/usr/bin/convert", path, "-fill", "black", "+opaque", colour, "-fill", "white",
               "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:round(mean*w*h)]", "info:"], env)
    return int(float(out))


def find_dialog(env):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        out = run(["xdotool", "search", "--onlyvisible", "--name", "^ピーク分離$"], env, check=False)
        if out:
            return int(out.split()[0])
        time.sleep(0.2)
    fail("the ピーク分離 dialog did not appear")


def click(window, x, y, env):
    """A click at (x, y) inside window: no window manager moves windows on this display."""
    run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], env)
    time.sleep(0.4)


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    example = os.path.abspath(sys.argv[2])
    screenshot = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="tscsim-e2e-"))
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
        click(dialog, 662, 49, env)  # バックグラウンド: its list opens
        run(["xdotool", "key", "End", "Return"], env)  # 指数, the list's last entry
        time.sleep(0.3)
        run(["xdotool", "key", "--window", str(dialog), "Return"], env)  # 実行

        # The fit ends when the table shows each component's colour swatch.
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
            fail("the table does not show three components in their colours: %s" % counts)

        # Escape closes the dialog; the chart behind it keeps the components.
        run(["xdotool", "key", "Escape"], env)
        time.sleep(0.8)
        run(["/usr/bin/import", "-window", "root", shot], env)
        after = [colour_pixels(shot, colour, env) for colour in COMPONENT_COLOURS]
        if min(after) <= 20:
            fail("the chart does not show three components in their colours: %s" % after)
        print("component pixels on the chart (blue, vermilion, green): %s" % after)
        if screenshot:
            run(["/usr/bin/import", "-window", str(window), screenshot], env)
        close_window(display, window)
        wait_exit(app, "its close box")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
