#include "find/crossmatch/target_list.h"

#include <algorithm>
#include <cctype>

namespace vesk {

void TargetList::add(const Target& target, std::string_view name) {
  targets_.push_back(target);
  if (!named_) return;
  names_.append(name);
  nameEnds_.push_back(names_.size());
  widestName_ = std::max(widestName_, name.size());
}

std::string_view TargetList::name(std::size_t i) const {
  if (!named_) return {};
  const std::size_t start = i == 0 ? 0 : nameEnds_[i - 1];
  return std::string_view(names_).substr(start, nameEnds_[i] - start);
}

std::optional<TargetFormat> targetFormatNamed(std::string_view name) {
  if (name == "csv") return TargetFormat::csv;
  if (name == "tsv") return TargetFormat::tsv;
  if (name == "fits") return TargetFormat::fits;
  return std::nullopt;
}

TargetFormat targetFormatOfFileName(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return TargetFormat::csv;
  }
  std::string extension(fileName.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "tsv" || extension == "tab") return TargetFormat::tsv;
  if (extension == "fits" || extension == "fit" || extension == "fts") return TargetFormat::fits;
  return TargetFormat::csv;
}
}  // namespace vesk
