"""What the module takes (Pillow images, RGBA, 16 bits, arrays with
strides) and how it refuses settings and images."""

import subprocess
import threading

import numpy as np
import pytest
from PIL import Image

import cubedither
from test_matches_program import CODES


@pytest.fixture(scope="module")
def small(photo):
    """A corner of the photo: 160 x 96."""
    return np.ascontiguousarray(photo[1][:96, :160])


def write_pam_rgba(path, rgba):
    height, width, _ = rgba.shape
    header = (f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH 4\nMAXVAL 255\n"
              "TUPLTYPE RGB_ALPHA\nENDHDR\n").encode()
    path.write_bytes(header + rgba.tobytes())


def test_rgba_is_composited_as_the_program_does(tmp_path, photo, run_program):
    _, rgb = photo
    alpha = np.fromfunction(lambda y, x: (x * 7 + y * 3) % 256, rgb.shape[:2]).astype(np.uint8)
    rgba = np.dstack([rgb, alpha])
    path = tmp_path / "rgba.pam"
    write_pam_rgba(path, rgba)
    assert cubedither.dither(rgba, output="raw") == run_program("-palette", "epaper7", "-raw", path)
    picture = Image.fromarray(rgba, "RGBA")
    assert np.array_equal(cubedither.dither(picture), cubedither.dither(rgba))


@pytest.mark.parametrize("view", [
    pytest.param(lambda a: a[::2], id="every-other-row"),
    pytest.param(lambda a: a[:, ::2], id="every-other-column"),
    pytest.param(lambda a: a[::-1], id="rows-reversed"),
    pytest.param(lambda a: np.ascontiguousarray(a[..., ::-1])[..., ::-1], id="channels-reversed"),
    pytest.param(lambda a: np.asfortranarray(a), id="fortran-order"),
    pytest.param(lambda a: np.dstack([a, a[..., :1]])[..., :3], id="rgb-of-four-samples"),
    pytest.param(lambda a: a[10:90, 20:150], id="window"),
])
def test_arrays_with_strides_give_their_pixels_results(small, view):
    array = view(small)
    packed = np.ascontiguousarray(array)
    for settings in (dict(), dict(palette=None), dict(gray=4)):
        assert np.array_equal(cubedither.dither(array, **settings),
                              cubedither.dither(packed, **settings))
    assert cubedither.dither(array, output="raw") == cubedither.dither(packed, output="raw")


def test_sixteen_bits_in_either_byte_order(photo16):
    _, array = photo16
    swapped = array.astype(">u2")
    assert np.array_equal(cubedither.dither(swapped), cubedither.dither(array))
    assert not np.array_equal(cubedither.dither(array), cubedither.dither(array >> 8))


def test_pillow_image_in_gives_mode_p_with_the_same_indexes(photo):
    _, array = photo
    plan = cubedither.Plan(palette="epaper7")
    out = plan.dither(Image.fromarray(array), output="image")
    assert out.mode == "P" and out.size == (800, 480)
    assert np.array_equal(np.asarray(out), plan.dither(array))
    palette = np.frombuffer(bytes(out.getpalette()), dtype=np.uint8).reshape(-1, 3)
    assert np.array_equal(palette[:plan.color_count], plan.colors)
    assert out.convert("RGB").tobytes() == plan.dither(array, output="colors").tobytes()


@pytest.mark.parametrize("mode", ["L", "1", "P", "LA", "CMYK", "I;16", "I"])
def test_pillow_modes_are_converted(small, mode):
    rgb = Image.fromarray(small)
    if mode == "I;16":
        grey = np.asarray(rgb.convert("L")).astype(np.uint16) * 257
        picture = Image.fromarray(grey, "I;16")
        expected = np.dstack([grey] * 3)
    elif mode == "I":
        grey = np.asarray(rgb.convert("L")).astype(np.int32) * 257
        picture = Image.fromarray(grey, "I")
        expected = np.dstack([grey.astype(np.uint16)] * 3)
    else:
        picture = rgb.convert(mode)
        expected = np.asarray(picture.convert("RGBA" if "A" in mode else "RGB"))
    assert np.array_equal(cubedither.dither(picture), cubedither.dither(expected))


def test_grey_arrays_are_taken_as_rgb(small):
    grey = small[..., 1]
    assert np.array_equal(cubedither.dither(grey, gray=4), cubedither.dither(np.dstack([grey] * 3), gray=4))


def test_plan_colors_and_codes():
    epaper7 = cubedither.Plan()
    assert epaper7.color_count == 7
    assert epaper7.colors.tolist() == [[0, 0, 0], [255, 255, 255], [0, 255, 0], [0, 0, 255],
                                      [255, 0, 0], [255, 255, 0], [255, 128, 0]]
    coded = cubedither.Plan(palette=CODES)
    assert coded.color_count == 6
    assert coded.colors.tolist() == [[0, 0, 0], [255, 255, 255], [0, 0, 0], [255, 0, 0],
                                    [0, 0, 0], [0, 0, 255]]
    assert cubedither.Plan(palette=None).color_count == 225
    assert cubedither.Plan(gray=16).color_count == 16


