"""The cross-match of very long target lists on a Dask cluster.

    >>> import vesk.dask
    >>> pairs = vesk.dask.crossmatch(["lists/a.csv", "lists/b.csv"], "/data/catalogue",
    ...                              radius="2s", match="nearest")
    >>> pairs.to_csv("out/part-*.csv", index=False)   # nothing runs before this

The targets are read in parts (a file each, or a DataFrame's partitions),
numbered in the order of the list and sent, by a shuffle, to partitions that
each hold the targets of one compact place of the sky (runs of the
catalogue's zones and ranges of right ascension, cut to about equal work);
each partition is matched by the engine, as Catalogue.crossmatch matches,
on the catalogue that its worker opens at the directory given. A target's
stars across a zone's or a bin's edge are found as in one process: the
places only group the targets, and the engine reads whatever a cone
touches. Each task checks that the catalogue it opened is the client's (the
digests of vesk.cfg and of the manifest, read when crossmatch() is called);
another catalogue fails the task, and so the computation, with a
CatalogueMismatch naming the worker and the file.

    python3 -m vesk.dask --targets 'lists/*.csv' --radius 2s --catalogue DIR \\
        --output 'out/part-*.csv' [--scheduler ADDRESS]

does the same from the shell (python3 -m vesk.dask --help).
"""

import os as _os

import dask as _dask
import numpy as _numpy
import dask.dataframe as _dd
from dask.dataframe.shuffle import rearrange_by_column as _rearrange

from . import (Catalogue, _arguments, _core, _default_star_columns, _measure_columns, _places,
               _star_columns, _target_columns)
from . import _dask_tasks as _tasks
from ._identity import CatalogueMismatch, identity_of

__all__ = ["crossmatch", "CatalogueMismatch"]

# Summaries added up so many at a time, so that no task takes them all.
_FAN_IN = 32


