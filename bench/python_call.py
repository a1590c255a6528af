"""The Python module's cost over the C library's and the program's.

    PYTHONPATH=build/python python3 bench/python_call.py BUILD [--rounds N]

For the generator's 800 x 480 photo: cubedither.Plan.dither(array) against
the library's own call (cubedither_dither_raw and _indexes through ctypes,
on the same plan's settings and the same buffer), interleaved, as the
median of the pairs' ratios. For its 24-megapixel photo: the module's call
on the array in memory against the program's whole run on the PPM file
(-raw to /dev/null). Prints the load average beside each figure."""

import argparse
import ctypes
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import cubedither


class image_struct(ctypes.Structure):
    _fields_ = [("pixels", ctypes.c_void_p), ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("stride", ctypes.c_size_t), ("channels", ctypes.c_uint32), ("bits", ctypes.c_uint32),
                ("maxval", ctypes.c_uint32)]


def library_call(build, settings):
    """A function that runs the library's dither on an array, by ctypes."""
    lib = ctypes.CDLL(str(build / "libcubedither.so.0"))
    lib.cubedither_raw_size.restype = ctypes.c_size_t
    s = ctypes.c_void_p()
    assert lib.cubedither_settings_new(ctypes.byref(s)) == 0
    for name, value in settings:
        assert lib.cubedither_set(s, name.encode(), None if value is None else value.encode()) == 0
    plan = ctypes.c_void_p()
    assert lib.cubedither_plan_new(s, ctypes.byref(plan)) == 0

    def run(array, output):
        height, width, channels = array.shape
        image = image_struct(array.ctypes.data, width, height, array.strides[0], channels,
                             array.itemsize * 8, 0)
        if output == "raw":
            size = lib.cubedither_raw_size(plan, width, height)
            out = ctypes.create_string_buffer(size)
            assert lib.cubedither_dither_raw(plan, ctypes.byref(image), out, ctypes.c_size_t(size)) == 0
        else:
            out = np.empty((height, width), np.uint8)
            assert lib.cubedither_dither_indexes(plan, ctypes.byref(image), out.ctypes.data,
                                                 ctypes.c_size_t(out.nbytes)) == 0
        return out
    return run


def seconds(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def pairs(a, b, rounds):
    ratios, a_times, b_times = [], [], []
    for _ in range(rounds):
        ta, tb = seconds(a), seconds(b)
        ratios.append(ta / tb)
        a_times.append(ta)
        b_times.append(tb)
    return (statistics.median(ratios), min(ratios), max(ratios), statistics.median(a_times),
            statistics.median(b_times))


def read_ppm(path):
    from_header = path.read_bytes()
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))
    from conftest import read_ppm as parse
    return parse(from_header)


def report(label, figures):
    ratio, low, high, a, b = figures
    print(f"{label}: {ratio:.3f} [{low:.3f}-{high:.3f}] ({a * 1000:.2f} ms against {b * 1000:.2f} ms), "
          f"load {os.getloadavg()[0]:.1f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--rounds", type=int, default=41)
    args = parser.parse_args()
    build = args.build.resolve()
    with tempfile.TemporaryDirectory() as scratch:
        small_path = pathlib.Path(scratch) / "photo.ppm"
        big_path = pathlib.Path(scratch) / "photo24.ppm"
        with open(small_path, "wb") as f:
            subprocess.run([build / "gen_image", "800", "480", "-pattern", "photo"], stdout=f, check=True)
        with open(big_path, "wb") as f:
            subprocess.run([build / "gen_image", "6000", "4000", "-pattern", "photo"], stdout=f, check=True)
        small, big = read_ppm(small_path), read_ppm(big_path)
        for threads in ("1", None):
            settings = [("palette", "epaper7")] + ([("threads", threads)] if threads else [])
            plan = cubedither.Plan(**dict(settings))
            library = library_call(build, settings)
            for output in ("raw", "indexes"):
                assert bytes(plan.dither(small, output=output)) == bytes(library(small, output))
                report(f"800 x 480, {output}, threads {threads or 'default'}: module / library",
                       pairs(lambda: plan.dither(small, output=output), lambda: library(small, output),
                             args.rounds))
        plan = cubedither.Plan(palette="epaper7")
        program = [str(build / "cubedither"), "-palette", "epaper7", "-raw", str(big_path)]
        with open(os.devnull, "wb") as null:
            report("24 MP, raw: module's call on the array / the program's run on the PPM",
                   pairs(lambda: plan.dither(big, output="raw"),
                         lambda: subprocess.run(program, stdout=null, check=True), max(5, args.rounds // 4)))


if __name__ == "__main__":
    main()
