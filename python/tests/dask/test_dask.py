"""vesk.dask on a cluster of 4 worker processes that the tests start and stop:
the pairs equal Catalogue.crossmatch of the whole list, row for row, also
when a worker is killed on the way; a worker with another catalogue, and a
target that cannot be read, fail the computation in their words."""

import contextlib
import hashlib
import io
import logging
import os
import re
import signal
import subprocess
import sys
import time

import numpy
import pytest

pandas = pytest.importorskip("pandas")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import vesk  # noqa: E402
import vesk.dask  # noqa: E402
from conftest import run_find, sky_records, write_catalogue  # noqa: E402
from vesk import _places  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")
README = os.environ.get("VESK_README", os.path.join(ROOT, "README.md"))


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                       dashboard_address=":0", silence_logs=logging.CRITICAL)
    with distributed.Client(cluster) as connected:
        yield connected
    cluster.close()


def edge_targets():
    """Positions at the poles, on right ascension 0 and just below 360, on
    every zone's edge and on bin edges, a hair either side."""
    places = [(0.0, 90.0), (180.0, 90.0), (0.0, -90.0), (359.9999, -89.99), (0.0, 0.0),
              (359.99999, 0.0), (0.0, 45.0), (359.9, -30.0)]
    for zone_edge in numpy.arange(-90.0, 90.1, 7.5):
        for bin_edge in (0.0, 3.75, 56.25, 180.0, 356.25):
            for d_dec in (-0.001, 0.0, 0.001):
                for d_ra in (-0.001, 0.0, 0.001):
                    places.append(((bin_edge + d_ra) % 360.0,
                                   float(numpy.clip(zone_edge + d_dec, -90.0, 90.0))))
    return places


def target_rows(count, seed):
    rng = numpy.random.default_rng(seed)
    places = edge_targets()
    ra = numpy.concatenate([[p[0] for p in places], rng.uniform(0, 360, count)])
    dec = numpy.concatenate([[p[1] for p in places],
                             numpy.degrees(numpy.arcsin(rng.uniform(-1, 1, count)))])
    order = rng.permutation(len(ra))  # edges scattered through the files
    return ra[order], dec[order]


HEADER = "name,ra,dec,V,k\n"


def row_text(i, ra, dec):
    # V is missing now and then; k a whole number; the position as it came.
    v = "" if i % 13 == 5 else f"{i % 17 * 0.5}"
    return f"t{i},{ra!r},{dec!r},{v},{i * 3}\n"


def write_lists(directory, ra, dec, cuts):
    """The rows as files cut at cuts (one file with no row, one of one row),
    and the whole list as one file; gives (the files, the whole)."""
    os.makedirs(directory, exist_ok=True)
    edges = [0] + list(cuts) + [len(ra)]
    paths = []
    for part, (first, end) in enumerate(zip(edges[:-1], edges[1:])):
        path = os.path.join(directory, f"list-{part:02d}.csv")
        with open(path, "w") as out:
            out.write(HEADER + "".join(row_text(i, ra[i], dec[i]) for i in range(first, end)))
        paths.append(path)
    whole = os.path.join(directory, "whole.csv")
    with open(whole, "w") as out:
        out.write(HEADER + "".join(row_text(i, ra[i], dec[i]) for i in range(len(ra))))
    return paths, whole


@pytest.fixture(scope="module")
def lists(sky, tmp_path_factory):
    ra, dec = target_rows(2500, seed=3)
    cuts = [0, 900, 900, 901, 1700]  # files of 0, 900, 0, 1, 799 and the rest
    return write_lists(str(tmp_path_factory.mktemp("lists")), ra, dec, cuts)


