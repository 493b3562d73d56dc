"""Every form of a search's arguments, and every argument that cannot be
taken, in vesk-find's words."""

import numpy
import pytest

import vesk
from conftest import run_find

ORION = ("05:36:12.8", "-01:12:07")  # 84.05333... degrees, -1.20194... degrees
ORION_DEG = (84.05333333333333, -1.2019444444444445)


def ids(arrays):
    return arrays["id"].tolist()


def test_a_number_is_degrees_for_the_right_ascension_too(sky):
    catalogue = vesk.Catalogue(sky)
    # Numbers that vesk-find's texts read as the same doubles.
    by_number = catalogue.cone(84.0625, -1.25, 7.5, as_arrays=True)
    by_text = catalogue.cone("84.0625d", "-1.25", "7.5d", as_arrays=True)
    assert len(by_number["id"]) > 0
    for name in by_text:
        assert numpy.array_equal(by_number[name], by_text[name],
                                 equal_nan=by_text[name].dtype.kind == "f"), name


def forms():
    """Calls that all name the 5-degree cone around ORION."""
    calls = [
        lambda c, **k: c.cone(*ORION, "5d", **k),
        lambda c, **k: c.cone(*ORION, radius="300m", **k),
        lambda c, **k: c.cone(ORION[0] + " " + ORION[1], "5d", **k),
        lambda c, **k: c.cone("5h36m12.8s", "-1d12m07s", "5 deg", **k),
        lambda c, **k: c.cone(*ORION_DEG, 5, **k),
        lambda c, **k: c.cone(*ORION_DEG, radius=5.0, **k),
        lambda c, **k: c.cone(numpy.float64(ORION_DEG[0]), numpy.float32(-1.2019444444444445),
                              numpy.int64(5), **k),
    ]
    units = pytest.importorskip("astropy.units")
    coordinates = pytest.importorskip("astropy.coordinates")
    where = coordinates.SkyCoord(ORION_DEG[0] * units.deg, ORION_DEG[1] * units.deg)
    calls += [
        lambda c, **k: c.cone(ORION_DEG[0] * units.deg, ORION_DEG[1] * units.deg,
                              300 * units.arcmin, **k),
        lambda c, **k: c.cone(where, radius=5 * units.deg, **k),
        lambda c, **k: c.cone(where, 18000 * units.arcsec, **k),
        lambda c, **k: c.cone(where.galactic, radius=5 * units.deg, **k),
        lambda c, **k: c.cone(coordinates.ICRS(ORION_DEG[0] * units.deg,
                                               ORION_DEG[1] * units.deg), 5 * units.deg, **k),
    ]
    return calls


def test_every_form_of_a_position_and_a_size_gives_the_same_stars(sky):
    catalogue = vesk.Catalogue(sky)
    calls = forms()
    want = ids(calls[0](catalogue, as_arrays=True))
    assert len(want) > 10
    for i, call in enumerate(calls):
        assert ids(call(catalogue, as_arrays=True)) == want, i


def test_the_keywords_take_their_forms(sky):
    catalogue = vesk.Catalogue(sky)
    units = pytest.importorskip("astropy.units")
    want = ids(catalogue.cone(*ORION, "20d", mag_limit=12.5, max_rows=40, sort="red",
                              as_arrays=True))
    for keywords in ({"mag_limit": "12.5", "max_rows": numpy.int32(40)},
                     {"mag_limit": 12.5 * units.mag, "max_rows": "40"},
                     {"mag_limit": numpy.float32(12.5), "max_rows": 40}):
        got = catalogue.cone(*ORION, "20d", sort="red", as_arrays=True, **keywords)
        assert ids(got) == want, keywords
    columns = catalogue.cone(*ORION, "2d", columns=["dist", "id"], as_arrays=True)
    assert list(columns) == ["dist", "id"]
    assert list(catalogue.cone(*ORION, "2d", columns=" dist, id", as_arrays=True)) == [
        "dist", "id"]


def test_a_box_takes_the_same_forms(sky):
    catalogue = vesk.Catalogue(sky)
    want = ids(catalogue.box("5:36", "-1:12", "6d", as_arrays=True))
    assert len(want) > 10
    assert ids(catalogue.box(84.0, -1.2, half=6, as_arrays=True)) == want
    assert ids(catalogue.box("5:36 -1:12", "6d", as_arrays=True)) == want


