"""The cross-match equals vesk-find --targets of the same list, value for value."""

import numpy
import pytest

import vesk
from conftest import find_csv, run_find

table_module = pytest.importorskip("astropy.table")
units = pytest.importorskip("astropy.units")

# Targets at the poles, across right ascension 0, on zone and bin edges, in
# the middle of nowhere; each with a radius of its own as a text.
TARGETS = [
    ("north pole", 0.0, 90.0, "3d"),
    ("south pole", 180.0, -90.0, "2.5d"),
    ("ra 0 north", 0.0, 30.0, "4d"),
    ("ra 0 south", 359.99, -12.5, "3d"),
    ("zone edge", 45.0, -82.5, "2d"),
    ("bin edge", 56.25, 7.5, "150m"),
    ("small", 123.4, 45.6, "1s"),
    ("equator", 200.0, 0.0, "5d"),
]


def target_table(with_radius):
    names, ra, dec, radii = zip(*TARGETS)
    columns = {"name": list(names), "ra": list(ra), "dec": list(dec)}
    if with_radius:
        columns["r"] = list(radii)
    return table_module.Table(columns)


def write_targets(path, with_radius):
    with open(path, "w") as out:
        out.write("name,ra,dec" + (",r" if with_radius else "") + "\n")
        for name, ra, dec, radius in TARGETS:
            out.write(f"{name},{ra!r},{dec!r}" + (f",{radius}" if with_radius else "") + "\n")


CASES = [
    ("all", {"radius": "3d"}, ["--radius", "3d"], False),
    ("nearest, unmatched", {"radius": "1d", "match": "nearest", "unmatched": True},
     ["--radius", "1d", "--nearest", "--unmatched"], False),
    ("radius column, limit", {"radius_column": "r", "mag_limit": 14, "band": "blue"},
     ["--radius-column", "r", "--mag-limit", "14", "--band", "blue"], True),
    ("some columns, unmatched", {"radius": "30m", "unmatched": True,
                                 "columns": "target_dec,id,target,pa"},
     ["--radius", "30m", "--unmatched", "--columns", "target_dec,id,target,pa"], False),
    ("symmetric, measures", {"radius": "3d", "match": "symmetric", "unmatched": True,
                             "columns": "target,id,dist,n_matches,dist_next"},
     ["--radius", "3d", "--match", "symmetric", "--unmatched", "--columns",
      "target,id,dist,n_matches,dist_next"], False),
    ("nearest, measures, some own columns", {"radius": "3d", "match": "nearest",
                                             "columns": "n_matches,id,dist_next",
                                             "target_columns": "dec,name"},
     ["--radius", "3d", "--nearest", "--columns", "n_matches,id,dist_next",
      "--target-columns", "dec,name"], False),
    ("unmatched only", {"radius": "1d", "unmatched": "only"},
     ["--radius", "1d", "--unmatched-only"], False),
]


@pytest.mark.parametrize("form", ["table", "file"])
@pytest.mark.parametrize("name, keywords, options, with_radius", CASES,
                         ids=[case[0] for case in CASES])
def test_crossmatch_equals_vesk_find(sky, tmp_path, name, keywords, options, with_radius, form):
    path = tmp_path / "targets.csv"
    write_targets(path, with_radius)
    header, rows = find_csv(sky, ["--targets", str(path), "--name-column", "name"] + options)
    assert len(rows) >= (1 if "--unmatched-only" in options else len(TARGETS))
    targets = target_table(with_radius) if form == "table" else path
    got = vesk.Catalogue(sky).crossmatch(targets, name_column="name", as_arrays=True, **keywords)
    for i, column in enumerate(header):
        cells = [row[i] for row in rows]
        values = got[column]
        assert len(values) == len(cells), column
        if column in ("target_ra", "target_dec"):
            # The target's own double; the text has 7 decimals of it.
            texts = ["%.7f" % v for v in values]
            assert [t[1:] if t == "-0.0000000" else t for t in texts] == cells, column
        elif column in ("id", "target", "n_matches"):
            assert values.tolist() == [int(c) if c else 0 for c in cells], column
        elif values.dtype.kind == "f":
            want = numpy.array([float(c) if c else numpy.nan for c in cells])
            assert numpy.array_equal(values, want, equal_nan=True), column
            kept = ~numpy.isnan(want)
            assert numpy.array_equal(values[kept].view(numpy.int64),
                                     want[kept].view(numpy.int64)), column
        else:
            assert [v.decode() if isinstance(v, bytes) else v for v in values.tolist()] == cells, \
                column


