#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The choices of an option (formats, sort keys, bands, delimiters, ...) and
// the kinds of file a name asks for, each kept in one table that the parser,
// the help text and the error's list of choices all read.

namespace vesk {

template <typename T>
struct Choice {
  std::string_view word;
  T value;
};

// The value of a word among choices, nothing when it is none of them.
template <typename T>
std::optional<T> chosen(std::span<const Choice<T>> choices, std::string_view word) {
  for (const Choice<T>& choice : choices) {
    if (choice.word == word) return choice.value;
  }
  return std::nullopt;
}

// The words of choices for a sentence: "csv, tsv or fits".
template <typename T>
std::string choiceWords(std::span<const Choice<T>> choices, std::string_view last = " or ") {
  std::string words;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) words += i + 1 == choices.size() ? last : std::string_view(", ");
    words += choices[i].word;
  }
  return words;
}

// The extension of a file name in lower case, without its dot: "csv" for
// "a/b.CSV"; empty when the last part of the name has none.
std::string extensionOf(std::string_view fileName);

// The kind of file whose extension is one of extensions' words (compared in
// lower case), nothing for another name.
template <typename T>
std::optional<T> kindOfFileName(std::span<const Choice<T>> extensions, std::string_view fileName) {
  const std::string extension = extensionOf(fileName);
  if (extension.empty()) return std::nullopt;
  return chosen(extensions, extension);
}

}  // namespace vesk
