#!/usr/bin/env python3
"""End to end: the real tscsim binary in a real X server.

Starts Xvfb, starts tscsim, presses Return on the focused Run button, takes a screenshot, checks
that the chart shows red curve pixels, then closes the window through its close box (the
WM_DELETE_WINDOW message a window manager sends) and checks the exit code is 0. Then starts
tscsim again, moves the focus to the Exit button (終了) with Tab and presses it, and checks the
exit code is 0 once more.

usage: window_e2e.py TSCSIM [--screenshot PATH]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (TIMEOUT, close_window, colour_pixels, fail, program_env, run,  # noqa: E402
                         screenshot, start_program, start_xvfb, wait_exit, wait_until)

# The series is drawn in pure red; nothing else on the window is.
SERIES_COLOUR = "#FF0000"
# Red pixels that make a curve, not a stray pixel.
CURVE_PIXELS = 100


def red_pixels(env):
    path = screenshot("root", env)
    try:
        return colour_pixels(path, SERIES_COLOUR, env)
    finally:
        os.unlink(path)


# Tab presses from Run (the first focus) to Exit: Edit1…Edit6, Memo1, Chart1, Edit8, Clear, Exit.
TABS_TO_EXIT = 11


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    screenshot_path = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None

    xvfb, display = start_xvfb()
    env = program_env(display)
    app = None
    try:
        app, window = start_program(binary, env)
        if red_pixels(env) != 0:
            fail("the chart shows a curve before any Run")

        run(["xdotool", "key", "--window", str(window), "Return"], env)
        count = wait_until(lambda: red_pixels(env), lambda count: count > CURVE_PIXELS,
                           "a red curve in the chart after Run (red pixels)")
        print("red curve pixels after Run: %d" % count)
        if screenshot_path:
            run(["/usr/bin/import", "-window", str(window), screenshot_path], env)

        close_window(display, window)
        wait_exit(app, "its close box")

        app, window = start_program(binary, env)
        run(["xdotool", "key", "--window", str(window), "--delay", "50"] + ["Tab"] * TABS_TO_EXIT + ["space"], env)
        wait_exit(app, "its Exit button")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
