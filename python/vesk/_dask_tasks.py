"""The tasks of vesk.dask's cross-match, each run on a Dask worker on one
part of the list: a part read (a file by vesk's own readers of tables, or a
partition of a DataFrame read as Catalogue.crossmatch reads a DataFrame),
its targets numbered and placed by the plan, a partition of targets of one
place matched on the catalogue it opens there, and the pairs put back in the
order of the list. The parts travel as pandas DataFrames: the targets' own
columns, then those of vesk (named with the prefix below)."""

import numpy
import pandas

from . import _core, _crossmatch_columns, _identity, _places, _targets
from ._errors import CatalogueError

PREFIX = "__vesk_"
RA, DEC, RADIUS, ROW, NAME, CELL, PART, RANK = (PREFIX + word for word in (
    "ra", "dec", "radius", "row", "name", "cell", "part", "rank"))
# The column whose values are the partitions that a Dask shuffle sends each
# row to (the shuffle's own name for it).
SHUFFLE = "_partitions"


def reserved(name):
    return name.startswith(PREFIX) or name == SHUFFLE


class Options:
    """How the targets are read: the columns, a radius for all, the threads
    a file is read with, and whether the pairs go back in the list's order
    (each target then carries its part of the list)."""

    def __init__(self, ra_column, dec_column, name_column, radius_column, radius_deg, threads,
                 ordered):
        self.ra_column = ra_column
        self.dec_column = dec_column
        self.name_column = name_column
        self.radius_column = radius_column
        self.radius_deg = radius_deg
        self.threads = threads
        self.ordered = ordered


# The list's own columns as pandas holds them. A file's whole numbers and
# truth values are pandas' kinds that can miss a value, so that every file
# of a list gives the same kind whether or not one of its cells is empty.
def _series(values):
    masked = numpy.ma.isMaskedArray(values) or getattr(values, "mask", None) is not None
    data = numpy.asarray(numpy.ma.getdata(values) if masked else values)
    mask = numpy.ma.getmaskarray(values) if masked else numpy.zeros(len(data), dtype=bool)
    kind = data.dtype.kind
    if kind in "iu":
        return pandas.Series(pandas.arrays.IntegerArray(data.astype(numpy.int64), mask))
    if kind == "b":
        return pandas.Series(pandas.arrays.BooleanArray(data, mask))
    if kind == "f":
        return pandas.Series(numpy.where(mask, numpy.nan, data))
    texts = data.astype(object)
    texts[mask] = None
    return pandas.Series(texts, dtype=object)


def _kind_words(dtype):
    if pandas.api.types.is_bool_dtype(dtype):
        return "truth values"
    if pandas.api.types.is_integer_dtype(dtype):
        return "whole numbers"
    if pandas.api.types.is_float_dtype(dtype):
        return "numbers"
    return "texts"


def _conformed(own, meta, path, first):
    """A file's own columns with the kinds of the first file's: whole
    numbers taken as numbers, and anything as texts, where the first file's
    are; any other difference is a ValueError naming the file."""
    if list(own.columns) != list(meta.columns):
        raise ValueError(f"{path}: its columns ({', '.join(map(str, own.columns))}) are not "
                         f"those of {first} ({', '.join(map(str, meta.columns))})")
    if len(own) == 0:
        return meta.iloc[:0].copy()
    for name in own.columns:
        have, want = own[name].dtype, meta[name].dtype
        if have == want:
            continue
        if want == object:
            values = own[name].astype(object)
            own[name] = values.where(values.notna(), None).map(
                lambda v: v if v is None else str(v))
        elif pandas.api.types.is_float_dtype(want) and _kind_words(have) != "texts":
            own[name] = own[name].astype("float64")
        else:
            raise ValueError(f"{path}: column {name} holds {_kind_words(have)}, where that of "
                             f"{first} holds {_kind_words(want)}")
    return own


def _prepared(own, found, part, options):
    """The part's frame: its own columns, then vesk's (only what varies from
    target to target: the radius with a radius column, the part when the
    pairs go back in order)."""
    frame = own.reset_index(drop=True)
    frame[RA] = numpy.asarray(found.ra_deg, dtype=numpy.float64)
    frame[DEC] = numpy.asarray(found.dec_deg, dtype=numpy.float64)
    if options.radius_column is not None:
        frame[RADIUS] = numpy.asarray(found.radius_deg, dtype=numpy.float64)
    frame[ROW] = numpy.asarray(found.rows, dtype=numpy.int64)
    if found.names is not None:
        frame[NAME] = numpy.asarray(found.names).astype(object)
    frame[CELL] = _places.cells_of(frame[RA].to_numpy(), frame[DEC].to_numpy())
    if options.ordered:
        frame[PART] = numpy.int32(part)
    return frame


def _done(frame, part):
    return frame, _places.summary(part, len(frame), _places.histogram(frame[CELL].to_numpy()))


