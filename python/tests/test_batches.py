"""iter_cone and iter_box: batches that together are the whole, in order."""

import numpy
import pytest

import vesk
from conftest import write_catalogue, sky_records


def joined(batches):
    batches = list(batches)
    return {name: numpy.concatenate([b[name] for b in batches]) for name in batches[0]}


def assert_same(got, want):
    assert list(got) == list(want)
    for name in want:
        assert numpy.array_equal(got[name], want[name], equal_nan=want[name].dtype.kind == "f"), \
            name


# The shape, its arguments, the keywords, the rows of a batch.
CASES = [
    ("cone", ("0:00", "0", "180d"), {}, 1000),
    ("cone", ("23:50", "-20", "40d"), {"mag_limit": 14, "sort": "distance"}, 333),
    ("box", ("12:00", "+60", "20d"), {}, 512),
    ("box", ("6:00", "-45", "30d"), {"sort": "combined", "max_rows": 2500}, 700),
]


@pytest.mark.parametrize("shape, arguments, keywords, batch_rows", CASES)
def test_the_batches_are_the_whole(sky, shape, arguments, keywords, batch_rows):
    catalogue = vesk.Catalogue(sky)
    whole = getattr(catalogue, shape)(*arguments, as_arrays=True,
                                      **dict({"sort": "none"}, **keywords))
    batches = list(getattr(catalogue, "iter_" + shape)(*arguments, batch_rows=batch_rows,
                                                       as_arrays=True, **keywords))
    sizes = [len(b["id"]) for b in batches]
    rows = len(whole["id"])
    assert rows > 2 * batch_rows
    assert sizes == [batch_rows] * (rows // batch_rows) + ([rows % batch_rows] if rows %
                                                           batch_rows else [])
    assert_same(joined(batches), whole)


def test_tables_batch_by_batch(sky):
    table = pytest.importorskip("astropy.table")
    catalogue = vesk.Catalogue(sky)
    whole = catalogue.cone("3:00", "+20", "30d", sort="none")
    batches = list(catalogue.iter_cone("3:00", "+20", "30d", batch_rows=400))
    assert all(isinstance(b, table.Table) and b.meta == whole.meta for b in batches)
    stacked = table.vstack(batches, metadata_conflicts="silent")
    assert stacked.colnames == whole.colnames
    for name in whole.colnames:
        assert stacked[name].unit == whole[name].unit
        assert numpy.array_equal(numpy.ma.getdata(stacked[name]), numpy.ma.getdata(whole[name]),
                                 equal_nan=whole[name].dtype.kind == "f"), name
        assert numpy.array_equal(numpy.ma.getmaskarray(stacked[name]),
                                 numpy.ma.getmaskarray(whole[name])), name


def test_an_empty_query_yields_nothing(sky):
    assert list(vesk.Catalogue(sky).iter_cone("1:00", "+5", "1s", as_arrays=True)) == []


def test_leaving_the_loop_stops_the_search(large):
    catalogue = vesk.Catalogue(large)
    for _ in catalogue.iter_cone("0:00", "0", "180d", batch_rows=1000, as_arrays=True):
        break
    batches = catalogue.iter_box("0:00", "0", "10d", batch_rows=10, as_arrays=True)
    first = next(batches)
    batches.close()
    assert len(first["id"]) == 10
    assert len(catalogue.cone("0:00", "0", "1d", as_arrays=True)["id"]) > 0


def test_a_failure_comes_in_its_turn(tmp_path):
    directory = write_catalogue(tmp_path / "cut", sky_records(20000, seed=3))
    path = tmp_path / "cut" / "zones" / "zone0900.cat"
    path.write_bytes(path.read_bytes()[:1200])
    batches = vesk.Catalogue(directory).iter_cone("0:00", "0", "180d", batch_rows=100,
                                                  as_arrays=True)
    rows = 0
    with pytest.raises(vesk.CatalogueError) as raised:
        for batch in batches:
            rows += len(batch["id"])
    assert raised.value.filename == str(path)
    assert rows > 0


def test_batch_rows_is_a_number_of_rows(sky):
    with pytest.raises(ValueError, match=r"^batch_rows: '0' is not a number of rows \(write 1, "
                                         r"2, \.\.\.\)$"):
        vesk.Catalogue(sky).iter_cone("1:00", "+5", "1d", batch_rows=0)