def assert_same_pairs(got, want, unmatched=False):
    """The DataFrame holds the arrays' pairs row for row: numbers to the bit,
    texts equal, the same values missing."""
    assert list(got.columns) == list(want)
    got = got.reset_index(drop=True)
    for name, values in want.items():
        column = got[name]
        missing = column.isna().to_numpy()
        data = numpy.ma.getdata(values)
        if data.dtype.kind == "S":  # as_arrays's texts are bytes, pandas' str
            data = numpy.char.decode(data, "ascii")
        if numpy.ma.isMaskedArray(values):
            wanted_missing = numpy.ma.getmaskarray(values)
        elif data.dtype.kind == "f":
            wanted_missing = numpy.isnan(data)
        elif name == "id" and unmatched:
            wanted_missing = data == 0
        else:
            wanted_missing = numpy.zeros(len(data), dtype=bool)
        assert len(column) == len(data), name
        assert numpy.array_equal(missing, wanted_missing), name
        kept = ~missing
        if data.dtype.kind == "f":
            have = column.to_numpy(dtype=float)[kept]
            assert numpy.array_equal(have.view(numpy.int64), data[kept].view(numpy.int64)), name
        else:
            assert column[kept].tolist() == data[kept].tolist(), name


CASES = [
    ("all, named", {"radius": "1d", "name_column": "name"}),
    ("nearest, unmatched", {"radius": "2d", "match": "nearest", "unmatched": True}),
    # A target's stars are all in its place's task: its measures are whole.
    ("measures", {"radius": "1d", "unmatched": True,
                  "columns": "target,target_ra,target_dec,id,dist,n_matches,dist_next"}),
]


@pytest.mark.parametrize("ordered", [False, True], ids=["by place", "ordered"])
@pytest.mark.parametrize("name, keywords", CASES, ids=[case[0] for case in CASES])
def test_the_pairs_of_files_are_those_of_the_whole_list(client, sky, lists, name, keywords,
                                                        ordered):
    paths, whole = lists
    want = vesk.Catalogue(sky).crossmatch(whole, as_arrays=True, **keywords)
    assert len(want["id"]) > 3000
    pairs = vesk.dask.crossmatch(paths, sky, ordered=ordered, partitions=6, **keywords)
    got = pairs.compute()
    if ordered:
        assert pairs.npartitions == len(paths)
    else:
        assert pairs.npartitions == 6
        # In partition order: the partitions' targets hold runs of cells
        # that do not overlap, each target's pairs together, as the engine
        # gave them.
        runs = []
        for part in pairs.partitions:
            frame = part.compute()
            cells = _places.cells_of(frame["target_ra"].to_numpy(), frame["target_dec"].to_numpy())
            rank = numpy.argsort(_places.snake_order())[cells]
            runs.append((rank.min(), rank.max()) if len(rank) else None)
        runs = [run for run in runs if run is not None]
        assert all(a[1] < b[0] for a, b in zip(runs, runs[1:])), runs
        got = got.sort_values("target", kind="stable")
    assert_same_pairs(got, want, keywords.get("unmatched", False))


@pytest.mark.parametrize("ordered", [False, True], ids=["by place", "ordered"])
def test_symmetric_pairs_are_chosen_from_the_whole_list(client, sky, lists, ordered):
    paths, whole = lists
    keywords = {"radius": "2d", "match": "symmetric", "unmatched": True,
                "columns": "target,target_ra,target_dec,id,dist,n_matches,dist_next"}
    want = vesk.Catalogue(sky).crossmatch(whole, as_arrays=True, **keywords)
    # Targets vie for their nearest stars, and targets of different places
    # for the same star.
    nearest = vesk.Catalogue(sky).crossmatch(whole, "2d", match="nearest", as_arrays=True)
    assert len(set(nearest["id"].tolist())) < len(nearest["id"]) - 500
    if not ordered:
        every = vesk.dask.crossmatch(paths, sky, "2d", columns="target,id", partitions=6)
        places = {}
        for place, part in enumerate(every.partitions):
            for star in set(part.compute()["id"].tolist()):
                places.setdefault(star, set()).add(place)
        assert sum(len(owners) > 1 for owners in places.values()) > 20
    got = vesk.dask.crossmatch(paths, sky, ordered=ordered, partitions=6, **keywords).compute()
    if not ordered:
        got = got.sort_values("target", kind="stable")
    assert_same_pairs(got, want, True)


