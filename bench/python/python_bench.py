#!/usr/bin/env python3
"""The Python module's benchmark on a full-size catalogue, one mode a run
(farm-bench times the whole process and its peak memory):

  python_bench.py arrays CATALOGUE      the 5-degree cone at 17:57 -24:38 into numpy arrays
  python_bench.py read CSV              that cone's CSV (vesk-find --format csv) read by astropy
  python_bench.py iterate CATALOGUE     iter_cone over the 30-degree cone at 17:57 -24:38,
                                        batch_rows 1,000,000, each batch dropped before the next

Each prints the rows and the seconds of its own work (from after the imports) on one line.
"""

import resource
import sys
import time

CENTRE = ("17:57", "-24:38")


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "read":
        from astropy.table import Table

        start = time.perf_counter()
        rows = len(Table.read(path, format="ascii.csv"))
    else:
        import vesk

        catalogue = vesk.Catalogue(path)
        start = time.perf_counter()
        if mode == "arrays":
            rows = len(catalogue.cone(*CENTRE, "5d", as_arrays=True)["id"])
        else:
            rows = 0
            for batch in catalogue.iter_cone(*CENTRE, "30d", batch_rows=1_000_000):
                rows += len(batch)
                del batch
    seconds = time.perf_counter() - start
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"{mode}: {rows} rows, {seconds:.3f} s, peak {peak_mb:.0f} MB")


if __name__ == "__main__":
    main()
