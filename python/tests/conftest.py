# What every test of the Python module shares: the module from the build tree (PYTHONPATH, set by
# CTest), this build's tscscan to compare against, and the example curves.
import os
import subprocess
from pathlib import Path

import pytest

import tscsim

SOURCE_DIR = Path(os.environ.get("TSCSIM_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


class Tscscan:
    """This build's tscscan, run as a subprocess with "." as the decimal point."""

    def __init__(self, path):
        self.path = path

    def run(self, *args):
        """(stdout lines, stderr messages without "tscscan: ", exit status)."""
        done = subprocess.run([self.path, *map(str, args)], capture_output=True, text=True,
                              env={**os.environ, "LC_ALL": "C.UTF-8"}, check=False)
        messages = [line.removeprefix("tscscan: ") for line in done.stderr.splitlines()]
        return done.stdout.splitlines(), messages, done.returncode

    def stdout(self, *args):
        out, messages, status = self.run(*args)
        assert status == 0, messages
        return out

    def refusal(self, *args):
        """The message tscscan prints for a refused command line (the last stderr line)."""
        _, messages, status = self.run(*args)
        assert status == 1
        return messages[-1]

    def usage_error(self, *args):
        """The message of a command line tscscan refuses before any work (the first stderr line;
        the usage text follows)."""
        _, messages, status = self.run(*args)
        assert status == 2
        return messages[0]


@pytest.fixture(scope="session")
def tscscan():
    path = os.environ.get("TSCSCAN")
    if not path:
        pytest.skip("TSCSCAN is not set: run through ctest")
    return Tscscan(path)


def line(*values):
    """A row as tscscan prints it: each number with its digits, tab-separated."""
    return "\t".join(tscsim.format_number(v) if isinstance(v, float) else str(v) for v in values)


def field(value):
    """A figure as tscscan prints it: '-' for one that cannot be formed."""
    if value is None or value != value:  # None, or NaN where an array stands for '-'
        return "-"
    return tscsim.format_number(value)
