"""What the tests of vesk-serve share: the service started on a free port of
the loopback address and always stopped, raw HTTP requests, vesk-find's rows
of a cone, and the skip of a test whose client is not installed.

Every test script takes the same arguments:

    SCRIPT BUILD_DIR SAMPLE_DIR SCRATCH_DIR

and exits 0 when every check passes, 1 when one fails, 77 when what it
tests with is not installed (ctest counts it skipped).
"""

import csv
import io
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

SKIPPED = 77

BUILD, SAMPLE, SCRATCH = (os.path.abspath(a) for a in sys.argv[1:4]) if len(sys.argv) >= 4 else (
    None, None, None)
SERVE = os.path.join(BUILD, "vesk-serve") if BUILD else None
FIND = os.path.join(BUILD, "vesk-find") if BUILD else None

# The time a test waits for anything of the service's, in seconds.
PATIENCE = 20


def skip_unless(condition, what):
    """Ends the script as skipped when condition is false."""
    if not condition:
        print(f"skipped: {what} is not installed")
        sys.exit(SKIPPED)


def scratch(name):
    """A new empty directory for one test."""
    os.makedirs(SCRATCH, exist_ok=True)
    return tempfile.mkdtemp(prefix=name + "-", dir=SCRATCH)


class Service:
    """vesk-serve on 127.0.0.1 and a port the system picks, for a with
    block: started with the options given (the sample catalogue unless
    --catalogue is among them), stopped by SIGTERM at the end (killed when
    it does not stop in time), its exit status and error stream kept."""

    def __init__(self, *options, catalogue=None):
        self.arguments = [SERVE, "--listen", "127.0.0.1:0"]
        if "--catalogue" not in options:
            self.arguments += ["--catalogue", catalogue or SAMPLE]
        self.arguments += list(options)
        self.process = None
        self.url = None  # the cone search's URL, as the start-up line gives it
        self.base = None
        self.status = None
        self.errors = ""

    def __enter__(self):
        self.process = subprocess.Popen(self.arguments, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            line = self.process.stderr.readline().decode()
            found = re.fullmatch(r"vesk-serve: cone search at (\S+/scs\?)\n", line)
            if not found:
                raise AssertionError(f"no start-up line: {line!r}")
            self.url = found.group(1)
            self.base = self.url[:-len("/scs?")]
            # The port the service listens on, whatever --public-url says.
            self.port = self.listening_port()
        except BaseException:
            self.stop()
            raise
        return self

    def listening_port(self):
        parsed = urllib.parse.urlsplit(self.url)
        if "--public-url" not in self.arguments:
            return parsed.port
        # Behind --public-url the start-up line names the proxy: find the
        # socket in the process's own table.
        inodes = set()
        for fd in os.listdir(f"/proc/{self.process.pid}/fd"):
            try:
                target = os.readlink(f"/proc/{self.process.pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        with open("/proc/net/tcp") as table:
            for row in table.readlines()[1:]:
                fields = row.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
        raise AssertionError("the service listens on no port")

    def stop(self, signal_number=signal.SIGTERM):
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else None
        self.process.send_signal(signal_number)
        try:
            self.status = self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.status = self.process.wait()
        self.errors = self.process.stderr.read().decode()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.status

    def __exit__(self, *exception):
        self.stop()
        return False

    def get(self, path_and_query, headers=None):
        """GET of the service's own: (status, headers, body bytes)."""
        request = urllib.request.Request(self.base + path_and_query, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
                return answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def raw(self, data, read=True, timeout=PATIENCE):
        """Sends bytes as they stand on a new connection and gives what comes
        back until the service closes it (or the first answer, for a
        keep-alive one)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as connection:
            connection.sendall(data)
            if not read:
                return b""
            return read_answer(connection)


def read_answer(connection):
    """One HTTP answer read from a socket: its whole bytes."""
    data = b""
    while b"\r\n\r\n" not in data:
        piece = connection.recv(65536)
        if not piece:
            return data
        data += piece
    head, _, body = data.partition(b"\r\n\r\n")
    length = re.search(rb"(?i)\r\ncontent-length: *(\d+)", head)
    chunked = re.search(rb"(?i)\r\ntransfer-encoding: *chunked", head)
    while True:
        if length and len(body) >= int(length.group(1)):
            break
        if chunked and body.endswith(b"0\r\n\r\n"):
            break
        piece = connection.recv(65536)
        if not piece:
            break
        body += piece
    return head + b"\r\n\r\n" + body


def status_of(answer):
    found = re.match(rb"HTTP/1\.[01] (\d{3}) ", answer)
    return int(found.group(1)) if found else None


def body_of(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    if re.search(rb"(?i)\r\ntransfer-encoding: *chunked", head):
        plain = b""
        while body:
            size_line, _, rest = body.partition(b"\r\n")
            size = int(size_line, 16)
            if size == 0:
                break
            plain += rest[:size]
            body = rest[size + 2:]
        return plain
    return body


def find_rows(ra_deg, dec_deg, radius_deg, columns, *options, catalogue=None):
    """vesk-find's rows of a cone (centre and radius in degrees), each a
    tuple of the columns' texts, sorted."""
    arguments = [FIND, "--catalogue", catalogue or SAMPLE, "--degrees", "--radius",
                 repr(float(radius_deg)) + "d", "--format", "csv", "--columns",
                 ",".join(columns), *options, "--", repr(float(ra_deg)), repr(float(dec_deg))]
    run = subprocess.run(arguments, capture_output=True, text=True, timeout=PATIENCE)
    if run.returncode != 0:
        raise AssertionError(f"vesk-find failed: {run.stderr}")
    reader = csv.reader(io.StringIO(run.stdout))
    next(reader)
    return sorted(tuple(row) for row in reader)


def run_tests():
    """Runs the script's tests; the exit status as the script gives it."""
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0)
