"""Builds the package cubedither with CMake (the C library and the
extension over it) and puts the library beside the extension, which finds
it there: pip install --no-build-isolation .
The CMake build goes to build-pip/, apart from the README's build/."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class build_with_cmake(build_ext):
    def build_extension(self, ext):
        build = ROOT / "build-pip" / f"cmake-{sys.implementation.cache_tag}"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DCUBEDITHER_TESTS=OFF", "-DCUBEDITHER_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}", "-DCUBEDITHER_PYTHON_RPATH=$ORIGIN"])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "cubedither_python",
                               "-j", jobs])
        staged = build / "staged"
        shutil.rmtree(staged, ignore_errors=True)
        subprocess.check_call(["cmake", "--install", str(build), "--component", "python",
                               "--prefix", str(staged)])
        package = next(staged.rglob("cubedither/__init__.py")).parent
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for item in package.iterdir():
            shutil.copy2(item, target / item.name)
        # The library under its SONAME, which the extension asks for.
        library = build / "libcubedither.so.0"
        shutil.copy2(library.resolve(), target / library.name)


setup(packages=["cubedither"], package_dir={"": "python"},
      ext_modules=[Extension("cubedither._native", sources=[])],
      cmdclass={"build_ext": build_with_cmake},
      options={"build": {"build_base": "build-pip"}})
