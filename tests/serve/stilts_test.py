#!/usr/bin/python3
"""STILTS against vesk-serve, as a user runs it: `stilts cone` gives
vesk-find's rows of the same cone, and `stilts coneskymatch` of a target
list through the service gives the same pairs as `vesk-find --targets`.

    stilts_test.py BUILD_DIR SAMPLE_DIR SCRATCH_DIR
"""

import csv
import os
import shutil
import subprocess
import unittest

import serve_support as support
from serve_support import Service

STILTS = shutil.which("stilts")
support.skip_unless(STILTS is not None, "STILTS (Debian: stilts)")

# Targets around Orion and Cygnus, one in a field without a star.
TARGETS = [(83.8221, -1.2019), (84.0533, -1.2019), (85.1897, -1.9426), (308.3, 40.25),
           (310.0, 45.28), (200.0, -60.0)]


def rows_of(path):
    with open(path, newline="") as text:
        return list(csv.DictReader(text))


class Stilts(unittest.TestCase):

    def stilts(self, *arguments):
        run = subprocess.run([STILTS, *arguments], capture_output=True, text=True,
                             timeout=support.PATIENCE * 6)
        self.assertEqual(0, run.returncode, run.stderr)

    def test_cone(self):
        directory = support.scratch("cone")
        out = os.path.join(directory, "cone.csv")
        with Service() as service:
            self.stilts("cone", "serviceurl=" + service.url, "lon=84", "lat=-1.2", "radius=2",
                        "verb=1", "out=" + out, "ofmt=csv")
        got = sorted((row["id"], row["ra"], row["dec"]) for row in rows_of(out))
        want = support.find_rows(84.0, -1.2, 2.0, ["id", "ra", "dec"])
        self.assertGreater(len(want), 5)
        self.assertEqual(len(want), len(got))
        self.assertEqual([row[0] for row in want], [row[0] for row in got])
        for (_, ra, dec), (_, got_ra, got_dec) in zip(want, got):
            self.assertAlmostEqual(float(ra), float(got_ra), places=7)
            self.assertAlmostEqual(float(dec), float(got_dec), places=7)

    def test_coneskymatch(self):
        directory = support.scratch("skymatch")
        targets = os.path.join(directory, "targets.csv")
        with open(targets, "w") as text:
            text.write("name,ra,dec\n")
            for i, (ra, dec) in enumerate(TARGETS):
                text.write(f"t{i + 1},{ra},{dec}\n")
        out = os.path.join(directory, "pairs.csv")
        with Service() as service:
            self.stilts("coneskymatch", "in=" + targets, "ifmt=csv", "ra=ra", "dec=dec",
                        "sr=0.5", "find=all", "usefoot=false", "verb=1", "parallel=3",
                        "serviceurl=" + service.url, "out=" + out, "ofmt=csv")
        got = sorted((row["name"], row["id"]) for row in rows_of(out))
        run = subprocess.run([support.FIND, "--catalogue", support.SAMPLE, "--targets", targets,
                              "--name-column", "name", "--radius", "0.5d", "--format", "csv",
                              "--target-columns", "none", "--columns", "target_name,id"], capture_output=True, text=True,
                             timeout=support.PATIENCE)
        self.assertEqual(0, run.returncode, run.stderr)
        want = sorted(tuple(row) for row in csv.reader(run.stdout.splitlines()[1:]))
        self.assertGreater(len(want), 3)
        self.assertEqual(want, got)


if __name__ == "__main__":
    support.run_tests()
