"""What the end-to-end scripts share: an X server of their own, the program's settings, and bounded
waits for what the user would see before acting on it (a window up, painted, focused or gone, a
colour on the screen, the program's exit).

Every wait polls a condition and fails with the name of what it waited for; none sleeps a fixed
time, so a loaded machine slows a test down instead of making it fail.
"""
import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30  # seconds for each wait; every wait is bounded
POLL_INTERVAL = 0.05  # seconds between two looks at a condition


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def poll(read, accept, timeout):
    """Reads until accept holds for a reading or timeout seconds have passed; returns whether it
    held and the last reading."""
    deadline = time.monotonic() + timeout
    while True:
        reading = read()
        if accept(reading):
            return True, reading
        if time.monotonic() >= deadline:
            return False, reading
        time.sleep(POLL_INTERVAL)


def wait_until(read, accept, what, timeout=TIMEOUT):
    """Polls read() until accept holds for its reading, and returns that reading. On timeout, fails
    with "timed out after N s waiting for WHAT (last seen: READING)"."""
    held, reading = poll(read, accept, timeout)
    if not held:
        fail("timed out after %g s waiting for %s (last seen: %s)" % (timeout, what, reading))
    return reading


def wait_for(condition, what, timeout=TIMEOUT):
    """Polls condition until it returns a true value, and returns that value. On timeout, fails
    with "timed out after N s waiting for WHAT"."""
    held, value = poll(condition, bool, timeout)
    if not held:
        fail("timed out after %g s waiting for %s" % (timeout, what))
    return value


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


# The caption of the main window (followed by the user's name).
MAIN_CAPTION = "tsc法によるプログラム"
# The caption Qt gives the program's boxes and its progress dialog, which have none of their own.
UNTITLED = "^tscsim$"


def visible_windows(name, env):
    """The mapped windows whose caption matches the regular expression name."""
    out = run(["xdotool", "search", "--onlyvisible", "--name", name], env, check=False)
    return [int(w) for w in out.split()]


def popups(env):
    """The program's mapped windows with no caption at all: its open menus and its tooltips."""
    ours = run(["xdotool", "search", "--onlyvisible", "--class", "^tscsim$"], env, check=False)
    captioned = visible_windows(".", env)
    return [int(w) for w in ours.split() if int(w) not in captioned]


def find_named(name, env, what):
    """The first mapped window whose caption matches name, once there is one."""
    return wait_for(lambda: visible_windows(name, env)[:1], what)[0]


def wait_unmapped(name, env, what):
    """Returns once no mapped window's caption matches name."""
    wait_for(lambda: not visible_windows(name, env), what)


def find_window(env):
    """The main window, once it is mapped and Qt has painted it."""
    window = find_named(MAIN_CAPTION, env, "the main window to appear")
    wait_painted(window, env, "the main window")
    return window


def start_program(binary, env):
    """tscsim started on env's display, its main window painted and holding the keyboard focus;
    returns the process and the main window."""
    app = subprocess.Popen([binary], env=env)
    window = find_window(env)
    run(["xdotool", "windowfocus", "--sync", str(window)], env, check=False)
    wait_focused(window, env, "the main window")
    return app, window


def focused_window(env):
    out = run(["xdotool", "getwindowfocus"], env, check=False)
    return int(out) if out.isdigit() else None


def wait_focused(window, env, what):
    """Returns once window has the keyboard focus. Qt gives the focus to a window it has mapped and
    activated, and takes its keys after that in order, so keys pressed from then on reach it."""
    wait_for(lambda: focused_window(env) == window, what + " to have the keyboard focus")


def wait_focus_leaves(window, env, what):
    """The window that takes the keyboard focus from window (a dialog the program opens over it)."""
    def other():
        focus = focused_window(env)
        # Any captioned window: the screen's root has none.
        return focus if focus != window and focus in visible_windows(".", env) else None
    return wait_for(other, what)


def screenshot(window, env):
    """A PNG of window (or "root") as the screen shows it; the caller removes it."""
    fd, path = tempfile.mkstemp(suffix=".png")
    os.close(fd)
    run(["/usr/bin/import", "-window", str(window), path], env)
    return path


def wait_painted(window, env, what):
    """Returns once the bottom right pixel of window is no longer black. Until Qt paints a window,
    the screen shows what was beneath it there: the windows of these tests open at the screen's
    top left, each larger than what it covers, so that is the bare black screen of Xvfb."""
    def corner():
        path = screenshot(window, env)
        try:
            return run(["/usr/bin/convert", path, "-gravity", "SouthEast", "-crop", "1x1+0+0", "+repage",
                        "-format", "%[hex:u.p{0,0}]", "info:"], env)
        finally:
            os.unlink(path)
    wait_until(corner, lambda colour: colour.upper() not in ("", "000000"), what + " to be painted")


def colour_pixels(path, colour, env):
    """How many pixels of the picture at path have exactly colour ("#RRGGBB")."""
    out = run(["/usr/bin/convert", path, "-fill", "black", "+opaque", colour, "-fill", "white",
               "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:round(mean*w*h)]", "info:"], env)
    return int(float(out))


def screen_colour_pixels(colours, env):
    """For each "#RRGGBB" of colours, how many pixels of the whole screen have it now."""
    path = screenshot("root", env)
    try:
        return [colour_pixels(path, colour, env) for colour in colours]
    finally:
        os.unlink(path)


def click(window, x, y, env):
    """A click at (x, y) inside window: no window manager moves windows on this display. The caller
    waits for what the click brings up."""
    run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], env)


def open_menu_item(window, menu, item, env):
    """Clicks the menu bar of window at menu = (x, y), waits for the menu to open, clicks item =
    (x, y) on it, and returns the dialog the item opens once it has the keyboard focus."""
    click(window, *menu, env)
    popup = wait_for(lambda: popups(env)[:1], "the menu to open")[0]
    click(window, *item, env)
    wait_for(lambda: popup not in popups(env), "the menu to close")
    return wait_focus_leaves(window, env, "the menu item's dialog to take the keyboard focus")


# 解析, the second menu of the main window's menu bar, and ピーク分離…, its fourth item.
ANALYSIS_MENU = (84, 8)
DECONVOLUTION_ITEM = (132, 98)


def open_deconvolution(window, curve, env):
    """解析 → ピーク分離… with the mouse and the curve file's path typed into Qt's file dialog;
    returns the ピーク分離 window once it has the keyboard focus."""
    open_menu_item(window, ANALYSIS_MENU, DECONVOLUTION_ITEM, env)
    run(["xdotool", "type", "--delay", "10", curve], env)  # the file name field has the focus
    run(["xdotool", "key", "Return"], env)
    analysis = find_named("^ピーク分離$", env, "the ピーク分離 window to appear")
    wait_focused(analysis, env, "the ピーク分離 window")
    return analysis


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


def wait_exit(app, how):
    try:
        code = app.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("tscsim did not exit after " + how)
    if code != 0:
        fail("tscsim exited with %d after %s" % (code, how))
    print("tscsim exited 0 after " + how)


def program_env(display):
    """The environment the program runs in on display: the X server's platform, a runtime folder."""
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="tscsim-e2e-"))
    return env