def _failed(meta, part, failure):
    return meta.iloc[:0].copy(), _places.summary(part, 0, numpy.zeros(_places.CELL_COUNT,
                                                                     numpy.int64), failure)


def own_columns_of_file(found):
    return pandas.DataFrame({name: _series(values) for name, values in found.columns.items()})


def read_file(path, options):
    """The target list in a file, read by vesk's readers."""
    return _targets.read_file(path, options.ra_column, options.dec_column, options.name_column,
                              options.radius_column, options.radius_deg, options.threads)


def prepare_file(path, part, options, meta, first):
    """(frame, Summary) of one file of the list; a file that cannot be read
    is a failure of the Summary, raised by the plan if it is the first."""
    try:
        found = read_file(path, options)
        own = _conformed(own_columns_of_file(found), meta[[c for c in meta.columns
                                                           if not reserved(c)]], path, first)
    except (OSError, ValueError) as failure:
        return _failed(meta, part, failure)
    return _done(_prepared(own, found, part, options), part)


def prepare_frame(frame, part, options, meta):
    """(frame, Summary) of one partition of a DataFrame of targets, read as
    Catalogue.crossmatch reads a DataFrame."""
    try:
        prepared = prepared_frame(frame, part, options)
    except (TypeError, ValueError) as failure:
        return _failed(meta, part, failure)
    return _done(prepared, part)


def prepared_frame(frame, part, options):
    found = _targets.read(frame, options.ra_column, options.dec_column, options.name_column,
                          options.radius_column, options.radius_deg)
    return _prepared(frame, found, part, options)


def placed(frame, plan, part):
    """The part's targets numbered in the whole list and sent to their
    partitions."""
    cells = frame[CELL].to_numpy()
    frame = frame.drop(columns=[CELL])
    frame[ROW] += plan.offsets[part]
    frame[SHUFFLE] = plan.partition_of[cells]
    return frame


class _Own:
    """One of the list's own columns as _crossmatch_columns takes it: its
    values for the pairs are picked from the frame afterwards."""

    def __init__(self, name):
        self.name = name

    def __getitem__(self, index):
        return (self, index)


class _Found:
    def __init__(self, frame, own):
        self.rows = frame[ROW].to_numpy()
        self.names = frame[NAME].to_numpy() if NAME in frame else None
        self.ra_deg = frame[RA].to_numpy()
        self.dec_deg = frame[DEC].to_numpy()
        self.columns = {name: _Own(name) for name in own}


class Request:
    """What every match task is given: the catalogue's directory and
    identity, the engine's spec, the columns asked for, the list's own
    columns, and whether the pairs will be put back in order."""

    def __init__(self, directory, identity, spec, own, ordered, radius_deg):
        self.directory = directory
        self.identity = identity
        self.spec = spec
        self.own = own
        self.ordered = ordered
        self.radius_deg = radius_deg  # every target's, without a radius column


def _pairs_frame(rows, frame, request):
    """The pairs as a DataFrame with Catalogue.crossmatch's columns, in its
    order: a target's columns, the list's own, the star's. A star column's
    missing value as in its arrays, but the id of a target without a star:
    pandas' missing integer."""
    index = rows["target"]
    arrays = _crossmatch_columns(rows, request.spec["columns"], _Found(frame, request.own))
    columns = {}
    for label, values in arrays.items():
        if isinstance(values, tuple) and isinstance(values[0], _Own):
            own, picked = values
            columns[label] = frame[own.name].iloc[picked].reset_index(drop=True)
        elif label == "id" and request.spec["unmatched"]:
            columns[label] = pandas.Series(pandas.arrays.IntegerArray(
                numpy.asarray(values, dtype=numpy.int64), numpy.asarray(values) == 0))
        elif values.dtype.kind == "U":
            columns[label] = pandas.Series(values.astype(object), dtype=object)
        else:
            columns[label] = pandas.Series(values)
    pairs = pandas.DataFrame(columns)
    if request.ordered:
        pairs[ROW] = frame[ROW].to_numpy()[index]
        pairs[RANK] = numpy.arange(len(pairs), dtype=numpy.int64)
        pairs[SHUFFLE] = frame[PART].to_numpy()[index]
    return pairs


def empty_rows(spec):
    """The engine's arrays of no pair."""
    kinds = {info["name"]: info["kind"] for info in _core.columns()}
    rows = {name: numpy.zeros(0, dtype=kinds[name] if kinds[name] != "str" else "<U1")
            for name in spec["columns"]}
    rows["target"] = numpy.zeros(0, dtype=numpy.int64)
    return rows


def pairs_meta(targets_meta, request):
    """The columns and kinds of the pairs a match task gives."""
    return _pairs_frame(empty_rows(request.spec), targets_meta, request)


