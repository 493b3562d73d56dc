#!/usr/bin/python3
"""Reads vesk-find's ECSV, VOTable (TABLEDATA and BINARY2) and FITS tables,
plain and gzip-compressed, back with astropy and checks them against the CSV
of the same query: the columns and their order, the row count, every value
to its decimals, the masks, the units, the declared decimals, the UCDs (also
against the controlled vocabulary), the descriptions (the same in every
format, FITS's TCOMMn whole), the frame the positions refer to and the query
in the metadata; a cross-match's target list's own columns with their
types, units, UCDs and descriptions. VOTables are also checked against the
VOTable 1.4 schema
that astropy ships (with xmllint), FITS files against the standard
(astropy's verify). Where STILTS is installed, it reads every kind of file
of some of the queries too (the same values, units, UCDs and descriptions,
a missing value null, texts included) and votlint passes every VOTable.

    read_back.py VESK_FIND CATALOGUE SAMPLE SCRATCH

CATALOGUE is a small catalogue with missing magnitudes around 18:36:20
-0:30, SAMPLE the sample catalogue. Exit status 0 when everything matches, 1
with a line per mismatch, 77 when astropy cannot be imported or xmllint or
stilts is missing (the rest is checked).
"""

import csv
import gzip
import hashlib
import io
import math
import os
import shutil
import subprocess
import sys

try:
    import numpy
    from astropy.io import fits, votable
    from astropy.io.votable import ucd as ucdcheck
    from astropy.table import Table
except ImportError as error:
    print(f"skipped: astropy cannot be imported ({error})")
    sys.exit(77)

XMLLINT = shutil.which("xmllint")
STILTS = shutil.which("stilts")
SCHEMA = os.path.join(os.path.dirname(votable.__file__), "data", "VOTable.v1.4.xsd")

# name: (kind, decimals, unit, ucd)
COLUMNS = {
    "id": ("integer", 0, None, "meta.id;meta.main"),
    "ra": ("real", 7, "deg", "pos.eq.ra;meta.main"),
    "dec": ("real", 7, "deg", "pos.eq.dec;meta.main"),
    "ra_hms": ("text", 0, None, "pos.eq.ra"),
    "dec_dms": ("text", 0, None, "pos.eq.dec"),
    "mag_red": ("real", 1, "mag", "phot.mag;em.opt.R"),
    "mag_blue": ("real", 1, "mag", "phot.mag;em.opt.B"),
    "mag_combined": ("real", 2, "mag", "phot.mag;em.opt"),
    "colour": ("real", 1, "mag", "phot.color"),
    "class": ("text", 0, None, "src.spType"),
    "dist": ("real", 3, "arcsec", "pos.angDistance"),
    "pa": ("real", 2, "deg", "pos.posAng"),
    "target": ("integer", 0, None, "meta.id"),
    "target_name": ("text", 0, None, "meta.id"),
    "target_ra": ("real", 7, "deg", "pos.eq.ra"),
    "target_dec": ("real", 7, "deg", "pos.eq.dec"),
    "dra": ("real", 3, "arcsec", "pos.eq.ra;arith.diff"),
    "ddec": ("real", 3, "arcsec", "pos.eq.dec;arith.diff"),
    "glon": ("real", 7, "deg", "pos.galactic.lon"),
    "glat": ("real", 7, "deg", "pos.galactic.lat"),
    "n_matches": ("integer", 0, None, "meta.number"),
    "dist_next": ("real", 3, "arcsec", "pos.angDistance"),
}
# A cross-match's columns of its target list, for the query in hand:
# name: (kind, None, unit, ucd, description).
LISTED = {}
# The COOSYS that a position column refers to: ID, system, equinox.
FRAMES = {"ra": "icrs", "dec": "icrs", "ra_hms": "icrs", "dec_dms": "icrs", "target_ra": "icrs",
          "target_dec": "icrs", "glon": "galactic", "glat": "galactic"}
