import os
from typing import Any, Callable, Iterator, Sequence, Union

import numpy
from astropy.coordinates import BaseCoordinateFrame, SkyCoord
from astropy.table import Table
from astropy.units import Quantity

__version__: str

Angle = Union[str, float, int, Quantity]
Position = Union[str, float, int, Quantity, SkyCoord, BaseCoordinateFrame]
Columns = Union[str, Sequence[str], None]
Arrays = dict[str, numpy.ndarray]

class CatalogueError(OSError):
    filename: str | None
    def __init__(self, message: str, filename: str | None = ...) -> None: ...

class DiskRequired(CatalogueError):
    disk: int
    zone: int
    def __init__(self, message: str, filename: str, disk: int, zone: int) -> None: ...

class Catalogue:
    def __init__(self, directory: str | "os.PathLike[str]" | None = ...) -> None: ...
    @property
    def directory(self) -> str: ...
    def files(self) -> list[str]: ...
    def cone(self, ra: Position, dec: Position | Angle | None = ..., radius: Angle | None = ...,
             *, mag_limit: float | str | Quantity | None = ..., band: str = ...,
             sort: str | None = ..., max_rows: int | None = ..., columns: Columns = ...,
             threads: int | None = ..., on_disk: Callable[[int], bool] | None = ...,
             as_arrays: bool = ...) -> Table | Arrays: ...
    def box(self, ra: Position, dec: Position | Angle | None = ..., half: Angle | None = ...,
            *, mag_limit: float | str | Quantity | None = ..., band: str = ...,
            sort: str | None = ..., max_rows: int | None = ..., columns: Columns = ...,
            threads: int | None = ..., on_disk: Callable[[int], bool] | None = ...,
            as_arrays: bool = ...) -> Table | Arrays: ...
    def iter_cone(self, ra: Position, dec: Position | Angle | None = ...,
                  radius: Angle | None = ..., *, batch_rows: int = ...,
                  mag_limit: float | str | Quantity | None = ..., band: str = ...,
                  sort: str | None = ..., max_rows: int | None = ..., columns: Columns = ...,
                  threads: int | None = ..., on_disk: Callable[[int], bool] | None = ...,
                  as_arrays: bool = ...) -> Iterator[Table | Arrays]: ...
    def iter_box(self, ra: Position, dec: Position | Angle | None = ...,
                 half: Angle | None = ..., *, batch_rows: int = ...,
                 mag_limit: float | str | Quantity | None = ..., band: str = ...,
                 sort: str | None = ..., max_rows: int | None = ..., columns: Columns = ...,
                 threads: int | None = ..., on_disk: Callable[[int], bool] | None = ...,
                 as_arrays: bool = ...) -> Iterator[Table | Arrays]: ...
    def crossmatch(self, targets: Any, radius: Angle | None = ..., *, match: str = ...,
                   unmatched: bool | str = ..., ra_column: str | None = ...,
                   dec_column: str | None = ...,
                   name_column: str | None = ..., radius_column: str | None = ...,
                   mag_limit: float | str | Quantity | None = ..., band: str = ...,
                   columns: Columns = ..., target_columns: Columns = ...,
                   threads: int | None = ...,
                   on_disk: Callable[[int], bool] | None = ...,
                   as_arrays: bool = ...) -> Table | Arrays: ...
