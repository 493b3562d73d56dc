#!/usr/bin/python3
"""vesk-serve's protocol as any client meets it: the cone search's tables
against vesk-find's, its statuses, the error table (each bad request its
status and a VOTable with exactly one Error INFO, which STILTS's votlint
passes where STILTS is installed, and the service answering the next
request), the limits on requests, the VOSI documents, CORS, the access log
and the stop on SIGTERM.

    protocol_test.py BUILD_DIR SAMPLE_DIR SCRATCH_DIR
"""

import io
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import unittest
import xml.etree.ElementTree as ElementTree

import serve_support as support
from serve_support import Service, body_of, status_of

VOTABLE = "{http://www.ivoa.net/xml/VOTable/v1.3}"
STILTS = shutil.which("stilts")

# Orion's belt, 2 degrees: 100 stars or so of the sample.
RA, DEC, SR = 84.0, -1.2, 2.0


def infos(document):
    """Every INFO of a VOTable: (name, value, parent's tag) in order."""
    root = ElementTree.fromstring(document)
    found = []
    for parent in root.iter():
        for child in parent:
            if child.tag == VOTABLE + "INFO":
                found.append((child.get("name"), child.get("value"),
                              parent.tag.replace(VOTABLE, "")))
    return found


def votlint(case, document):
    """Checks a document with STILTS's votlint, where it is installed."""
    if STILTS is None:
        return
    path = os.path.join(support.scratch("votlint"), "answer.vot")
    with open(path, "wb") as out:
        out.write(document)
    run = subprocess.run([STILTS, "votlint", "votable=" + path], capture_output=True, text=True,
                         timeout=support.PATIENCE * 3)
    case.assertEqual(0, run.returncode, run.stderr)
    case.assertEqual("", run.stdout + run.stderr)


