"""ctest's entry to the module's tests: pytest over this directory, or
status 77 (skipped) when numpy, Pillow or pytest is missing."""

import importlib.util
import pathlib
import sys

missing = [name for name in ("numpy", "PIL", "pytest") if importlib.util.find_spec(name) is None]
if missing:
    print(f"skipped: {sys.executable} lacks {', '.join(missing)} "
          "(Debian's python3-numpy, python3-pil, python3-pytest)")
    sys.exit(77)

import pytest  # noqa: E402

here = pathlib.Path(__file__).resolve().parent
sys.exit(pytest.main([str(here), "-q", "-p", "no:cacheprovider", *sys.argv[1:]]))
