#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are the inputs of the unit and end-to-end tests: dialogue answers,
vesk.cfg and accelerator lines, limits, sexagesimal texts and small
catalogues. Run it again after changing a seed; the files are committed.
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)


def table(bins):
    return b"".join(b"%5d%12d%12d\n" % (k + 1, first, count) for k, (first, count) in enumerate(bins))


EMPTY_TABLE = table([(1, 0)] * 96)


# The free-format reader: '0' one real, '1' one character value, '2' an
# integer and a character value, '3' no values.
def list_reader():
    real = [b"12.5\n", b" 12.5 , junk\n", b"1.5-3\n", b"1e\n", b"abc\n", b",\n", b"/\n", b"2*7\n",
            b"*5\n", b"\n\n13.5\n", b"14", b"1" * 45 + b".5e-3\n", b"0*3\n", b"3*\n", b"-.5d+2\n"]
    chars = [b"'cat/'\n", b"E:\\ZONES\\\n", b"d:/cat/\n", b"'d:/cat/'\n", b"/x\n", b"''\n",
             b"'It''s'\n", b"'a\\\nb'\n", b"x" * 85 + b"\n", b"\"a'b\"\n", b"'open\n", b"2*'ab'\n",
             b"12abc\n", b"0*x\n"]
    pairs = [b"3 zone0075.acc\n", b"3,zone0075.acc\n", b"3 , zone0075.acc\n", b"3\nzone0075.acc\n",
             b"2.9 x\n", b"3 /\n", b"3 'a b'\n", b"3 zone0075.acc extra", b"x zone0001.acc\n",
             b"2*\n", b"0 zone0075.acc\r\n-1 zone0150.acc\r\n", b",zone0075.acc\n",
             b"12 zone0075.acc\x1a3 zone0150.acc\n"]
    none = [b"\nanything\n", b"", b"abc", b"\r\n\r\n", b"\x00\xff\n"]
    write("list_reader", [b"0" + s for s in real] + [b"1" + s for s in chars] +
          [b"2" + s for s in pairs] + [b"3" + s for s in none])


# The layout reads: '0' "(A)" into 64 characters, '1' "(5X,2I12)".
def layout_reader():
    answers = [b"12:30:00\n-45 30\n2\n14\n", b"x" * 70 + b"\n", b"12:30", b"\r\n", b"\n\n",
               b"a\x00b\xfe\n"]
    lines = [b"%5d%12d%12d\n" % (1, 1, 120), b"abcde7,8\n", b"\n", b"abcde  1 2\n", b"abcde12a\n",
             b"    1           1", EMPTY_TABLE, b"    1 -2147483648 99999999999\n",
             b"    1           1           1\r\n", b"    1\n"]
    write("layout_reader", [b"0" + s for s in answers] + [b"1" + s for s in lines])


def limit_rule():
    write("limit_rule", [b"12", b"12.5", b"1.5e1", b"12,5", b"  -3", b"", b"12a", b"-s", b"1 2.5",
                         b"5-1", b"E5", b"1e", b"15", b"99.99", b"-0", b"1d-2", b"9" * 64,
                         b"1.5 e 1", b"+", b"--1", b"1..2"])


def hms():
    write("hms", [b"12:30:45.25", b"12 30 45", b"12,30,45", b"12:30.5", b" 12:30", b"12  30",
                  b"12:30S", b"S12:30", b"-12:30", b"12:-30", b"-0:30", b"N45", b"E10", b"+12",
                  b"12-30", b"1e5", b"12h30m", b"12:30:45:10", b"12.5.5", b"12\t30", b"",
                  b"12:30:00" + b" " * 56, b"\xb012"])


# vesk.cfg and an accelerator file: two bytes give the length of vesk.cfg.
def zone_config():
    good = table([(1, 0)] * 49 + [(1, 2)] + [(3, 0)] * 46)
    entry = b"0 zone0075.acc\n"
    cases = [
        (b"'cat/'\n" + entry, good),
        (b"'cat/'\n" + entry, EMPTY_TABLE[:-30]),  # 95 lines
        (b"'cat/'\n" + entry, EMPTY_TABLE[:10] + b"x" + EMPTY_TABLE[11:]),
        (b"'cat/'\n" + entry, good[:-1]),  # no final line end
        (b"'cat/'\n" + entry, good + b"   97           1           1\n"),
        (b"\n", good),
        (b"/data/zones/\n" + entry, good),
        (b"'cat/'\nx zone0001.acc\n" + entry, good),
        (b"'cat/'\n3 ZONE0075.ACC\n", good),
        (b"'" + b"d" * 69 + b"'\n" + entry, good),
        (b"''\n12 zone0075.acc\n", good),
        (b"'cat/'\n" + entry[:-1], good),
        (b"'cat/\n" + entry, good),
        (b",\n" + entry, good),
        (b"'cat/'\n,zone0075.acc\n" + entry, good),
        (b"cat/\r\n3 zone0150.acc\r\n0 zone0075.acc\r\n", good.replace(b"\n", b"\r\n")),
        (b"'cat/'\n" + entry, b""),
    ]
    write("zone_config", [struct.pack(">H", len(c)) + c + a for c, a in cases])