def crossmatch(targets, catalogue_dir=None, radius=None, *, match="all", unmatched=False,
               ra_column=None, dec_column=None, name_column=None, radius_column=None,
               mag_limit=None, band="combined", columns=None, ordered=False, partitions=None,
               threads=None):
    """The pairs of Catalogue(catalogue_dir).crossmatch(targets, ...) as a
    lazy dask DataFrame, computed on the cluster of the Dask scheduler in
    use (a distributed Client, or dask's own).

    targets: a dask DataFrame (each partition read as Catalogue.crossmatch
        reads a pandas DataFrame), or a list of file names (or one), read by
        vesk's own readers of tables as vesk-find --targets reads a file,
        their rows one list in the order of the files. Every file must have
        the first file's columns; the first file with a row is read when
        crossmatch() is called, for the columns and their kinds.
    catalogue_dir: the directory of vesk.cfg, as every worker sees it (a
        shared file system, or a copy on each machine); its identity is read
        here and now, and each task checks it.
    radius, match, unmatched, ra_column, dec_column, name_column,
    radius_column, mag_limit, band, columns: as Catalogue.crossmatch's
        (columns may name n_matches and dist_next: a target's stars are
        all found in one task). With match="symmetric" each task finds
        its pairs twice: first every pair, from which one task chooses
        the symmetric pairs of the whole list, then the rows of those.
    ordered: False (the default): the pairs of each partition of places in
        turn, each target's together in the engine's order, the target's
        row in the whole list in column target. True: the pairs in the
        order of the list, as Catalogue.crossmatch of the whole list gives
        them (one more shuffle), in as many partitions as the list has
        parts (a file's pairs in a partition of their own).
    partitions: the partitions of places (default: as many as the list has
        parts).
    threads: the engine's threads in each task (default 1: a worker runs as
        many tasks at once as it has threads).

    The columns are Catalogue.crossmatch's as_arrays ones, as pandas
    columns: the target's, the list's own, the star's; with unmatched, the
    id of a target without a star is missing (pandas' Int64). A target that
    cannot be read fails the computation naming its file and line (or, in
    a DataFrame, its row in the whole list), the first in the list's order;
    a catalogue that cannot be opened raises CatalogueError, here or on the
    worker (naming it); another catalogue on a worker, CatalogueMismatch.
    """
    match = _arguments.choice(match, ["all", "nearest", "symmetric"], "match", "a match")
    radius_deg = None if radius is None else _arguments.angle(radius, "radius")
    if radius_deg is None and radius_column is None:
        raise TypeError("crossmatch() needs a radius (or a radius_column)")
    if partitions is not None:
        partitions = _arguments.count(partitions, "partitions", "partitions", least=1)
    engine_threads = _arguments.threads(threads) or 1
    if catalogue_dir is None:
        catalogue_dir = _os.environ.get("VESK_CATALOGUE", "")
    catalogue = Catalogue(catalogue_dir)
    identity = identity_of(catalogue)
    stars = _core.cell_stars(catalogue.directory, _places.SLICES)
    options = _tasks.Options(ra_column, dec_column, name_column, radius_column, radius_deg,
                             engine_threads, bool(ordered))

    if isinstance(targets, _dd.DataFrame):
        parts, meta = _frame_parts(targets, options)
    else:
        parts, meta = _file_parts(targets, options)
    named = _tasks.NAME in meta.columns
    own = [name for name in meta.columns if not _tasks.reserved(name)]
    choices = [name for name in _target_columns if name != "target_name" or named]
    spec = {
        "shape": "crossmatch",
        "mag_limit": _arguments.magnitude(mag_limit),
        "band": _arguments.choice(band, _core.band_words(), "band", "a band"),
        "columns": _arguments.columns(columns, choices + _star_columns + _measure_columns,
                                      named=named, defaults=choices + _default_star_columns),
        "threads": engine_threads,
        "on_disk": None,
        "match": match,
        "unmatched": bool(unmatched),
        "as_arrays": False,  # texts as str, which pandas holds
    }
    request = _tasks.Request(catalogue.directory, identity, spec, own, bool(ordered), radius_deg)

    frames = [frame for frame, _ in parts]
    summaries = [summary for _, summary in parts]
    while len(summaries) > 1:
        summaries = [_dask.delayed(_places.combined, pure=True)(summaries[i:i + _FAN_IN])
                     for i in range(0, len(summaries), _FAN_IN)]
    count = partitions or len(frames)
    plan = _dask.delayed(_places.plan, pure=True)(summaries[0], stars, count)
    placed_meta = _tasks.placed(meta, _places.Plan(_numpy.zeros(1, _numpy.int64), _numpy.zeros(
        _places.CELL_COUNT, _numpy.int32)), 0)
    placed = _dd.from_delayed([_dask.delayed(_tasks.placed, pure=True)(frame, plan, i)
                               for i, frame in enumerate(frames)],
                              meta=placed_meta, verify_meta=False)
    by_place = _rearrange(placed, _tasks.SHUFFLE, npartitions=count, shuffle="tasks",
                          ignore_index=True)
    pairs_meta = _tasks.pairs_meta(placed_meta, request)
    if match == "symmetric":
        # A star may lie within the radius of targets of several places:
        # the pairs are chosen from every place's at once, then each place
        # keeps its own.
        candidates = by_place.map_partitions(_tasks.candidates, request,
                                             meta=_tasks.candidates_meta(),
                                             enforce_metadata=False)
        kept = _dask.delayed(_tasks.chosen, pure=True)(candidates.to_delayed())
        pairs = by_place.map_partitions(_tasks.match, request, kept, meta=pairs_meta,
                                        enforce_metadata=False)
    else:
        pairs = by_place.map_partitions(_tasks.match, request, meta=pairs_meta,
                                        enforce_metadata=False)
    if not ordered:
        return pairs
    by_part = _rearrange(pairs, _tasks.SHUFFLE, npartitions=len(frames), shuffle="tasks",
                         ignore_index=True)
    return by_part.map_partitions(_tasks.in_order, meta=_tasks.in_order(pairs_meta),
                                  enforce_metadata=False)


def _checked_columns(meta, what):
    for name in meta.columns:
        if _tasks.reserved(str(name)):
            raise ValueError(f"targets: {what} has a column {name}, a name vesk.dask keeps for "
                             "its own (rename it)")


def _file_parts(targets, options):
    if isinstance(targets, (str, _os.PathLike)):
        targets = [targets]
    try:
        paths = [_os.fspath(path) for path in targets]
    except TypeError:
        raise TypeError(f"targets: {type(targets).__name__} is not a target list (give a dask "
                        "DataFrame or a list of file names)") from None
    if not paths:
        raise ValueError("targets: no file names")
    # The columns' kinds from the first file that has a row (those of a file
    # without one are all texts).
    for path in paths:
        first = _tasks.read_file(path, options)
        if len(first):
            break
    own = _tasks.own_columns_of_file(first)
    _checked_columns(own, path)
    meta = _tasks._prepared(own, first, 0, options).iloc[:0]
    parts = [_dask.delayed(_tasks.prepare_file, nout=2, pure=True)(name, i, options, meta, path)
             for i, name in enumerate(paths)]
    return parts, meta


def _frame_parts(targets, options):
    _checked_columns(targets._meta, "the DataFrame")
    meta = _tasks.prepared_frame(targets._meta, 0, options)
    parts = [_dask.delayed(_tasks.prepare_frame, nout=2, pure=True)(part, i, options, meta)
             for i, part in enumerate(targets.to_delayed())]
    return parts, meta


if __name__ == "__main__":
    # Run as python3 -m vesk.dask: the command, from the package's own
    # module, so that the tasks it sends name vesk.dask and not __main__.
    import sys

    import vesk.dask
    from vesk._dask_command import main

    sys.exit(main(sys.argv[1:], vesk.dask.crossmatch))
