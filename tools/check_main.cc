#include <unistd.h>

#include <string>
#include <vector>

#include "check.h"
#include "textfields/run_end.h"
#include "tool_output.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    vesk::CheckOptions options = vesk::parseCheckArguments(arguments);
    options.progress = ::isatty(STDERR_FILENO) == 1;
    bool written = true;
    const vesk::CheckResult result =
        vesk::checkCatalogue(options, [&written](const std::string& line) {
          written = vesk::writeOut(STDOUT_FILENO, line + "\n") && written;
        });
    written = vesk::writeOut(STDOUT_FILENO, vesk::checkSummary(result) + "\n") && written;
    return result.problems == 0 && written ? 0 : 1;
  } catch (const vesk::RunEnd& end) {
    return vesk::finishTool(end, "vesk-check", 1);
  }
}
