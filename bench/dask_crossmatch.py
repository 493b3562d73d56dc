#!/usr/bin/env python3
"""vesk.dask's cross-match against one process of vesk-find --targets, on the
same list and catalogue, in one run:

  dask_crossmatch.py lists DIR [--targets 10000000] [--files 20] [--seed 1]
      writes DIR/list-NN.csv (the targets uniform on the sphere, ra,dec in
      degrees with 7 decimals) and DIR/whole.csv (the same rows as one list)
  dask_crossmatch.py run CATALOGUE DIR [--workers 1,2,4,8] [--rounds 3]
                     [--radius 2s] [--partitions N] [--vesk-find build/vesk-find]
                     [--work /dev/shm/...] [--log FILE]
      for each number N of workers: a LocalCluster of N worker processes of
      one thread each, then rounds of (vesk-find --targets DIR/whole.csv
      --threads N, vesk.dask.crossmatch of the files written as CSV by the
      cluster) in turn after a warm-up of each; the workers restarted before
      each run, so that each worker's peak resident size is that run's.

  dask_crossmatch.py reads CATALOGUE DIR [--partitions 20,80] [--radius 2s]
      in one process, without a cluster: the bytes that the match tasks read
      (rchar of /proc/self/io around each), summed over the places of each
      number of partitions, against those that a task per file would read

Each run's wall time is from the call to its end (for vesk.dask: from
crossmatch(), which reads the first file for its columns, to the last CSV
written; the cluster is up before), its CPU seconds those of the process
(vesk-find) or of the workers, its peak the largest resident size of one
process; the load average of the machine before and after each run says how
busy it was. Prints a line a run, then a table of medians [min - max] and
of the ratios of each pair (vesk.dask / vesk-find), as JSON lines to --log
when given.
"""

import argparse
import glob
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time


