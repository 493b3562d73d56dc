// vesk-check --sums under the fault shim (tests/shims/fault_shim.cc): each
// file system call on the catalogue fails in turn, and each read is cut
// short in turn. A run either finds what a run without faults finds (status
// 0 and the same lines), or names the file of the failed call among its
// problems and ends with its summary line (status 1, or 2 when the
// catalogue could not be checked at all); none hangs, none crashes, and a
// read cut short is read on.
//
// The sample catalogue takes about 200 watched calls, 75 of them reads;
// beyond maxRuns faults, every k-th is taken (k the smallest that keeps
// within maxRuns), so that the sweep stays within a minute on two cores.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/tools/tools_test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using tooltest::ProgramRun;
using tooltest::ProgramSetup;
using tooltest::runProgram;
using tooltest::TempDir;

constexpr std::size_t maxRuns = 300;

TEST(CheckFaults, EveryFailedOrShortReadIsFoundOrEndsTheCheck) {
  TempDir dir;
  const std::string cat = dir.file("cat");
  fs::copy(VESK_SAMPLE_DIR, cat, fs::copy_options::recursive);
  const std::string log = dir.file("calls.log");
  const auto check = [&](const std::vector<std::string>& faults) {
    ProgramSetup setup;
    setup.environment = test::faultEnvironment(VESK_FAULT_SHIM, {cat});
    for (const std::string& fault : faults) setup.environment.push_back(fault);
    return runProgram(VESK_CHECK_BINARY, {"--sums", "-C", cat}, setup);
  };
  const ProgramRun clean = check({"VESK_FAULT_LOG=" + log});
  ASSERT_EQ(0, clean.status) << clean.output << clean.errors;
  const std::vector<test::WatchedCall> calls = test::watchedCalls(log);
  ASSERT_GT(calls.size(), 48u);

  std::vector<std::string> faults;
  for (const test::WatchedCall& call : calls) {
    faults.push_back("VESK_FAULT_FAIL=" + std::to_string(call.number));
    if (test::transfersBytes(call)) {
      faults.push_back("VESK_FAULT_SHORT=" + std::to_string(call.number));
    }
  }
  const std::size_t step = (faults.size() + maxRuns - 1) / maxRuns;
  int found = 0;
  int ended = 0;
  int same = 0;
  for (std::size_t k = 0; k < faults.size(); k += step) {
    const std::string& fault = faults[k];
    const test::WatchedCall& call = calls[std::stoul(fault.substr(fault.find('=') + 1)) - 1];
    SCOPED_TRACE(fault + ": " + call.kind + " " + call.path);
    const ProgramRun run = check({fault});
    const std::string file = fs::path(call.path).filename().string();
    if (run.status == 0) {
      // A call whose failure changes nothing: one that measures a file for
      // the progress line, or reads vesk.cfg for the wording of a problem.
      ++same;
      EXPECT_EQ(clean.output, run.output);
      EXPECT_EQ(clean.errors, run.errors);
    } else if (run.status == 1 || run.status == 2) {
      (run.status == 1 ? found : ended) += 1;
      EXPECT_NE(std::string::npos, run.output.find(file + ": ")) << run.output;
      const std::size_t last = run.output.rfind('\n', run.output.size() - 2);
      EXPECT_EQ(0u,
                run.output.compare(last == std::string::npos ? 0 : last + 1, 12, "vesk-check: "))
          << run.output;
    } else {
      ADD_FAILURE() << "status " << run.status << ": " << run.output << run.errors;
    }
  }
  std::printf(
      "vesk-check --sums: %zu watched calls; of %zu faults, %d named a file, %d ended the check, "
      "%d changed nothing\n",
      calls.size(), faults.size(), found, ended, same);
}

}  // namespace
}  // namespace vesk
