/*
 * Checks message against a scratch file that stands in for the console: the text it writes, its
 * order after standard output, and the case without a console.
 */
#include "vesk/pom.h"

#include <gtest/gtest.h>

#include <string>

#include "vesk/run_test_support.h"

namespace vesk {
namespace {

TEST(Message, WritesTheTextUpToItsFirstNulThenABlankAndCrLf) {
  test::TestRun test({"1", "2", "3"});
  message(test.run(), "VESK ver 1.3 normal");
  message(test.run(), " ");
  // The explicit length 26 keeps the NUL inside the string: 18 characters, the NUL, then the 7 of
  // "ignored".
  message(test.run(), std::string("Insert disk No.  3\0ignored", 26));
  EXPECT_EQ("VESK ver 1.3 normal \r\n  \r\nInsert disk No.  3 \r\n", test.console());
}

TEST(Message, WritesOutStandardOutputFirst) {
  test::TestRun test({"1", "2", "3"});
  test.run().output.buffer().append("a listing line\n");
  message(test.run(), "Insert disk No.  3");
  // Standard output went to its file before the console text was written.
  EXPECT_EQ("a listing line\n", test.dir().read("stdout"));
}

TEST(Message, IsDroppedWithoutAConsole) {
  test::TestRun test({"1", "2", "3"});
  const int console = test.run().consoleFd;
  // -1 means no console; -2 would make message open the real terminal.
  test.run().consoleFd = -1;
  message(test.run(), "nobody sees this");
  test.run().consoleFd = console;
  EXPECT_EQ("", test.console());
}

}  // namespace
}  // namespace vesk
