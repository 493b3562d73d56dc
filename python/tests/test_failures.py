"""A catalogue that cannot be read, a disk that is not there: the module's
exceptions, in vesk-find's words."""

import os

import numpy
import pytest

import vesk
from conftest import run_find, sky_records, write_catalogue

QUERY = ("0:30", "+3", "4d")  # reads zone 12 (declination 0 to 7.5), among others


@pytest.fixture()
def small(tmp_path):
    return write_catalogue(tmp_path / "small", sky_records(3000, seed=11))


def find_failure(directory):
    status, _, err = run_find(directory, ["--radius", QUERY[2], QUERY[0], QUERY[1]])
    assert status == 1
    assert err.startswith("vesk-find: ") and err.count("\n") == 1, err
    return err[len("vesk-find: "):-1]


def test_a_catalogue_that_is_not_there(tmp_path):
    for directory, words in ((tmp_path / "none", f"{tmp_path}/none: no such directory"),
                             (tmp_path, f"no vesk.cfg in {tmp_path}")):
        with pytest.raises(vesk.CatalogueError) as raised:
            vesk.Catalogue(directory)
        assert isinstance(raised.value, OSError)
        assert str(raised.value) == words == find_failure(directory)


def test_the_working_directory_and_vesk_catalogue(small, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("VESK_CATALOGUE", raising=False)
    with pytest.raises(vesk.CatalogueError) as raised:
        vesk.Catalogue()
    assert str(raised.value) == ("no vesk.cfg in the working directory (give vesk.Catalogue(DIR), "
                                 "or set VESK_CATALOGUE)")
    assert raised.value.filename == "vesk.cfg"
    monkeypatch.setenv("VESK_CATALOGUE", small)
    assert vesk.Catalogue().cone(*QUERY, as_arrays=True)["id"].tolist() == vesk.Catalogue(
        small).cone(*QUERY, as_arrays=True)["id"].tolist()
    monkeypatch.chdir(small)
    monkeypatch.delenv("VESK_CATALOGUE")
    assert len(vesk.Catalogue().cone(*QUERY)) > 0


@pytest.mark.parametrize("damage", ["star file cut", "table missing", "config empty"])
def test_a_damaged_catalogue_names_its_file(small, damage):
    zone = os.path.join(small, "zones")
    if damage == "star file cut":
        path = os.path.join(zone, "zone0900.cat")
        os.truncate(path, 12 * 3 + 5)
    elif damage == "table missing":
        path = os.path.join(zone, "zone0900.acc")
        os.remove(path)
    else:
        path = os.path.join(small, "vesk.cfg")
        open(path, "w").close()
    words = find_failure(small)
    with pytest.raises(vesk.CatalogueError) as raised:
        vesk.Catalogue(small).cone(*QUERY)
    assert str(raised.value) == words
    assert raised.value.filename == path
    assert path in words


def test_a_disk_that_is_not_there(tmp_path):
    records = sky_records(3000, seed=11)
    plain = write_catalogue(tmp_path / "plain", records)
    disks = [0] * 24
    disks[12] = 3
    on_disks = write_catalogue(tmp_path / "disks", records, disks=disks)
    catalogue = vesk.Catalogue(on_disks)
    with pytest.raises(vesk.DiskRequired) as raised:
        catalogue.cone(*QUERY)
    error = raised.value
    assert (error.disk, error.zone) == (3, 900)
    assert isinstance(error, vesk.CatalogueError)
    assert error.filename == os.path.join(on_disks, "zones", "zone0900.cat")
    assert str(error) == "zone 0900 is on disk 3, which is not asked for (give on_disk=callable)"

    asked = []
    rows = catalogue.cone(*QUERY, on_disk=lambda disk: asked.append(disk) or True,
                          as_arrays=True)
    assert asked == [3]
    want = vesk.Catalogue(plain).cone(*QUERY, as_arrays=True)
    for name in want:
        assert numpy.array_equal(rows[name], want[name], equal_nan=want[name].dtype.kind == "f")

    with pytest.raises(vesk.DiskRequired, match="which on_disk said is not there$"):
        catalogue.cone(*QUERY, on_disk=lambda disk: False)

    def fails(disk):
        raise RuntimeError(f"no disk {disk} here")

    with pytest.raises(RuntimeError, match="^no disk 3 here$"):
        catalogue.cone(*QUERY, on_disk=fails)
    # A zone on no disk needs none.
    assert len(catalogue.cone("12:00", "-60", "2d", as_arrays=True)["id"]) > 0
