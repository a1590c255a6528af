"""Ordered dither of images to a colour cube, greys, a palette or a panel's
colours, by cubedither's own C library.

    import cubedither
    codes = cubedither.dither(array, palette="epaper7")            # H x W codes
    buffer = cubedither.dither(image, panel="waveshare-7in3e", output="raw")
    shown = cubedither.dither(image, palette="epaper7", output="image")

Settings are the command line's options by their names, without the "-":
True for an option that takes no value (bluenoise=True), a number or text
for one that does (gray=16, gamma=1.8, palette=["#000000@0", "#ffffff@1"]).
A Plan holds one set of settings, with the palette's tables, for many images.
"""

import functools

try:
    import numpy as np
except ImportError:  # the calls need numpy; importing the package does not
    np = None

from . import _native

Error = _native.Error
__version__ = _native.library_version

OUTPUTS = ("indexes", "raw", "image", "colors")

# The settings that choose the colours themselves, with which the default
# palette would be a contradiction; palette=None asks for the cube.
_COLOUR_GIVERS = ("panel", "gray", "red", "green", "blue", "maxval")
_DEFAULT = object()


def _setting_pairs(palette, settings):
    """The library's (name, value) pairs, in the order given."""
    if palette is _DEFAULT:
        given = any(settings.get(name) not in (None, False) for name in _COLOUR_GIVERS)
        palette = None if given else "epaper7"
    pairs = []
    if palette is not None:
        if not isinstance(palette, str):
            palette = ",".join(str(entry) for entry in palette)
        pairs.append(("palette", palette))
    for name, value in settings.items():
        if value is None:
            continue
        if value is True:
            pairs.append((name, None))
        elif value is False:
            if name == "linear":
                pairs.append(("nolinear", None))
        elif isinstance(value, (list, tuple)):
            pairs.append((name, ",".join(str(entry) for entry in value)))
        else:
            pairs.append((name, str(value)))
    return tuple(pairs)


# A few recent plans, for dither() calls with the same settings: a palette's
# tables can take some MiB.
@functools.lru_cache(maxsize=4)
def _cached_native_plan(pairs):
    return _native.Plan(list(pairs))


def _need_numpy():
    if np is None:
        raise ImportError("cubedither: images and results are numpy arrays: install numpy"
                          " (Debian's python3-numpy)")


def _as_array(image):
    """A height x width x 3 or 4 array of uint8 or uint16 for the library:
    numpy arrays as they are (grey ones made RGB), Pillow images in the
    modes the library takes or converted to them."""
    _need_numpy()
    if isinstance(image, np.ndarray):
        array = image
    elif hasattr(image, "mode") and hasattr(image, "convert") and hasattr(image, "getbands"):
        array = _pillow_array(image)
    else:
        array = np.asarray(image)
    if array.ndim == 2:
        grey = array
        array = np.empty(grey.shape + (3,), dtype=grey.dtype.newbyteorder("="))
        array[...] = grey[:, :, None]
    return array


def _pillow_array(image):
    mode = image.mode
    if mode in ("RGB", "RGBA"):
        return np.asarray(image)
    if mode.startswith("I;16"):
        return np.asarray(image).astype(np.uint16)
    if mode == "I":
        return np.clip(np.asarray(image), 0, 65535).astype(np.uint16)
    if "A" in mode or "a" in mode or "transparency" in image.info:
        return np.asarray(image.convert("RGBA"))
    return np.asarray(image.convert("RGB"))


class Plan:
    """One set of settings, checked and with the palette read, for any
    number of images (and threads: a plan does not change)."""

    def __init__(self, palette=_DEFAULT, **settings):
        self._native = _cached_native_plan(_setting_pairs(palette, settings))

    @property
    def color_count(self):
        """The colours the indexes take: the cube's, the greys, the palette's
        entries (the highest code + 1 where the entries give codes)."""
        return self._native.color_count

    @property
    def maxval(self):
        """The maxval of the colours written."""
        return self._native.maxval

    @property
    def colors(self):
        """color_count x 3 array of each index's red, green and blue at
        maxval (uint8 up to 255, else uint16), the colours written."""
        _need_numpy()
        table = self._native.colors
        return table.astype(np.uint8) if self.maxval <= 255 else table

    def dither(self, image, output="indexes"):
        """Dithers a numpy array (height x width x 3 or 4, uint8 or uint16)
        or a Pillow image. output: "indexes" (height x width codes, uint8 up
        to 256 colours, else uint16), "raw" (bytes, as -raw packs them),
        "image" (a Pillow image of mode "P" with the colours) or "colors"
        (height x width x 3, the colours written)."""
        array = _as_array(image)
        if output == "indexes":
            return self._native.indexes(array)
        if output == "raw":
            return self._native.raw(array)
        if output == "colors":
            return self._native.colors_of(array)
        if output == "image":
            return self._pillow_image(self._native.indexes(array))
        raise ValueError(f"cubedither: output={output!r}: not one of {', '.join(OUTPUTS)}")

    def _pillow_image(self, indexes):
        from PIL import Image

        if indexes.dtype != np.uint8:
            raise ValueError(
                f"cubedither: output='image' holds at most 256 colours, not {self.color_count};"
                " ask for output='colors'")
        height, width = indexes.shape
        picture = Image.frombuffer("P", (width, height), indexes, "raw", "P", 0, 1)
        table = self._native.colors.astype(np.uint32)
        maxval = self.maxval
        if maxval != 255:
            table = (table * 255 + maxval // 2) // maxval
        picture.putpalette(table.astype(np.uint8).tobytes())
        return picture


def dither(image, palette=_DEFAULT, output="indexes", **settings):
    """Dithers one image with the settings (see Plan.dither for image and
    output). The default palette is epaper7, unless panel, gray or the
    cube's shades are given; palette=None is the cube."""
    return Plan(palette, **settings).dither(image, output)
