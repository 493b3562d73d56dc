#!/usr/bin/python3
"""Hostile target names through every table format of vesk-find, read back
by astropy and (where it is installed) pandas: each name as it went in, or
changed in the one way the README lists for that format and reader.

    read_names.py VESK_FIND CATALOGUE SCRATCH

Writes SCRATCH/targets.csv, a cross-match table of it in each format, and
reads them back. Exit status 0 when every name reads back as it should, 1
with a line per mismatch, 77 when astropy cannot be imported (the check is
skipped).
"""

import csv
import os
import re
import subprocess
import sys
import warnings

try:
    from astropy.table import Table
except ImportError as error:
    print(f"skipped: astropy cannot be imported ({error})")
    sys.exit(77)
try:
    import pandas
except ImportError:
    pandas = None

warnings.simplefilter("ignore")

REPLACEMENT = "\ufffd"

# The names as the target list holds them (bytes), and as vesk-find takes
# them: the list's reader drops blanks at either end, and each stray byte
# and each NUL is U+FFFD.
NAMES = [
    (b"plain", "plain"),
    (b"two  inner  blanks", "two  inner  blanks"),
    (b"  outer blanks  ", "outer blanks"),
    (b"tab\there", "tab\there"),
    (b"line\nend", "line\nend"),
    (b"cr\rhere", "cr\rhere"),
    (b"crlf\r\nhere", "crlf\r\nhere"),
    (b"vt\x0bhere", "vt\x0bhere"),
    (b"ff\x0chere", "ff\x0chere"),
    (b"fs\x1chere", "fs\x1chere"),
    (b"gs\x1dhere", "gs\x1dhere"),
    (b"rs\x1ehere", "rs\x1ehere"),
    ("nel\u0085here".encode(), "nel\u0085here"),
    ("ls\u2028here".encode(), "ls\u2028here"),
    ("ps\u2029here".encode(), "ps\u2029here"),
    (b"esc\x1b[31mred", "esc\x1b[31mred"),
    (b"bell\x07", "bell\x07"),
    (b"del\x7f", "del\x7f"),
    (b"back\\slash", "back\\slash"),
    (b"back\\nslash", "back\\nslash"),
    (b"com,ma", "com,ma"),
    (b'qu"ote', 'qu"ote'),
    (b"semi;colon", "semi;colon"),
    (b"#hash", "#hash"),
    (b"NA", "NA"),
    (b"nan", "nan"),
    (b"null", "null"),
    (b"''", "''"),
    (b"<tag>&amp;", "<tag>&amp;"),
    (b"]]>", "]]>"),
    (b"key: value", "key: value"),
    (b"- item", "- item"),
    ("caf\u00e9".encode(), "caf\u00e9"),
    ("\u65e5\u672c\u8a9e".encode(), "\u65e5\u672c\u8a9e"),
    ("emoji\U0001f600".encode(), "emoji\U0001f600"),
    ("rtl\u202eevil".encode(), "rtl\u202eevil"),
    ("zero\u200bwidth".encode(), "zero\u200bwidth"),
    ("bom\ufeffhere".encode(), "bom\ufeffhere"),
    (b"x" * 100, "x" * 100),
    (b"=1+1", "=1+1"),
    (b"nul\x00byte", "nul" + REPLACEMENT + "byte"),
    (b"bad\xffbyte", "bad" + REPLACEMENT + "byte"),
    (b"cut\xe2\x82", "cut" + REPLACEMENT * 2),
]

# What readers take for line ends inside a quoted field, and give as "\n".
LINE_BREAKS = ["\r\n", "\r", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029"]


def is_utf8(raw):
    try:
        raw.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def csv_by_astropy(name):
    for mark in LINE_BREAKS:
        name = name.replace(mark, "\n")
    return name


def escaped(name):
    """vesk-find's backslash escapes for TSV and the text table."""
    out = []
    for c in name:
        code = ord(c)
        if c == "\\":
            out.append("\\\\")
        elif c in "\t\n\r":
            out.append({"\t": "\\t", "\n": "\\n", "\r": "\\r"}[c])
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02X}")
        elif 0x80 <= code <= 0x9F or code in (0x2028, 0x2029):
            out.append(f"\\u{code:04X}")
        else:
            out.append(c)
    return "".join(out)


def unescaped(text):
    def one(match):
        s = match.group(0)
        simple = {"\\\\": "\\", "\\t": "\t", "\\n": "\n", "\\r": "\r"}
        if s in simple:
            return simple[s]
        return chr(int(s[2:], 16))

    return re.sub(r"\\\\|\\[tnr]|\\x[0-9A-F]{2}|\\u[0-9A-F]{4}", one, text)


