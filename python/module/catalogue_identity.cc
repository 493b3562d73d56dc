/*
 * Gives Python the identity of a catalogue directory: the paths of its configuration and manifest
 * with their SHA-256 digests. The catalogue is opened first to find both paths, then each digest
 * is computed, and a failure at either stage becomes a Python CatalogueError.
 */
#include "python/module/catalogue_identity.h"

#include <string>

#include "digest/catalogue_digest.h"
#include "search/catalogue.h"

namespace py = pybind11;

namespace vesk {

namespace {

// Builds the exception object in Python, with None for an empty file name, and sets it as the
// pending error. error_already_set then picks that up and unwinds the C++ frames, and pybind11
// restores it for the caller.
[[noreturn]] void raiseCatalogueError(const std::string& words, const std::string& file) {
  const py::object error =
      py::module_::import("vesk._errors")
          .attr("CatalogueError")(words, file.empty() ? py::object(py::none()) : py::str(file));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

py::dict catalogueIdentity(const std::string& directory) {
  Catalogue catalogue;
  const SearchStatus opened = catalogue.open(directory);
  if (!opened.ok()) raiseCatalogueError(opened.words, opened.file);
  const std::string configuration = catalogue.configurationPath();
  const std::string manifest = catalogue.manifestPath();
  // The catalogue's digest is its manifest's where it has one; vesk.cfg's
  // own is that of the file named as the manifest.
  const CatalogueDigest named = catalogueDigest(configuration, manifest);
  const CatalogueDigest own = catalogueDigest(configuration, configuration);
  for (const CatalogueDigest* digest : {&named, &own}) {
    if (digest->failure.empty()) continue;
    // A failure text that begins with the manifest's path and a colon is blamed on the manifest,
    // any other on the configuration.
    const bool ofManifest = digest->failure.starts_with(manifest + ": ");
    raiseCatalogueError(digest->failure, ofManifest ? manifest : configuration);
  }
  py::dict identity;
  identity["configuration"] = py::make_tuple(configuration, own.sha256);
  // The path is given even when the digest did not come from a manifest; None then takes the
  // digest's place.
  identity["manifest"] = py::make_tuple(manifest, named.source == DigestSource::manifest
                                                      ? py::object(py::str(named.sha256))
                                                      : py::object(py::none()));
  return identity;
}

}  // namespace

void defineCatalogueIdentity(py::module_& module) {
  module.def("catalogue_identity", &catalogueIdentity, py::arg("directory"));
}

}  // namespace vesk
