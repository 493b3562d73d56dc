#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What vesk-serve is asked to do: where to listen, which catalogue, and the
// limits that keep it answering under load.

namespace vesk {

struct ServeOptions {
  std::string catalogueDir;  // the directory of vesk.cfg; empty: the working directory
  // The address to listen on: a numeric IPv4 or IPv6 address or "localhost"
  // (an IPv6 address without its brackets), and the port (0: any free one).
  std::string host = "127.0.0.1";
  int port = 8642;
  int threads = 0;  // searches at once; 0: one per processor core
  int queue = 256;  // searches waiting for one of the threads
  std::int64_t maxRows = 100000;
  double maxRadiusDeg = 10;
  double timeoutSeconds = 60;      // a search's time, and the time to stop
  double idleTimeoutSeconds = 10;  // a connection without a byte, a request's head
  std::int64_t maxUploadBytes = std::int64_t{64} << 20;
  std::string accessLog;  // empty: none
  // The service's address as its clients reach it, without a trailing '/';
  // empty: http://HOST:PORT of the listening socket.
  std::string publicUrl;
};

// The program's name, as every message of its own begins.
inline constexpr std::string_view serveName = "vesk-serve";

// The text of --help.
extern const std::string serveHelp;
// "vesk-serve 1.3".
std::string serveVersion();

// Reads the command line (without the program name). catalogueVariable is
// the value of VESK_CATALOGUE, nullptr when it is not set. Ends the run with
// status 0 and the help text or the version on standard output for --help or
// --version; for anything it cannot take with status 2 and one line
// "vesk-serve: " and what is wrong, then "Try 'vesk-serve --help'.".
ServeOptions parseServeArguments(const std::vector<std::string>& arguments,
                                 const char* catalogueVariable);

// A byte count as --max-upload takes it: digits, optionally followed by K, M
// or G (powers of 1024, in either case); false for anything else, or above
// 2^53.
bool readByteCount(std::string_view text, std::int64_t& bytes);

}  // namespace vesk
