/*
 * Runs the catalogue check as a command-line tool. The arguments become options, each finding goes
 * to standard output as the check emits it, and the summary follows. The exit status tells no
 * problems (0), problems (1) and not checked (2) apart; a RunEnd thrown on the way is settled by
 * finishTool.
 */
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "textfields/run_end.h"
#include "tool_output.h"

int main(int argc, char** argv) {
  static constexpr std::string_view program = "vesk-check";
  // The catalogue could not be checked: a usage error, no vesk.cfg, a
  // standard output that takes no lines.
  static constexpr int notChecked = 2;
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vesk::CheckOptions options = vesk::parseCheckArguments(arguments);
    options.progress = ::isatty(STDERR_FILENO) == 1;
    const vesk::CheckResult result = vesk::checkCatalogue(options, [](const std::string& line) {
      vesk::writeStandardOutput(line + "\n", program, notChecked);
    });
    vesk::writeStandardOutput(vesk::checkSummary(options, result) + "\n", program, notChecked);
    if (options.sums && result.noManifest) {
      vesk::writeOut(STDERR_FILENO, std::string(program) + ": " + result.manifestPath +
                                        " does not exist: no checksums to verify\n");
    }
    // Tested before the problem count, because a missing vesk.cfg counts as a problem too and
    // would otherwise give status 1.
    if (result.noCatalogue) return notChecked;
    return result.problems == 0 ? 0 : 1;
  } catch (const vesk::RunEnd& end) {
    return vesk::finishTool(end, program, notChecked);
  } catch (const std::bad_alloc&) {
    return vesk::outOfMemory(program, notChecked);
  }
}
