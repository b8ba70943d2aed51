# The shipped example: its curve is what its script makes, and deconvolve.py prints tscscan's
# table for it and writes a picture.
import os
import subprocess
import sys

from conftest import EXAMPLES

sys.path.insert(0, str(EXAMPLES))
import make_two_peaks  # noqa: E402


def test_example_curve_is_what_its_script_makes():
    assert (EXAMPLES / "two_peaks.txt").read_text() == make_two_peaks.curve_text()


def test_example_prints_tscscans_table_and_draws(tscscan, tmp_path):
    png = tmp_path / "fit.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "deconvolve.py"),
                           str(EXAMPLES / "two_peaks.txt"), str(png)],
                          capture_output=True, text=True, check=True, env=os.environ)
    expected = tscscan.stdout(f"--fit={EXAMPLES / 'two_peaks.txt'}", "--peaks=auto",
                              "--background=constant")
    assert done.stdout.splitlines() == expected
    assert png.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
