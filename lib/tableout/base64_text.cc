/*
 * Turns bytes into base64 text in wrapped lines. Each three bytes become four characters through
 * put, which ends full lines; one or two bytes left over by add wait in waiting_ for the next
 * call. finish pads what still waits and clears the state, so it must follow the last add.
 */
#include "tableout/base64_text.h"

namespace vesk {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t lineCharacters = 76;

}  // namespace

void Base64Lines::put(char c, std::string& out) {
  out += c;
  if (++column_ == lineCharacters) {
    out += '\n';
    column_ = 0;
  }
}

void Base64Lines::add(std::string_view bytes, std::string& out) {
  std::size_t at = 0;
  // A group begun by the last piece first.
  unsigned char group[3];
  while (waitingCount_ > 0 && at < bytes.size()) {
    if (waitingCount_ == 2) {
      group[0] = waiting_[0];
      group[1] = waiting_[1];
      group[2] = static_cast<unsigned char>(bytes[at++]);
      waitingCount_ = 0;
      const unsigned value = unsigned{group[0]} << 16 | unsigned{group[1]} << 8 | group[2];
      for (int shift = 18; shift >= 0; shift -= 6) put(alphabet[(value >> shift) & 63], out);
    } else {
      // One waiting byte becomes two, and the loop goes on for the third.
      waiting_[1] = static_cast<unsigned char>(bytes[at++]);
      waitingCount_ = 2;
    }
  }
  out.reserve(out.size() + (bytes.size() - at) / 3 * 4 * 77 / 76 + 8);
  for (; at + 3 <= bytes.size(); at += 3) {
    // "foo" is 0x666F6F, cut into 25, 38, 61 and 47: "Zm9v".
    const unsigned value = unsigned{static_cast<unsigned char>(bytes[at])} << 16 |
                           unsigned{static_cast<unsigned char>(bytes[at + 1])} << 8 |
                           static_cast<unsigned char>(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) put(alphabet[(value >> shift) & 63], out);
  }
  // Fewer than three bytes remain, and waitingCount_ is 0 whenever this loop runs, so waiting_
  // cannot overflow.
  for (; at < bytes.size(); ++at) waiting_[waitingCount_++] = static_cast<unsigned char>(bytes[at]);
}

void Base64Lines::finish(std::string& out) {
  if (waitingCount_ > 0) {
    const unsigned value =
        unsigned{waiting_[0]} << 16 | (waitingCount_ == 2 ? unsigned{waiting_[1]} << 8 : 0u);
    put(alphabet[(value >> 18) & 63], out);
    put(alphabet[(value >> 12) & 63], out);
    put(waitingCount_ == 2 ? alphabet[(value >> 6) & 63] : '=', out);
    put('=', out);
  }
  // A line filled exactly was already ended by put.
  if (column_ > 0) out += '\n';
  waitingCount_ = 0;
  column_ = 0;
}

}  // namespace vesk