@pytest.mark.parametrize("ordered", [False, True], ids=["by place", "ordered"])
def test_the_pairs_of_a_dataframe_are_those_of_the_whole_frame(client, sky, lists, ordered):
    paths, whole = lists
    # The kinds said, as the first file has no row to show them.
    kinds = {"name": object, "ra": "float64", "dec": "float64", "V": "float64", "k": "int64"}
    frames = dd.read_csv(paths, blocksize=None, dtype=kinds)
    want = vesk.Catalogue(sky).crossmatch(pandas.read_csv(whole, dtype=kinds), "1d",
                                          name_column="name", as_arrays=True)
    got = vesk.dask.crossmatch(frames, sky, "1d", name_column="name", ordered=ordered,
                               partitions=3).compute()
    if not ordered:
        got = got.sort_values("target", kind="stable")
    assert_same_pairs(got, want)


def worker_pids(client):
    return client.run(os.getpid)


def scheduler_state(dask_scheduler, prefix):
    """The workers holding a finished task of the prefix, and how many of
    its tasks there are."""
    holders = set()
    tasks = 0
    for key, task in dask_scheduler.tasks.items():
        # The scheduler's keys: names, or tuples of name and part as texts.
        name = key[0] if isinstance(key, tuple) else str(key).lstrip("('")
        if name.startswith(prefix):
            tasks += 1
            if task.state == "memory":
                holders.update(worker.address for worker in task.who_has)
    return sorted(holders), tasks


def test_a_worker_killed_on_the_way_gives_the_same_pairs(client, sky, tmp_path):
    ra, dec = target_rows(60000, seed=9)
    paths, whole = write_lists(str(tmp_path), ra, dec, [15000, 30000, 45000])
    want = vesk.Catalogue(sky).crossmatch(whole, "1d", as_arrays=True)
    pairs = vesk.dask.crossmatch(paths, sky, "1d", ordered=True, partitions=12)
    # Unoptimized, so that the match tasks keep their names.
    future = client.compute(pairs, optimize_graph=False)
    deadline = time.monotonic() + 60
    while True:
        holders, _ = client.run_on_scheduler(scheduler_state, prefix="match-")
        if holders or future.done() or time.monotonic() > deadline:
            break
        time.sleep(0.01)
    assert holders and not future.done(), "the run ended before a worker could be killed"
    os.kill(worker_pids(client)[holders[0]], signal.SIGKILL)
    got = future.result()
    assert_same_pairs(got, want)
    client.wait_for_workers(4, timeout=60)


def write_manifest(catalogue):
    zones = os.path.join(catalogue, "zones")
    lines = []
    for name in sorted(os.listdir(zones)):
        with open(os.path.join(zones, name), "rb") as data:
            lines.append(f"{hashlib.sha256(data.read()).hexdigest()}  {name}\n")
    with open(os.path.join(zones, "SHA256SUMS"), "w") as out:
        out.write("".join(lines))


# Another catalogue at the same path, as one worker sees it: its vesk.cfg
# differs (another zone directory), or only its stars and so its manifest.
OTHERS = [("vesk.cfg", "stars/", "vesk.cfg"), ("manifest", "zones/", "zones/SHA256SUMS")]


@contextlib.contextmanager
def one_worker_elsewhere(client, ours, theirs, monkeypatch):
    """The client and every worker in ours but one, in theirs: a relative
    catalogue directory names another catalogue there. Gives that worker."""
    odd = sorted(worker_pids(client))[1]
    monkeypatch.chdir(ours)
    before = client.run(os.getcwd)
    try:
        client.run(os.chdir, str(ours))
        client.run(os.chdir, str(theirs), workers=[odd])
        yield odd
    finally:
        for worker, directory in before.items():
            client.run(os.chdir, directory, workers=[worker])


@pytest.mark.parametrize("differs, prefix, file", OTHERS, ids=[o[0] for o in OTHERS])
def test_a_worker_with_another_catalogue_fails_the_computation(client, lists, tmp_path,
                                                               monkeypatch, differs, prefix,
                                                               file):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    write_catalogue(ours / "catalogue", sky_records(3000, seed=1))
    write_catalogue(theirs / "catalogue", sky_records(3000, seed=2), prefix=prefix)
    write_manifest(str(ours / "catalogue"))
    if prefix == "zones/":
        write_manifest(str(theirs / "catalogue"))
    with one_worker_elsewhere(client, ours, theirs, monkeypatch) as odd:
        pairs = vesk.dask.crossmatch(lists[0], "catalogue", "1d", partitions=8)
        with pytest.raises(vesk.dask.CatalogueMismatch) as raised:
            pairs.compute()
    digest = re.escape(f"{file}") + r" is not the client's \(SHA-256 [0-9a-f]{64} here, " \
        r"[0-9a-f]{64} on the client\)$"
    assert re.match(f"^worker {re.escape(odd)} opened another catalogue: catalogue/" + digest,
                    str(raised.value)), str(raised.value)
    assert raised.value.filename == f"catalogue/{file}"


