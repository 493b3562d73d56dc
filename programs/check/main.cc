/*
 * Turns the command line into options, runs the catalogue check, and prints its lines and then a
 * summary to standard output. The result picks the exit status.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "check/check.h"
#include "cli/program_frame.h"

int main(int argc, char** argv) {
  // The catalogue could not be checked: a usage error, no vesk.cfg, a
  // standard output that takes no lines.
  static constexpr int notChecked = 2;
  const vesk::ProgramFrame frame{vesk::checkName, notChecked};
  return vesk::runProgram(frame, [&] {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vesk::CheckOptions options = vesk::parseCheckArguments(arguments);
    // isatty gives 1 only for a terminal, so progress stays off when standard error goes to a file
    // or pipe.
    options.progress = ::isatty(STDERR_FILENO) == 1;
    const vesk::CheckResult result = vesk::checkCatalogue(options, [&](const std::string& line) {
      vesk::writeStandardOutput(line + "\n", frame.name, notChecked);
    });
    vesk::writeStandardOutput(vesk::checkSummary(options, result) + "\n", frame.name, notChecked);
    if (options.sums && result.noManifest) {
      vesk::writeOut(STDERR_FILENO, std::string(frame.name) + ": " + result.manifestPath +
                                        " does not exist: no checksums to verify\n");
    }
    // Tested before the count, since zero problems would otherwise exit with 0.
    if (result.noCatalogue) return notChecked;
    return result.problems == 0 ? 0 : 1;
  });
}
