"""The package as it imports: without numpy or astropy, its version the
project's."""

import os
import re
import subprocess
import sys

import vesk

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def test_the_version_is_the_projects():
    with open(os.path.join(ROOT, "lib", "cli", "version.h"), encoding="utf-8") as header:
        version = re.search(r'versionNumber = "([0-9.]+)"', header.read()).group(1)
    assert vesk.__version__ == version


def test_import_needs_neither_numpy_nor_astropy():
    code = ("import sys, vesk; vesk.Catalogue; print(sorted(m for m in ('numpy', 'astropy') "
            "if m in sys.modules))")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          check=True)
    assert done.stdout == "[]\n"


def test_the_exceptions():
    assert issubclass(vesk.CatalogueError, OSError)
    assert issubclass(vesk.DiskRequired, vesk.CatalogueError)
    error = vesk.DiskRequired("zone 0900 is on disk 3", "zones/zone0900.cat", 3, 900)
    assert (str(error), error.filename, error.disk, error.zone) == (
        "zone 0900 is on disk 3", "zones/zone0900.cat", 3, 900)