def write_lists(directory, targets, files, seed):
    import numpy

    os.makedirs(directory, exist_ok=True)
    rng = numpy.random.default_rng(seed)
    per_file = -(-targets // files)
    with open(os.path.join(directory, "whole.csv"), "w") as whole:
        whole.write("ra,dec\n")
        for part in range(files):
            count = min(per_file, targets - part * per_file)
            ra = rng.uniform(0.0, 360.0, count)
            dec = numpy.degrees(numpy.arcsin(rng.uniform(-1.0, 1.0, count)))
            # A right ascension that rounds to 360 is written as 0.
            ra = numpy.where(numpy.round(ra, 7) >= 360.0, 0.0, ra)
            text = "\n".join(f"{a:.7f},{d:.7f}" for a, d in zip(ra, dec)) + "\n"
            with open(os.path.join(directory, f"list-{part:02d}.csv"), "w") as out:
                out.write("ra,dec\n" + text)
            whole.write(text)
    print(f"{targets} targets in {files} files and whole.csv in {directory}")


def median_range(values, unit=""):
    if not values:
        return "-"
    return (f"{statistics.median(values):.2f}{unit} [{min(values):.2f} - {max(values):.2f}]")


def run_find(vesk_find, catalogue, whole, radius, threads, work):
    output = os.path.join(work, "find.csv")
    command = [vesk_find, "--catalogue", catalogue, "--targets", whole, "--radius", radius,
               "--threads", str(threads), "--format", "csv", "--output", output]
    load = os.getloadavg()[0]
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    err = process.stderr.read().decode()
    process.stderr.close()
    if status != 0:
        sys.exit(f"vesk-find failed: {err}")
    with open(output) as table:
        pairs = sum(1 for _ in table) - 1
    return {"what": "vesk-find", "threads": threads, "wall_s": wall,
            "cpu_s": usage.ru_utime + usage.ru_stime, "peak_mb": usage.ru_maxrss / 1024,
            "pairs": pairs, "load": [load, os.getloadavg()[0]]}


def worker_figures():
    import psutil

    process = psutil.Process()
    times = process.cpu_times()
    with open("/proc/self/status") as status:
        peak_kb = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    return times.user + times.system, peak_kb / 1024


def run_dask(client, workers, catalogue, files, radius, work, partitions):
    import vesk.dask

    out = os.path.join(work, "dask")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    client.restart()
    client.wait_for_workers(workers)
    load = os.getloadavg()[0]
    start = time.monotonic()
    pairs = vesk.dask.crossmatch(files, catalogue, radius, partitions=partitions)
    written = pairs.to_csv(os.path.join(out, "part-*.csv"), index=False)
    wall = time.monotonic() - start
    figures = client.run(worker_figures)
    count = 0
    for path in written:
        with open(path) as table:
            count += sum(1 for _ in table) - 1
    return {"what": "vesk.dask", "workers": workers, "partitions": pairs.npartitions,
            "wall_s": wall,
            "cpu_s": sum(cpu for cpu, _ in figures.values()),
            "peak_mb": max(peak for _, peak in figures.values()),
            "peaks_mb": sorted(peak for _, peak in figures.values()),
            "pairs": count, "load": [load, os.getloadavg()[0]]}


def show(run):
    who = (f"vesk-find --threads {run['threads']}" if run["what"] == "vesk-find"
           else f"vesk.dask {run['workers']} workers")
    print(f"{who:28} {run['wall_s']:8.2f} s  cpu {run['cpu_s']:8.2f} s  peak "
          f"{run['peak_mb']:7.0f} MB  pairs {run['pairs']}  load {run['load'][0]:.1f}-"
          f"{run['load'][1]:.1f}", flush=True)


def benchmark(arguments):
    import logging

    from distributed import Client, LocalCluster

    files = sorted(glob.glob(os.path.join(arguments.lists, "list-*.csv")))
    whole = os.path.join(arguments.lists, "whole.csv")
    os.makedirs(arguments.work, exist_ok=True)
    log = open(arguments.log, "a") if arguments.log else None
    results = []
    print(f"{len(files)} files; cores {len(os.sched_getaffinity(0))}; load {os.getloadavg()}",
          flush=True)
    for workers in [int(n) for n in arguments.workers.split(",")]:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=":0", silence_logs=logging.ERROR)
        with Client(cluster) as client:
            for round_number in range(arguments.rounds + 1):
                pair = [run_find(arguments.vesk_find, arguments.catalogue, whole,
                                 arguments.radius, workers, arguments.work),
                        run_dask(client, workers, arguments.catalogue, files, arguments.radius,
                                 arguments.work, arguments.partitions)]
                for run in pair:
                    run["round"] = round_number
                    show(run)
                    if log:
                        log.write(json.dumps(run) + "\n")
                        log.flush()
                if pair[0]["pairs"] != pair[1]["pairs"]:
                    sys.exit("the pairs differ in number")
                if round_number > 0:  # the first is the warm-up
                    results.append(pair)
        cluster.close()
    print("\n| workers (threads) | vesk-find wall s | vesk.dask wall s | dask / find | "
          "find cpu s | dask cpu s | find peak MB | dask peak MB per worker | load |")
    print("|---|---|---|---|---|---|---|---|---|")
    for workers in sorted({pair[1]["workers"] for pair in results}):
        pairs = [pair for pair in results if pair[1]["workers"] == workers]
        ratios = [dask["wall_s"] / find["wall_s"] for find, dask in pairs]
        loads = [load for pair in pairs for run in pair for load in run["load"]]
        print(f"| {workers} | {median_range([p[0]['wall_s'] for p in pairs])} | "
              f"{median_range([p[1]['wall_s'] for p in pairs])} | {median_range(ratios)} | "
              f"{median_range([p[0]['cpu_s'] for p in pairs])} | "
              f"{median_range([p[1]['cpu_s'] for p in pairs])} | "
              f"{median_range([p[0]['peak_mb'] for p in pairs])} | "
              f"{median_range([p[1]['peak_mb'] for p in pairs])} | "
              f"{min(loads):.0f}-{max(loads):.0f} |")
    print(f"client peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")


