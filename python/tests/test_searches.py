"""Cones and boxes equal vesk-find's tables of the same query, value for value."""

import numpy
import pytest

import vesk
from conftest import assert_equals_csv, find_csv, run_find

# name, shape, right ascension, declination, size (texts as vesk-find reads
# them), the module's keyword arguments, vesk-find's options for the same.
CASES = [
    ("north pole", "cone", "0:00", "+90", "5d", {}, []),
    ("south pole, brightest first", "cone", "12:00", "-90", "6d", {"sort": "combined"},
     ["--sort", "combined"]),
    ("across ra 0, catalogue order", "cone", "23:59:30", "+0:30", "8d", {"sort": "none"},
     ["--sort", "none"]),
    ("zone edge, red limit", "cone", "06:00", "-82:30", "3d", {"mag_limit": 12, "band": "red"},
     ["--mag-limit", "12", "--band", "red"]),
    ("by right ascension, cut", "cone", "3:00", "+15", "20d", {"sort": "ra", "max_rows": 50},
     ["--sort", "ra", "--max", "50"]),
    ("some columns", "cone", "14:30", "-45", "10d", {"columns": "pa,id,class,mag_blue"},
     ["--columns", "pa,id,class,mag_blue"]),
    ("listing band by declination", "cone", "9:00", "+60", "15d",
     {"mag_limit": "15.5", "band": "listing", "sort": "dec"},
     ["--mag-limit", "15.5", "--band", "listing", "--sort", "dec"]),
    ("whole sky, blue, cut", "cone", "0:00", "0", "180d", {"sort": "blue", "max_rows": 2000},
     ["--sort", "blue", "--max", "2000"]),
    ("box at the north pole", "box", "0:00", "+89:30", "2d", {}, []),
    ("box across ra 0", "box", "0:00:10", "-7:30", "3d", {}, []),
    ("box sorted by distance", "box", "18:00", "+37:30", "4d", {"sort": "distance"},
     ["--sort", "distance"]),
    ("box over a zone edge, combined limit", "box", "21:00", "-60", "5d", {"mag_limit": 10},
     ["--mag-limit", "10"]),
    ("box at the south pole, cut", "box", "6:00", "-89", "2d", {"max_rows": 7}, ["--max", "7"]),
    ("offsets and galactic across ra 0", "cone", "0:00:20", "+45", "6d",
     {"columns": "id,dra,ddec,glon,glat,dist"}, ["--columns", "id,dra,ddec,glon,glat,dist"]),
    ("offsets of a box at the pole", "box", "3:00", "+89:30", "2d",
     {"columns": ["glat", "ddec", "dra", "id"]}, ["--columns", "glat,ddec,dra,id"]),
]


@pytest.mark.parametrize("name, shape, ra, dec, size, keywords, options", CASES,
                         ids=[case[0] for case in CASES])
def test_search_equals_vesk_find(sky, name, shape, ra, dec, size, keywords, options):
    catalogue = vesk.Catalogue(sky)
    arrays = getattr(catalogue, shape)(ra, dec, size, as_arrays=True, **keywords)
    size_option = "--radius" if shape == "cone" else "--box"
    header, rows = find_csv(sky, [size_option, size] + options + ["--", ra, dec])
    assert len(rows) > 0 or name == "box at the south pole, cut"
    assert_equals_csv(arrays, header, rows)


def test_threads_do_not_change_the_rows(sky):
    catalogue = vesk.Catalogue(sky)
    one = catalogue.cone("2:00", "+30", "40d", threads=1, as_arrays=True)
    many = catalogue.cone("2:00", "+30", "40d", threads=7, as_arrays=True)
    for name in one:
        assert numpy.array_equal(one[name], many[name], equal_nan=one[name].dtype.kind == "f"), name


def test_an_empty_result_has_every_column(sky):
    arrays = vesk.Catalogue(sky).cone("1:00", "+5", "1s", mag_limit=-5, as_arrays=True)
    assert [len(a) for a in arrays.values()] == [0] * 12
    assert [a.dtype.str for a in arrays.values()] == [
        "<i8", "<f8", "<f8", "|S12", "|S12", "<f8", "<f8", "<f8", "<f8", "|S2", "<f8", "<f8"]


@pytest.mark.parametrize("shape, keywords, options", [
    ("cone", {"sort": "combined"}, ["--sort", "combined"]),
    ("cone", {"sort": "ra", "max_rows": 50}, ["--sort", "ra", "--max", "50"]),
    ("box", {"max_rows": 20}, ["--max", "20"]),
])
def test_a_table_is_vesk_finds_ecsv(sky, tmp_path, shape, keywords, options):
    table_module = pytest.importorskip("astropy.table")
    query = ("4:00", "-30", "12d")
    table = getattr(vesk.Catalogue(sky), shape)(*query, **keywords)
    output = tmp_path / "cone.ecsv"
    status, _, err = run_find(sky, ["--radius" if shape == "cone" else "--box", query[2]] +
                              options + ["--output", str(output), "--", query[0], query[1]])
    assert status == 0, err
    ecsv = table_module.Table.read(output)
    assert table.colnames == ecsv.colnames
    assert any(hasattr(ecsv[name], "mask") for name in ecsv.colnames)
    for name in ecsv.colnames:
        got, want = table[name], ecsv[name]
        assert (got.unit, got.description, got.format, dict(got.meta)) == (
            want.unit, want.description, want.format, dict(want.meta)), name
        assert hasattr(got, "mask") == hasattr(want, "mask"), name
        if hasattr(want, "mask"):
            assert numpy.array_equal(got.mask, want.mask), name
            kept = ~want.mask
            assert numpy.array_equal(numpy.asarray(got)[kept], numpy.asarray(want)[kept]), name
        else:
            assert numpy.array_equal(numpy.asarray(got), numpy.asarray(want)), name
    meta = dict(ecsv.meta)
    assert meta.pop("program") == "vesk-find"
    assert dict(table.meta) == dict(meta, program="vesk (Python)")
