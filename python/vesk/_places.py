"""Where a cross-match on many processes sends each target: the sky cut into
cells (each zone of the catalogue, its bins of right ascension each cut into
slices), the cells taken in a snake through the zones (south to north, every
other zone from RA 360 down) and cut into runs of about equal work, one run
a partition, so that each task reads one compact part of the catalogue. The
work of a cell is counted from its targets and the stars that their cones
read; a list that crowds one field is shared out as well as a uniform one.
The cut is made once every part of the list has been read (each part
counted cell by cell), in the plan that also numbers the targets."""

import re

import numpy

from . import _core

# Slices of right ascension in a bin: cells of 0.94 degrees of right
# ascension by a zone's 7.5 of declination.
SLICES = 4
CELL_COUNT = _core.zone_count * _core.bin_count * SLICES

# The work of a cell, in star records read: a target costs as much as this
# many records (its cone planned, its stripe searched, its pairs sorted;
# from the cross-match's time for a million targets against that for a
# hundred thousand on the same catalogue), and the records read around a
# lone target are about those of the engine's merging of nearby ranges
# (4096 records on either side).
TARGET_RECORDS = 800
RECORDS_AROUND_TARGET = 8192


def cells_of(ra_deg, dec_deg):
    """The cell of each position (int32)."""
    return _core.place_cells(ra_deg, dec_deg, SLICES)


def histogram(cells):
    """Targets per cell (int64, CELL_COUNT long)."""
    return numpy.bincount(cells, minlength=CELL_COUNT).astype(numpy.int64)


def snake_order():
    """The cells in the order the partitions take them."""
    row = _core.bin_count * SLICES
    order = numpy.arange(CELL_COUNT).reshape(_core.zone_count, row)
    order[1::2] = order[1::2, ::-1]
    return order.ravel()


def cut(targets, stars, partitions):
    """The partition (0 to partitions - 1) of every cell: contiguous runs of
    the snake of about equal work, from the targets and the stars of each
    cell."""
    order = snake_order()
    placed = targets[order].astype(numpy.float64)
    read = numpy.minimum(stars[order].astype(numpy.float64), placed * RECORDS_AROUND_TARGET)
    work = placed * TARGET_RECORDS + read
    total = work.sum()
    part = numpy.zeros(CELL_COUNT, dtype=numpy.int32)
    if total > 0:
        middle = numpy.cumsum(work) - work / 2
        part[order] = numpy.clip((middle * partitions / total).astype(numpy.int64), 0,
                                 partitions - 1)
    else:
        part[order] = numpy.arange(CELL_COUNT) * partitions // CELL_COUNT
    return part


class Summary:
    """What the plan needs of parts of the list: their numbers of targets
    (in list order), their targets per cell, and the failures of parts that
    could not be read, as (part number, exception)."""

    def __init__(self, counts, cells, failures):
        self.counts = counts
        self.cells = cells
        self.failures = failures


def summary(part, count, cells, failure=None):
    return Summary([(part, count)], cells, [] if failure is None else [(part, failure)])


def combined(summaries):
    """One Summary of several."""
    cells = summaries[0].cells.copy()
    for other in summaries[1:]:
        cells += other.cells
    return Summary([c for s in summaries for c in s.counts], cells,
                   [f for s in summaries for f in s.failures])


class Plan:
    """The targets' numbers and places: offsets[part] is the number of
    targets in the parts of the list before it (a target's global row is
    that plus its row in its part), partition_of[cell] its partition."""

    def __init__(self, offsets, partition_of):
        self.offsets = offsets
        self.partition_of = partition_of


_row_words = re.compile(r"^targets: row (\d+), ")


def _in_list(failure, offset):
    """A failure of a part of the list as the whole list's: a row of a
    part's as the list's row."""
    words = str(failure)
    row = _row_words.match(words)
    if row is None or not isinstance(failure, ValueError):
        return failure
    return ValueError(f"targets: row {int(row.group(1)) + offset}, {words[row.end():]}")


def plan(whole, stars, partitions):
    """The Plan of the whole list's Summary. Raises the failure of the first
    part of the list that could not be read, as reading the list as one
    would."""
    counts = numpy.zeros(len(whole.counts), dtype=numpy.int64)
    for part, count in whole.counts:
        counts[part] = count
    offsets = numpy.concatenate([[0], numpy.cumsum(counts)[:-1]]).astype(numpy.int64)
    if whole.failures:
        part, failure = min(whole.failures, key=lambda f: f[0])
        raise _in_list(failure, int(offsets[part]))
    return Plan(offsets, cut(whole.cells, stars, partitions))
