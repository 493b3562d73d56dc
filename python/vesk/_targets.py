"""The targets of a cross-match as Python holds them: an astropy Table, a
SkyCoord, a pandas DataFrame or a dict of arrays. Positions read as a target
list's are: a number is degrees (also for the right ascension), a Quantity
says its unit, a text is read as vesk-find reads a target list's
("18:36:56.3" is hours, "279.23" degrees). A cell that cannot be taken is a
ValueError naming its row (from 1) and column."""

import warnings

import numpy

from . import _arguments, _core


class Targets:
    """The targets' cones, names and own columns."""

    def __init__(self, described, count):
        self.described = described  # what the table's meta says they are
        self.ra_deg = numpy.zeros(count)
        self.dec_deg = numpy.zeros(count)
        self.radius_deg = numpy.zeros(count)
        self.names = None  # numpy array of texts, with a name column
        self.columns = {}  # the list's own columns, by name, in order
        self.ra_column = "ra"
        self.dec_column = "dec"
        self.rows = numpy.arange(1, count + 1)  # each target's row in the list, from 1
        self.is_path = False

    def __len__(self):
        return len(self.ra_deg)


def _kind(targets):
    module = type(targets).__module__
    if _arguments._is_coordinate(targets):
        return "SkyCoord"
    if module.startswith("astropy.table"):
        return "astropy Table"
    if module.startswith("pandas"):
        return "pandas DataFrame"
    if isinstance(targets, dict):
        return "dict of arrays"
    raise TypeError(f"targets: {type(targets).__name__} is not a target list (give an astropy "
                    "Table, a SkyCoord, a pandas DataFrame, a dict of arrays or a file name)")


def _names_of(targets, kind):
    if kind == "astropy Table":
        return list(targets.colnames)
    if kind == "pandas DataFrame":
        return [str(name) for name in targets.columns]
    return [str(name) for name in targets]


def _column(targets, kind, name):
    if kind == "pandas DataFrame":
        return targets[name].to_numpy()
    values = targets[name]
    return values if hasattr(values, "dtype") else numpy.asarray(values)


def _find(names, wanted, keyword):
    """The header name of a column: the exact name, else the only one in
    another case, as vesk-find finds a target list's."""
    if wanted in names:
        return wanted
    alike = [name for name in names if name.lower() == wanted.lower()]
    if len(alike) == 1:
        return alike[0]
    raise ValueError(f"targets: no column '{wanted}' (the columns: {', '.join(names)}; name "
                     f"another with {keyword})")


def _missing(values):
    mask = numpy.ma.getmaskarray(values) if numpy.ma.isMaskedArray(values) else None
    if mask is None and hasattr(values, "mask") and values.mask is not None:
        mask = numpy.asarray(values.mask, dtype=bool)
    return mask


def _unit(values):
    unit = getattr(values, "unit", None)
    return None if unit is None or str(unit) == "" else unit


def _cell_problem(column, row, words):
    return ValueError(f"targets: row {row + 1}, column {column}: {words}")


def _degrees(values, column, what, text_reader, low, high, high_included):
    """A column of positions in degrees."""
    missing = _missing(values)
    unit = _unit(values)
    array = numpy.ma.getdata(numpy.asarray(values)) if missing is None else numpy.ma.getdata(
        values)
    if unit is not None:
        from astropy import units

        try:
            degrees = (numpy.asarray(getattr(values, "value", array), dtype=float) *
                       unit).to_value(units.deg)
        except units.UnitsError:
            raise ValueError(f"targets: column {column} is in {unit}, which is not an angle") \
                from None
    elif array.dtype.kind in "biuf":
        degrees = numpy.asarray(array, dtype=float)
    else:
        degrees = numpy.empty(len(array))
        for row, cell in enumerate(array):
            if missing is not None and missing[row]:
                continue
            words, value = text_reader(str(cell))
            if words:
                raise _cell_problem(column, row, words)
            degrees[row] = value
    degrees = numpy.array(degrees, dtype=float)
    bad = numpy.isnan(degrees) if missing is None else (missing | numpy.isnan(degrees))
    if bad.any():
        raise _cell_problem(column, int(numpy.argmax(bad)), f"no {what}")
    outside = (degrees < low) | ((degrees > high) if high_included else (degrees >= high))
    if outside.any():
        row = int(numpy.argmax(outside))
        limits = (f"{low:g} to {high:+g} degrees" if high_included
                  else f"{low:g} <= RA < {high:g} degrees")
        raise _cell_problem(column, row, f"{degrees[row]!r} is out of range ({limits})")
    return degrees


def _read_ra(text):
    words, degrees, _hours, _plain = _core.read_right_ascension(text)
    return words, degrees


def _read_dec(text):
    return _core.read_declination(text)


