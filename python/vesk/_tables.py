"""The rows of a search as an astropy Table, as vesk-find's ECSV has them:
the columns' units, descriptions, formats and UCDs (in each column's meta),
a column with a missing value masked, and the query in the table's meta.
astropy is imported here only, when a Table is asked for."""

import numpy

from . import _core

_infos = {info["name"]: info for info in _core.columns()}


def meta_of(entries):
    """The table's meta from the query's entries, each value of its type."""
    kinds = {"text": str, "real": float, "integer": int}
    return {name: kinds[kind](value) for name, kind, value in entries}


def missing_of(name, data):
    """Where a column's values are missing: NaN numbers, empty texts."""
    kind = _infos[name]["kind"] if name in _infos else None
    if kind == "float64":
        return numpy.isnan(data)
    if kind == "str":
        return data == ""
    return None


def table_of(arrays, meta, masks=None):
    """A Table of arrays (by name, in order): the columns of vesk-find with
    its units, descriptions, formats and UCDs; any other column (a target
    list's own) as it comes, an astropy column keeping its own. masks: more
    missing values of some columns (a cross-match's id of a target without
    a star)."""
    from astropy.table import Column, MaskedColumn, Table

    columns = []
    for name, data in arrays.items():
        info = _infos.get(name)
        if info is None:
            if isinstance(data, Column):
                column = data.copy(copy_data=False)
                column.name = name
                columns.append(column)
            else:
                columns.append(MaskedColumn(data, name=name, copy=False)
                               if numpy.ma.isMaskedArray(data) else Column(data, name=name,
                                                                          copy=False))
            continue
        settings = {"name": name, "copy": False}
        if info is not None:
            settings.update(unit=info["unit"] or None, description=info["description"] or None,
                            format=info["format"] or None,
                            meta={"ucd": info["ucd"]} if info["ucd"] else None)
        missing = missing_of(name, data)
        if masks and name in masks:
            missing = masks[name] if missing is None else missing | masks[name]
        if missing is not None and missing.any():
            columns.append(MaskedColumn(data, mask=missing, **settings))
        else:
            columns.append(Column(data, **settings))
    return Table(columns, meta=meta, copy=False)
