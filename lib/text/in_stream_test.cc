#include "text/in_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text_test_support.h"

namespace vesk {
namespace {

std::string everythingFrom(InStream& stream) {
  std::string out;
  for (int c = stream.get(); c != InStream::end; c = stream.get())
    out.push_back(static_cast<char>(c));
  return out;
}

TEST(InStream, CarriageReturnsAndCtrlZ) {
  struct Case {
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"a\r\nb\n", "a\nb\n"},
      {"a\r\r\nb\r\n", "a\r\nb\n"},  // the character after a CR comes unchanged
      {"a\rb", "ab"},
      {"a\r", "a"},
      {"ab\x1a"
       "cd\n",
       "ab"},
      {"a\r\x1a"
       "b\n",
       "a"},  // Ctrl-Z right after a CR still ends the input
      {"\x1a", ""},
      {"", ""},
      {"\xff\x80\t\n", "\xff\x80\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    TextInput input(c.input);
    EXPECT_EQ(c.want, everythingFrom(input.stream()));
    EXPECT_TRUE(input.stream().endMet());
  }
}

TEST(InStream, EndFlagIsSetByTheFirstRequestThatMeetsTheEnd) {
  TextInput input(
      "x\x1a"
      "y\n");
  InStream& stream = input.stream();
  EXPECT_EQ('x', stream.peek());
  EXPECT_EQ('x', stream.get());
  EXPECT_FALSE(stream.endMet());  // every character taken, the end not yet met
  EXPECT_EQ(InStream::end, stream.peek());
  EXPECT_TRUE(stream.endMet());
  EXPECT_EQ(InStream::end, stream.get());
  EXPECT_EQ(InStream::end, stream.get());  // what lies behind the Ctrl-Z never comes
  EXPECT_TRUE(stream.endMet());
  EXPECT_FALSE(stream.readErrorMet());
}

}  // namespace
}  // namespace vesk
