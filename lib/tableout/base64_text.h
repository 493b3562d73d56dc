#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// Bytes as base64 text (the standard alphabet, '=' padding), in lines of
// 76 characters each ended by a line feed, given piece by piece: the text
// is the same however the bytes are cut into pieces.
class Base64Lines {
 public:
  // Appends the text of bytes to out; up to two bytes wait for the next
  // piece.
  void add(std::string_view bytes, std::string& out);
  // Appends the text of the bytes still waiting, padded, and ends the last
  // line. Afterwards the text starts again from nothing.
  void finish(std::string& out);

 private:
  void put(char c, std::string& out);

  unsigned char waiting_[2] = {};
  std::size_t waitingCount_ = 0;
  std::size_t column_ = 0;  // characters on the line so far
};

}  // namespace vesk