COOSYS = {"icrs": ("ICRS", "J2000"), "galactic": ("galactic", None)}
WIDTHS = {"id": 11, "ra": 11, "dec": 11, "mag_red": 4, "mag_blue": 4, "mag_combined": 5,
          "colour": 5, "dist": 10, "pa": 6, "target": 10, "target_ra": 11, "target_dec": 11,
          "dra": 11, "ddec": 11, "glon": 11, "glat": 11, "n_matches": 9, "dist_next": 10}
# meta name: FITS keyword
KEYWORDS = {
    "program": "PROGRAM", "version": "VERSION", "shape": "SHAPE", "centre_ra": "RA_CENT",
    "centre_dec": "DEC_CENT", "radius": "RADIUS", "half_size": "HALFSIZE",
    "mag_limit": "MAGLIMIT", "band": "BAND", "sort": "SORT", "max_rows": "MAXROWS",
    "catalogue": "CATALOG", "targets": "TARGETS", "ra_column": "RA_COL", "dec_column": "DEC_COL",
    "name_column": "NAME_COL", "radius_column": "RAD_COL", "match": "MATCH", "nearest": "NEAREST",
    "unmatched": "UNMATCH", "target_count": "NTARGETS", "bad_rows": "BADROWS",
    "frame": "RADESYS", "equinox": "EQUINOX", "rows_found": "NFOUND", "max_cut": "MAXCUT",
    "catalogue_sha256": "CATSHA", "catalogue_sha256_of": "CATSHAOF",
}
META_UNITS = {"centre_ra": "deg", "centre_dec": "deg", "radius": "deg", "half_size": "deg",
              "mag_limit": "mag", "equinox": "yr"}

problems = []
# Each column's description as the ECSV of the query in hand gives it, which
# every other format must give too.
descriptions = {}


def problem(where, text):
    problems.append(f"{where}: {text}")


def spec(name):
    """kind, decimals (None: any), unit, ucd of a column."""
    return COLUMNS[name] if name in COLUMNS else LISTED[name][:4]


def hours(text):
    sign = -1 if text.startswith("-") else 1
    parts = [float(p) for p in text.lstrip("+-").split(":")]
    return sign * sum(p / 60 ** i for i, p in enumerate(parts))


def run(arguments):
    done = subprocess.run(arguments, capture_output=True, text=True)
    if done.returncode != 0:
        problem(" ".join(arguments), f"exit status {done.returncode}: {done.stderr.strip()}")
    return done.returncode == 0


def missing_cell(value):
    """Whether astropy gives a cell as missing: masked, NaN or an empty text."""
    if value is numpy.ma.masked:
        return True
    if isinstance(value, (bytes, numpy.bytes_)):
        value = value.decode("ascii")
    if isinstance(value, str):
        return value == ""
    return isinstance(value, (float, numpy.floating)) and math.isnan(value)


def compare_rows(where, names, rows, table):
    if table.colnames != names:
        problem(where, f"columns {table.colnames}, the CSV has {names}")
        return
    if len(table) != len(rows):
        problem(where, f"{len(table)} rows, the CSV has {len(rows)}")
        return
    for name in names:
        kind, decimals, unit, _ = spec(name)
        column = table[name]
        got_unit = None if column.unit is None else str(column.unit)
        if got_unit != unit:
            problem(where, f"{name}: unit {got_unit}, not {unit}")
        for number, (row, value) in enumerate(zip(rows, column), start=1):
            text = row[name]
            here = f"{where}: row {number}, {name}"
            if text == "":
                if not missing_cell(value):
                    problem(here, f"{value!r} where the CSV has no value")
                continue
            if missing_cell(value):
                problem(here, f"missing where the CSV has {text}")
            elif kind == "integer":
                if int(value) != int(text):
                    problem(here, f"{value} where the CSV has {text}")
            elif kind == "real":
                if float(value) != float(text) or (decimals is not None and
                                                   f"{float(value):.{decimals}f}" != text):
                    problem(here, f"{float(value)!r} where the CSV has {text}")
            elif kind == "boolean":
                if str(bool(value)) != text:
                    problem(here, f"{value!r} where the CSV has {text}")
            else:
                if isinstance(value, (bytes, numpy.bytes_)):
                    value = value.decode("ascii")
                if str(value) != text:
                    problem(here, f"{value!r} where the CSV has {text!r}")


