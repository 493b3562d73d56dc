"""What the Python module's tests share: catalogues written by the tests' one
writer of catalogues, and vesk-find run on the same query."""

import csv
import io
import os
import subprocess

import pytest

try:
    import numpy
except ImportError:  # the tests that need numpy are not collected, the package's are
    numpy = None
    collect_ignore = [name for name in os.listdir(os.path.dirname(__file__))
                      if name.startswith("test_") and name != "test_package.py"]

_build = os.path.join(os.path.dirname(__file__), "..", "..", "build")
VESK_FIND = os.environ.get("VESK_FIND_BINARY", os.path.join(_build, "vesk-find"))
WRITER = os.environ.get("VESK_TEST_CATALOGUE_WRITER",
                        os.path.join(_build, "python", "vesk_python_test_catalogue"))

UNITS_PER_DEGREE = 360000
FULL_CIRCLE = 360 * UNITS_PER_DEGREE
NORTH_POLE = 180 * UNITS_PER_DEGREE
ZONE_HEIGHT = 2700000
BIN_WIDTH = 1350000


def write_catalogue(directory, records, prefix="zones/", disks=None):
    """Writes records (an array of rows ra, spd, magWord) as a catalogue in
    directory; gives the directory."""
    directory = str(directory)
    os.makedirs(directory, exist_ok=True)
    command = [WRITER, directory, prefix]
    if disks is not None:
        command.append(",".join(str(d) for d in disks))
    data = numpy.ascontiguousarray(numpy.asarray(records, dtype=numpy.int32)).tobytes()
    subprocess.run(command, input=data, check=True)
    return directory


def magnitude_words(rng, count):
    """Magnitude words of every kind: both magnitudes, one, none, the
    group 990, negative words."""
    red = rng.integers(1, 200, count)
    blue = rng.integers(1, 200, count)
    kinds = rng.integers(0, 10, count)
    red = numpy.where(kinds == 1, 0, red)
    blue = numpy.where(kinds == 2, rng.integers(991, 1000, count), blue)
    red = numpy.where(kinds == 3, 990, red)
    words = blue * 1000 + red
    return numpy.where(kinds == 4, -words, words)


def sky_records(count, seed=7):
    """Stars uniform on the sphere, and stars on every edge: the poles,
    right ascension 0 and just below 360, zone and bin edges."""
    rng = numpy.random.default_rng(seed)
    ra = rng.integers(0, FULL_CIRCLE, count)
    spd = numpy.degrees(numpy.arccos(rng.uniform(-1, 1, count))) * UNITS_PER_DEGREE
    spd = numpy.clip(spd.astype(numpy.int64), 0, NORTH_POLE)
    edges = []
    for zone_edge in range(0, NORTH_POLE + 1, ZONE_HEIGHT):
        for bin_edge in range(0, FULL_CIRCLE, BIN_WIDTH * 8):
            for d_spd in (-1, 0, 1):
                for d_ra in (-1, 0, 1):
                    edges.append(((bin_edge + d_ra) % FULL_CIRCLE,
                                  min(max(zone_edge + d_spd, 0), NORTH_POLE)))
    for spd_pole in (0, 1, NORTH_POLE - 1, NORTH_POLE):
        for ra_pole in (0, 1, FULL_CIRCLE // 2, FULL_CIRCLE - 1):
            edges.append((ra_pole, spd_pole))
    for d_spd in range(-50, 51, 10):
        edges.append((0, 90 * UNITS_PER_DEGREE + d_spd * 100))
        edges.append((FULL_CIRCLE - 1, 90 * UNITS_PER_DEGREE + d_spd * 100))
    edges = numpy.array(edges, dtype=numpy.int64)
    ra = numpy.concatenate([ra, edges[:, 0]])
    spd = numpy.concatenate([spd, edges[:, 1]])
    words = magnitude_words(rng, len(ra))
    return numpy.stack([ra, spd, words], axis=1)


@pytest.fixture(scope="session")
def sky(tmp_path_factory):
    """A catalogue of 30,000 stars over the whole sky, with its edges."""
    return write_catalogue(tmp_path_factory.mktemp("sky"), sky_records(30000))


def run_find(catalogue, arguments):
    """vesk-find's status, standard output and error stream."""
    done = subprocess.run([VESK_FIND, "--catalogue", str(catalogue)] + list(arguments),
                          capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def find_csv(catalogue, arguments):
    """The header and rows of vesk-find's CSV for arguments."""
    status, out, err = run_find(catalogue, ["--format", "csv"] + list(arguments))
    assert status == 0, err
    rows = list(csv.reader(io.StringIO(out)))
    return rows[0], rows[1:]


def assert_equals_csv(arrays, header, rows):
    """The arrays hold the CSV's values: ids equal, numbers the doubles
    nearest their text (to the bit), texts equal, missing cells NaN or
    empty."""
    assert list(arrays) == header
    for i, name in enumerate(header):
        got = arrays[name]
        cells = [row[i] for row in rows]
        assert len(got) == len(cells), name
        if got.dtype.kind == "i":
            assert got.tolist() == [int(c) for c in cells], name
        elif got.dtype.kind == "f":
            want = numpy.array([float(c) if c else numpy.nan for c in cells])
            assert numpy.array_equal(got.view(numpy.int64)[~numpy.isnan(want)],
                                     want.view(numpy.int64)[~numpy.isnan(want)]), name
            assert numpy.array_equal(numpy.isnan(got), numpy.isnan(want)), name
        elif got.dtype.kind == "S":
            assert [v.decode() for v in got.tolist()] == cells, name
        else:
            assert got.tolist() == cells, name


@pytest.fixture(scope="session")
def large(tmp_path_factory):
    """A catalogue of 2,000,000 stars, for searches that take a while."""
    return write_catalogue(tmp_path_factory.mktemp("large"), sky_records(2_000_000, seed=5))