class ErrorTable(unittest.TestCase):
    """Each bad request: its status, one Error INFO, the service still there."""

    def test_each_bad_request(self):
        long_line = b"GET /scs?RA=1&DEC=1&SR=1&X=" + b"9" * 9000 + b" HTTP/1.1\r\nHost: x\r\n\r\n"
        long_header = (b"GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 9000 +
                       b"\r\n\r\n")
        many_headers = (b"GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nHost: x\r\n" +
                        b"".join(b"X-%d: %s\r\n" % (i, b"b" * 100) for i in range(400)) + b"\r\n")
        big_body = (b"POST /xmatch HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\n"
                    b"Content-Length: 5000\r\n\r\n" + b"x" * 5000)

        def get(target):
            return b"GET " + target + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"

        cases = [
            ("no RA", get(b"/scs?DEC=1&SR=1"), 400, "RA is missing"),
            ("DEC=91", get(b"/scs?RA=1&DEC=91&SR=1"), 400,
             "DEC: '91' is out of range (-90 to 90 degrees)"),
            ("SR=-1", get(b"/scs?RA=1&DEC=1&SR=-1"), 400,
             "SR: '-1' is out of range (0 to 180 degrees)"),
            ("SR beyond --max-radius", get(b"/scs?RA=1&DEC=1&SR=11"), 400,
             "SR: '11' is more than this service's 10 degrees"),
            ("RA unreadable", get(b"/scs?RA=1h&DEC=1&SR=1"), 400,
             "RA: '1h' is not a number of degrees (write 12.5)"),
            ("unknown format", get(b"/scs?RA=1&DEC=1&SR=1&RESPONSEFORMAT=pdf"), 400,
             "RESPONSEFORMAT: 'pdf' is not a format (choose votable, votable-binary2, csv, tsv, "
             "ecsv, fits or html)"),
            ("request line too long", long_line, 414, None),
            ("header too long", long_header, 400, None),
            ("headers too long", many_headers, 400,
             "the request's line and headers are longer than the service takes (32768 bytes)"),
            ("body too large", big_body, 413,
             "the request's body is larger than the service takes (1024 bytes)"),
            ("up and out", get(b"/../vesk.cfg"), 400, "the path leaves the service's own"),
            ("up and out, encoded", get(b"/%2e%2e/vesk.cfg"), 400,
             "the path leaves the service's own"),
            ("up and out, deeper", get(b"/scs/%2E%2e/%2e%2E/zones/zone0000.cat"), 400,
             "the path leaves the service's own"),
            ("a file of the catalogue", get(b"/vesk.cfg"), 404, None),
            ("a zone file", get(b"/zones/zone0000.cat"), 404, None),
            ("PUT", b"PUT /scs HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405,
             "the method PUT is not served (GET and POST are)"),
            ("DELETE", b"DELETE /scs HTTP/1.1\r\nHost: x\r\n\r\n", 405,
             "the method DELETE is not served (GET and POST are)"),
            ("HEAD", b"HEAD /scs HTTP/1.1\r\nHost: x\r\n\r\n", 405, None),
            ("a body on GET", b"GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nHost: x\r\n"
             b"Content-Length: 3\r\n\r\nabc", 400, "a GET request takes no body"),
            ("not HTTP", b"\x16\x03\x01\x02\x00\x01\x00\r\n\r\n", 400, None),
        ]
        with Service("--max-upload", "1K") as service:
            for name, request, status, words in cases:
                with self.subTest(name):
                    answer = service.raw(request)
                    self.assertEqual(status, status_of(answer), answer[:300])
                    if name == "HEAD":
                        continue  # an answer to HEAD has no body
                    body = body_of(answer)
                    found = infos(body)
                    errors = [info for info in found if info[0] == "Error"]
                    self.assertEqual(1, len(errors), body)
                    self.assertEqual("VOTABLE", errors[0][2])
                    self.assertIn(("QUERY_STATUS", "ERROR", "RESOURCE"), found)
                    if words is not None:
                        self.assertEqual(words, errors[0][1])
                    votlint(self, body)
                    # The next request is answered.
                    status_next, _, _ = service.get("/scs/availability")
                    self.assertEqual(200, status_next)

    def test_a_catalogue_that_cannot_be_read(self):
        # A zone's accelerator file gone: 500, in vesk-find's words.
        directory = support.scratch("damaged")
        catalogue = os.path.join(directory, "catalogue")
        shutil.copytree(SAMPLE_COPY_FROM, catalogue)
        os.remove(os.path.join(catalogue, "zones", "zone0825.acc"))
        run = subprocess.run([support.FIND, "--catalogue", catalogue, "--radius", "1d",
                              "--degrees", "84", "-1.2"], capture_output=True, text=True,
                             timeout=support.PATIENCE)
        self.assertEqual(1, run.returncode)
        words = run.stderr.removeprefix("vesk-find: ").rstrip("\n")
        with Service(catalogue=catalogue) as service:
            status, _, body = service.get("/scs?RA=84&DEC=-1.2&SR=1")
            self.assertEqual(500, status)
            self.assertEqual([("Error", words, "VOTABLE")],
                             [info for info in infos(body) if info[0] == "Error"])
            votlint(self, body)

    def test_a_disk_that_is_not_in(self):
        # The zone of Dec -7.5 to 0 on disk 3, its star file not there: 503
        # naming the disk; the service goes on.
        directory = support.scratch("disks")
        catalogue = os.path.join(directory, "catalogue")
        shutil.copytree(SAMPLE_COPY_FROM, catalogue)
        configuration = os.path.join(catalogue, "vesk.cfg")
        with open(configuration) as text:
            lines = text.read().replace("0 zone0825.acc", "3 zone0825.acc")
        with open(configuration, "w") as text:
            text.write(lines)
        os.remove(os.path.join(catalogue, "zones", "zone0825.cat"))
        with Service(catalogue=catalogue) as service:
            status, _, body = service.get("/scs?RA=84&DEC=-1.2&SR=1")
            self.assertEqual(503, status)
            errors = [info for info in infos(body) if info[0] == "Error"]
            self.assertEqual(1, len(errors))
            self.assertTrue(errors[0][1].startswith("disk 3 is not in ("), errors[0][1])
            votlint(self, body)
            status, _, _ = service.get("/scs?RA=84&DEC=10&SR=1")
            self.assertEqual(200, status)