def test_one_plan_on_many_threads_gives_one_result(small):
    plan = cubedither.Plan(palette="epaper7", threads=2)
    expected = plan.dither(small, output="raw")
    results = [None] * 8

    def work(i):
        results[i] = plan.dither(small, output="raw")

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * len(results)


def program_report(program, tmp_path, small, *options):
    path = tmp_path / "small.ppm"
    height, width, _ = small.shape
    path.write_bytes(f"P6\n{width} {height}\n255\n".encode() + small.tobytes())
    done = subprocess.run([program, *options, str(path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert done.returncode == 1 and done.stdout == b""
    return done.stderr.decode().rstrip("\n")


@pytest.mark.parametrize("settings,options", [
    (dict(palette="nosuch"), ["-palette", "nosuch"]),
    (dict(panel="nosuch"), ["-panel", "nosuch"]),
    (dict(panel="waveshare-7in3e", palette="bw"), ["-panel", "waveshare-7in3e", "-palette", "bw"]),
    (dict(gray=4, palette="bw"), ["-gray", "4", "-palette", "bw"]),
    (dict(palette="epaper7", red=6), ["-red", "6", "-palette", "epaper7"]),
    (dict(gamma="fast"), ["-palette", "epaper7", "-gamma", "fast"]),
    (dict(palette=["#000000@0", "#ffffff@0"]), ["-palette", "#000000@0,#ffffff@0"]),
], ids=["palette", "panel", "panel-and-palette", "gray-and-palette", "red-and-palette", "gamma",
        "two-entries-one-code"])
def test_bad_settings_raise_the_programs_report(program, tmp_path, small, settings, options):
    expected = program_report(program, tmp_path, small, *options)
    with pytest.raises(ValueError) as raised:
        cubedither.dither(small, **settings)
    assert str(raised.value) == expected
    assert isinstance(raised.value, cubedither.Error)


@pytest.mark.parametrize("settings", [dict(png=True), dict(nosuch=1), dict(resize="10x10")],
                         ids=["output-format", "unknown", "geometry"])
def test_settings_the_module_does_not_take_raise(small, settings):
    with pytest.raises(ValueError, match="^cubedither: "):
        cubedither.Plan(**settings)


@pytest.mark.parametrize("image", [
    pytest.param(np.zeros((4, 4, 2), np.uint8), id="two-samples"),
    pytest.param(np.zeros((4, 4, 3), np.float32), id="float"),
    pytest.param(np.zeros((4, 4, 3), np.int16), id="signed"),
    pytest.param(np.zeros((0, 4, 3), np.uint8), id="empty"),
    pytest.param(np.zeros((4, 4, 4, 3), np.uint8), id="four-dimensions"),
])
def test_images_the_library_cannot_take_raise(image):
    with pytest.raises(ValueError, match="^cubedither: "):
        cubedither.dither(image)


def test_a_panels_image_of_another_size_raises(small):
    with pytest.raises(cubedither.Error, match="^cubedither: "):
        cubedither.dither(small, panel="waveshare-7in3e", output="raw")


def test_outputs_that_do_not_fit_raise(small):
    with pytest.raises(ValueError, match="output="):
        cubedither.dither(small, output="png")
    big_cube = cubedither.Plan(palette=None, red=8, green=8, blue=8)
    assert big_cube.dither(small).dtype == np.uint16
    with pytest.raises(ValueError, match="^cubedither: "):
        big_cube.dither(small, output="image")
    with pytest.raises(ValueError, match="^cubedither: "):
        big_cube.dither(small, output="raw")


def python_peak(work):
    """The peak of the interpreter's and numpy's allocations during work()."""
    import tracemalloc
    tracemalloc.start()
    try:
        work()
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def test_rows_of_packed_pixels_are_read_in_place_and_others_copied_once(photo):
    _, array = photo
    wide = np.zeros((480, 1000, 3), np.uint8)
    wide[:, :800] = array
    plan = cubedither.Plan(palette="epaper7")
    for in_place in (wide[:, :800], np.concatenate([array, array])[::2]):
        assert python_peak(lambda: plan.dither(in_place, output="raw")) < in_place.nbytes // 2
    scattered = np.zeros((480, 1600, 3), np.uint8)[:, ::2]
    peak = python_peak(lambda: plan.dither(scattered, output="raw"))
    assert scattered.nbytes <= peak < 2 * scattered.nbytes


def test_panel_image_colours_are_its_drivers_nominal_ones(photo):
    _, array = photo
    out = cubedither.dither(array, panel="waveshare-7in3e", output="image")
    codes = np.asarray(out)
    assert set(np.unique(codes)) <= {0, 1, 2, 3, 5, 6}
    nominal = {0: (0, 0, 0), 1: (255, 255, 255), 2: (255, 255, 0), 3: (255, 0, 0), 5: (0, 0, 255),
               6: (0, 255, 0)}
    rgb = np.asarray(out.convert("RGB"))
    for code, colour in nominal.items():
        assert (rgb[codes == code] == colour).all()
