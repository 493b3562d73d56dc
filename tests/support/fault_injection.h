#pragma once

#include <string>
#include <vector>

#include "tests/support/sanitizer.h"

// Running a built program with the fault shim (tests/shims/fault_shim.cc)
// in front of its file system calls: the environment that asks for it, and
// the calls it logged.

namespace vesk::test {

// The environment variable that lets a program built with AddressSanitizer
// run with a library preloaded in front of the sanitizer's: the test's own
// ASAN_OPTIONS and verify_asan_link_order=0.
std::string asanOptionsForPreload();

// "NAME=value" settings that preload shim into a program and watch the
// paths (and standard input, with watchStandardInput); with them the
// sanitizer's options when the tests are built with one.
std::vector<std::string> faultEnvironment(const std::string& shim,
                                          const std::vector<std::string>& watched,
                                          bool watchStandardInput = false);

// A call the shim logged: its number from 1, its kind ("open", "read",
// "write", ...) and the path it was made on.
struct WatchedCall {
  long number = 0;
  std::string kind;
  std::string path;
};

// The calls in the shim's log file, in their order.
std::vector<WatchedCall> watchedCalls(const std::string& logPath);

// Whether a call moves bytes (a read or a write), so that it can also be
// cut short.
bool transfersBytes(const WatchedCall& call);

}  // namespace vesk::test