class Tables(unittest.TestCase):
    """The tables of the cone search, against vesk-find's of the same cone."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service("--max-rows", "50").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def test_csv_is_vesk_finds(self):
        columns = "id,ra,dec,ra_hms,dec_dms,mag_red,mag_blue,mag_combined,colour,class,dist,pa"
        run = subprocess.run([support.FIND, "--catalogue", SAMPLE, "--radius", "2d", "--degrees",
                              "--format", "csv", "--max", "50", "--columns", columns, "--sort",
                              "distance", "84", "-1.2"], capture_output=True, timeout=30)
        for word, find_format in (("csv", "csv"), ("tsv", "tsv")):
            with self.subTest(word):
                status, headers, body = self.service.get(
                    f"/scs?RA={RA}&DEC={DEC}&SR={SR}&VERB=3&SORT=distance&RESPONSEFORMAT={word}")
                self.assertEqual(200, status)
                want = subprocess.run([support.FIND, "--catalogue", SAMPLE, "--radius", "2d",
                                       "--degrees", "--format", find_format, "--max", "50",
                                       "--columns", columns, "--sort", "distance", "84", "-1.2"],
                                      capture_output=True, timeout=30).stdout
                self.assertEqual(want, body)
        self.assertEqual(0, run.returncode)

    def test_votable(self):
        status, headers, body = self.service.get(f"/scs?RA={RA}&DEC={DEC}&SR=0.5")
        self.assertEqual(200, status)
        self.assertEqual("application/x-votable+xml", headers["Content-Type"])
        self.assertEqual("*", headers["Access-Control-Allow-Origin"])
        root = ElementTree.fromstring(body)
        resources = root.findall(VOTABLE + "RESOURCE")
        self.assertEqual(1, len(resources))
        self.assertEqual("results", resources[0].get("type"))
        self.assertEqual(1, len(resources[0].findall(VOTABLE + "TABLE")))
        self.assertEqual(("QUERY_STATUS", "OK", "RESOURCE"), infos(body)[0])
        fields = root.iter(VOTABLE + "FIELD")
        ucds = [field.get("ucd") for field in fields]
        for ucd in ("ID_MAIN", "POS_EQ_RA_MAIN", "POS_EQ_DEC_MAIN"):
            self.assertEqual(1, ucds.count(ucd), ucd)
        echoed = {name: value for name, value, _ in infos(body)}
        self.assertEqual(("84.0", "-1.2", "0.5"), (echoed["RA"], echoed["DEC"], echoed["SR"]))
        rows = [tuple(cell.text for cell in row) for row in root.iter(VOTABLE + "TR")]
        want = support.find_rows(RA, DEC, 0.5,
                                 ["id", "ra", "dec", "mag_red", "mag_blue", "mag_combined", "dist"])
        self.assertEqual(want, sorted(tuple(cell or "" for cell in row) for row in rows))
        votlint(self, body)

    def test_votable_binary2(self):
        # The same table as TABLEDATA, its rows a BINARY2 stream.
        status, headers, body = self.service.get(
            f"/scs?RA={RA}&DEC={DEC}&SR=0.5&RESPONSEFORMAT=votable-binary2")
        self.assertEqual(200, status)
        self.assertIn(b"<BINARY2>", body)
        self.assertEqual(0, body.count(b"<TR>"))
        self.assertEqual(("QUERY_STATUS", "OK", "RESOURCE"), infos(body)[0])
        votlint(self, body)
        try:
            from astropy.io.votable import parse_single_table
        except ImportError:
            return
        _, _, tabledata = self.service.get(f"/scs?RA={RA}&DEC={DEC}&SR=0.5")
        binary = parse_single_table(io.BytesIO(body)).to_table()
        plain = parse_single_table(io.BytesIO(tabledata)).to_table()
        self.assertEqual(plain.colnames, binary.colnames)
        self.assertGreater(len(plain), 0)
        for name in ("id", "ra", "dec"):
            self.assertEqual(list(plain[name]), list(binary[name]))

    def test_overflow_metadata_and_empty(self):
        # MAXREC cuts: OVERFLOW, exactly MAXREC rows.
        status, _, body = self.service.get(f"/scs?RA={RA}&DEC={DEC}&SR={SR}&MAXREC=3")
        self.assertEqual(200, status)
        self.assertIn(("QUERY_STATUS", "OVERFLOW", "RESOURCE"), infos(body))
        self.assertEqual(3, body.count(b"<TR>"))
        votlint(self, body)
        # More rows than --max-rows: the service's most.
        status, _, body = self.service.get(f"/scs?RA={RA}&DEC={DEC}&SR=10&MAXREC=1000")
        self.assertEqual(50, body.count(b"<TR>"))
        # MAXREC=0 and SR=0: the columns without rows; an empty cone: no rows,
        # status OK.
        for query in ("MAXREC=0&SR=1", "SR=0", "SR=0.0001"):
            with self.subTest(query):
                status, _, body = self.service.get(f"/scs?RA={RA}&DEC={DEC}&{query}")
                self.assertEqual(200, status)
                self.assertEqual(("QUERY_STATUS", "OK", "RESOURCE"), infos(body)[0])
                self.assertEqual(0, body.count(b"<TR>"))
                self.assertEqual(7, body.count(b"<FIELD "))
                votlint(self, body)

    def test_the_other_pages(self):
        status, headers, body = self.service.get("/scs/capabilities")
        self.assertEqual(200, status)
        root = ElementTree.fromstring(body)
        urls = [element.text for element in root.iter("accessURL")]
        self.assertEqual([self.service.url, self.service.base + "/scs/availability",
                          self.service.base + "/scs/capabilities"], urls)
        status, _, body = self.service.get("/scs/availability")
        self.assertIn(b"<vosi:available>true</vosi:available>", body)
        status, headers, body = self.service.get("/")
        self.assertEqual(200, status)
        self.assertIn(b"<form id=\"search\" action=\"search\"", body)


class CrossMatch(unittest.TestCase):
    """POST /xmatch: the same table as vesk-find --targets, as a body or a form's file."""

    BELT = (b"name,ra,dec\nAlnitak,05:40:45.5,-01:56:34\nAlnilam,84.05337,-1.20192\n"
            b"Mintaka,05:32:00.4,-00:17:57\nnothing here,83.0,-3.0\n")

    def post(self, service, query, body, content_type):
        request = (b"POST /xmatch" + query + b" HTTP/1.1\r\nHost: x\r\nContent-Type: " +
                   content_type + b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        answer = service.raw(request)
        return status_of(answer), body_of(answer)

    def test_as_vesk_find(self):
        directory = support.scratch("xmatch")
        targets = os.path.join(directory, "belt.csv")
        with open(targets, "wb") as out:
            out.write(self.BELT)
        columns = "target,target_name,target_ra,target_dec,id,ra,dec,mag_red,mag_blue,mag_combined,dist"
        want = subprocess.run([support.FIND, "--catalogue", SAMPLE, "--targets", targets,
                               "--name-column", "name", "--radius", "10s", "--unmatched",
                               "--target-columns", "none", "--format", "csv", "--columns",
                               columns],
                              capture_output=True, timeout=support.PATIENCE).stdout
        # Alnilam twice: MATCH=symmetric gives its star to the first alone
        # (each row's target and star id).
        twice = os.path.join(directory, "twice.csv")
        with open(twice, "wb") as out:
            out.write(self.BELT + b"Alnilam again,84.05337,-1.20192\n")
        symmetric = subprocess.run([support.FIND, "--catalogue", SAMPLE, "--targets", twice,
                                    "--radius", "10s", "--match",
                                    "symmetric", "--unmatched", "--target-columns", "none",
                                    "--format", "csv", "--columns",
                                    "target,target_ra,target_dec,id,ra,dec"],
                                   capture_output=True, timeout=support.PATIENCE).stdout
        self.assertEqual([["1", "11000000250"], ["2", "11000000236"], ["3", "11000000207"],
                          ["4", ""], ["5", ""]],
                         [line.split(",")[0:4:3] for line in symmetric.decode().split("\n")[1:-1]])
        boundary = b"vesk-boundary"
        form = (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"RADIUS\"\r\n\r\n"
                b"10s\r\n--" + boundary + b"\r\nContent-Disposition: form-data; name=\"list\"; "
                b"filename=\"belt.csv\"\r\nContent-Type: text/csv\r\n\r\n" + self.BELT +
                b"\r\n--" + boundary + b"--\r\n")
        with Service() as service:
            status, body = self.post(
                service, b"?RADIUS=10s&NAME_COLUMN=name&UNMATCHED=yes&RESPONSEFORMAT=csv",
                self.BELT, b"text/csv")
            self.assertEqual(200, status)
            self.assertEqual(want, body)
            status, body = self.post(
                service, b"?NAME_COLUMN=name&UNMATCHED=yes&RESPONSEFORMAT=csv", form,
                b"multipart/form-data; boundary=" + boundary)
            self.assertEqual(200, status)
            self.assertEqual(want, body)
            status, body = self.post(
                service, b"?RADIUS=10s&MATCH=symmetric&UNMATCHED=yes&VERB=1&RESPONSEFORMAT=csv",
                self.BELT + b"Alnilam again,84.05337,-1.20192\n", b"text/csv")
            self.assertEqual(200, status)
            self.assertEqual(symmetric, body)
            # A VOTable answer passes votlint; a row that cannot be read is
            # 400 with its line, the file named as the target list.
            status, body = self.post(service, b"?RADIUS=10s", self.BELT, b"text/csv")
            self.assertEqual(200, status)
            votlint(self, body)
            status, body = self.post(service, b"?RADIUS=1", b"ra,dec\n1,95\n", b"text/csv")
            self.assertEqual(400, status)
            self.assertEqual([("Error", "the target list: line 2, column dec: '95' is out of range "
                               "(-90 to +90 degrees, arcminutes and arcseconds below 60)",
                               "VOTABLE")],
                             [info for info in infos(body) if info[0] == "Error"])
            status, body = self.post(service, b"", self.BELT, b"text/csv")
            self.assertEqual(400, status)
            self.assertIn(b"RADIUS is missing", body)
            # A VOTable target list, its position found by the UCDs.
            places = [("Alnitak", 85.18958333333333, -1.9427777777777777),
                      ("Alnilam", 84.05337, -1.20192), ("Mintaka", 83.00166666666667,
                                                        -0.29916666666666664),
                      ("nothing here", 83.0, -3.0)]
            rows = b"".join(b"<TR><TD>%s</TD><TD>%r</TD><TD>%r</TD></TR>" % (name.encode(), ra, dec)
                            for name, ra, dec in places)
            table = (b'<?xml version="1.0"?><VOTABLE version="1.4" '
                     b'xmlns="http://www.ivoa.net/xml/VOTable/v1.3"><RESOURCE><TABLE>'
                     b'<FIELD name="name" datatype="char" arraysize="*"/>'
                     b'<FIELD name="alpha" datatype="double" unit="deg" ucd="pos.eq.ra;meta.main"/>'
                     b'<FIELD name="delta" datatype="double" unit="deg" ucd="pos.eq.dec;meta.main"/>'
                     b"<DATA><TABLEDATA>" + rows + b"</TABLEDATA></DATA></TABLE></RESOURCE></VOTABLE>")
            status, body = self.post(
                service, b"?RADIUS=10s&NAME_COLUMN=name&UNMATCHED=yes&RESPONSEFORMAT=csv", table,
                b"application/x-votable+xml")
            self.assertEqual(200, status, body)
            self.assertEqual(want, body)


GENCAT = os.path.join(support.BUILD, "bench", "vesk-gencat") if support.BUILD else ""


@unittest.skipUnless(os.path.exists(GENCAT), "vesk-gencat is not built (-DVESK_BENCH=ON)")
class Limits(unittest.TestCase):
    """A search held up by a client that does not read: the next is refused
    503 while the thread is busy, and the time limit frees it."""

    def test_full_queue_and_time_limit(self):
        directory = support.scratch("big")
        run = subprocess.run([GENCAT, "--scale", "0.0002", "--seed", "7", "--jobs", "2",
                              os.path.join(directory, "catalogue")], capture_output=True,
                             timeout=support.PATIENCE * 3)
        self.assertEqual(0, run.returncode, run.stderr)
        with Service("--threads", "1", "--queue", "0", "--timeout", "1", "--idle-timeout", "8",
                     "--max-radius", "180",
                     catalogue=os.path.join(directory, "catalogue")) as service:
            # Every star of the sky, some 100,000 rows and 25 MB: far more
            # than the sockets hold while nobody reads.
            held = socket.socket()
            held.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            held.connect(("127.0.0.1", service.port))
            held.sendall(b"GET /scs?RA=0&DEC=0&SR=180&VERB=3 HTTP/1.1\r\nHost: x\r\n\r\n")
            time.sleep(0.5)
            status, headers, body = service.get("/scs?RA=10&DEC=10&SR=0.5")
            self.assertEqual(503, status)
            self.assertEqual("1", headers["Retry-After"])
            self.assertIn(b"<INFO name=\"Error\" value=\"the service is too busy: try again later\"/>",
                          body)
            # The time limit cancels the held search; the thread is free for
            # the next once its answer has been given up.
            started = time.monotonic()
            while True:
                status, _, _ = service.get("/scs?RA=10&DEC=10&SR=0.5")
                if status == 200 or time.monotonic() - started > 10:
                    break
                time.sleep(0.2)
            self.assertEqual(200, status)
            # Well before the 8 s after which the held connection's write
            # would give up.
            self.assertLess(time.monotonic() - started, 5)
            held.close()


class Behaviour(unittest.TestCase):
    """The service's own behaviour: slow and idle clients, the log, the stop."""

    def test_slow_and_idle_clients(self):
        with Service("--threads", "1", "--idle-timeout", "1") as service:
            # A request sent a byte at a time holds no search: a search is
            # answered meanwhile, and the slow one is let go within the idle
            # time of its first byte.
            slow = socket.create_connection(("127.0.0.1", service.port), timeout=10)
            slow.sendall(b"G")
            status, _, _ = service.get(f"/scs?RA={RA}&DEC={DEC}&SR=0.5")
            self.assertEqual(200, status)
            started = time.monotonic()
            answer = b""
            for byte in b"ET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\n":
                try:
                    slow.sendall(bytes([byte]))
                except OSError:
                    break
                time.sleep(0.2)
                if time.monotonic() - started > 6:
                    break
            slow.settimeout(5)
            try:
                answer = support.read_answer(slow)
            except OSError:
                pass
            slow.close()
            self.assertLess(time.monotonic() - started, 8)
            self.assertEqual(400, status_of(answer), answer[:200])
            self.assertIn(b"did not arrive within 1 seconds", body_of(answer))
            # A connection that sends nothing is closed after the idle time.
            idle = socket.create_connection(("127.0.0.1", service.port), timeout=10)
            started = time.monotonic()
            self.assertEqual(b"", idle.recv(100))
            self.assertLess(time.monotonic() - started, 6)
            idle.close()

    def test_access_log_and_public_url(self):
        directory = support.scratch("log")
        log = os.path.join(directory, "access.log")
        with Service("--access-log", log, "--public-url", "https://example.org/vesk/") as service:
            self.assertEqual("https://example.org/vesk/scs?", service.url)
            service.base = f"http://127.0.0.1:{service.port}"
            service.get(f"/scs?RA={RA}&DEC={DEC}&SR=0.5&MAXREC=2")
            service.get("/nothing%0Ahere")
            status, _, body = service.get("/scs/capabilities")
            self.assertIn(b"<accessURL use=\"base\">https://example.org/vesk/scs?</accessURL>",
                          body)
        # A line is written once its answer has gone out: a client may ask
        # again before it is, so the lines are compared in the order of
        # their requests.
        order = ["/scs?RA", "/nothing", "/scs/capabilities"]
        with open(log) as text:
            lines = sorted(text.read().splitlines(),
                           key=lambda line: [i for i, start in enumerate(order)
                                             if f'"GET {start}' in line][:1])
        line = r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 "GET %s" %s \d+'
        self.assertEqual(3, len(lines), lines)
        self.assertRegex(lines[0], line % (re.escape("/scs?RA=84.0&DEC=-1.2&SR=0.5&MAXREC=2"),
                                           "200 2"))
        self.assertRegex(lines[1], line % (re.escape("/nothing%250Ahere"), "404 -"))
        self.assertRegex(lines[2], line % (re.escape("/scs/capabilities"), "200 -"))

    def test_stop(self):
        service = Service()
        with service:
            status, _, _ = service.get(f"/scs?RA={RA}&DEC={DEC}&SR=0.5")
            self.assertEqual(200, status)
            started = time.monotonic()
            self.assertEqual(0, service.stop(signal.SIGINT))
            self.assertLess(time.monotonic() - started, 10)
        self.assertEqual("", service.errors)
        # A port already taken: status 1 and one line.
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            run = subprocess.run([support.SERVE, "--catalogue", SAMPLE, "--listen",
                                  f"127.0.0.1:{port}"], capture_output=True, text=True,
                                 timeout=support.PATIENCE)
        self.assertEqual(1, run.returncode)
        self.assertEqual(f"vesk-serve: 127.0.0.1:{port} cannot be listened on (the port is taken, "
                         "or the address is not this machine's)\n", run.stderr)


SAMPLE = support.SAMPLE
SAMPLE_COPY_FROM = support.SAMPLE

if __name__ == "__main__":
    support.run_tests()