def rchar():
    with open("/proc/self/io") as io:
        return int(next(line for line in io if line.startswith("rchar")).split()[1])


def reads(arguments):
    """The catalogue's bytes read by place and by file, the tasks run here
    one after the other as the workers would run them."""
    import pandas

    import vesk
    from vesk import _arguments, _core, _identity, _places
    from vesk import _dask_tasks as tasks

    files = sorted(glob.glob(os.path.join(arguments.lists, "list-*.csv")))
    radius_deg = _arguments.angle(arguments.radius, "radius")
    options = tasks.Options(None, None, None, None, radius_deg, 1, False)
    first = tasks.read_file(files[0], options)
    meta = tasks._prepared(tasks.own_columns_of_file(first), first, 0, options).iloc[:0]
    parts = [tasks.prepare_file(path, i, options, meta, files[0]) for i, path in enumerate(files)]
    catalogue = vesk.Catalogue(arguments.catalogue)
    stars = _core.cell_stars(catalogue.directory, _places.SLICES)
    columns = [c for c in vesk._target_columns if c != "target_name"] + vesk._star_columns
    spec = {"shape": "crossmatch", "mag_limit": None, "band": "combined", "columns": columns,
            "threads": 1, "on_disk": None, "match": "all", "unmatched": False,
            "as_arrays": False}
    request = tasks.Request(catalogue.directory, _identity.identity_of(catalogue), spec,
                            [c for c in meta.columns if not tasks.reserved(c)], False, radius_deg)
    whole = _places.combined([summary for _, summary in parts])
    for count in [int(n) for n in arguments.partitions.split(",")]:
        plan = _places.plan(whole, stars, count)
        placed = pandas.concat([tasks.placed(frame, plan, i) for i, (frame, _) in
                                enumerate(parts)], ignore_index=True)
        read = pairs = 0
        for _, part in placed.groupby(tasks.SHUFFLE):
            before = rchar()
            pairs += len(tasks.match(part, request))
            read += rchar() - before
        print(f"{count} places: {read / 1e9:.2f} GB read in all, {pairs} pairs", flush=True)
    by_file = []
    for i, (frame, _) in enumerate(parts[:3]):
        before = rchar()
        tasks.match(tasks.placed(frame, _places.plan(whole, stars, 1), i), request)
        by_file.append(rchar() - before)
    print(f"a task per file: {statistics.median(by_file) / 1e9:.2f} GB read each (the median "
          f"of {len(by_file)}), {len(files)} files")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    lists = commands.add_parser("lists")
    lists.add_argument("lists")
    lists.add_argument("--targets", type=int, default=10_000_000)
    lists.add_argument("--files", type=int, default=20)
    lists.add_argument("--seed", type=int, default=1)
    run = commands.add_parser("run")
    run.add_argument("catalogue")
    run.add_argument("lists")
    run.add_argument("--workers", default="1,2,4,8")
    run.add_argument("--rounds", type=int, default=3)
    run.add_argument("--radius", default="2s")
    run.add_argument("--partitions", type=int, help="vesk.dask's partitions (default: its own)")
    run.add_argument("--vesk-find", default="build/vesk-find")
    run.add_argument("--work", default="/dev/shm/vesk-dask-bench")
    run.add_argument("--log")
    read = commands.add_parser("reads")
    read.add_argument("catalogue")
    read.add_argument("lists")
    read.add_argument("--partitions", default="20,80")
    read.add_argument("--radius", default="2s")
    arguments = parser.parse_args()
    if arguments.command == "lists":
        write_lists(arguments.lists, arguments.targets, arguments.files, arguments.seed)
    elif arguments.command == "reads":
        reads(arguments)
    else:
        benchmark(arguments)


if __name__ == "__main__":
    main()