# Whole queries. A header of 13 bytes, then one block per zone band.
def header(flags, alpha, delta, size, limit=(15, 0), south=False):
    return bytes([flags, *alpha, 1 if south else 0, *delta, *size, *limit])


def edge(which, offset, mag, segment=0):
    return bytes([0 | which << 2 | segment << 7, offset & 0xFF]) + mag


def around(shift, dra, dspd, mag, segment=0):
    return bytes([1 | shift << 2 | segment << 7]) + struct.pack(">hh", dra, dspd) + mag


def anywhere(ra, spd, mag):
    return bytes([2]) + struct.pack(">ii", ra, spd) + mag


def same_ra(dspd, mag):
    return bytes([3]) + struct.pack(">h", dspd) + mag


def zone(records, flags=16, changes=(), disk=None, length=None):
    out = bytes([flags | (64 if disk is not None else 0)])
    if disk is not None:
        out += bytes([disk])
    out += bytes([len(records)]) + b"".join(records) + bytes([len(changes)])
    for where, how, value in changes:
        out += bytes([where, how]) + value
    if length is not None:
        out += struct.pack(">H", length)
    return out


PLAIN = b"\x00"  # plain lines: the magnitude byte only gives the sign


def word(w):
    return b"\x00" + struct.pack(">i", w)


def named(i):
    return bytes([1 | i << 2])


def whole_query():
    typical = (12, 30, 0), (20, 15, 0), (0, 30, 0)
    box = [edge(0, 0, PLAIN), edge(0, -1, PLAIN), edge(1, 0, PLAIN), edge(1, 1, PLAIN),
           edge(2, 0, PLAIN), edge(2, -1, PLAIN), edge(3, 0, PLAIN), edge(3, 1, PLAIN),
           around(6, 10, -10, b"\x01"), same_ra(3, PLAIN)]
    mags = [around(5, i * 7 - 20, 3 - i, named(i)) for i in range(16)] + [
        around(4, 5, 5, word(-131123)), around(4, 6, 5, b"\x02" + struct.pack(">hh", 123, 131))]
    seeds = [
        header(0, *typical, south=True) + zone(box),
        header(1, *typical, south=True) + zone(mags),
        header(2, *typical, south=True) + zone(mags),
        header(3, *typical, south=True) + zone(mags, flags=0),
        header(4, *typical, south=True) + zone(box),
        header(5, *typical, south=True) + zone(mags),
        header(8, *typical, south=True) + zone(box, disk=3),
        # alpha 0, delta 0, size 1: two segments and the bands of zones 825 and 900
        header(0, (0, 0, 0), (0, 0, 0), (1, 0, 0)) +
        zone([edge(0, 0, PLAIN, 0), edge(1, 0, PLAIN, 1), around(3, 1, -1, PLAIN, 1)]) +
        zone([edge(3, 0, PLAIN, 0), around(2, 0, 0, PLAIN, 1)]),
        # damage: a cut star file, a count below zero, a first record past the end
        header(0, *typical, south=True) + zone(box, flags=16 | 32, length=40),
        header(0, *typical, south=True) + zone(box, flags=16 | 32, length=200),
        header(0, *typical, south=True) + zone(box, changes=[(49 | 128, 3, b"\x01")]),
        header(0, *typical, south=True) + zone(box, changes=[(49, 3, b"\x00")]),
        header(1, *typical, south=True) + zone(mags, changes=[(49 | 128, 1, b"\x05")]),
        header(0, *typical, south=True) + zone(box, flags=16 | 3),
        header(0, *typical, south=True) + zone(box, flags=16 | 12),
        header(0, *typical, south=True) + zone([anywhere(67500000, 25110000, PLAIN)] * 3),
        # size 0; a box at the pole that covers every right ascension
        header(0, (12, 0, 0), (0, 0, 0), (0, 0, 0)),
        header(0, (12, 0, 0), (89, 59, 0), (1, 0, 0)) + zone(box),
    ]
    write("whole_query", seeds)


