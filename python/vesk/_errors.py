"""The exceptions of vesk."""


class CatalogueError(OSError):
    """A catalogue that cannot be read.

    str() of it says what is wrong in vesk-find's words, naming the file;
    ``filename`` is that file (None when there is none).
    """

    def __init__(self, message, filename=None):
        super().__init__(message)
        self.filename = filename

    def __str__(self):
        # OSError's own would show the errno and the file again.
        return self.args[0]

    def __reduce__(self):
        # Whole across processes (a Dask worker's error reaches the client
        # pickled): OSError's own keeps only the message.
        return type(self), (self.args[0], self.filename)


class DiskRequired(CatalogueError):
    """A zone of the catalogue is on a disk that is not there.

    ``disk`` is the disk number of the zone's entry in vesk.cfg and ``zone``
    the zone number (0 to 1725); ``filename`` is the zone's star file. Raised
    when the search needs the disk and no ``on_disk`` callable was given, or
    the one given returned False.
    """

    def __init__(self, message, filename, disk, zone):
        super().__init__(message, filename)
        self.disk = disk
        self.zone = zone

    def __reduce__(self):
        return type(self), (self.args[0], self.filename, self.disk, self.zone)
