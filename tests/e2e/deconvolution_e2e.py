#!/usr/bin/env python3
"""End to end: 解析 → ピーク分離… in the real tscsim binary in a real X server.

Starts Xvfb and tscsim with the exponential background as the analysis window's remembered
choice, opens 解析 → ピーク分離… with the mouse, types the three-trap example's path into Qt's
file dialog, presses Return (実行, the window's default button), waits until the window shows each
component in its own colour, presses Escape, which asks before it loses the result, answers
閉じる with its Alt+C (the window closes), checks that the main window shows none
of the components (they belong to the analysis window), and closes the main window through its
close box, which must end the program with exit code 0.

usage: deconvolution_e2e.py TSCSIM EXAMPLE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (TIMEOUT, close_window, component_colours, fail,  # noqa: E402
                         find_named, open_deconvolution, own_settings, program_env, run, screen_colour_pixels,
                         start_program, start_xvfb, wait_exit, wait_unmapped, wait_until)

# The first three colours of the components' palette.
COMPONENT_COLOURS = ["#%02X%02X%02X" % colour for colour in component_colours()[:3]]
# Pixels of a colour that show a curve, not a stray antialiased pixel.
ENOUGH = 20


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    example = os.path.abspath(sys.argv[2])

    xvfb, display = start_xvfb()
    env = program_env(display)
    own_settings(env, ["deconvolution/background=指数"])
    app = None
    try:
        app, window = start_program(binary, env)
        dialog = open_deconvolution(window, example, env)
        run(["xdotool", "key", "--window", str(dialog), "Return"], env)  # 実行

        # The fit ends when the window shows each component's colour.
        counts = wait_until(lambda: screen_colour_pixels(COMPONENT_COLOURS, env),
                            lambda counts: min(counts) > ENOUGH,
                            "the window to show three components in their colours (pixels of each)")
        print("pixels of the three component colours on the screen: %s" % counts)

        # Escape asks first: the result was neither copied nor saved. The keys go to the focus: a
        # key sent to a window itself would find it gone before its release.
        run(["xdotool", "key", "Escape"], env)
        find_named("^ピーク分離を閉じる$", env, "the question before the window closes")
        run(["xdotool", "key", "alt+c"], env)
        # 閉じる closes the window; its curves leave with it.
        wait_unmapped("^ピーク分離", env, "the ピーク分離 window to close")
        # Until the main window repaints what the analysis window covered, the screen keeps the
        # analysis window's last picture there (Qt's windows have no background of their own for
        # the X server to fill in), so a screen without the colours is one the main window painted.
        wait_until(lambda: screen_colour_pixels(COMPONENT_COLOURS, env), lambda after: max(after) == 0,
                   "the main window to show none of the components (pixels of each)")
        close_window(display, window)
        wait_exit(app, "its close box")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
