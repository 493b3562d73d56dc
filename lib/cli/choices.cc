/*
 * Looks for the dot only after the last slash, so "a.b/c" has no extension.
 */
#include "cli/choices.h"

namespace vesk {

std::string extensionOf(std::string_view fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(last.substr(dot + 1));
  for (char& c : extension) {
    // ASCII letters alone change, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace vesk