# CSV rows of stars, as vesk-mkcat reads them.
# The first byte: the delimiter (bits 0-1: comma, semicolon, tab, blanks), no
# comment lines (bit 2), the columns (bits 3-4); the second where the text is
# cut in two.
def csv_star():
    texts = [
        (0, b"ra_deg,dec_deg,blue_mag,red_mag\n10,1,5.5,5.0\n3.75,2,,6.0\n"),
        (0, b"83.001667,-0.299083,2.1,2.3,stars.dat:L86,\"del Ori, Mintaka\"\n"),
        (0, b"360,0,1,1\n359.9999999,-90,,\n0,90,98.95,0.04\n"),
        (0, b"\"1\"\"0\",5,,\r\n\n\n \t 12 , -5 ,1,2\n"),
        (0, b"x,1,2,3\n1,91,2,3\n1,2,3\n1,2,3,4,5,6\n\"open,1,2,3\n"),
        (0, b"1e2,-1.5e1,.5,5.\n-0,+0,0099.94,1.25\n"),
        (0, b"\xef\xbb\xbf# comment\nra,dec,b,r\n  # 1,2,3,4\n1,2,nan,NaN\n"),
        (1, b"ra;dec;b;r\n10,5;1;5;5\n"),
        (2, b"HIP\tVmag\tRAdeg\tDEdeg\tBmag\n1\t5.0\t10\t1\t5.5\n"),
        (3 | 8, b"  1  5.0 10 1 5.5\n 2 \"\" 11 -1 nan\n"),
        (4 | 16, b"#1,2,3,4\n1,2,3,4\n"),
    ]
    seeds = [bytes([control, cut]) + text for control, text in texts for cut in (0, 128, 255)]
    write("csv_star", seeds)


# Positions and angles as vesk-find reads them.
def position_text():
    seeds = [b"18:36:56.3", b"18 36 56.3", b"18h36m56.3s", b"279.2346d", b"+38:47:01", b"-0:30",
             b"38d47m01s", b"38.7836", b"-00 17 56.70", b"0.5d", b"0.5", b"30m", b"30'", b"45s",
             b"45\"", b"90", b"-90", b"23:59:59.999", b"24", b"1e5", b"", b" 12:30", b"12:60",
             b"5:35:00.0000000001", b"180d", b"0d"]
    write("position_text", seeds)


# Target lists of vesk-find: the first byte picks the delimiter (even: a
# comma, odd: a tab).
def target_list():
    lists = [
        b"name,ra,dec,r\n\"M 31, \"\"Andromeda\"\"\",10.6847,41.2687,5\n\nVega,18:36:56.3,+38:47:01,30m\n",
        b"ra,dec\n279.2346d,-0:30\n1.5e-05,-2E1\n360,91\nx,\n\"open,1\n",
        b"RA,DEC,radius\n0,90,0\n359.9999999,-90,181d\n12h,0,45\"\n",
    ]
    tabs = [b"ra\tdec\tname\n10\t-20\tA, B\n\t\t\n \"x\ty\" \t2 \t\n"]
    write("target_list", [b"0" + s for s in lists] + [b"1" + s for s in tabs])


def cone_request():
    write("cone_request", [
        b"RA=84&DEC=-1.2&SR=0.5",
        b"ra=+10.5&Dec=-1e-1&sr=0.25&VERB=3&MAXREC=7&RESPONSEFORMAT=text/csv&mag_limit=12.5"
        b"&BAND=red&SORT=distance",
        b"RA=360&DEC=91&SR=-1&RA=2&VERB=4&MAXREC=99999999999999999999999",
        b"ra=18:36:56.3&dec=+38:47:01&radius=30&unit=arcsec&format=chart",
        b"ra=279.2346d&dec=-5&radius=1&unit=deg&format=html&x=\"\x00\xff%",
    ])


# FITS tables: cards of 80 characters in blocks of 2880 bytes.
def card(keyword, value=None):
    text = keyword.ljust(8) + ("= " + value if value is not None else "")
    return text.ljust(80).encode("ascii")


def quoted(text):
    return "'" + text.ljust(8) + "'"


def number(n):
    return str(n).rjust(20)


def blocks(data, fill=b" "):
    return data + fill * (-len(data) % 2880)


def fits_file(columns, rows, ascii=False, extra=()):
    """columns: (name, tform, unit, width); rows: the bytes of each row."""
    primary = (card("SIMPLE", "T".rjust(20)) + card("BITPIX", number(8)) + card("NAXIS", number(0))
               + card("EXTEND", "T".rjust(20)) + card("END"))
    width = sum(c[3] for c in columns)
    header = (card("XTENSION", quoted("TABLE" if ascii else "BINTABLE")) + card("BITPIX", number(8))
              + card("NAXIS", number(2)) + card("NAXIS1", number(width))
              + card("NAXIS2", number(len(rows))) + card("PCOUNT", number(0))
              + card("GCOUNT", number(1)) + card("TFIELDS", number(len(columns))))
    at = 1
    for i, (name, form, unit, size) in enumerate(columns, 1):
        header += card("TTYPE%d" % i, quoted(name)) + card("TFORM%d" % i, quoted(form))
        if ascii:
            header += card("TBCOL%d" % i, number(at))
        if unit:
            header += card("TUNIT%d" % i, quoted(unit))
        at += size
    for keyword, value in extra:
        header += card(keyword, value)
    header += card("END")
    return blocks(primary) + blocks(header) + blocks(b"".join(rows), b"\0")


