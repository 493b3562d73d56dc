#!/usr/bin/python3
"""astroquery's cone search of vesk-serve, as a user writes it:
conesearch(center, radius, catalog_db=URL) gives vesk-find's rows of the
same cone.

    astroquery_test.py BUILD_DIR SAMPLE_DIR SCRATCH_DIR
"""

import unittest
import warnings

import serve_support as support
from serve_support import Service

try:
    from astroquery.vo_conesearch import conesearch
    from astropy.coordinates import SkyCoord
    import astropy.units as u
except ImportError:
    support.skip_unless(False, "astroquery (Debian: python3-astroquery)")


class AstroqueryConeSearch(unittest.TestCase):

    def test_rows_equal_vesk_finds(self):
        with Service() as service:
            for verb, columns in ((1, ["id", "ra", "dec"]),
                                  (2, ["id", "ra", "dec", "mag_red", "mag_blue", "mag_combined",
                                       "dist"])):
                with self.subTest(verb=verb), warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    table = conesearch.conesearch(SkyCoord(84.0, -1.2, unit="deg"), 2 * u.deg,
                                                  verb=verb, catalog_db=service.url, cache=False,
                                                  verbose=False)
                self.assertEqual(columns, table.colnames)
                got = sorted((str(row["id"]), f"{row['ra']:.7f}", f"{row['dec']:.7f}")
                             for row in table)
                want = support.find_rows(84.0, -1.2, 2.0, ["id", "ra", "dec"])
                self.assertGreater(len(want), 5)
                self.assertEqual(want, got)


if __name__ == "__main__":
    support.run_tests()
