"""The module's "raw" and "indexes" against the program's -raw bytes for
the same 800 x 480 photo and settings, byte for byte."""

import numpy as np
import pytest

import cubedither

CODES = ["#000000@0", "#ffffff@1", "#ff0000@3", "#0000ff@5"]

# (id, the module's settings, the program's options): every case without a
# panel also compares the indexes with -raw -bits 8.
CASES = [
    ("cube", dict(palette=None), []),
    ("cube-6-bluenoise", dict(palette=None, red=6, green=6, blue=6, bluenoise=True),
     ["-red", "6", "-green", "6", "-blue", "6", "-bluenoise"]),
    ("cube-dim-nolinear", dict(palette=None, dim=3, linear=False), ["-dim", "3", "-nolinear"]),
    ("epaper7", dict(), ["-palette", "epaper7"]),
    ("epaper7-threads-1-against-4", dict(threads=1), ["-palette", "epaper7", "-threads", "4"]),
    ("bw", dict(palette="bw"), ["-palette", "bw"]),
    ("codes-list", dict(palette=CODES), ["-palette", ",".join(CODES)]),
    ("gray4", dict(gray=4), ["-gray", "4"]),
    ("gray16-linear", dict(gray=16, linear=True), ["-gray", "16", "-linear"]),
    ("epaper7-tone", dict(gamma=1.8, saturation=1.4), ["-palette", "epaper7", "-gamma", "1.8",
                                                        "-saturation", "1.4"]),
]

# Panels of the photo's size: the program writes their driver's buffer.
PANELS = ["waveshare-7in3e", "waveshare-7in5-v2", "waveshare-7in5b-v2"]


@pytest.mark.parametrize("settings,options", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_raw_and_indexes_are_the_programs(photo, run_program, settings, options):
    path, array = photo
    assert cubedither.dither(array, output="raw", **settings) == run_program(*options, "-raw", path)
    indexes = cubedither.dither(array, **settings)
    assert indexes.shape == (480, 800) and indexes.dtype == np.uint8
    assert indexes.tobytes() == run_program(*options, "-raw", "-bits", "8", path)


def pack(indexes, bits):
    """Indexes packed most significant bits first, rows padded to a byte."""
    height, width = indexes.shape
    per_byte = 8 // bits
    padded = np.zeros((height, -(-width // per_byte) * per_byte), dtype=np.uint8)
    padded[:, :width] = indexes
    groups = padded.reshape(height, -1, per_byte).astype(np.uint16)
    shifts = np.arange(per_byte - 1, -1, -1, dtype=np.uint16) * bits
    return (groups << shifts).sum(axis=2).astype(np.uint8).tobytes()


@pytest.mark.parametrize("panel", PANELS)
def test_panel_buffers_are_the_programs(photo, run_program, panel):
    path, array = photo
    plan = cubedither.Plan(panel=panel)
    assert plan.dither(array, output="raw") == run_program("-panel", panel, path)


@pytest.mark.parametrize("panel,bits", [("waveshare-7in3e", 4), ("waveshare-7in3f", 4)])
def test_panel_codes_pack_into_its_buffer(photo, run_program, panel, bits):
    path, array = photo
    plan = cubedither.Plan(panel=panel)
    indexes = plan.dither(array)
    assert pack(indexes, bits) == run_program("-panel", panel, path)
    assert plan.dither(array, output="raw") == pack(indexes, bits)


def test_colors_are_the_programs_ppm(photo, run_program):
    path, array = photo
    from conftest import read_ppm
    expected = read_ppm(run_program("-palette", "epaper7", path))
    assert np.array_equal(cubedither.dither(array, output="colors"), expected)
    cube = read_ppm(run_program(path))
    assert np.array_equal(cubedither.dither(array, palette=None, output="colors"), cube)


def test_sixteen_bits_in_are_the_programs(photo16, run_program):
    path, array = photo16
    assert array.dtype == np.uint16
    assert cubedither.dither(array, output="raw") == run_program("-palette", "epaper7", "-raw", path)
    assert cubedither.dither(array, palette=None, output="raw") == run_program("-raw", path)