def test_every_form_of_the_targets_gives_the_same_pairs(sky):
    catalogue = vesk.Catalogue(sky)
    table = target_table(False)
    want = catalogue.crossmatch(table, "2d", as_arrays=True)
    assert len(want["id"]) > 20
    coordinates = pytest.importorskip("astropy.coordinates")
    forms = [
        table_module.QTable({"ra": table["ra"] * units.deg, "dec": table["dec"] * units.deg}),
        {"RA": numpy.array(table["ra"]), "Dec": numpy.array(table["dec"])},
        coordinates.SkyCoord(table["ra"] * units.deg, table["dec"] * units.deg),
        table_module.Table({"ra": [f"{v}d" for v in table["ra"]],
                            "dec": [str(v) for v in table["dec"]]}),
        table_module.Table({"ra": table["ra"] / 15 * units.hourangle,
                            "dec": table["dec"] * units.deg}),
    ]
    for i, targets in enumerate(forms):
        got = catalogue.crossmatch(targets, 2 * units.deg, as_arrays=True)
        assert got["id"].tolist() == want["id"].tolist(), i
        assert got["target"].tolist() == want["target"].tolist(), i
        assert numpy.array_equal(got["dist"], want["dist"]), i


def test_a_data_frame(sky):
    pandas = pytest.importorskip("pandas")
    catalogue = vesk.Catalogue(sky)
    table = target_table(False)
    want = catalogue.crossmatch(table, "2d", name_column="name", as_arrays=True)
    frame = pandas.DataFrame({"name": table["name"], "ra": table["ra"], "dec": table["dec"]})
    got = catalogue.crossmatch(frame, 2, name_column="name", as_arrays=True)
    for name in want:
        assert numpy.array_equal(got[name], want[name],
                                 equal_nan=want[name].dtype.kind == "f"), name


def test_a_table_carries_the_targets_own_columns(sky):
    targets = table_module.Table({"name": ["a", "b"], "ra": [10.0, 200.0], "dec": [20.0, 0.0],
                                  "V": [5.5, 6.5] * units.mag, "id": [7, 8]})
    targets["V"].description = "the target's V"
    pairs = vesk.Catalogue(sky).crossmatch(targets, "3d", name_column="name", unmatched=True)
    assert pairs.colnames[:9] == ["target", "target_name", "target_ra", "target_dec", "name",
                                  "ra_list", "dec_list", "V", "id_list"]
    assert pairs.colnames[9:] == ["id", "ra", "dec", "ra_hms", "dec_dms", "mag_red", "mag_blue",
                                  "mag_combined", "colour", "class", "dist", "pa"]
    assert pairs["V"].unit == units.mag and pairs["V"].description == "the target's V"
    index = numpy.asarray(pairs["target"]) - 1
    assert numpy.array_equal(numpy.asarray(pairs["id_list"]), numpy.array([7, 8])[index])
    assert pairs["target_ra"].unit == units.deg and pairs["dist"].unit == units.arcsec
    assert pairs.meta["shape"] == "crossmatch" and pairs.meta["target_count"] == 2
    assert pairs.meta["targets"] == "astropy Table" and pairs.meta["name_column"] == "name"


def test_a_target_without_a_star(sky):
    targets = {"ra": [123.4], "dec": [45.6]}
    pairs = vesk.Catalogue(sky).crossmatch(targets, "1s", unmatched=True)
    assert len(pairs) == 1 and bool(pairs["id"].mask[0]) and bool(pairs["mag_red"].mask[0])
    arrays = vesk.Catalogue(sky).crossmatch(targets, "1s", unmatched=True, as_arrays=True)
    assert arrays["id"].tolist() == [0] and numpy.isnan(arrays["ra"][0])
    assert len(vesk.Catalogue(sky).crossmatch(targets, "1s")) == 0


