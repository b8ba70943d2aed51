#!/usr/bin/env python3
"""The module installs as a Python package with only Debian's packages and no package index.

Copies the checkout (without its build folders), makes a virtual environment with the system's
site packages, runs `pip install --no-build-isolation --no-index` on the copy and checks what a
program sees in that environment: the module imported from the environment, its metadata's
version equal to the module's own, numpy declared, and a call that works.
  package_check.py SOURCE_DIR CMAKE_BUILD_DIR
CMAKE_BUILD_DIR is a configured build whose module target is already built: setup.py builds there
instead of compiling the sources again (TSCSIM_CMAKE_BUILD_DIR).
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = """
import importlib.metadata as metadata
import sys
import tscsim
assert tscsim.__file__.startswith(sys.prefix), tscsim.__file__
assert metadata.version("tscsim") == tscsim.__version__, (metadata.version("tscsim"), tscsim.__version__)
assert any(r.split()[0].startswith("numpy") for r in metadata.requires("tscsim")), metadata.requires("tscsim")
rows = tscsim.exact(To=370, Te=380)
assert len(rows["T"]) == 11, rows
print("tscsim", tscsim.__version__, "from", tscsim.__file__)
"""


def main():
    source, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        copy = scratch / "tscsim"
        shutil.copytree(source, copy, ignore=shutil.ignore_patterns("build", ".git", "__pycache__"))
        environment = scratch / "v"
        subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(environment)],
                       check=True)
        python = environment / "bin" / "python"
        env = dict(os.environ, TSCSIM_CMAKE_BUILD_DIR=str(build), PIP_DISABLE_PIP_VERSION_CHECK="1")
        env.pop("PYTHONPATH", None)
        subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation",
                        "--no-index", str(copy)], check=True, env=env, cwd=scratch)
        subprocess.run([str(python), "-c", CHECK], check=True, env=env, cwd=scratch)


if __name__ == "__main__":
    main()