def compare_meta(where, got, want, ordered=True):
    """got: name -> value as the format gives it back."""
    if (list(got) if ordered else sorted(got)) != (list(want) if ordered else sorted(want)):
        problem(where, f"meta entries {list(got)}, not {list(want)}")
    for name, value in want.items():
        if name not in got:
            continue
        have = got[name]
        if isinstance(value, float):
            same = isinstance(have, (float, numpy.floating)) and abs(float(have) - value) <= 1e-9
        elif isinstance(value, int):
            same = isinstance(have, (int, numpy.integer)) and not isinstance(have, bool) and \
                have == value
        else:
            same = isinstance(have, str) and have == value
        if not same:
            problem(where, f"meta {name} = {have!r}, not {value!r}")


def check_ucd(where, ucd, want):
    if ucd != want:
        problem(where, f"UCD {ucd!r}, not {want!r}")
    elif ucd is not None and not ucdcheck.check_ucd(ucd, check_controlled_vocabulary=True):
        problem(where, f"UCD {ucd!r} fails astropy's check")


def check_description(where, name, description):
    if name in LISTED:
        # A target list's column's own description, or none.
        if (description or None) != LISTED[name][4]:
            problem(where, f"{name}: description {description!r}, not {LISTED[name][4]!r}")
        return
    want = descriptions.get(name)
    if not description or (want is not None and description != want):
        problem(where, f"{name}: description {description!r}, the ECSV's {want!r}")


def check_ecsv(where, path, names, rows, meta):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as ecsv:
        if ecsv.readline() != "# %ECSV 1.0\n":
            problem(where, "does not begin with '# %ECSV 1.0'")
    table = Table.read(path, format="ascii.ecsv")
    compare_rows(where, names, rows, table)
    compare_meta(where, dict(table.meta), meta)
    for name in table.colnames:
        kind, decimals, _, ucd = spec(name)
        column = table[name]
        want_type = {"integer": "int64", "real": "float64", "boolean": "bool", "text": None}[kind]
        if want_type and str(column.dtype) != want_type:
            problem(where, f"{name}: datatype {column.dtype}, not {want_type}")
        want_format = f"%.{decimals}f" if kind == "real" and decimals is not None else None
        if column.info.format != want_format:
            problem(where, f"{name}: format {column.info.format!r}")
        descriptions.setdefault(name, column.info.description)
        check_description(where, name, column.info.description)
        check_ucd(f"{where}: {name}", column.meta.get("ucd"), ucd)


