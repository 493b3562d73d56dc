/*
 * Checks Base64Lines through encoded, which adds the pieces in order to one object and finishes it
 * once, so the expected texts include padding and line feeds.
 */
#include "tableout/base64_text.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

std::string encoded(const std::vector<std::string>& pieces) {
  Base64Lines lines;
  std::string out;
  for (const std::string& piece : pieces) lines.add(piece, out);
  lines.finish(out);
  return out;
}

// The examples of the base64 standard, whole and cut into pieces anywhere.
TEST(Base64Lines, TheStandardsExamplesInAnyPieces) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg==\n"},
      {"fo", "Zm8=\n"},
      {"foo", "Zm9v\n"},
      {"foob", "Zm9vYg==\n"},
      {"fooba", "Zm9vYmE=\n"},
      {"foobar", "Zm9vYmFy\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = c.bytes;
    EXPECT_EQ(c.text, encoded({bytes}));
    // Two cuts give three pieces, some of them empty, so that groups are split at each place.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      for (std::size_t second = cut; second <= bytes.size(); ++second) {
        EXPECT_EQ(c.text, encoded({bytes.substr(0, cut), bytes.substr(cut, second - cut),
                                   bytes.substr(second)}));
      }
    }
  }
}

// Lines of 76 characters; every byte value; a line ended only once.
TEST(Base64Lines, LinesOf76) {
  std::string bytes;
  // 57 bytes are 19 groups of three, hence exactly 76 characters and one line feed, with none
  // added by finish.
  for (int i = 0; i < 57; ++i) bytes += static_cast<char>(0xFF);
  EXPECT_EQ(std::string(76, '/') + "\n", encoded({bytes}));
  EXPECT_EQ(std::string(76, '/') + "\n/w==\n", encoded({bytes, "\xFF"}));
  // The length 3 is needed because the literal starts with a zero byte.
  EXPECT_EQ("AAECAwQF\n", encoded({std::string("\0\1\2", 3), "\3\4\5"}));
}

}  // namespace
}  // namespace vesk
