"""Builds the extension module tscsim with the project's own CMake build.

setuptools calls build_ext; it configures the checkout into a build folder of its own (a Release
build of the module's target only, for the python3 that runs pip) and copies the module it made
to where setuptools packs it. TSCSIM_CMAKE_BUILD_DIR names a configured build folder to build in
instead (a developer's build/release), so that nothing compiles twice.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("TSCSIM_CMAKE_BUILD_DIR")
        build = Path(given).resolve() if given else Path(self.build_temp).resolve() / "cmake"
        if not given:
            build.mkdir(parents=True, exist_ok=True)
            subprocess.run(
                ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 "-DBUILD_TESTING=OFF", "-DTSCSIM_BUILD_BENCH=OFF",
                 f"-DPython3_EXECUTABLE={sys.executable}"],
                check=True)
        jobs = str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build), "--target", "tscsim_python", "-j", jobs],
                       check=True)
        built = sorted((build / "python").glob("tscsim*.so"))
        if not built:
            raise RuntimeError(f"the CMake build in {build} made no tscsim module")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[CMakeExtension("tscsim")], cmdclass={"build_ext": CMakeBuild})