ERRORS = [
    ({"ra": [1.0], "dec": [2.0]}, {}, TypeError, "crossmatch() needs a radius (or a radius_column)"),
    ({"RA_deg": [1.0], "dec": [2.0]}, {"radius": 1}, ValueError,
     "targets: no column 'ra' (the columns: RA_deg, dec; name another with ra_column)"),
    ({"ra": [1.0, 400.0], "dec": [2.0, 3.0]}, {"radius": 1}, ValueError,
     "targets: row 2, column ra: 400.0 is out of range (0 <= RA < 360 degrees)"),
    ({"ra": ["1:00", "x"], "dec": [2.0, 3.0]}, {"radius": 1}, ValueError,
     "targets: row 2, column ra: 'x' is not a right ascension (write 18:36:56.3, 18h36m56.3s or "
     "279.2346d)"),
    ({"ra": [1.0], "dec": [float("nan")]}, {"radius": 1}, ValueError,
     "targets: row 1, column dec: no declination"),
    ({"ra": [1.0], "dec": [2.0], "r": [5.0]}, {"radius_column": "r"}, ValueError,
     "targets: column r holds numbers without a unit (give the column a unit, or texts such as "
     "'5s')"),
    ({"ra": [1.0], "dec": [2.0], "r": ["5"]}, {"radius_column": "r"}, ValueError,
     "targets: row 1, column r: '5' has no unit (write 5s, 30m or 0.5d)"),
    ({"ra": [1.0], "dec": [2.0], "r": [""]}, {"radius_column": "r"}, ValueError,
     "targets: row 1, column r: no radius (give radius= for the empty cells)"),
    ({"ra": [1.0], "dec": [2.0]}, {"radius": 1, "match": "best"}, ValueError,
     "match: 'best' is not a match (choose all, nearest or symmetric)"),
    ({"ra": [1.0], "dec": [2.0]}, {"radius": 1, "unmatched": "yes"}, ValueError,
     "unmatched: 'yes' is not one of True, False and 'only'"),
    ({"ra": [1.0], "dec": [2.0]}, {"radius": 1, "unmatched": "only", "columns": "target,id"},
     ValueError, "columns: 'id' is a star's column (unmatched='only' gives the targets' columns "
     "alone)"),
    ({"ra": [1.0], "dec": [2.0]}, {"radius": 1, "target_columns": "mag"}, ValueError,
     "target_columns: 'mag' is not a column of the targets (their columns: ra, dec)"),
    ({"ra": [1.0], "dec": [2.0]}, {"radius": 1, "columns": "target_name"}, ValueError,
     "columns: 'target_name' needs name_column"),
    ([1, 2], {"radius": 1}, TypeError,
     "targets: list is not a target list (give an astropy Table, a SkyCoord, a pandas DataFrame, "
     "a dict of arrays or a file name)"),
]


@pytest.mark.parametrize("targets, keywords, kind, words", ERRORS,
                         ids=[case[3][:40] for case in ERRORS])
def test_targets_that_cannot_be_taken(sky, targets, keywords, kind, words):
    with pytest.raises(kind) as raised:
        vesk.Catalogue(sky).crossmatch(targets, **keywords)
    assert str(raised.value) == words


def test_a_file_of_targets(sky, tmp_path):
    path = tmp_path / "targets.ecsv"
    table = target_table(True)
    table["V"] = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5] * units.mag
    table["V"].description = "V magnitude"
    table.write(path)
    pairs = vesk.Catalogue(sky).crossmatch(path, radius_column="r", name_column="name",
                                           unmatched=True)
    assert pairs.meta["targets"] == str(path.resolve())
    assert pairs.meta["target_count"] == len(TARGETS)
    assert pairs.colnames[:9] == ["target", "target_name", "target_ra", "target_dec", "name",
                                  "ra_list", "dec_list", "r", "V"]
    assert pairs["V"].unit == units.mag and pairs["V"].description == "V magnitude"
    same = vesk.Catalogue(sky).crossmatch(table, radius_column="r", name_column="name",
                                          unmatched=True)
    for name in ("target", "id", "dist", "V"):
        assert numpy.array_equal(numpy.ma.getdata(pairs[name]), numpy.ma.getdata(same[name]),
                                 equal_nan=True), name


def test_a_file_that_cannot_be_read(sky, tmp_path):
    with pytest.raises(OSError) as raised:
        vesk.Catalogue(sky).crossmatch(tmp_path / "none.csv", "1d")
    assert str(raised.value).startswith(f"{tmp_path}/none.csv: cannot be opened")
    bad = tmp_path / "bad.csv"
    bad.write_text("ra,dec\n10,20\n10,95\n")
    with pytest.raises(ValueError) as raised:
        vesk.Catalogue(sky).crossmatch(bad, "1d")
    status, _, err = run_find(sky, ["--targets", str(bad), "--radius", "1d"])
    assert status == 1
    assert "vesk-find: " + str(raised.value) == err.splitlines()[0]
