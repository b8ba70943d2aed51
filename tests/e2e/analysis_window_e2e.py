#!/usr/bin/env python3
"""End to end: the analysis window ピーク分離 in the real tscsim binary in a real X server.

Starts Xvfb and tscsim with a settings file of its own, opens 解析 → ピーク分離… with the mouse,
types the two-peak example's path into Qt's file dialog, finds the analysis window and, in a
picture of it, its chart's plot; clicks on the plot at the two peaks' temperatures (read from the
example) to place two starts, which must show as markers where they were clicked; presses Return
(実行, the window's default button), waits until the plot shows the first two components in their
colours and no third one, and closes the main window through its close box, which must end the
program with exit code 0.

usage: analysis_window_e2e.py TSCSIM EXAMPLE [--screenshot PATH]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (TIMEOUT, click, close_window, component_colours, fail,  # noqa: E402
                         open_deconvolution, own_settings, popups, program_env, run, screenshot,
                         start_program, start_xvfb, wait_exit, wait_for, wait_painted, wait_until)

# The first three colours of the components' palette.
COMPONENT_COLOURS = component_colours()[:3]
# The colour of the chart's start markers.
START_COLOUR = (200, 0, 160)
BLACK = (0, 0, 0)
# The analysis window opens at 1200 × 760; the screen leaves room for all of it.
SCREEN = "1280x1024x24"
# Pixels of a colour that show a curve or a marker, not a stray antialiased pixel.
ENOUGH = 20


class Picture:
    """A screenshot of one window as RGB pixels."""

    def __init__(self, window, env):
        shot = screenshot(window, env)
        try:
            size = run(["/usr/bin/identify", "-format", "%w %h", shot], env)
            self.width, self.height = (int(v) for v in size.split())
            self.rgb = subprocess.run(["/usr/bin/convert", shot, "-depth", "8", "rgb:-"], env=env,
                                      capture_output=True, timeout=TIMEOUT, check=True).stdout
        finally:
            os.unlink(shot)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def count(self, colour, area):
        """Pixels of exactly this colour within area = (left, top, right, bottom), inclusive."""
        left, top, right, bottom = area
        return sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1)
                   if self.pixel(x, y) == colour)

    def longest_vertical_runs(self, colour):
        """The longest runs of colour down a column, as (length, x, top), longest first."""
        runs = []
        for x in range(self.width):
            length = 0
            for y in range(self.height + 1):
                if y < self.height and self.pixel(x, y) == colour:
                    length += 1
                    continue
                if length:
                    runs.append((length, x, y - length))
                length = 0
        return sorted(runs, reverse=True)

    def run_right(self, x, y, colour):
        """The last column of the run of colour along row y that starts at x."""
        while x + 1 < self.width and self.pixel(x + 1, y) == colour:
            x += 1
        return x


def plot_area(picture):
    """(left, top, right, bottom) of the analysis chart's front plot in the window picture, or None
    while the picture shows no chart.

    The chart is the tallest on the window (three quarters of the height beside the residuals), so
    its vertical axis and its back plane's left edge are the longest black lines down a column; the
    axis is the one further left, and the horizontal axis runs from its foot to the plot's right.
    """
    runs = picture.longest_vertical_runs(BLACK)
    if not runs or runs[0][0] < picture.height // 4:
        return None
    longest = runs[0][0]
    _, left, top = min((run for run in runs if run[0] >= longest - 2), key=lambda run: run[1])
    bottom = top + longest - 1
    right = picture.run_right(left, bottom, BLACK)
    if right - left < picture.width // 4:
        return None  # no horizontal axis where the vertical axis ends
    return left, top, right, bottom


def read_curve(example):
    rows = []
    with open(example, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2 and fields[0][0].isdigit():
                rows.append((float(fields[0]), float(fields[1])))
    return rows


def peaks(rows):
    """Temperatures of the curve's local maxima above a tenth of its highest current."""
    top = max(i for _, i in rows)
    return [rows[k][0] for k in range(3, len(rows) - 3)
            if rows[k][1] > top / 10 and rows[k][1] == max(i for _, i in rows[k - 3:k + 4])]


def place_starts(analysis, plot, rows, env):
    """Clicks on the plot at each peak's temperature, each time waiting for its marker to show
    where it was clicked; the horizontal axis spans the data's temperatures, as the chart scales it
    to the data it shows."""
    left, top, right, bottom = plot
    first, last = rows[0][0], rows[-1][0]
    columns = [round(left + (t - first) / (last - first) * (right - left)) for t in peaks(rows)]
    # Each marker's dashed line runs down the column clicked, over about half the plot's height.
    def marker_pixels(picture, x):
        return picture.count(START_COLOUR, (x, top, x, bottom))
    for x in columns:
        click(analysis, x, (top + bottom) // 2, env)
        wait_until(lambda: marker_pixels(Picture(analysis, env), x), lambda pixels: pixels >= (bottom - top) // 4,
                   "a start marker down column %d, where it was clicked (marker pixels)" % x)
    # The mouse leaves the chart, and its tooltip goes with it, so that nothing covers the chart.
    run(["xdotool", "mousemove", "--window", str(analysis), "5", "5"], env)
    wait_for(lambda: not popups(env), "the chart's tooltip to go")
    # Every start is still marked once all are placed.
    picture = Picture(analysis, env)
    markers = [marker_pixels(picture, x) for x in columns]
    if min(markers) < (bottom - top) // 4:
        fail("the clicks placed no start marker where they were: %s marker pixels" % markers)
    print("start marker pixels down the columns clicked: %s" % markers)


def wait_for_components(analysis, plot, env):
    """The component pixels on the plot once the fit has drawn them."""
    return wait_until(lambda: [Picture(analysis, env).count(colour, plot) for colour in COMPONENT_COLOURS],
                      lambda counts: min(counts[:2]) > ENOUGH,
                      "the chart to show two components in their colours (pixels of the first three)")


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    binary = os.path.abspath(sys.argv[1])
    example = os.path.abspath(sys.argv[2])
    screenshot_path = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None
    rows = read_curve(example)
    if len(peaks(rows)) != 2:
        fail("the example does not have two peaks: %s" % peaks(rows))

    xvfb, display = start_xvfb(SCREEN)
    env = program_env(display)
    own_settings(env)
    app = None
    try:
        app, window = start_program(binary, env)
        analysis = open_deconvolution(window, example, env)
        wait_painted(analysis, env, "the ピーク分離 window")

        plot = wait_for(lambda: plot_area(Picture(analysis, env)), "the analysis window's chart")
        print("the chart's plot in the window: %s" % (plot,))
        place_starts(analysis, plot, rows, env)
        run(["xdotool", "key", "--window", str(analysis), "Return"], env)  # 実行
        counts = wait_for_components(analysis, plot, env)
        if counts[2] > ENOUGH:
            fail("two starts gave a third component: %s" % counts)
        print("pixels of the first three component colours on the chart: %s" % counts)
        if screenshot_path:
            run(["/usr/bin/import", "-window", str(analysis), screenshot_path], env)

        close_window(display, window)
        wait_exit(app, "its close box")
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main()
