"""The program and the image generator of the build under test, and the
generator's 800 x 480 photo as a PPM file and as an array."""

import os
import pathlib
import subprocess

import numpy as np
import pytest


def _tool(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def program():
    return _tool("CUBEDITHER_PROGRAM")


def read_ppm(data):
    """A binary PPM's pixels as height x width x 3 (uint8, or uint16 above 255)."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6"
    width, height, maxval = (int(f) for f in fields[1:])
    dtype = np.uint8 if maxval < 256 else np.dtype(">u2")
    pixels = np.frombuffer(data, dtype=dtype, offset=at + 1, count=width * height * 3)
    return pixels.reshape(height, width, 3).astype(dtype if maxval < 256 else np.uint16)


def make_image(tmp_path_factory, name, *arguments):
    data = subprocess.run([_tool("CUBEDITHER_GEN_IMAGE"), *arguments], check=True,
                          stdout=subprocess.PIPE).stdout
    path = pathlib.Path(tmp_path_factory.mktemp("images")) / name
    path.write_bytes(data)
    return path, read_ppm(data)


@pytest.fixture(scope="session")
def photo(tmp_path_factory):
    """(PPM path, array) of the generator's 800 x 480 photo."""
    return make_image(tmp_path_factory, "photo.ppm", "800", "480", "-pattern", "photo")


@pytest.fixture(scope="session")
def photo16(tmp_path_factory):
    """The same size at 16 bits."""
    return make_image(tmp_path_factory, "photo16.ppm", "800", "480", "-pattern", "photo",
                      "-maxval", "65535")


@pytest.fixture
def run_program(program):
    """The program's standard output for the arguments; it must succeed."""
    def run(*arguments):
        done = subprocess.run([program, *map(str, arguments)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout
    return run
