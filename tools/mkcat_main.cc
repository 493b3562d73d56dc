#include <unistd.h>

#include <string>
#include <vector>

#include "mkcat.h"
#include "textfields/run_end.h"
#include "tool_output.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    const vesk::MkcatOptions options = vesk::parseMkcatArguments(arguments);
    const vesk::MkcatReport report = vesk::mkcat(options);
    return vesk::writeOut(STDOUT_FILENO, vesk::mkcatSummary(options, report)) ? 0 : 1;
  } catch (const vesk::RunEnd& end) {
    return vesk::finishTool(end);
  }
}
