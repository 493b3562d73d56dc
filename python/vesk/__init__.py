"""vesk: the stars of a vesk catalogue straight into astropy tables and numpy arrays.

    >>> import vesk
    >>> cat = vesk.Catalogue("sample")
    >>> t = cat.cone("05:36:12.8", "-01:12:07", "30m")

Positions and sizes are read as vesk-find reads them when they are texts
("05:36:12.8" is hours, "-01:12:07" and "84.05d" degrees, "30m" arcminutes);
a plain number is degrees, for the right ascension too (Python's convention
for positions, and the one difference from vesk-find, which refuses a plain
right ascension); an astropy Quantity or SkyCoord says its own unit and frame
(a SkyCoord is taken in ICRS).

Every search gives the columns of vesk-find, with the values its FITS tables
hold: id (int64: zone index x 1000000000 + record number), ra and dec
(float64 degrees, the double nearest their 7-decimal text), ra_hms and dec_dms
(texts), mag_red, mag_blue, mag_combined and colour (float64 magnitudes, NaN
when missing), class (text, empty when missing), dist (arcseconds) and pa
(degrees east of north) from the centre; and when named, dra and ddec
(arcseconds east and north of the centre: the right ascension's difference
times the cosine of the declination, the declination's difference) and glon
and glat (galactic, degrees). As an astropy Table (the default)
the columns carry their units, descriptions, formats and UCDs, a missing
value is masked, and the table's meta describes the query, as vesk-find's
ECSV does; with as_arrays=True a dict of numpy arrays, without astropy, its
texts ASCII bytes (numpy 'S12', as vesk-find's FITS tables hold them: a
quarter of the memory of str).

The search runs on the engine's threads with the GIL released; Ctrl-C
cancels it within a second and leaves nothing behind.
"""

import os as _os

from . import _arguments, _core
from ._errors import CatalogueError, DiskRequired

__version__ = _core.__version__
__all__ = ["Catalogue", "CatalogueError", "DiskRequired", "__version__"]

_star_columns = [info["name"] for info in _core.columns()
                 if not info["target"] and not info["measure"]]
# Those given when no columns are named.
_default_star_columns = [info["name"] for info in _core.columns()
                         if not info["target"] and info["default"]]
_target_columns = [info["name"] for info in _core.columns() if info["target"]]
# A cross-match's measures of each target's matches, given only when named.
_measure_columns = [info["name"] for info in _core.columns() if info["measure"]]


