/*
 * Splits a path at its last slash, working on the text alone.
 */
#include "text/file_paths.h"

namespace vesk {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a/b/" gives an empty name, as nothing follows the slash.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vesk