def test_a_worker_without_the_catalogue_names_itself(client, lists, tmp_path, monkeypatch):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    write_catalogue(ours / "catalogue", sky_records(3000, seed=1))
    os.makedirs(theirs)
    with one_worker_elsewhere(client, ours, theirs, monkeypatch) as odd:
        pairs = vesk.dask.crossmatch(lists[0], "catalogue", "1d", partitions=8)
        with pytest.raises(vesk.CatalogueError) as raised:
            pairs.compute()
    assert str(raised.value) == f"worker {odd}: catalogue: no such directory"


def bad_list(directory, name, bad_line):
    path = os.path.join(directory, name)
    rows = ["10.5,20.0", "11.5,21.0", "12.5,22.0"]
    if bad_line is not None:
        rows[bad_line - 2] = "12.5,+95"
    with open(path, "w") as out:
        out.write("ra,dec\n" + "\n".join(rows) + "\n")
    return path


def test_a_target_that_cannot_be_read_names_its_file_and_line(client, sky, tmp_path):
    files = [bad_list(tmp_path, name, line)
             for name, line in (("a.csv", None), ("b.csv", 3), ("c.csv", None), ("d.csv", 2))]
    status, _, err = run_find(sky, ["--targets", files[1], "--radius", "1d"])
    assert status == 1 and err.startswith("vesk-find: ")
    words = err.splitlines()[0][len("vesk-find: "):]
    assert words.startswith(f"{files[1]}: line 3, column dec: ")
    # The first file that cannot be read in the list's order, whichever
    # task ends first; the first file itself is read at once.
    with pytest.raises(ValueError) as raised:
        vesk.dask.crossmatch(files, sky, "1d").compute()
    assert str(raised.value) == words
    with pytest.raises(ValueError) as raised:
        vesk.dask.crossmatch(files[1:], sky, "1d")
    assert str(raised.value) == words
    # In a DataFrame, the row of the whole list, as Catalogue.crossmatch of
    # the whole frame says it.
    frames = dd.read_csv(files, blocksize=None)
    with pytest.raises(ValueError) as raised:
        vesk.dask.crossmatch(frames, sky, "1d").compute()
    with pytest.raises(ValueError) as whole:
        vesk.Catalogue(sky).crossmatch(pandas.concat([pandas.read_csv(f) for f in files]), "1d")
    assert str(raised.value) == str(whole.value) == \
        "targets: row 5, column dec: 95.0 is out of range (-90 to +90 degrees)"


def readme_commands():
    """The shell commands of the README's section on many machines."""
    with open(README, encoding="utf-8") as readme:
        section = readme.read().split("\n## Many machines\n", 1)[1].split("\n## ", 1)[0]
    block = re.findall(r"```sh\n(.*?)```", section, re.S)[0]
    return [line for line in block.replace("\\\n", " ").splitlines()
            if line and not line.startswith("#")]


