/*
 * Builds the environment settings that put a preloaded shim into a program, and reads back the log
 * the shim leaves. A test passes the settings to a launch, runs the program, then parses the log
 * into calls it can pick from, for instance those that move bytes.
 */
#include "tests/support/fault_injection.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/scratch.h"

namespace vesk::test {

std::string asanOptionsForPreload() {
  const char* options = std::getenv("ASAN_OPTIONS");
  // The caller's own options stay in front, joined by a colon: detect_leaks=0 becomes
  // ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0.
  return std::string("ASAN_OPTIONS=") + (options != nullptr ? std::string(options) + ":" : "") +
         "verify_asan_link_order=0";
}

std::vector<std::string> faultEnvironment(const std::string& shim,
                                          const std::vector<std::string>& watched,
                                          bool watchStandardInput) {
  std::string paths;
  for (const std::string& path : watched) paths += (paths.empty() ? "" : ":") + path;
  std::vector<std::string> environment = {"LD_PRELOAD=" + shim, "VESK_FAULT_WATCH=" + paths};
  if (watchStandardInput) environment.push_back("VESK_FAULT_STDIN=1");
  if (underSanitizer) environment.push_back(asanOptionsForPreload());
  return environment;
}

std::vector<WatchedCall> watchedCalls(const std::string& logPath) {
  std::vector<WatchedCall> calls;
  std::istringstream lines(readFile(logPath));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    WatchedCall call;
    // A short or malformed line still yields an entry, with the fields that could not be read left
    // at 0 or empty.
    words >> call.number >> call.kind >> call.path;
    calls.push_back(call);
  }
  return calls;
}

bool transfersBytes(const WatchedCall& call) {
  return call.kind == "read" || call.kind == "write";
}

}  // namespace vesk::test
