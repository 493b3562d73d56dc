"""A catalogue's identity: the SHA-256 digests of its vesk.cfg and, where it
has one, of its manifest (the digests of its zone files), so that every
process of a computation can tell whether the catalogue it opened is the one
the client opened: lib/digest's digests, by which the tables' meta name a
catalogue (its manifest's, else its vesk.cfg's)."""

import os
import socket

from . import _core
from ._errors import CatalogueError


class CatalogueMismatch(CatalogueError):
    """A process of a computation opened another catalogue than the client's.

    str() of it names the process (the Dask worker) and the file that
    differs; ``filename`` is that file as the process named it.
    """


class Identity:
    """The digests of a catalogue's vesk.cfg and manifest, as hex texts (the
    manifest's None when there is none), with the paths they were read at."""

    def __init__(self, configuration, manifest):
        self.configuration = configuration  # (path, digest)
        self.manifest = manifest  # (path, digest or None)

    def __eq__(self, other):
        return (self.configuration[1], self.manifest[1]) == (other.configuration[1],
                                                              other.manifest[1])

    def __repr__(self):
        return f"Identity({self.configuration!r}, {self.manifest!r})"


def identity_of(catalogue):
    """The identity of an opened vesk.Catalogue, by the digest that names a
    catalogue in the tables' meta. Raises CatalogueError naming the file
    that cannot be read."""
    if not hasattr(_core, "catalogue_identity"):
        raise RuntimeError("vesk.dask: this build of vesk has no SHA-256 (it was built without "
                           "OpenSSL's libcrypto, libssl-dev), so the catalogue's identity cannot "
                           "be checked")
    found = _core.catalogue_identity(catalogue.directory)
    return Identity(tuple(found["configuration"]), tuple(found["manifest"]))


def process_name():
    """The Dask worker this runs on, by its address, else this host and
    process."""
    try:
        from distributed import get_worker

        return f"worker {get_worker().address}"
    except (ImportError, ValueError):
        return f"process {os.getpid()} on {socket.gethostname()}"


def check(catalogue, wanted):
    """Raises CatalogueMismatch when the opened catalogue's identity is not
    wanted (the client's), naming this process and the file that differs."""
    found = identity_of(catalogue)
    where = process_name()
    for mine, theirs in ((found.configuration, wanted.configuration),
                         (found.manifest, wanted.manifest)):
        if mine[1] == theirs[1]:
            continue
        path = mine[0] if mine[0] is not None else theirs[0]
        if mine[1] is None:
            words = "is not there, and the client's catalogue has one"
        elif theirs[1] is None:
            words = "is there, and the client's catalogue has none"
        else:
            words = (f"is not the client's (SHA-256 {mine[1]} here, {theirs[1]} on the "
                     "client)")
        raise CatalogueMismatch(f"{where} opened another catalogue: {path} {words}", path)
    return found