def test_the_readmes_commands(sky, lists, tmp_path):
    """The README's commands as written: a scheduler, workers and the
    command's run, at this test's address and directories."""
    paths, whole = lists
    os.makedirs(tmp_path / "lists")
    for path in paths:
        os.symlink(path, tmp_path / "lists" / os.path.basename(path))
    port = free_port()
    commands = [line.replace("HEAD:8786", f"127.0.0.1:{port}").replace("8786", str(port))
                .replace("/data/catalogue", sky).replace("--nworkers 8", "--nworkers 2")
                .replace("--radius 2s", "--radius 1d")
                for line in readme_commands()]
    assert [c.split()[:2] for c in commands] == [["dask", "scheduler"], ["dask", "worker"],
                                                 ["python3", "-m"]]
    started = []
    try:
        for command in commands[:2]:
            started.append(subprocess.Popen(command.split(), cwd=tmp_path,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        with distributed.Client(f"127.0.0.1:{port}", timeout=60) as connected:
            connected.wait_for_workers(2, timeout=60)
        run = subprocess.run(["sh", "-c", commands[2].replace("python3", sys.executable, 1)],
                             cwd=tmp_path, capture_output=True, text=True, timeout=120)
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait(timeout=30)
    assert run.returncode == 0, run.stderr
    written = sorted(os.listdir(tmp_path / "out"))
    assert written == [f"part-{i}.csv" for i in range(len(paths))]
    assert run.stderr.endswith(f"vesk.dask: {len(paths)} target files matched into "
                               f"{len(paths)} files: out/part-0.csv ... "
                               f"out/part-{len(paths) - 1}.csv\n")
    got = pandas.concat([pandas.read_csv(tmp_path / "out" / name, dtype={"id": "Int64"})
                         for name in written])
    status, out, err = run_find(sky, ["--targets", whole, "--radius", "1d", "--nearest",
                                      "--format", "csv"])
    assert status == 0, err
    want = pandas.read_csv(io.StringIO(out), dtype={"id": "Int64"})
    assert len(got) == len(want) > 1000
    for name in want.columns:
        if name in ("target_ra", "target_dec"):
            # The target's own double; vesk-find's text has 7 decimals of it.
            assert numpy.allclose(got[name], want[name], rtol=0, atol=5e-8), name
        elif want[name].dtype.kind == "f":
            assert numpy.array_equal(got[name].to_numpy(), want[name].to_numpy(),
                                     equal_nan=True), name
        else:
            assert got[name].tolist() == want[name].tolist(), name


def free_port():
    import socket

    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_the_cut_shares_the_work_out(sky):
    """Partitions of about equal work, uniform targets or one crowded
    field: at most a cell's work from the mean."""
    stars = vesk._core.cell_stars(sky, _places.SLICES)
    rng = numpy.random.default_rng(4)
    uniform = _places.cells_of(rng.uniform(0, 360, 100000),
                               numpy.degrees(numpy.arcsin(rng.uniform(-1, 1, 100000))))
    crowded = _places.cells_of(rng.uniform(80, 90, 100000), rng.uniform(-5, 5, 100000))
    for cells in (uniform, crowded):
        targets = _places.histogram(cells)
        part = _places.cut(targets, stars, 10)
        work = targets * _places.TARGET_RECORDS + numpy.minimum(
            stars, targets * _places.RECORDS_AROUND_TARGET)
        per_part = numpy.bincount(part, weights=work, minlength=10)
        assert per_part.max() - per_part.mean() <= work.max()
        assert numpy.all(numpy.diff(part[_places.snake_order()]) >= 0)


def test_the_command_on_a_cluster_of_its_own(sky, lists, tmp_path):
    """Without --scheduler a cluster of this machine (here of 2 workers),
    one file without a *; a pattern that matches nothing is refused."""
    paths, whole = lists
    command = [sys.executable, "-m", "vesk.dask", "--workers", "2", "--targets",
               os.path.join(os.path.dirname(whole), "list-*.csv"), "--radius", "1d",
               "--catalogue", sky, "--ordered", "--nearest", "--unmatched"]
    run = subprocess.run(command + ["--output", str(tmp_path / "pairs.csv")], cwd=tmp_path,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    got = pandas.read_csv(tmp_path / "pairs.csv", dtype={"id": "Int64"})
    want = vesk.Catalogue(sky).crossmatch(whole, "1d", match="nearest", unmatched=True,
                                          as_arrays=True)
    assert got["target"].tolist() == want["target"].tolist()
    assert got["id"].fillna(0).tolist() == want["id"].tolist()
    missing = subprocess.run(command[:6] + [str(tmp_path / "none-*.csv")] + command[7:] +
                             ["--output", "x.csv"], cwd=tmp_path, capture_output=True,
                             text=True)
    assert (missing.returncode, missing.stderr) == (
        1, f"vesk.dask: --targets: no file matches {tmp_path}/none-*.csv\n")
    both = subprocess.run(command + ["--match", "symmetric", "--output", "x.csv"], cwd=tmp_path,
                          capture_output=True, text=True)
    assert (both.returncode, both.stderr) == (
        1, "vesk.dask: --nearest and --match symmetric cannot be used together\n")
