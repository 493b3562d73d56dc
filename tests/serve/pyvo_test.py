#!/usr/bin/python3
"""pyvo's cone search of vesk-serve, as a user writes it: the rows equal
vesk-find's of the same cone, each with its position and id; a bad request
is pyvo's DALQueryError with the service's words.

    pyvo_test.py BUILD_DIR SAMPLE_DIR SCRATCH_DIR
"""

import unittest

import serve_support as support
from serve_support import Service

try:
    import pyvo
    from astropy.coordinates import SkyCoord
    import astropy.units as u
except ImportError:
    support.skip_unless(False, "pyvo (Debian: python3-pyvo)")

COLUMNS = ["id", "ra", "dec", "mag_red", "mag_blue", "mag_combined", "dist"]


class PyvoSearch(unittest.TestCase):

    def test_rows_equal_vesk_finds(self):
        with Service() as service:
            for ra, dec, radius in ((84.0, -1.2, 2.0), (279.2346, 38.7836, 3.0),
                                    (0.5, 89.5, 5.0)):
                with self.subTest(ra=ra, dec=dec):
                    results = pyvo.dal.SCSService(service.url).search(
                        pos=SkyCoord(ra, dec, unit="deg"), radius=radius * u.deg)
                    table = results.to_table()
                    self.assertEqual(COLUMNS, table.colnames)
                    got = sorted(
                        (str(row["id"]), f"{row['ra']:.7f}", f"{row['dec']:.7f}",
                         "" if row["mag_red"] is None or str(row["mag_red"]) == "--"
                         else f"{row['mag_red']:.1f}",
                         "" if str(row["mag_blue"]) == "--" else f"{row['mag_blue']:.1f}",
                         "" if str(row["mag_combined"]) == "--"
                         else f"{row['mag_combined']:.2f}",
                         f"{row['dist']:.3f}") for row in table)
                    want = support.find_rows(ra, dec, radius, COLUMNS)
                    self.assertGreater(len(want), 5)
                    self.assertEqual(want, got)
                    # The protocol's own names of a record.
                    first = results[0]
                    self.assertEqual(int(table["id"][0]), int(first.id))
                    self.assertAlmostEqual(float(table["ra"][0]), first.pos.ra.deg, places=7)
                    self.assertAlmostEqual(float(table["dec"][0]), first.pos.dec.deg, places=7)

    def test_a_bad_request(self):
        with Service() as service:
            with self.assertRaises(pyvo.dal.DALQueryError) as raised:
                pyvo.dal.SCSService(service.url).search(pos=(84, -1.2), radius=20)
            self.assertIn("SR: '20.0' is more than this service's 10 degrees",
                          str(raised.exception))


if __name__ == "__main__":
    support.run_tests()
