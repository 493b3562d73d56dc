#!/usr/bin/python3
"""The search form of vesk-serve in a browser (headless Chromium driven
through its WebDriver): a search typed into the form gives a page whose
table holds vesk-find's rows of the same cone; a position the form cannot
read is told in words.

    browser_test.py BUILD_DIR SAMPLE_DIR SCRATCH_DIR
"""

import os
import shutil
import unittest

import serve_support as support
from serve_support import Service

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
support.skip_unless(CHROMIUM is not None, "Chromium (Debian: chromium)")
support.skip_unless(DRIVER is not None, "ChromeDriver (Debian: chromium-driver)")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as DriverService
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    support.skip_unless(False, "Selenium (Debian: python3-selenium)")

COLUMNS = ["id", "ra", "dec", "ra_hms", "dec_dms", "mag_red", "mag_blue", "mag_combined", "colour",
           "class", "dist", "pa"]


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + support.scratch("chromium")):
        options.add_argument(flag)
    # Chromium will not start as root with its sandbox; a user's browser keeps it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=DriverService(DRIVER), options=options)


class SearchForm(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.service = Service().__enter__()
        try:
            cls.browser = browser()
        except BaseException:
            cls.service.stop()
            raise
        cls.browser.set_page_load_timeout(support.PATIENCE)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.service.stop()

    def search(self, ra, dec, radius, unit):
        self.browser.get(self.service.base + "/")
        self.browser.find_element(By.ID, "ra").send_keys(ra)
        self.browser.find_element(By.ID, "dec").send_keys(dec)
        field = self.browser.find_element(By.ID, "radius")
        field.clear()
        field.send_keys(radius)
        Select(self.browser.find_element(By.ID, "unit")).select_by_value(unit)
        Select(self.browser.find_element(By.ID, "format")).select_by_value("html")
        form = self.browser.find_element(By.ID, "search")
        self.browser.find_element(By.ID, "go").click()
        # The answer's page, once the form's page has gone.
        WebDriverWait(self.browser, support.PATIENCE).until(expected_conditions.staleness_of(form))
        WebDriverWait(self.browser, support.PATIENCE).until(
            lambda browser: browser.find_elements(By.CSS_SELECTOR, "table.rows, #problem"))

    def test_a_search_typed_in_the_form(self):
        self.search("5:36", "-1:12", "90", "arcmin")
        header = [cell.text for cell in self.browser.find_elements(By.CSS_SELECTOR,
                                                                   "table.rows thead th")]
        self.assertEqual(COLUMNS, header)
        rows = sorted(
            tuple(cell.text for cell in row.find_elements(By.TAG_NAME, "td"))
            for row in self.browser.find_elements(By.CSS_SELECTOR, "table.rows tbody tr"))
        # The form's position is vesk-find's: 5:36 is hours.
        want = support.find_rows(84.0, -1.2, 1.5, COLUMNS)
        self.assertGreater(len(want), 5)
        self.assertEqual(want, rows)

    def test_a_position_that_cannot_be_read(self):
        self.search("25:00", "-1:12", "1", "deg")
        self.assertIn("the right ascension '25:00' cannot be read",
                      self.browser.find_element(By.ID, "problem").text)


if __name__ == "__main__":
    support.run_tests()