class Catalogue:
    """A vesk catalogue: the directory of its vesk.cfg.

    Catalogue(directory) reads directory/vesk.cfg at once; Catalogue() uses
    the variable VESK_CATALOGUE, else the working directory. The catalogue
    directory that vesk.cfg names is taken relative to that directory.
    Raises CatalogueError (an OSError) naming the file when the catalogue
    cannot be read.
    """

    def __init__(self, directory=None):
        if directory is None:
            directory = _os.environ.get("VESK_CATALOGUE", "")
        self._directory = _os.fspath(directory)
        try:
            self._catalogue = _core.Catalogue(self._directory)
        except CatalogueError as error:
            # The engine's hint names vesk-find's option; this is the module's.
            alone = "no vesk.cfg in the working directory"
            if not str(error).startswith(alone + " ("):
                raise
            raise CatalogueError(alone + " (give vesk.Catalogue(DIR), or set VESK_CATALOGUE)",
                                 error.filename) from None

    def __repr__(self):
        return f"vesk.Catalogue({self._directory!r})"

    @property
    def directory(self):
        """The directory of vesk.cfg, as given ('' for the working directory)."""
        return self._directory

    def files(self):
        """The paths of every file of the catalogue."""
        return self._catalogue.files()

    def cone(self, ra, dec=None, radius=None, *, mag_limit=None, band="combined",
             sort="distance", max_rows=None, columns=None, threads=None, on_disk=None,
             as_arrays=False):
        """The stars within radius of a position, as vesk-find --radius finds them.

        ra, dec: the centre. A text as vesk-find reads it: a right ascension
            in hours ("05:36:12.8", "5h36m12.8s", "5.6036h") or degrees
            ("84.0533d"; a plain "84.05" is refused, as it could be either),
            a declination in degrees ("-01:12:07", "-1.2019", "1 12 07 S").
            A plain number is degrees, for the right ascension too
            (0 <= ra < 360, -90 <= dec <= 90). An astropy Quantity in any
            angle unit. A SkyCoord (any frame, taken in ICRS) in place of
            both, or one text holding both ("05:36:12.8 -01:12:07"); the
            radius may then come second.
        radius: above 0 and at most 180 degrees: a text with its unit ("30m"
            or "30'" arcminutes, "45s" or '45"' arcseconds, "0.5d" degrees,
            "30 arcmin"; a plain "0.5" is refused), a number of degrees, or a
            Quantity.
        mag_limit: only stars strictly brighter than this magnitude in band.
        band: "red", "blue", "combined" (red + 0.375 (blue - red), or the one
            magnitude present) or "listing" (vesk's own test); a star
            without the band's magnitude is not listed.
        sort: "distance" (the default), "ra", "dec", "red", "blue",
            "combined", or "none" for the catalogue's order; ties by id,
            missing magnitudes last.
        max_rows: at most this many rows, the first in the order.
        columns: the column names (a list, or one comma-separated text), in
            that order; default id, ra, dec, ra_hms, dec_dms, mag_red,
            mag_blue, mag_combined, colour, class, dist, pa; also dra, ddec,
            glon, glat.
        threads: parts of the catalogue read at once (default: one per
            processor core this process may use); the rows do not depend on it.
        on_disk: called with a disk number when a zone of the catalogue is
            on a disk (a vesk.cfg entry above 0); returns True once the disk
            is in, False to stop (DiskRequired). Without it DiskRequired is
            raised.
        as_arrays: a dict of numpy arrays in place of an astropy Table.

        Gives an astropy Table (units deg, mag and arcsec; the query in its
        meta), or with as_arrays a dict of numpy arrays (missing magnitudes
        NaN; texts as ASCII bytes, numpy 'S', a missing one empty). Raises ValueError for an argument that
        cannot be taken, CatalogueError when the catalogue cannot be read,
        DiskRequired for a disk that is not there, KeyboardInterrupt on
        Ctrl-C (the search is stopped).
        """
        spec = self._spec("cone", ra, dec, radius, "radius", mag_limit, band, sort, max_rows,
                          columns, threads, on_disk)
        return self._search(spec, as_arrays)

    def box(self, ra, dec=None, half=None, *, mag_limit=None, band="combined", sort="none",
            max_rows=None, columns=None, threads=None, on_disk=None, as_arrays=False):
        """The stars of the box that 'vesk RA DEC HALF' searches, as vesk-find --box.

        half: the box's half-size, read as cone's radius (above 0, at most
            180 degrees). The rows come in vesk's order (band by band,
            segment by segment, file order) unless sort says otherwise; dist
            and pa are measured from the centre. Every other argument and
            what is given back as for cone.
        """
        spec = self._spec("box", ra, dec, half, "half", mag_limit, band, sort, max_rows,
                          columns, threads, on_disk)
        return self._search(spec, as_arrays)

    def iter_cone(self, ra, dec=None, radius=None, *, batch_rows=1_000_000, mag_limit=None,
                  band="combined", sort="none", max_rows=None, columns=None, threads=None,
                  on_disk=None, as_arrays=False):
        """The rows of cone, batch by batch: for queries too large to hold.

        Yields astropy Tables (or with as_arrays dicts of numpy arrays) of
        batch_rows rows each, the last one shorter, in the catalogue's order
        unless sort says otherwise; together they are the rows of cone with
        the same arguments. Memory holds one batch, whatever the size of the
        query. The search goes on between two batches only while the next
        one is asked for; leaving the loop early stops it.
        """
        spec = self._spec("cone", ra, dec, radius, "radius", mag_limit, band, sort, max_rows,
                          columns, threads, on_disk)
        rows = _arguments.count(batch_rows, "batch_rows", "rows", least=1)
        return self._batches(spec, rows, as_arrays)

    def iter_box(self, ra, dec=None, half=None, *, batch_rows=1_000_000, mag_limit=None,
                 band="combined", sort="none", max_rows=None, columns=None, threads=None,
                 on_disk=None, as_arrays=False):
        """The rows of box, batch by batch, as iter_cone gives those of cone."""
        spec = self._spec("box", ra, dec, half, "half", mag_limit, band, sort, max_rows,
                          columns, threads, on_disk)
        rows = _arguments.count(batch_rows, "batch_rows", "rows", least=1)
        return self._batches(spec, rows, as_arrays)

    def crossmatch(self, targets, radius=None, *, match="all", unmatched=False, ra_column=None,
                   dec_column=None, name_column=None, radius_column=None, mag_limit=None,
                   band="combined", columns=None, target_columns=None, threads=None,
                   on_disk=None, as_arrays=False):
        """The stars within a radius of every target, as vesk-find --targets finds them.

        targets: an astropy Table, a SkyCoord (one position or many), a
            pandas DataFrame, a dict of arrays, or the name of a file that
            vesk-find reads with --targets (CSV, TSV, ECSV, VOTable, FITS,
            gzipped or not; read by vesk's own readers, as vesk-find reads
            it). Its positions: Quantities in their unit, plain numbers in
            degrees (also the right ascension), texts as vesk-find reads a
            target list's ("18:36:56.3" is hours, "279.23" degrees).
        radius: every target's radius (as cone's: a text with its unit, a
            number of degrees, a Quantity), and that of an empty cell of
            radius_column.
        match: "all" (every star within the radius), "nearest" (only the
            nearest star of each target) or "symmetric" (pairs in which each
            target and each star come once at most: every pair within the
            radius taken by increasing distance, and kept when neither its
            target nor its star is in a pair kept already), as vesk-find's
            --match.
        unmatched: True: also a row for each target without a star, its
            star columns missing (id 0 in as_arrays); "only": those rows
            alone, with the target's columns (and the list's own) only.
        ra_column, dec_column: the columns of the position (the exact name,
            else the only one in another case; default "ra" and "dec", and
            for a file as vesk-find finds them: by UCD, else by the usual
            names); name_column: the targets'
            names, given as target_name; radius_column: each target's radius
            (a Quantity column, or texts with their unit such as "5s").
        mag_limit, band, threads, on_disk, as_arrays: as for cone.
        columns: vesk-find's columns to give, in that order: target (the
            target's row, from 1), target_name (with name_column),
            target_ra, target_dec (degrees), then the star's: id, ra, dec,
            ..., dist and pa (measured from the target). Default: all. Given
            only when named: n_matches (the stars within the target's
            radius, whatever match keeps) and dist_next (arcseconds from
            the target to the second nearest of them, NaN when there is
            none).
        target_columns: the targets' own columns given, by their names, in
            that order (a list, or a text of names and commas); None: every
            one; "none" or []: not one.

        The rows come target by target in the order of the list (target is
        the target's row in the list, from 1), each
        target's stars by distance, then id. The targets' own columns come
        with them, after the target's (a name that one of vesk-find's
        columns has, or an earlier one of the targets', gets the suffix
        _list); their values are those of the target list, with their
        units. Raises as cone does, and ValueError
        for a target that cannot be read, naming its row and column.
        """
        match = _arguments.choice(match, ["all", "nearest", "symmetric"], "match", "a match")
        if unmatched not in (True, False, "only"):
            raise ValueError(f"unmatched: {unmatched!r} is not one of True, False and 'only'")
        only = unmatched == "only"
        if on_disk is not None and not callable(on_disk):
            raise TypeError("on_disk: give a callable (disk number -> True once it is in)")
        radius_deg = None if radius is None else _arguments.angle(radius, "radius")
        from . import _targets

        if isinstance(targets, (str, _os.PathLike)):
            found = _targets.read_file(_os.fspath(targets), ra_column, dec_column, name_column,
                                       radius_column, radius_deg, _arguments.threads(threads) or
                                       _os.cpu_count() or 1)
        else:
            found = _targets.read(targets, ra_column, dec_column, name_column, radius_column,
                                  radius_deg)
        named = found.names is not None
        found.columns = _own_columns(found.columns, target_columns)
        choices = [name for name in _target_columns if name != "target_name" or named]
        if only and columns is not None:
            for name in _arguments.columns(columns, choices + _star_columns + _measure_columns,
                                           named=named):
                if name in _star_columns:
                    raise ValueError(f"columns: '{name}' is a star's column (unmatched='only' "
                                     "gives the targets' columns alone)")
        spec = {
            "shape": "crossmatch",
            "mag_limit": _arguments.magnitude(mag_limit),
            "band": _arguments.choice(band, _core.band_words(), "band", "a band"),
            "columns": _arguments.columns(columns, choices + _star_columns + _measure_columns,
                                          named=named,
                                          defaults=choices + ([] if only else
                                                              _default_star_columns)),
            "threads": _arguments.threads(threads),
            "on_disk": on_disk,
            "catalogue": self._directory,
            "match": match,
            "unmatched": unmatched is True,
            "unmatched_only": only,
            "targets": found.described,
            "targets_are_path": found.is_path,
            "ra_column": found.ra_column,
            "dec_column": found.dec_column,
            "name_column": name_column,
            "radius_column": radius_column,
            "radius_deg": radius_deg,
            "as_arrays": bool(as_arrays),
        }
        rows = _core.crossmatch(self._catalogue, spec, found.ra_deg, found.dec_deg,
                                found.radius_deg, found.rows)
        arrays = _crossmatch_columns(rows, spec["columns"], found)
        if as_arrays:
            numpy = _numpy()
            return {name: (numpy.ma.asarray(values) if numpy.ma.isMaskedArray(values) else
                           numpy.asarray(getattr(values, "value", values)))
                    for name, values in arrays.items()}
        from . import _tables

        meta = _tables.meta_of(_core.query_meta(self._catalogue, spec))
        meta["target_count"] = len(found)
        masks = {"id": rows["id"] == 0} if "id" in rows else None
        return _tables.table_of(arrays, meta, masks)

    def _spec(self, shape, ra, dec, size, size_name, mag_limit, band, sort, max_rows, columns,
              threads, on_disk):
        if _arguments.takes_position_alone(ra, dec) and size is None:
            dec, size = None, dec
        ra_deg, ra_hours, dec_deg = _arguments.position(ra, dec)
        if size is None:
            raise TypeError(f"{shape}() needs a {size_name} (a cone's radius, a box's half-size)")
        if on_disk is not None and not callable(on_disk):
            raise TypeError("on_disk: give a callable (disk number -> True once it is in)")
        return {
            "shape": shape,
            "ra_deg": ra_deg,
            "ra_hours": ra_hours,
            "dec_deg": dec_deg,
            "size_deg": _arguments.angle(size, size_name),
            "mag_limit": _arguments.magnitude(mag_limit),
            "band": _arguments.choice(band, _core.band_words(), "band", "a band"),
            "sort": _arguments.choice("none" if sort is None else sort, _core.sort_words(),
                                      "sort", "a sort key"),
            "max_rows": _arguments.count(max_rows, "max_rows", "rows"),
            "columns": _arguments.columns(columns, _star_columns,
                                          cross_match_columns=_target_columns + _measure_columns,
                                          defaults=_default_star_columns),
            "threads": _arguments.threads(threads),
            "on_disk": on_disk,
            "catalogue": self._directory,
        }

    def _search(self, spec, as_arrays):
        spec["as_arrays"] = bool(as_arrays)
        arrays, found = _core.search(self._catalogue, spec)
        if as_arrays:
            return arrays
        from . import _tables

        meta = _core.query_meta(self._catalogue, spec, found)
        return _tables.table_of(arrays, _tables.meta_of(meta))

    def _batches(self, spec, rows, as_arrays):
        spec["as_arrays"] = bool(as_arrays)
        stream = _core.SearchStream(self._catalogue, spec, rows)
        meta = None
        try:
            for arrays in stream:
                if not as_arrays:
                    from . import _tables

                    if meta is None:
                        found = stream.rows_found
                        meta = _tables.meta_of(_core.query_meta(
                            self._catalogue, spec, None if found < 0 else found))
                    arrays = _tables.table_of(arrays, dict(meta))
                # Yielded from a list, so that this frame holds no batch
                # while the next one is made: memory for one batch.
                held = [arrays]
                del arrays
                yield held.pop()
        finally:
            stream.close()