def check_votable(where, path, names, rows, meta):
    if XMLLINT:
        done = subprocess.run([XMLLINT, "--noout", "--schema", SCHEMA, path],
                              capture_output=True, text=True)
        if done.returncode != 0:
            problem(where, f"not valid against {SCHEMA}: {done.stderr.strip()}")
    # verify="exception": any departure from the standard that astropy
    # notices (a unit, a UCD, a null value, an attribute) is an error.
    document = votable.parse(path, verify="exception")
    if document.version != "1.4":
        problem(where, f"version {document.version}")
    resource_table = document.get_first_table()
    # The frames the positions refer to.
    systems = {c.ID: (c.system, c.equinox) for c in document.resources[0].coordinate_systems}
    for field in resource_table.fields:
        frame = FRAMES.get(field.name)
        if field.ref != frame or (frame and systems.get(frame) != COOSYS[frame]):
            problem(where, f"{field.name}: refers to {field.ref!r}, COOSYS {systems}")
    compare_rows(where, names, rows, resource_table.to_table(use_names_over_ids=True))
    got = {}
    for info in resource_table.infos:
        got[info.name] = info.value
    for param in resource_table.params:
        value = param.value
        got[param.name] = float(value) if param.datatype == "double" else int(value)
        unit = None if param.unit is None else str(param.unit)
        if unit != META_UNITS.get(param.name):
            problem(where, f"PARAM {param.name}: unit {unit}")
    # The INFO elements come before the PARAM elements.
    compare_meta(where, got, meta, ordered=False)
    for field in resource_table.fields:
        kind, decimals, _, ucd = spec(field.name)
        want_type = {"integer": "long", "real": "double", "boolean": "boolean",
                     "text": "char"}[kind]
        if field.datatype != want_type:
            problem(where, f"{field.name}: datatype {field.datatype}, not {want_type}")
        want_precision = str(decimals) if kind == "real" and decimals is not None else None
        if field.precision != want_precision:
            problem(where, f"{field.name}: precision {field.precision}")
        if kind == "integer" and field.values.null != -9223372036854775808:
            problem(where, f"{field.name}: null {field.values.null}")
        check_description(where, field.name, field.description)
        check_ucd(f"{where}: {field.name}", field.ucd, ucd)


def check_fits(where, path, names, rows, meta):
    with fits.open(path) as hdus:
        hdus.verify("exception")
        if len(hdus) != 2 or not isinstance(hdus[1], fits.BinTableHDU) or \
                hdus[0].data is not None:
            problem(where, f"HDUs {[type(h).__name__ for h in hdus]}")
            return
        header = hdus[1].header
        for number, name in enumerate(names, start=1):
            kind, decimals, _, ucd = spec(name)
            form = header.get(f"TFORM{number}")
            if kind == "integer" and (form != "K" or
                                      header.get(f"TNULL{number}") != -9223372036854775808):
                problem(where, f"{name}: TFORM {form}, TNULL {header.get(f'TNULL{number}')}")
            if kind == "real":
                display = None if decimals is None else f"F{WIDTHS[name]}.{decimals}"
                if form != "D" or header.get(f"TDISP{number}") != display:
                    problem(where, f"{name}: TFORM {form}, TDISP {header.get(f'TDISP{number}')}")
            if kind == "boolean" and form != "L":
                problem(where, f"{name}: TFORM {form}")
            if kind == "text" and not form.endswith("A"):
                problem(where, f"{name}: TFORM {form}")
            if name not in LISTED and not header.comments[f"TTYPE{number}"]:
                problem(where, f"{name}: no description")
            check_description(where, name, header.get(f"TCOMM{number}"))
            check_ucd(f"{where}: {name}", header.get(f"TUCD{number}"), ucd)
        got = {}
        for name in meta:
            keyword = KEYWORDS[name]
            if keyword in header:
                got[name] = header[keyword]
                unit = META_UNITS.get(name)
                if unit and not header.comments[keyword].startswith(f"[{unit}]"):
                    problem(where, f"{keyword}: comment {header.comments[keyword]!r}")
        for name, keyword in KEYWORDS.items():
            if name not in meta and keyword in header:
                got[name] = header[keyword]
        compare_meta(where, got, meta)
    compare_rows(where, names, rows, Table.read(path, format="fits"))


def check_csv_gz(where, path, names, rows, meta):
    """A compressed CSV: the bytes of the CSV itself."""
    with gzip.open(path, "rt", encoding="utf-8", newline="") as table:
        reader = csv.DictReader(table)
        if reader.fieldnames != names or list(reader) != rows:
            problem(where, "not the CSV's rows")