def _opened(request):
    from . import Catalogue

    try:
        return Catalogue(request.directory)
    except CatalogueError as error:
        raise CatalogueError(f"{_identity.process_name()}: {error}", error.filename) from None


def _targets_of(frame, request):
    """The partition's targets by their row in the whole list, and their
    radii."""
    frame = frame.iloc[numpy.argsort(frame[ROW].to_numpy(), kind="stable")]
    radius = (frame[RADIUS].to_numpy() if RADIUS in frame else
              numpy.full(len(frame), request.radius_deg))
    return frame, radius


def candidates(frame, request):
    """Every pair of one partition of targets, whatever the mode: the
    target's row in the whole list, the star's id and the distance as the
    engine measured it (what symmetric pairs are chosen by)."""
    catalogue = _opened(request)
    _identity.check(catalogue, request.identity)
    frame, radius = _targets_of(frame, request)
    if len(frame) == 0:
        return candidates_meta()
    pairs = _core.crossmatch_pairs(catalogue._catalogue, request.spec, frame[RA].to_numpy(),
                                   frame[DEC].to_numpy(), radius, frame[ROW].to_numpy())
    return pandas.DataFrame({ROW: frame[ROW].to_numpy()[pairs["target"]], "id": pairs["id"],
                             "dist": pairs["dist"]})


def candidates_meta():
    return pandas.DataFrame({ROW: numpy.zeros(0, numpy.int64), "id": numpy.zeros(0, numpy.int64),
                             "dist": numpy.zeros(0, numpy.float64)})


def chosen(parts):
    """The symmetric pairs of every partition's candidates, as the engine
    chooses them from the pairs of the whole list: their targets' rows (in
    increasing order) and their stars' ids."""
    pairs = pandas.concat([candidates_meta()] + list(parts), ignore_index=True)
    kept = _core.symmetric_choice(pairs[ROW].to_numpy(), pairs["id"].to_numpy(),
                                  pairs["dist"].to_numpy())
    return kept["target"], kept["id"]


def _symmetric_rows(rows, rows_of_frame, kept, unmatched):
    """Of the engine's rows of every pair (and a row of id 0 for each target
    without a star), those of the kept pairs, and with unmatched a row of
    its own for each other target: the star's columns as the engine writes
    them for a target without a star, its measures those of all its pairs."""
    kept_rows, kept_ids = kept
    row = rows_of_frame[rows["target"]]
    at = numpy.minimum(numpy.searchsorted(kept_rows, row), max(len(kept_rows) - 1, 0))
    has_kept = (kept_rows[at] == row) if len(kept_rows) else numpy.zeros(len(row), dtype=bool)
    keep = has_kept & (kept_ids[at] == rows["id"]) if len(kept_rows) else has_kept
    blank = numpy.zeros(len(row), dtype=bool)
    if unmatched:
        # A target's rows come together: its first row stands for it.
        first = numpy.ones(len(row), dtype=bool)
        first[1:] = row[1:] != row[:-1]
        blank = first & ~has_kept
    picked = numpy.flatnonzero(keep | blank)
    out = {name: values[picked].copy() for name, values in rows.items()}
    blanked = blank[picked]
    for name, values in out.items():
        if name in _STAR_COLUMNS:
            if values.dtype.kind == "f":
                values[blanked] = numpy.nan
            elif values.dtype.kind in "US":
                values[blanked] = ""
            else:
                values[blanked] = 0
    return out


_STAR_COLUMNS = {info["name"] for info in _core.columns()
                 if not info["target"] and not info["measure"]}


def match(frame, request, kept=None):
    """The pairs of one partition of targets (those of one place), on the
    catalogue opened here, once it is known to be the client's; symmetric
    pairs from kept, those chosen from the whole list's (chosen)."""
    catalogue = _opened(request)
    _identity.check(catalogue, request.identity)
    frame, radius = _targets_of(frame, request)
    if len(frame) == 0:
        return _pairs_frame(empty_rows(request.spec), frame, request)
    spec = request.spec
    if spec["match"] == "symmetric":
        spec = dict(spec, match="all", unmatched=True,
                    columns=spec["columns"] + ([] if "id" in spec["columns"] else ["id"]))
    rows = _core.crossmatch(catalogue._catalogue, spec, frame[RA].to_numpy(),
                            frame[DEC].to_numpy(), radius, frame[ROW].to_numpy())
    if request.spec["match"] == "symmetric":
        rows = _symmetric_rows(rows, frame[ROW].to_numpy(), kept, request.spec["unmatched"])
    return _pairs_frame(rows, frame, request)


def in_order(pairs):
    """The pairs of one part of the list in its order: by target, each
    target's as the engine gave them."""
    order = numpy.lexsort((pairs[RANK].to_numpy(), pairs[ROW].to_numpy()))
    return pairs.iloc[order].drop(columns=[ROW, RANK, SHUFFLE]).reset_index(drop=True)