def text_cell(name):
    shown = escaped(name)
    return shown if len(shown) <= 64 else shown[:63] + "\u2026"


def xml_held(name):
    return "".join(
        REPLACEMENT if ord(c) < 0x20 and c not in "\t\n\r" else c for c in name).strip()


def fits_held(name):
    return "".join(c if 0x20 <= ord(c) <= 0x7E else "?" for c in name).rstrip()


def fixed_width_spans(header):
    """The spans of a text table's right-aligned columns, from its header."""
    spans = []
    start = 0
    for match in re.finditer(r"\S+", header):
        spans.append((start, match.end()))
        start = match.end() + 2
    return spans


def main():
    vesk_find, catalogue, scratch = sys.argv[1:4]
    targets = os.path.join(scratch, "targets.csv")
    with open(targets, "wb") as out:
        out.write(b"name,ra,dec\n")
        for i, (raw, _) in enumerate(NAMES):
            out.write(b'"' + raw.replace(b'"', b'""') + b'",' + str(10 + i).encode() + b",10\n")
    wanted = [name for _, name in NAMES]
    problems = []

    def check(label, got, expect):
        if len(got) != len(wanted):
            problems.append(f"{label}: {len(got)} names for {len(wanted)} targets")
            return
        for i, (g, w) in enumerate(zip(got, wanted)):
            if g != expect(w):
                problems.append(f"{label}: target {i + 1}: {expect(w)!r} read as {g!r}")

    files = {}
    for extension in ["csv", "tsv", "txt", "ecsv", "vot", "fits"]:
        path = os.path.join(scratch, "names." + extension)
        run = subprocess.run(
            [vesk_find, "--catalogue", catalogue, "--targets", targets, "--name-column", "name",
             "--ra-unit", "deg", "--radius", "1s", "--unmatched", "--columns", "target,target_name",
             "--target-columns", "none", "--output", path], capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"{extension}: vesk-find ended with {run.returncode}: {run.stderr}")
            continue
        files[extension] = path
        cleaned = sum(1 for raw, _ in NAMES if b"\0" in raw or not is_utf8(raw))
        note = (f"vesk-find: {targets}: {cleaned} names hold bytes that are not UTF-8 or NUL "
                "bytes, each written as U+FFFD\n")
        if note not in run.stderr:
            problems.append(f"{extension}: no note of the names changed: {run.stderr!r}")

    def names_of(table):
        return [str(v) for v in table["target_name"]]

    def text_spans():
        with open(files["txt"], encoding="utf-8") as text:
            return fixed_width_spans(text.readline().rstrip("\n"))

    readers = [
        ("csv", "astropy", lambda: names_of(Table.read(files["csv"], format="ascii.csv")),
         csv_by_astropy),
        ("csv", "pandas", lambda: list(pandas.read_csv(
            files["csv"], dtype=str, keep_default_na=False)["target_name"]), lambda n: n),
        ("tsv", "astropy", lambda: [unescaped(n) for n in names_of(
            Table.read(files["tsv"], format="ascii.tab"))], lambda n: n),
        ("tsv", "pandas", lambda: [unescaped(n) for n in pandas.read_csv(
            files["tsv"], sep="\t", dtype=str, keep_default_na=False,
            quoting=csv.QUOTE_NONE)["target_name"]], lambda n: n),
        ("txt", "astropy", lambda: names_of(Table.read(
            files["txt"], format="ascii.fixed_width_no_header", data_start=1,
            col_starts=[s for s, _ in text_spans()], col_ends=[e - 1 for _, e in text_spans()],
            names=["target", "target_name"], delimiter=None, encoding="utf-8")), text_cell),
        ("txt", "pandas", lambda: list(pandas.read_fwf(
            files["txt"], colspecs=text_spans(), dtype=str, keep_default_na=False,
            names=["target", "target_name"], skiprows=1, encoding="utf-8")["target_name"]),
         text_cell),
        ("ecsv", "astropy", lambda: names_of(Table.read(files["ecsv"], format="ascii.ecsv")),
         csv_by_astropy),
        ("vot", "astropy", lambda: names_of(Table.read(files["vot"], format="votable")),
         xml_held),
        ("fits", "astropy", lambda: names_of(Table.read(files["fits"])), fits_held),
    ]
    for extension, reader, read, expect in readers:
        if extension not in files or (reader == "pandas" and pandas is None):
            continue
        label = f"{extension}, {reader}"
        try:
            got = read()
        except Exception as error:  # pylint: disable=broad-except
            problems.append(f"{label}: cannot be read: {type(error).__name__}: {error}")
            continue
        check(label, got, expect)

    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
