#!/usr/bin/env python3
"""End to end: the real tscsim binary in a real X server.

Starts Xvfb, starts tscsim, presses Return on the focused Run button, takes a screenshot, checks
that the chart shows red curve pixels, then closes the window through its close box (the
WM_DELETE_WINDOW message a window manager sends) and checks the exit code is 0. Then starts
tscsim again, moves the focus to the Exit button (終了) with Tab and presses it, and checks the
exit code is 0 once more.

usage: window_e2e.py TSCSIM [--screenshot PATH]
"""
import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30  # seconds for each wait; every wait is bounded


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start_xvfb(screen="1024x768x24"):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-noreset",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        fail("Xvfb did not start")
    return xvfb, ":" + number


def run(args, env, check=True):
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=TIMEOUT)
    if check and result.returncode != 0:
        fail("%s: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout.strip()


def own_settings(env, settings=()):
    """Gives the program in env a settings file of its own holding only the GROUP/KEY=VALUE choices
    given, so that nothing chosen before (the analysis window remembers its choices) changes what a
    test sees."""
    home = tempfile.mkdtemp(prefix="tscsim-e2e-config-")
    env["XDG_CONFIG_HOME"] = home
    groups = {}
    for setting in settings:
        name, _, value = setting.partition("=")
        group, _, key = name.partition("/")
        groups.setdefault(group, []).append("%s=%s" % (key, value))
    os.makedirs(os.path.join(home, "tscsim"))
    with open(os.path.join(home, "tscsim", "tscsim.conf"), "w", encoding="utf-8") as f:
        for group, lines in groups.items():
            f.write("[%s]\n%s\n" % (group, "\n".join(lines)))


def component_colours():
    """The components' palette as (red, green, blue) in its order, read from the program's source
    so that a test follows the palette wherever it changes."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "widgets",
                        "palette.h")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("kComponentColours = {"):]
    table = table[:table.index("};")]
    return [tuple(int(rgb[i:i + 2], 16) for i in (0, 2, 4))
            for rgb in re.findall(r"0x[Ff]{2}([0-9A-Fa-f]{6})", table)]


def find_window(env):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        out = run(["xdotool", "search", "--onlyvisible", "--name", "tsc法によるプログラム"], env, check=False)
        if out:
            return int(out.split()[0])
        time.sleep(0.2)
    fail("the main window did not appear")


def red_pixels(path, env):
    # Count pure red pixels: the series is drawn in #FF0000, nothing else on the window is.
    out = run(["/usr/bin/convert", path, "-fill", "black", "+opaque", "#FF0000", "-fill", "white",
               "-opaque", "#FF0000", "-colorspace", "gray", "-format", "%[fx:round(mean*w*h)]", "info:"], env)
    return int(float(out))


def close_window(display, window):
    """Sends WM_DELETE_WINDOW, as the close box of a window manager does."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        fail("cannot open display " + display)
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


# Tab presses from Run (the first focus) to Exit: Edit1…Edit6, Memo1, Chart1, Edit8, Clear, Exit.
TABS_TO_EXIT = 11


def wait_exit(app, how):
    try:
        code = app.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("tscsim did not exit after " + how)
    if code != 0:
        fail("tscsim exited with %d after %s" % (code, how))
    print("tscsim exited 0 after " + how)


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    screenshot = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="tscsim-e2e-"))
    app = None
    try:
        app = subprocess.Popen([binary], env=env)
        window = find_window(env)
        run(["xdotool", "windowfocus", "--sync", str(window)], env, check=False)
        time.sleep(0.5)
        shot = tempfile.mktemp(suffix=".png")
        run(["/usr/bin/import", "-window", "root", shot], env)
        if red_pixels(shot, env) != 0:
            fail("the chart shows a curve before any Run")

        run(["xdotool", "key", "--window", str(window), "Return"], env)
        deadline = time.time() + TIMEOUT
        count = 0
        while time.time() < deadline:
            time.sleep(0.5)
            run(["/usr/bin/import", "-window", "root", shot], env)
            count = red_pixels(shot, env)
            if count > 100:
                break
        if count <= 100:
            fail("no red curve in the chart after Run (%d red pixels)" % count)
        print("red curve pixels after Run: %d" % count)
        if screenshot:
            run(["/usr/bin/import", "-window", str(window), screenshot], env)

        close_window(display, window)
        wait_exit(app, "its close box")

        app = subprocess.Popen([binary], env=env)
        window = find_window(env)
        run(["xdotool", "windowfocus", "--sync", str(window)], env, check=False)
        time.sleep(0.5)
        run(["xdotool", "key", "--window", str(window), "--delay", "50"] + ["Tab"] * TABS_TO_EXIT + ["space"], env)
        wait_exit(app, "its Exit button")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