def fits_table():
    columns = [("ra", "D", "deg", 8), ("dec", "E", "deg", 4), ("name", "8A", "", 8),
               ("r", "J", "arcsec", 4)]
    rows = [struct.pack(">df8si", 10.6847, 41.27, b"M31", 5),
            struct.pack(">df8si", float("inf"), float("nan"), b"", -999)]
    good = fits_file(columns, rows, extra=[("TNULL4", number(-999))])
    # The header that crashed cfitsio 4.2.0: a text value without quotes.
    crash = good.replace(card("TTYPE1", quoted("ra")), card("TTYPE1", "x" * 70))
    wide = good.replace(card("TFORM3", quoted("8A")), card("TFORM3", quoted("100000000000A")))
    ascii = fits_file([("ra", "F10.4", "deg", 10), ("dec", "E12.5", "", 12), ("name", "A6", "", 6)],
                      [b"   10.6847 4.12700E+01M31   ", b"  279.2346-3.85000E+01Vega  "], ascii=True)
    arrays = fits_file([("v", "3D", "", 24), ("p", "1PD(4)", "", 8), ("s", "8A", "", 8)],
                       [struct.pack(">3d", 1, 2, 3) + struct.pack(">ii", 0, 0) + b"text\0\0\0\0"],
                       extra=[("TDIM1", quoted("(3)"))])
    write("fits_table", [good, crash, wide, ascii, arrays])


# Tables of text and XML: the first byte picks the format (its two low bits:
# CSV, TSV, VOTable, ECSV) and the rule of the header line (the next two).
def table_text():
    csv = [b"id,ra,dec,Bmag,Rmag\n1,10.5,1.25,5.5,null\n2,\"200.25\",-45.5,--,N/A\n",
           b"ra;dec;name\n12:30:00;-05 23 28;\"a;b\"\n\"open\n",
           b"#Column\tRAJ2000\t(F8.4)\tRA\t[ucd=pos.eq.ra;meta.main]\nRAJ2000\tDEJ2000\n"
           b"deg\tdeg\n--------\t--------\n10.5\t1.25\n"]
    votable = [b"<?xml version='1.0'?><VOTABLE><RESOURCE><TABLE>"
               b"<FIELD name='ra' datatype='double' ucd='pos.eq.ra;meta.main' unit='deg'/>"
               b"<FIELD name='n' datatype='char' arraysize='*'><VALUES null='x'/></FIELD>"
               b"<DATA><TABLEDATA><TR><TD>10.5</TD><TD>a &amp; b</TD></TR><TR><TD/><TD>x</TD></TR>"
               b"</TABLEDATA></DATA></TABLE></RESOURCE></VOTABLE>",
               b"<VOTABLE><TABLE><FIELD name='a' datatype='int'/><FIELD name='b' datatype='char' "
               b"arraysize='3'/><FIELD name='c' datatype='double' arraysize='2*'/><DATA><BINARY2>"
               b"<STREAM encoding='base64'>AAAAAAdhYmMAAAACP/AAAAAAAABAAAAAAAAAAA==</STREAM>"
               b"</BINARY2></DATA></TABLE></VOTABLE>"]
    ecsv = [b"# %ECSV 1.0\n# ---\n# datatype:\n# - {name: ra, unit: deg, datatype: float64}\n"
            b"# - {name: n, datatype: string}\n# schema: astropy-2.0\nra n\n10.5 \"a b\"\n\"\" x\n",
            b"# %ECSV 1.0\n# ---\n# datatype:\n# - name: ra\n#   datatype: float64\n"
            b"# delimiter: ','\nra\n1\n"]
    seeds = [bytes([0]) + s for s in csv] + [bytes([5]) + s for s in csv]
    seeds += [bytes([1]) + csv[2], bytes([2]) + votable[0], bytes([2]) + votable[1]]
    seeds += [bytes([3]) + s for s in ecsv]
    write("table_text", seeds)


if __name__ == "__main__":
    list_reader()
    layout_reader()
    limit_rule()
    hms()
    zone_config()
    whole_query()
    csv_star()
    position_text()
    target_list()
    cone_request()
    fits_table()
    table_text()
