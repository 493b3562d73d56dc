/*
 * Checks the text functions against tables of inputs, each with the exact bytes expected from
 * every format. The first test feeds raw text to the XML, YAML and FITS functions, which must cope
 * with malformed bytes themselves. The second cleans a name first and then escapes the cleaned
 * text for TSV and CSV. Expected values spell U+FFFD as its three bytes, EF BF BD.
 */
#include "tableout/table_text.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// One input and what xmlEscaped, yamlQuoted and fitsAscii make of it; name only labels a failure.
struct TextCase {
  const char* name;
  std::string text;
  std::string xml;
  std::string yaml;
  std::string fits;
};

TEST(TableText, EachFormatKeepsWhatItCanHold) {
  // A text holding NUL is given its length, as it would otherwise end at the NUL. Some literals
  // are split because a hex escape takes every hex digit that follows: "\xBD" directly before b
  // would be read as one escape.
  const TextCase cases[] = {
      {"plain", "/data/cat 1", "/data/cat 1", "\"/data/cat 1\"", "/data/cat 1"},
      {"markup", "a<b>&'c\"", "a&lt;b&gt;&amp;&apos;c&quot;", "\"a<b>&'c\\\"\"", "a<b>&'c\""},
      {"backslash", "C:\\cat", "C:\\cat", "\"C:\\\\cat\"", "C:\\cat"},
      {"line ends and tab", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d", "\"a\\x09b\\x0Ac\\x0Dd\"",
       "a?b?c?d"},
      {"other controls", std::string("a\0b\x1b\x7f", 5),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\x7f",
       "\"a\\x00b\\x1B\\x7F\"", "a?b??"},
      {"two-byte, three-byte and four-byte UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x9F",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x9F", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x9F\"", "???"},
      {"YAML line breaks and byte order mark", "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF",
       "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF", "\"\\x85\\u2028\\u2029\\uFEFF\"", "????"},
      // A stray byte, a cut sequence, an overlong form, a surrogate, a code
      // point past U+10FFFF: each byte one U+FFFD.
      {"stray byte", "a\xFF", "a\xEF\xBF\xBD", "\"a\xEF\xBF\xBD\"", "a?"},
      {"cut sequence", "\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
       "??"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "??"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "????"},
      {"not a character in XML", "\xEF\xBF\xBE", "\xEF\xBF\xBD", "\"\\uFFFE\"", "?"},
  };
  for (const TextCase& c : cases) {
    // A failed EXPECT_EQ does not end the loop, so the trace says which case it belongs to.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.xml, xmlEscaped(c.text));
    EXPECT_EQ(c.yaml, yamlQuoted(c.text));
    EXPECT_EQ(c.fits, fitsAscii(c.text));
  }
  // 0x80 is a continuation byte without a lead and is replaced, while the two-byte letter and the
  // line feed stay.
  EXPECT_EQ("a\xEF\xBF\xBD\xC3\xA9\n", validUtf8("a\x80\xC3\xA9\n"));
}

// A name in each of the formats that write it as text.
TEST(TableText, NamesOnOneLine) {
  const struct {
    const char* name;
    std::string text;
    std::string clean;
    std::string escaped;
    std::string csv;
  } cases[] = {
      {"plain", "Alnitak", "Alnitak", "Alnitak", "Alnitak"},
      {"line ends and tab", "a\tb\nc\rd", "a\tb\nc\rd", "a\\tb\\nc\\rd", "\"a\tb\nc\rd\""},
      {"backslash", "C:\\n", "C:\\n", "C:\\\\n", "C:\\n"},
      {"other controls", "v\x0B\x1C\x1B\x7F", "v\x0B\x1C\x1B\x7F", "v\\x0B\\x1C\\x1B\\x7F",
       "\"v\x0B\x1C\x1B\x7F\""},
      {"Unicode line ends", "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9",
       "\\u0085\\u2028\\u2029", "\"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\""},
      {"quotes and commas", "say \"a,b\"", "say \"a,b\"", "say \"a,b\"", "\"say \"\"a,b\"\"\""},
      {"blanks at the ends and a hash", " #x ", " #x ", " #x ", "\" #x \""},
      {"a hash first", "#x", "#x", "#x", "\"#x\""},
      {"NUL and a stray byte", std::string("a\0b\xFF", 4),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // appendCsvField copies bytes as they are, so the CSV expected for the stray byte case holds
    // only because the text is cleaned first.
    const std::string clean = cleanText(c.text);
    EXPECT_EQ(c.clean, clean);
    // A text is clean exactly when cleaning changes nothing. The case of U+FFFD itself checks that
    // a replacement character already written out is not taken for a stray byte.
    EXPECT_EQ(c.clean == c.text, isCleanText(c.text));
    EXPECT_EQ(c.escaped, backslashEscaped(clean));
    std::string csv;
    appendCsvField(csv, clean);
    EXPECT_EQ(c.csv, csv);
  }
  // Six bytes but five characters, as the accented letter takes two bytes.
  EXPECT_EQ(5u, characterCount("caf\xC3\xA9!"));
}

}  // namespace
}  // namespace vesk
