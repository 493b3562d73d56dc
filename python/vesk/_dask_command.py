"""python3 -m vesk.dask: vesk.dask.crossmatch from the shell, its pairs
written as CSV files, one a partition."""

import argparse
import glob
import os
import sys

NAME = "vesk.dask"


def _parser():
    parser = argparse.ArgumentParser(
        prog=f"python3 -m {NAME}",
        description="Cross-matches target lists with a vesk catalogue on a Dask cluster and "
        "writes the pairs as CSV files (the columns of vesk-find --targets, and the lists' "
        "own).")
    parser.add_argument("--targets", action="append", required=True, metavar="PATTERN",
                        help="the target files (a pattern, quoted: 'lists/*.csv'), read in the "
                        "order of their names; may be given again")
    parser.add_argument("--catalogue", required=True, metavar="DIR",
                        help="the directory of vesk.cfg, as every worker sees it")
    parser.add_argument("--output", required=True, metavar="PATTERN",
                        help="the CSV files, with a * for the partition's number "
                        "('out/part-*.csv'); without one, one file")
    size = parser.add_mutually_exclusive_group(required=True)
    size.add_argument("--radius", metavar="ANGLE", help="every target's radius: 2s, 1.5m, 0.1d")
    size.add_argument("--radius-column", metavar="NAME", help="a radius per target")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the Dask scheduler (tcp://host:8786); without it a cluster of "
                        "this machine's cores, a worker process of one thread each")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="without --scheduler: N worker processes")
    parser.add_argument("--match", choices=["all", "nearest", "symmetric"],
                        help="all (every star within the radius, the default), nearest or "
                        "symmetric, as vesk-find's --match")
    parser.add_argument("--nearest", action="store_true", help="the same as --match nearest")
    parser.add_argument("--unmatched", action="store_true",
                        help="also a row for each target without a star")
    parser.add_argument("--ordered", action="store_true",
                        help="the pairs in the order of the lists (a file's pairs in a file of "
                        "their own); else by place, with the target's row")
    parser.add_argument("--ra-column", metavar="NAME")
    parser.add_argument("--dec-column", metavar="NAME")
    parser.add_argument("--name-column", metavar="NAME")
    parser.add_argument("--mag-limit", metavar="MAG")
    parser.add_argument("--band", default="combined")
    parser.add_argument("--columns", metavar="LIST", help="the columns, comma-separated")
    parser.add_argument("--partitions", type=int, metavar="N",
                        help="partitions of places (default: one per target file)")
    parser.add_argument("--threads", type=int, metavar="N",
                        help="the engine's threads in each task (default 1)")
    return parser


def _match(arguments):
    if arguments.nearest and arguments.match not in (None, "nearest"):
        raise ValueError(f"--nearest and --match {arguments.match} cannot be used together")
    return "nearest" if arguments.nearest else arguments.match or "all"


def _files(patterns):
    paths = []
    for pattern in patterns:
        found = sorted(glob.glob(pattern))
        if not found:
            raise ValueError(f"--targets: no file matches {pattern}")
        paths.extend(found)
    return paths


def _client(arguments):
    from distributed import Client, LocalCluster

    if arguments.scheduler is not None:
        return Client(arguments.scheduler), None
    workers = arguments.workers or len(os.sched_getaffinity(0))
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True)
    return Client(cluster), cluster


def main(argv, crossmatch):
    """The command's run with argv; crossmatch is vesk.dask's, which the
    command's tasks name."""
    arguments = _parser().parse_args(argv)
    from . import CatalogueError

    client = cluster = None
    try:
        paths = _files(arguments.targets)
        match = _match(arguments)
        client, cluster = _client(arguments)
        pairs = crossmatch(paths, arguments.catalogue, arguments.radius,
                           match=match,
                           unmatched=arguments.unmatched, ra_column=arguments.ra_column,
                           dec_column=arguments.dec_column, name_column=arguments.name_column,
                           radius_column=arguments.radius_column,
                           mag_limit=arguments.mag_limit, band=arguments.band,
                           columns=arguments.columns, ordered=arguments.ordered,
                           partitions=arguments.partitions, threads=arguments.threads)
        output = arguments.output
        if os.path.dirname(output):
            os.makedirs(os.path.dirname(output), exist_ok=True)
        if "*" in output:
            width = len(str(pairs.npartitions - 1))
            written = pairs.to_csv(output, index=False,
                                   name_function=lambda i: f"{i:0{width}d}")
        else:
            written = pairs.to_csv(output, index=False, single_file=True)
        if not os.path.isabs(output):
            written = [os.path.relpath(path) for path in written]
        print(f"{NAME}: {len(paths)} target file{'s' * (len(paths) != 1)} matched into "
              f"{len(written)} file{'s' * (len(written) != 1)}: {written[0]}"
              f"{' ... ' + written[-1] if len(written) > 1 else ''}", file=sys.stderr)
        return 0
    except (CatalogueError, OSError, ValueError, TypeError, NotImplementedError) as error:
        print(f"{NAME}: {error}", file=sys.stderr)
        return 1
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
