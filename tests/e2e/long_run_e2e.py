#!/usr/bin/env python3
"""End to end: a noisy Run and a long Run in the real tscsim binary under a real X server.

Starts Xvfb and tscsim, types Et = -0.8, To = 1, Te = 3000, B = -2 (every inner pass reports
"exp: OVERFLOW error", some 4.5 million times), presses Return on the Run button, presses Alt+S
on the first overflow box, waits for the summary box (a progress dialog may come and go before
it), presses Return on it, and checks that the window answers again: its close box ends the
program with exit code 0. Then starts tscsim again, runs 10^6 rows, closes the window through
its close box while the rows are handed over, and checks the exit code is 0 once more.

usage: long_run_e2e.py TSCSIM
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (TIMEOUT, UNTITLED, close_window, fail, program_env, run,  # noqa: E402
                         start_program, start_xvfb, visible_windows, wait_exit, wait_for)

RUN_TIMEOUT = 120  # seconds for a Run to reach its summary box on a loaded machine


def small_windows(env):
    """The visible windows captioned "tscsim": the boxes and the progress dialog of a Run."""
    return visible_windows(UNTITLED, env)


def is_message_box(window, env):
    """A message box has a fixed size (its size hints give equal minimum and maximum); the
    progress dialog can grow."""
    hints = run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], env, check=False)
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    return bool(minimum and maximum and minimum.groups() == maximum.groups())


def wait_for_box(env, ignore=(), timeout=TIMEOUT):
    def box():
        return next((window for window in small_windows(env)
                     if window not in ignore and is_message_box(window, env)), None)
    return wait_for(box, "a message box", timeout)


def wait_gone(window, env):
    wait_for(lambda: window not in small_windows(env), "window %d to close" % window)


def press(window, keys, env):
    """Focuses window and presses keys as a keyboard does (XTEST): Qt takes them from the window
    that has the focus, and does not take every key sent to a window as an event."""
    run(["xdotool", "windowfocus", "--sync", str(window)], env, check=False)
    run(["xdotool", "key", "--delay", "50"] + keys, env)


def set_field(window, tabs, text, env):
    """Moves the focus on by tabs fields, then replaces the text of the field it lands on."""
    if tabs:
        press(window, ["Tab"] * tabs, env)
    press(window, ["ctrl+a"], env)
    run(["xdotool", "type", "--delay", "30", "--", text], env)


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    xvfb, display = start_xvfb()
    env = program_env(display)
    app = None
    try:
        # Tab order from the Run button: Edit1 (Et), Edit2, Edit3, Edit4 (To), Edit5 (Te), Edit6 (B).
        app, window = start_program(binary, env)
        set_field(window, 1, "-0.8", env)
        set_field(window, 3, "1", env)
        set_field(window, 1, "3000", env)
        set_field(window, 1, "-2", env)
        press(window, ["shift+Tab"] * 6 + ["Return"], env)

        first = wait_for_box(env)
        press(first, ["alt+s"], env)
        wait_gone(first, env)
        print("first overflow box answered with Alt+S")
        summary = wait_for_box(env, ignore=(first,), timeout=RUN_TIMEOUT)
        print("summary box appeared")
        press(summary, ["Return"], env)
        wait_gone(summary, env)
        if small_windows(env):
            fail("another box or dialog is up after the summary box")

        # The window answers again: its close box ends the program.
        close_window(display, window)
        wait_exit(app, "the noisy Run and its close box")

        # 10^6 rows: the progress dialog comes up while the rows are handed over; the close box
        # of the main window stops the Run and ends the program.
        app, window = start_program(binary, env)
        set_field(window, 4, "1", env)
        set_field(window, 1, "1000000", env)
        press(window, ["shift+Tab"] * 5 + ["Return"], env)
        wait_for(lambda: small_windows(env), "the progress dialog of a Run of 10^6 rows", RUN_TIMEOUT)
        close_window(display, window)
        wait_exit(app, "its close box during a Run")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