def _radii(values, column, default_deg):
    """A column of radii in degrees; an empty cell is default_deg."""
    missing = _missing(values)
    unit = _unit(values)
    array = numpy.ma.getdata(values) if missing is not None else numpy.asarray(values)
    count = len(array)
    radii = numpy.full(count, numpy.nan)
    if unit is not None:
        from astropy import units

        try:
            radii = (numpy.asarray(getattr(values, "value", array), dtype=float) *
                     unit).to_value(units.deg)
        except units.UnitsError:
            raise ValueError(f"targets: column {column} is in {unit}, which is not an angle") \
                from None
        radii = numpy.array(radii, dtype=float)
    elif array.dtype.kind in "biuf":
        raise ValueError(f"targets: column {column} holds numbers without a unit (give the column "
                         "a unit, or texts such as '5s')")
    else:
        for row, cell in enumerate(array):
            if (missing is not None and missing[row]) or str(cell).strip() == "":
                continue
            words, value = _core.read_angle(str(cell))
            if words:
                raise _cell_problem(column, row, words)
            radii[row] = value
    empty = numpy.isnan(radii) if missing is None else (missing | numpy.isnan(radii))
    if empty.any():
        if default_deg is None:
            raise _cell_problem(column, int(numpy.argmax(empty)),
                                "no radius (give radius= for the empty cells)")
        radii[empty] = default_deg
    bad = ~((radii > 0) & (radii <= 180))
    if bad.any():
        row = int(numpy.argmax(bad))
        raise _cell_problem(column, row, f"{radii[row]!r} degrees is not above 0 and at most 180")
    return radii


def read_file(path, ra_column, dec_column, name_column, radius_column, radius_deg, threads):
    """A target list in a file, read by vesk's own readers of tables (CSV,
    TSV, ECSV, VOTable, FITS, gzipped or not): the columns found as
    vesk-find finds them, the list's own columns with their units."""
    spec = {"ra_column": ra_column, "dec_column": dec_column, "name_column": name_column,
            "radius_column": radius_column, "radius_deg": radius_deg}
    read = _core.read_target_file(path, spec, threads)
    for note in read["notes"]:
        warnings.warn(f"{path}: {note}", stacklevel=3)
    found = Targets(path, len(read["ra_deg"]))
    found.ra_deg, found.dec_deg = read["ra_deg"], read["dec_deg"]
    found.radius_deg, found.rows = read["radius_deg"], read["rows"]
    found.names = read["names"]
    found.ra_column, found.dec_column = read["ra_column"], read["dec_column"]
    found.is_path = True
    for column in read["columns"]:
        values = column["values"]
        if column["mask"] is not None:
            values = numpy.ma.MaskedArray(values, mask=column["mask"])
        found.columns[column["name"]] = _described(values, column)
    return found


def _described(values, column):
    """A column of the list with its unit, description and UCD, as an astropy
    column when astropy is there."""
    try:
        from astropy.table import Column, MaskedColumn
    except ImportError:
        return values
    kind = MaskedColumn if numpy.ma.isMaskedArray(values) else Column
    return kind(values, name=column["name"], unit=column["unit"] or None,
                description=column["description"] or None,
                meta={"ucd": column["ucd"]} if column["ucd"] else None, copy=False)


def read(targets, ra_column, dec_column, name_column, radius_column, radius_deg):
    kind = _kind(targets)
    ra_column = "ra" if ra_column is None else ra_column
    dec_column = "dec" if dec_column is None else dec_column
    if kind == "SkyCoord":
        coordinates = _arguments._astropy("coordinates")
        where = targets if isinstance(targets, coordinates.SkyCoord) else coordinates.SkyCoord(
            targets)
        if where.isscalar:
            where = where.reshape((1,))
        for keyword, given in (("name_column", name_column), ("radius_column", radius_column)):
            if given is not None:
                raise ValueError(f"{keyword}: a SkyCoord has no columns")
        icrs = where.icrs
        found = Targets(kind, len(icrs))
        found.ra_deg = numpy.array(icrs.ra.deg, dtype=float).ravel()
        found.dec_deg = numpy.array(icrs.dec.deg, dtype=float).ravel()
        if radius_deg is None:
            raise TypeError("crossmatch() needs a radius (or a radius_column)")
        found.radius_deg = numpy.full(len(found), radius_deg)
        return found

    names = _names_of(targets, kind)
    ra_name = _find(names, ra_column, "ra_column")
    dec_name = _find(names, dec_column, "dec_column")
    columns = {name: _column(targets, kind, name) for name in names}
    count = len(columns[ra_name])
    found = Targets(kind, count)
    found.ra_column, found.dec_column = ra_name, dec_name
    found.ra_deg = _degrees(columns[ra_name], ra_name, "right ascension", _read_ra, 0.0, 360.0,
                            False)
    found.dec_deg = _degrees(columns[dec_name], dec_name, "declination", _read_dec, -90.0, 90.0,
                             True)
    if radius_column is not None:
        radius_name = _find(names, radius_column, "radius_column")
        found.radius_deg = _radii(columns[radius_name], radius_name, radius_deg)
    elif radius_deg is None:
        raise TypeError("crossmatch() needs a radius (or a radius_column)")
    else:
        found.radius_deg = numpy.full(count, radius_deg)
    if name_column is not None:
        name_name = _find(names, name_column, "name_column")
        values = columns[name_name]
        missing = _missing(values)
        texts = [("" if (missing is not None and missing[i]) else
                  (cell.decode() if isinstance(cell, bytes) else str(cell)))
                 for i, cell in enumerate(numpy.ma.getdata(values) if missing is not None
                                          else values)]
        found.names = numpy.array(texts, dtype=str) if texts else numpy.array([], dtype="<U1")
    found.columns = columns
    return found