# The call's arguments after the catalogue, the exception and its words;
# with vesk-find's arguments when it says the same after its option's name.
ERRORS = [
    (("25:00", "0", "1d"), {}, ValueError,
     "ra: '25:00' is out of range (0h <= RA < 24h, minutes and seconds below 60)",
     ["--radius", "1d", "25:00", "0"], "RA: "),
    (("5x", "0", "1d"), {}, ValueError,
     "ra: '5x' is not a right ascension (write 18:36:56.3, 18h36m56.3s or 279.2346d)",
     ["--radius", "1d", "5x", "0"], "RA: "),
    (("84.05", "0", "1d"), {}, ValueError,
     "ra: '84.05' could be hours or degrees (write 84.05h or 84.05d, or give the number 84.05 "
     "for degrees)", None, None),
    ((400, 0, 1), {}, ValueError, "ra: 400.0 is out of range (0 <= RA < 360 degrees)", None,
     None),
    ((float("nan"), 0, 1), {}, ValueError, "ra: nan is not a right ascension", None, None),
    (("1:00", "95", "1d"), {}, ValueError,
     "dec: '95' is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)",
     ["--radius", "1d", "1:00", "95"], "DEC: "),
    (("1:00", "north", "1d"), {}, ValueError,
     "dec: 'north' is not a declination (write +38:47:01, 38d47m01s or 38.7836)",
     ["--radius", "1d", "1:00", "north"], "DEC: "),
    ((10, -90.5, 1), {}, ValueError, "dec: -90.5 is out of range (-90 to +90 degrees)", None,
     None),
    (("1:00", "0", "5"), {}, ValueError, "radius: '5' has no unit (write 5s, 30m or 0.5d)",
     ["--radius", "5", "1:00", "0"], "--radius: "),
    (("1:00", "0", "30x"), {}, ValueError,
     "radius: '30x' is not an angle (write 30m, 0.5d or 45s)", ["--radius", "30x", "1:00", "0"],
     "--radius: "),
    (("1:00", "0", "0s"), {}, ValueError, "radius: '0s' is not above 0 (write 30m, 0.5d or 45s)",
     ["--radius", "0s", "1:00", "0"], "--radius: "),
    (("1:00", "0", "181d"), {}, ValueError, "radius: '181d' is above 180 degrees",
     ["--radius", "181d", "1:00", "0"], "--radius: "),
    ((10, 0, 0), {}, ValueError, "radius: 0.0 is not above 0", None, None),
    ((10, 0, 200), {}, ValueError, "radius: 200.0 is above 180 degrees", None, None),
    (("1:00 2:00 3:00",), {"radius": "1d"}, ValueError,
     "'1:00 2:00 3:00' cannot be told apart into a right ascension and a declination (give them "
     "as two arguments)", None, None),
    ((10, 0, 1), {"mag_limit": "bright"}, ValueError,
     "mag_limit: 'bright' is not a magnitude (write 12 or 12.5)",
     ["--radius", "1d", "--mag-limit", "bright", "1:00", "0"], "--mag-limit: "),
    ((10, 0, 1), {"mag_limit": float("inf")}, ValueError,
     "mag_limit: 'inf' is not a magnitude (write 12 or 12.5)", None, None),
    ((10, 0, 1), {"band": "green"}, ValueError,
     "band: 'green' is not a band (choose red, blue, combined or listing)",
     ["--radius", "1d", "--band", "green", "1:00", "0"], "--band: "),
    ((10, 0, 1), {"sort": "size"}, ValueError,
     "sort: 'size' is not a sort key (choose distance, ra, dec, red, blue, combined or none)",
     ["--radius", "1d", "--sort", "size", "1:00", "0"], "--sort: "),
    ((10, 0, 1), {"max_rows": -1}, ValueError,
     "max_rows: '-1' is not a number of rows (write 0, 1, 2, ...)",
     ["--radius", "1d", "--max", "-1", "1:00", "0"], "--max: "),
    ((10, 0, 1), {"max_rows": 2.5}, ValueError,
     "max_rows: '2.5' is not a number of rows (write 0, 1, 2, ...)", None, None),
    ((10, 0, 1), {"threads": 0}, ValueError,
     "threads: '0' is not a number of threads (write 1, 2, ...)", None, None),
    ((10, 0, 1), {"threads": 2000}, ValueError, "threads: '2000' is more than 1024", None, None),
    ((10, 0, 1), {"columns": "id,size"}, ValueError,
     "columns: 'size' is not a column (choose from id, ra, dec, ra_hms, dec_dms, mag_red, "
     "mag_blue, mag_combined, colour, class, dist, pa, dra, ddec, glon, glat)",
     ["--radius", "1d", "--columns", "id,size", "1:00", "0"], "--columns: "),
    ((10, 0, 1), {"columns": ["id", "ra", "id"]}, ValueError,
     "columns: 'id' is named more than once",
     ["--radius", "1d", "--columns", "id,ra,id", "1:00", "0"], "--columns: "),
    ((10, 0, 1), {"columns": "target"}, ValueError,
     "columns: 'target' is a column of a cross-match (Catalogue.crossmatch)", None, None),
    ((10, 0), {}, TypeError, "cone() needs a radius (a cone's radius, a box's half-size)", None,
     None),
    ((10,), {}, TypeError, "a declination is needed after the right ascension", None, None),
    (([1, 2], 0, 1), {}, TypeError,
     "ra: list is not a right ascension (give a text, a number of degrees, a Quantity or a "
     "SkyCoord)", None, None),
    ((10, 0, 1), {"on_disk": 3}, TypeError,
     "on_disk: give a callable (disk number -> True once it is in)", None, None),
]


@pytest.mark.parametrize("arguments, keywords, kind, words, find_arguments, find_name",
                         ERRORS, ids=[case[3][:50] for case in ERRORS])
def test_an_argument_that_cannot_be_taken(sky, arguments, keywords, kind, words,
                                          find_arguments, find_name):
    catalogue = vesk.Catalogue(sky)
    with pytest.raises(kind) as raised:
        catalogue.cone(*arguments, **keywords)
    assert str(raised.value) == words
    if find_arguments is not None:
        status, _, err = run_find(sky, find_arguments)
        assert status == 2
        assert err.splitlines()[0] == "vesk-find: " + find_name + words.split(": ", 1)[1]


def test_quantities_that_are_not_angles_or_not_one(sky):
    units = pytest.importorskip("astropy.units")
    coordinates = pytest.importorskip("astropy.coordinates")
    catalogue = vesk.Catalogue(sky)
    with pytest.raises(ValueError, match=r"^radius: 5.0 m is not an angle \(give it in an "
                                         r"angle's unit\)$"):
        catalogue.cone(10, 0, 5 * units.m)
    with pytest.raises(ValueError, match=r"^ra: a SkyCoord of 2 positions \(give one\)$"):
        catalogue.cone(coordinates.SkyCoord([1, 2] * units.deg, [3, 4] * units.deg), 1)
    with pytest.raises(ValueError, match=r"^ra: a Quantity of 2 values is not a right ascension "
                                         r"\(give one\)$"):
        catalogue.cone([1, 2] * units.deg, 0, 1)
