"""The search with the GIL released: cancelled by Ctrl-C with nothing left
behind, and several at once on several Python threads."""

import os
import signal
import threading
import time

import numpy
import pytest

import vesk
from vesk import _core


def temporary_files(directory):
    """This process's open files in directory, removed from it or not."""
    found = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{fd}")
        except OSError:
            continue
        if target.startswith(str(directory)):
            found.append(target)
    return found + os.listdir(directory)


def interrupted_after(seconds, call):
    """Runs call with a SIGINT sent to the process from another thread after
    seconds: the KeyboardInterrupt's delay after the signal."""
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, send)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
            time.sleep(5)  # the call ended before the signal: not what is tested
    finally:
        timer.join()
    return time.monotonic() - sent[0]


@pytest.mark.parametrize("form", ["whole", "batches"])
def test_ctrl_c_cancels_a_search_and_leaves_nothing(large, tmp_path, monkeypatch, form):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    catalogue = vesk.Catalogue(large)
    # A full sort on one thread through runs in TMPDIR, which takes seconds.
    spec = catalogue._spec("cone", "0:00", "0", "180d", "radius", None, "combined", "combined",
                           None, None, 1, None)
    spec["sort_memory"] = 1 << 20
    if form == "whole":
        delay = interrupted_after(0.4, lambda: _core.search(catalogue._catalogue, spec)[0])
    else:
        delay = interrupted_after(
            0.4, lambda: list(_core.SearchStream(catalogue._catalogue, spec, 1_000_000)))
    assert delay < 1.0
    assert temporary_files(tmp_path) == []
    assert len(catalogue.cone("0:00", "0", "1d", as_arrays=True)["id"]) > 0


def test_searches_on_two_threads_at_once(large):
    catalogue = vesk.Catalogue(large)
    queries = [("0:00", "+30", "40d", {"sort": "combined"}), ("12:00", "-30", "40d", {}),
               ("6:00", "0", "50d", {"sort": "none", "threads": 2})]
    alone = [catalogue.cone(*q[:3], as_arrays=True, **q[3]) for q in queries]
    together = [None] * len(queries)
    ticks = [0]
    running = [True]

    def search(i):
        together[i] = catalogue.cone(*queries[i][:3], as_arrays=True, **queries[i][3])

    def tick():
        while running[0]:
            ticks[0] += 1
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    threads = [threading.Thread(target=search, args=(i,)) for i in range(len(queries))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    running[0] = False
    ticker.join()
    assert ticks[0] > 10  # Python went on while the searches ran
    for got, want in zip(together, alone):
        for name in want:
            assert numpy.array_equal(got[name], want[name],
                                     equal_nan=want[name].dtype.kind == "f"), name
