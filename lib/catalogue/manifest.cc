/*
 * Writes and reads the manifest text, one digest and name per line. readManifest cuts lines off
 * the front of its view and stops at the first malformed one, then returning no entries; empty
 * text gives no entries and a badLine of 0.
 */
#include "catalogue/manifest.h"

namespace vesk {

namespace {

constexpr std::size_t hexDigits = 64;
constexpr char hexDigit[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string manifestText(const std::vector<ManifestEntry>& entries) {
  std::string text;
  for (const ManifestEntry& entry : entries) text += entry.digest + "  " + entry.name + "\n";
  return text;
}

ManifestRead readManifest(std::string_view text) {
  ManifestRead read;
  std::int64_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // More than 66 characters leaves at least one for the name, and testing the size first keeps
    // the index reads in range.
    bool good = line.size() > hexDigits + 2 && line[hexDigits] == ' ' &&
                (line[hexDigits + 1] == ' ' || line[hexDigits + 1] == '*');
    ManifestEntry entry;
    for (std::size_t i = 0; good && i < hexDigits; ++i) {
      const int value = hexValue(line[i]);
      good = value >= 0;
      // Storing by value folds the case: 'A' becomes 10 and is kept as 'a'.
      if (good) entry.digest.push_back(hexDigit[value]);
    }
    if (!good) {
      read.entries.clear();
      read.badLine = lineNumber;
      return read;
    }
    entry.name = std::string(line.substr(hexDigits + 2));
    read.entries.push_back(std::move(entry));
  }
  return read;
}

}  // namespace vesk