def _numpy():
    import numpy

    return numpy


def _crossmatch_columns(rows, chosen, found):
    """The columns of a cross-match in order: those chosen of the target's
    and the star's, the target list's own columns before the first of the
    star's."""
    index = rows["target"]
    targets = {
        "target": lambda: found.rows[index],
        "target_name": lambda: found.names[index],
        "target_ra": lambda: found.ra_deg[index],
        "target_dec": lambda: found.dec_deg[index],
    }
    arrays = {}
    own_added = False

    def add_own():
        # A name that one of vesk-find's columns has, or one before it.
        for own, values in found.columns.items():
            label = own
            while label in _all_columns or label in arrays:
                label += "_list"
            arrays[label] = values[index]

    for name in chosen:
        if name not in targets and not own_added:
            own_added = True
            add_own()
        arrays[name] = targets[name]() if name in targets else rows[name]
    if not own_added:
        add_own()
    return arrays


_all_columns = set(_star_columns + _target_columns + _measure_columns)


def _own_columns(columns, chosen):
    """The targets' own columns (by name, in order) that target_columns
    names, in its order."""
    if chosen is None:
        return columns
    if chosen == "none":
        return {}
    names = chosen.split(",") if isinstance(chosen, str) else list(chosen)
    kept = {}
    for given in names:
        if not isinstance(given, str):
            raise TypeError(f"target_columns: {given!r} is not a column name")
        name = given.strip(" ")
        if name not in columns:
            alike = [own for own in columns if own.lower() == name.lower()]
            if len(alike) != 1:
                raise ValueError(f"target_columns: '{name}' is not a column of the targets "
                                 f"(their columns: {', '.join(columns)})")
            name = alike[0]
        if name in kept:
            raise ValueError(f"target_columns: '{name}' is named more than once")
        kept[name] = columns[name]
    return kept
