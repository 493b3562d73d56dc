#!/usr/bin/python3
"""The search library's own time for a cone against PostgreSQL + Q3C's server-side time for the
same cone, side by side in one run.

For every radius (0.05, 0.5, 2 deg) and every centre of the peer's centres.csv, each round runs
in turn (which goes first alternates):
  engine   the cone in vesk-search-bench --stdin (the catalogue opened once; the rows made into
           arrays), its own time, catalogue order or --sort distance
  pg_srv   EXPLAIN (ANALYZE, TIMING OFF) SELECT id, ra, dec, mag_red, mag_blue FROM stars WHERE
           q3c_radial_query(...): planning + execution time on the server (jit off)
Round 0 warms both up and is not counted; ratios are taken within a round, per centre the median
over rounds, then the median and range over centres. The row counts of both must agree.

Needs the peer built and started (the scripts in the peer's folder; its config.sh settings from the
environment, CAT among them). Usage:
  CAT=DIR bench/q3c_cones.py [--rounds N] [--radii 0.05,0.5,2] [--sort none|distance]
                             [--bench build/bench/vesk-search-bench] [--peer DIR]"""
import argparse, csv, os, statistics, subprocess, sys

ap = argparse.ArgumentParser()
ap.add_argument("--rounds", type=int, default=5)
ap.add_argument("--radii", default="0.05,0.5,2")
ap.add_argument("--sort", default="none", choices=["none", "distance"])
ap.add_argument("--bench", default=os.path.join(os.getcwd(), "build", "bench", "vesk-search-bench"))
ap.add_argument("--peer", default=os.environ.get("PEER", os.path.join(os.getcwd(), "..", "shared",
                                                                        "peers", "q3c")))
args = ap.parse_args()
sys.path.insert(0, os.path.abspath(args.peer))
from peerlib import C, connect, explain  # noqa: E402

radii = [float(x) for x in args.radii.split(",")]
centres = [(r["name"], float(r["ra"]), float(r["dec"]))
           for r in csv.DictReader(open(os.path.join(C["DATA"], "centres.csv")))]
engine = subprocess.Popen([args.bench, "--stdin", "--sort", args.sort, C["CAT"]],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
conn = connect()
cur = conn.cursor()
cur.execute("SET jit = off")


def m_engine(ra, dec, r):
    engine.stdin.write(f"{ra!r} {dec!r} {r!r}\n")
    engine.stdin.flush()
    seconds, rows = engine.stdout.readline().split()
    return float(seconds), int(rows)


def m_pg(ra, dec, r):
    t, rows, _ = explain(cur, "SELECT id, ra, dec, mag_red, mag_blue FROM stars WHERE "
                              f"q3c_radial_query(ra, dec, {ra!r}, {dec!r}, {r!r})")
    return t, rows


times = {}
for rnd in range(args.rounds + 1):
    for r in radii:
        for name, ra, dec in centres:
            order = [("engine", m_engine), ("pg_srv", m_pg)]
            if rnd % 2:
                order.reverse()
            got = {m: fn(ra, dec, r) for m, fn in order}
            if got["engine"][1] != got["pg_srv"][1]:
                sys.exit(f"r={r} {name}: the engine gives {got['engine'][1]} rows, Q3C "
                         f"{got['pg_srv'][1]}")
            if rnd > 0:
                times.setdefault((r, name), []).append(
                    (got["engine"][0], got["pg_srv"][0], got["engine"][1]))
engine.stdin.close()
engine.wait()

med = statistics.median
order = "catalogue order" if args.sort == "none" else "sorted by distance"
print(f"# {len(centres)} centres, {args.rounds} rounds (+1 not counted), interleaved; the engine's "
      f"rows in {order}")
print("# ratio = engine / pg_srv within a round; per centre the median over rounds; then the")
print("# median and range over centres; times are medians over centres of per-centre medians")
print(f"{'radius':>6} {'rows':>10} {'engine ms':>10} {'pg_srv ms':>10} {'ratio (range)':>22}")
for r in radii:
    per = [times[(r, n)] for n, _, _ in centres]
    ratios = [med([e / p for e, p, _ in runs]) for runs in per]
    e_ms = med([med([e for e, _, _ in runs]) for runs in per]) * 1000
    p_ms = med([med([p for _, p, _ in runs]) for runs in per]) * 1000
    rows = med([runs[0][2] for runs in per])
    print(f"{r:>6} {rows:>10.0f} {e_ms:>10.3f} {p_ms:>10.3f} "
          f"{med(ratios):>8.2f} ({min(ratios):.2f}..{max(ratios):.2f})")
