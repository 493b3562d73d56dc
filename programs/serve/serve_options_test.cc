/*
 * Checks how vesk-serve reads its command line, through parseServeArguments and readByteCount. A
 * refused command line ends the run, so the tests call the parser inside runEndOf, which hands
 * back the status, channel and text of that end as a value, or nothing when the parser returned.
 * The parsed helper serves the good cases; the refused ones compare the whole message, so a change
 * of wording in the parser has to be made here too.
 */
#include "serve/serve_options.h"

#include <gtest/gtest.h>

#include "text/text_test_support.h"

namespace vesk {
namespace {

// Parses arguments that are expected to be good. If the run ends instead, the test fails with the
// text of that end, and the defaults are returned so that the caller's checks can still go on.
ServeOptions parsed(const std::vector<std::string>& arguments, const char* variable = nullptr) {
  ServeOptions options;
  const std::optional<RunEnd> end =
      runEndOf([&] { options = parseServeArguments(arguments, variable); });
  EXPECT_FALSE(end.has_value()) << (end ? end->text : "");
  return options;
}

// Pins the initializers of ServeOptions as seen through an empty command line.
TEST(ServeOptions, Defaults) {
  const ServeOptions options = parsed({});
  EXPECT_EQ("127.0.0.1", options.host);
  EXPECT_EQ(8642, options.port);
  EXPECT_EQ(0, options.threads);
  EXPECT_EQ(256, options.queue);
  EXPECT_EQ(100000, options.maxRows);
  EXPECT_EQ(10, options.maxRadiusDeg);
  EXPECT_EQ(60, options.timeoutSeconds);
  EXPECT_EQ(10, options.idleTimeoutSeconds);
  EXPECT_EQ(std::int64_t{64} << 20, options.maxUploadBytes);
  EXPECT_EQ("", options.accessLog);
  EXPECT_EQ("", options.publicUrl);
  EXPECT_EQ("", options.catalogueDir);
  // With no --catalogue the variable's value is taken; the call above passes nullptr, as for a
  // variable that is not set.
  EXPECT_EQ("env", parsed({}, "env").catalogueDir);
}

// Gives each option that takes a value once, with a value other than its default, and mixes the
// two ways of writing one: "--threads=3" and "--queue" followed by "0". The variable is set to
// "ignored" to show that --catalogue wins over it.
TEST(ServeOptions, EveryOption) {
  const ServeOptions options = parsed({"--catalogue",
                                       "cat",
                                       "--listen",
                                       "[::1]:0",
                                       "--threads=3",
                                       "--queue",
                                       "0",
                                       "--max-rows",
                                       "10",
                                       "--max-radius",
                                       "30m",
                                       "--timeout",
                                       "2.5",
                                       "--idle-timeout",
                                       "0.5",
                                       "--max-upload",
                                       "2k",
                                       "--access-log",
                                       "-",
                                       "--public-url",
                                       "https://example.org/vesk/"},
                                      "ignored");
  EXPECT_EQ("cat", options.catalogueDir);
  // The brackets belong to the command line's notation and are gone from the host.
  EXPECT_EQ("::1", options.host);
  EXPECT_EQ(0, options.port);
  EXPECT_EQ(3, options.threads);
  EXPECT_EQ(0, options.queue);
  EXPECT_EQ(10, options.maxRows);
  // 30 arcminutes are 30 / 60 = 0.5 degrees, which a double holds exactly, so comparing for
  // equality works.
  EXPECT_EQ(0.5, options.maxRadiusDeg);
  EXPECT_EQ(2.5, options.timeoutSeconds);
  EXPECT_EQ(0.5, options.idleTimeoutSeconds);
  // A small k counts 1024 as well: 2 * 1024 = 2048.
  EXPECT_EQ(2048, options.maxUploadBytes);
  EXPECT_EQ("-", options.accessLog);
  // The slash at the end is dropped, so that paths can be joined on with their own.
  EXPECT_EQ("https://example.org/vesk", options.publicUrl);
  EXPECT_EQ("0.0.0.0", parsed({"--listen", "0.0.0.0:80"}).host);
  // 65535 is the largest port taken; 65536 stands among the refused ones below.
  EXPECT_EQ("localhost", parsed({"--listen", "localhost:65535"}).host);
}

// Each row holds a command line and the message it must give, without the program's name and the
// closing hint, which the loop adds. The rows sit on the edges of the ranges where there are any:
// 0 and 2000 threads, port 65536, 181 degrees.
TEST(ServeOptions, Refused) {
  const struct {
    std::vector<std::string> arguments;
    const char* want;
  } cases[] = {
      {{"--listen", "8642"},
       "--listen: '8642' is not an address and a port (write 127.0.0.1:8642 or [::1]:8642)"},
      {{"--listen", "example.org:80"},
       "--listen: 'example.org:80' is not an address and a port (write 127.0.0.1:8642 or "
       "[::1]:8642)"},
      {{"--listen", "::1:80"},
       "--listen: '::1:80' is not an address and a port (write 127.0.0.1:8642 or [::1]:8642)"},
      {{"--listen", "127.0.0.1:65536"}, "--listen: '65536' is not a port (write 0 to 65535)"},
      {{"--threads", "0"}, "--threads: '0' is not a number of threads (write 1, 2, ...)"},
      {{"--threads", "2000"}, "--threads: '2000' is more than 1024"},
      {{"--queue", "-1"}, "--queue: '-1' is not a number of searches (write 0, 1, 2, ...)"},
      {{"--max-rows", "0"}, "--max-rows: '0' is not a number of rows (write 1, 2, ...)"},
      {{"--max-radius", "181"}, "--max-radius: '181' is above 180 degrees"},
      {{"--max-radius", "x"}, "--max-radius: 'x' is not an angle above 0 (write 30m, 0.5d or 45s)"},
      {{"--timeout", "0"},
       "--timeout: '0' is not a number of seconds (write 10 or 0.5, at most 86400)"},
      {{"--idle-timeout", "1e3"},
       "--idle-timeout: '1e3' is not a number of seconds (write 10 or 0.5, at most 86400)"},
      {{"--max-upload", "64MB"},
       "--max-upload: '64MB' is not a number of bytes above 0 (write 65536, 64K or 64M)"},
      {{"--public-url", "ftp://x"},
       "--public-url: 'ftp://x' is not an http:// or https:// address (write "
       "http://example.org/vesk)"},
      {{"--public-url", "http://x/\"><script>"},
       "--public-url: 'http://x/\"><script>' is not an http:// or https:// address (write "
       "http://example.org/vesk)"},
      {{"extra"}, "'extra' is not an option (vesk-serve takes none)"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    const std::optional<RunEnd> end = runEndOf([&] { parseServeArguments(c.arguments, nullptr); });
    // ASSERT leaves the test here when the parser returned, since the lines below read through
    // end.
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(2, end->status);
    EXPECT_EQ(EndChannel::errorStream, end->channel);
    EXPECT_EQ("vesk-serve: " + std::string(c.want) + "\nTry 'vesk-serve --help'.\n", end->text);
  }
}

// Both options must end the run with status 0 and exactly the text wanted. The version is written
// out here, so it changes with versionNumber.
TEST(ServeOptions, HelpAndVersion) {
  for (const auto& [argument, want] : {std::pair<std::string, std::string>{"--help", serveHelp},
                                       {"--version", "vesk-serve 1.3\n"}}) {
    const std::optional<RunEnd> end = runEndOf([&] { parseServeArguments({argument}, nullptr); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->status);
    EXPECT_EQ(want, end->text);
  }
  // This list is kept by hand beside the option table: a new option has to be added here for its
  // place in the help text to be checked.
  for (const char* option : {"--catalogue", "--listen", "--threads", "--queue", "--max-rows",
                             "--max-radius", "--timeout", "--idle-timeout", "--max-upload",
                             "--access-log", "--public-url", "--help", "--version"}) {
    EXPECT_NE(std::string::npos, serveHelp.find(option)) << option;
  }
}

// The largest count is 8388608G, as 2^23 * 2^30 = 2^53, and one G more is refused. "K" has no
// digits, and "1.5M" stops at the point, which is no unit.
TEST(ServeOptions, ByteCounts) {
  const struct {
    const char* text;
    bool good;
    std::int64_t bytes;
  } cases[] = {{"0", true, 0},          {"65536", true, 65536}, {"64K", true, 65536},
               {"64m", true, 64 << 20}, {"1G", true, 1 << 30},  {"8388608G", true, 1LL << 53},
               {"8388609G", false, 0},  {"", false, 0},         {"-1", false, 0},
               {"1KB", false, 0},       {"K", false, 0},        {"1.5M", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No good case expects -1, so a call that returned true without writing bytes would show.
    std::int64_t bytes = -1;
    EXPECT_EQ(c.good, readByteCount(c.text, bytes));
    if (c.good) {
      EXPECT_EQ(c.bytes, bytes);
    }
  }
}

}  // namespace
}  // namespace vesk