def stilts(arguments):
    done = subprocess.run([STILTS] + arguments, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def check_stilts(where, path, names, rows):
    """STILTS reads the file: the values, units, UCDs and descriptions it
    sees (as the VOTable it writes of the table), and a missing value, a text
    one too, is null to it (NULL_ of the column)."""
    texts = [name for name in names if spec(name)[0] == "text"]
    commands = [f"cmd=addcol null_{name} NULL_{name}" for name in texts]
    status, out, err = stilts(["tpipe", f"in={path}"] + commands +
                              ["omode=out", "ofmt=votable-tabledata"])
    if status != 0:
        problem(where, f"stilts tpipe: {err.strip()}")
        return
    document = votable.parse(io.BytesIO(out.encode("utf-8")))
    resource_table = document.get_first_table()
    table = resource_table.to_table(use_names_over_ids=True)
    for name in texts:
        nulls = [row[name] == "" for row in rows]
        if [bool(value) for value in table[f"null_{name}"]] != nulls:
            problem(where, f"{name}: STILTS's nulls are not the CSV's empty cells")
        table.remove_column(f"null_{name}")
    compare_rows(f"{where} (stilts)", names, rows, table)
    for field in resource_table.fields:
        if field.name not in COLUMNS and field.name not in LISTED:
            continue
        check_ucd(f"{where} (stilts): {field.name}", field.ucd, spec(field.name)[3])
        check_description(f"{where} (stilts)", field.name, field.description)


def check_votlint(where, path):
    status, out, err = stilts(["votlint", path])
    if status != 0 or out.strip() or err.strip():
        problem(where, f"votlint: {(out + err).strip()}")


def catalogue_digest(catalogue):
    """The entries that name the catalogue by its content: the SHA-256 of its
    manifest, else of its vesk.cfg."""
    with open(os.path.join(catalogue, "vesk.cfg"), encoding="ascii") as config:
        prefix = config.readline().strip().strip("'")
    manifest = os.path.join(catalogue, prefix, "SHA256SUMS")
    source = manifest if os.path.exists(manifest) else os.path.join(catalogue, "vesk.cfg")
    with open(source, "rb") as digested:
        digest = hashlib.sha256(digested.read()).hexdigest()
    return {"catalogue_sha256": digest, "catalogue_sha256_of": os.path.basename(source)}


def query(vesk_find, catalogue, scratch, name, arguments, meta, by_stilts=False, listed=None):
    """Runs one query in CSV and in each format, and compares them; with
    by_stilts, STILTS reads each kind of file too; listed: the columns of a
    target list's own that the table has (LISTED)."""
    descriptions.clear()
    LISTED.clear()
    LISTED.update(listed or {})
    base = os.path.join(scratch, name)
    common = [vesk_find, "--catalogue", catalogue] + arguments
    if not run(common + ["--output", base + ".csv"]):
        return
    with open(base + ".csv", newline="") as table:
        reader = csv.DictReader(table)
        names = reader.fieldnames
        rows = list(reader)
    full_meta = {"program": "vesk-find", "version": "1.3", "shape": meta.pop("shape"),
                 "frame": "ICRS", "equinox": 2000.0} | meta
    full_meta["catalogue"] = os.path.realpath(catalogue)
    # The digest follows the catalogue, before a cross-match's counts.
    counts = {name: full_meta.pop(name) for name in ("target_count", "bad_rows")
              if name in full_meta}
    full_meta |= catalogue_digest(catalogue) | counts
    # The format from the extension, and from --format with another name.
    # The format from the extension, and from --format with another name;
    # compressed; a VOTable's rows in BINARY2. The ECSV comes first: its
    # descriptions are those of every other format.
    outputs = [(check_ecsv, [base + ".ecsv"]), (check_votable, [base + ".vot"]),
               (check_votable, [base + ".xml"]), (check_fits, [base + ".fits"]),
               (check_ecsv, ["--format", "ecsv", base + ".e.txt"]),
               (check_votable, ["--format", "votable", base + ".v.txt"]),
               (check_fits, ["--format", "fits", base + ".f.txt"]),
               (check_ecsv, [base + ".ecsv.gz"]), (check_votable, [base + ".vot.gz"]),
               (check_fits, [base + ".fits.gz"]), (check_csv_gz, [base + ".csv.gz"]),
               (check_votable, ["--votable-encoding", "binary2", base + ".b2.vot"]),
               (check_votable, ["--votable-encoding", "binary2", base + ".b2.xml.gz"])]
    # Every kind of file once, for STILTS.
    read_by_stilts = {".ecsv", ".vot", ".fits", ".ecsv.gz", ".vot.gz", ".fits.gz", ".b2.vot",
                      ".b2.xml.gz"}
    for check, words in outputs:
        path = words[-1]
        where = f"{name} {os.path.basename(path)}"
        if not run(common + words[:-1] + ["--output", path]):
            continue
        try:
            check(where, path, names, rows, full_meta)
        except Exception as error:  # a reader's refusal is a mismatch too
            problem(where, f"{type(error).__name__}: {error}")
        kind = path[len(base):]
        if STILTS and by_stilts and kind in read_by_stilts:
            check_stilts(where, path, names, rows)
            if check is check_votable:
                check_votlint(where, path)
    return len(rows)


def main():
    vesk_find, catalogue, sample, scratch = sys.argv[1:5]
    counts = {}
    counts["cone"] = query(vesk_find, catalogue, scratch, "cone",
                           ["--radius", "2d", "18:36:20", "-0:30"],
                           {"shape": "cone", "centre_ra": hours("18:36:20") * 15,
                            "centre_dec": -0.5, "radius": 2.0, "band": "combined",
                            "sort": "distance"})
    counts["offsets"] = query(vesk_find, catalogue, scratch, "offsets",
                              ["--radius", "2d", "--max", "7", "--columns",
                               "glat,id,dra,ddec,class,glon,ra,mag_blue,ra_hms", "18:36:20",
                               "-0:30"],
                              {"shape": "cone", "centre_ra": hours("18:36:20") * 15,
                               "centre_dec": -0.5, "radius": 2.0, "band": "combined",
                               "sort": "distance", "max_rows": 7, "rows_found": 9,
                               "max_cut": "yes"}, by_stilts=True)
    counts["box"] = query(vesk_find, catalogue, scratch, "box",
                          ["--box", "30m", "--columns", "dec,class,id,mag_red,ra_hms",
                           "--sort", "red", "--max", "3", "--mag-limit", "14.5", "--band",
                           "listing", "279.1d", "-0:20"],
                          {"shape": "box", "centre_ra": 279.1, "centre_dec": hours("-0:20"),
                           "half_size": 0.5, "mag_limit": 14.5, "band": "listing",
                           "sort": "red", "max_rows": 3, "rows_found": 4, "max_cut": "yes"})
    counts["empty"] = query(vesk_find, catalogue, scratch, "empty",
                            ["--radius", "1s", "--sort", "ra", "0:00", "+89:59:59"],
                            {"shape": "cone", "centre_ra": 0.0,
                             "centre_dec": hours("89:59:59"), "radius": 1 / 3600,
                             "band": "combined", "sort": "ra"})
    counts["belt"] = query(vesk_find, sample, scratch, "belt",
                           ["--box", "1.5d", "5:36", "-1:12"],
                           {"shape": "box", "centre_ra": 84.0, "centre_dec": -1.2,
                            "half_size": 1.5, "band": "combined", "sort": "catalogue"})
    counts["vega"] = query(vesk_find, sample, scratch, "vega",
                           ["--radius", "10d", "--sort", "combined", "18:36:56.3", "+38:47:01"],
                           {"shape": "cone", "centre_ra": hours("18:36:56.3") * 15,
                            "centre_dec": hours("38:47:01"), "radius": 10.0,
                            "band": "combined", "sort": "combined"})
    # A cross-match of three targets, one without a star: the target's
    # columns, a name with a comma, and a row whose star's columns are all
    # missing.
    targets = os.path.join(scratch, "targets.csv")
    with open(targets, "w", encoding="ascii") as target_list:
        target_list.write("name,ra,dec\n\"near, first\",279.07735,-1.1111111\nnone,100,50\n"
                          "second,18:36:20,-0:16:40\nbad,x,0\n")
    counts["crossmatch"] = query(vesk_find, catalogue, scratch, "crossmatch",
                                 ["--targets", targets, "--name-column", "name", "--radius",
                                  "1d", "--unmatched", "--skip-bad-rows"],
                                 {"shape": "crossmatch", "targets": os.path.realpath(targets),
                                  "ra_column": "ra", "dec_column": "dec", "name_column": "name",
                                  "radius": 1.0, "match": "all", "nearest": "no",
                                  "unmatched": "yes", "band": "combined", "sort": "target",
                                  "catalogue": None, "target_count": 3, "bad_rows": 1},
                                 by_stilts=True,
                                 listed={"name": ("text", None, None, None, None),
                                         "ra_list": ("text", None, None, None, None),
                                         "dec_list": ("text", None, None, None, None)})
    # Symmetric pairs of a list whose own columns have types, units, UCDs
    # and descriptions, which every format keeps; a missing real and
    # integer of the list's own stay missing.
    typed = os.path.join(scratch, "typed.ecsv")
    with open(typed, "w", encoding="ascii") as target_list:
        target_list.write(
            "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n"
            "# - {name: name, datatype: string}\n"
            "# - {name: ra, unit: deg, datatype: float64, meta: {ucd: pos.eq.ra;meta.main}}\n"
            "# - {name: dec, unit: deg, datatype: float64, meta: {ucd: pos.eq.dec;meta.main}}\n"
            "# - {name: Vmag, unit: mag, datatype: float64, description: V magnitude, "
            "meta: {ucd: phot.mag;em.opt.V}}\n"
            "# - {name: seen, datatype: bool}\n"
            "# - {name: obs, datatype: int64, description: times observed}\n"
            "name,ra,dec,Vmag,seen,obs\n"
            "near,279.07735,-1.1111111,5.25,True,3\n"
            "none,100.0,50.0,,False,\n"
            "second,279.0833333,-0.2777778,7.0,True,12\n"
            "third,279.1,-0.3,6.5,False,1\n")
    counts["symmetric"] = query(vesk_find, catalogue, scratch, "symmetric",
                                ["--targets", typed, "--radius", "1d", "--match", "symmetric",
                                 "--unmatched", "--columns",
                                 "target,target_ra,id,dist,n_matches,dist_next"],
                                {"shape": "crossmatch", "targets": os.path.realpath(typed),
                                 "ra_column": "ra", "dec_column": "dec", "radius": 1.0,
                                 "match": "symmetric", "nearest": "no", "unmatched": "yes",
                                 "band": "combined", "sort": "target", "catalogue": None,
                                 "target_count": 4},
                                by_stilts=True,
                                listed={"name": ("text", None, None, None, None),
                                        "ra_list": ("real", None, "deg", "pos.eq.ra;meta.main",
                                                    None),
                                        "dec_list": ("real", None, "deg",
                                                     "pos.eq.dec;meta.main", None),
                                        "Vmag": ("real", None, "mag", "phot.mag;em.opt.V",
                                                 "V magnitude"),
                                        "seen": ("boolean", None, None, None, None),
                                        "obs": ("integer", None, None, None, "times observed")})
    for name, count in counts.items():
        if count is not None and (count == 0) != (name == "empty"):
            problem(name, f"{count} rows: the check needs {'none' if name == 'empty' else 'some'}")
    for line in problems:
        print(line)
    if problems:
        return 1
    print(f"every format matches the CSV ({counts})")
    if not XMLLINT:
        print("skipped: xmllint is missing, the VOTables were not checked against the schema")
        return 77
    if not STILTS:
        print("skipped: stilts is missing, STILTS did not read the tables")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
