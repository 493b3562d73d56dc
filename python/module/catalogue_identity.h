#pragma once

#include <pybind11/pybind11.h>

// A catalogue's identity for vesk.dask, from the digest that names a
// catalogue in the tables' meta (lib/digest's catalogueDigest): so that every
// process of a computation can tell whether it opened the client's catalogue.

namespace vesk {

// Adds to module catalogue_identity(directory): for the catalogue whose
// vesk.cfg is in directory, a dict of
//   configuration: (the path of its vesk.cfg, the SHA-256 of its bytes),
//   manifest: (the path of its manifest, the SHA-256 of the manifest, or
//     None when the catalogue has none),
// the paths as this process names them, the digests 64 lowercase hex
// digits. Raises vesk.CatalogueError naming the file that cannot be read.
void defineCatalogueIdentity(pybind11::module_& module);

}  // namespace vesk
