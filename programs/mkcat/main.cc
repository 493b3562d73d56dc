/*
 * Turns the command-line words after argv[0] into options, builds the catalogue inside runProgram,
 * and sends progress notes and then warnings to standard error before the summary goes to standard
 * output.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/program_frame.h"
#include "mkcat/mkcat.h"
#include "mkcat/work_area.h"

int main(int argc, char** argv) {
  const vesk::ProgramFrame frame{vesk::mkcatName, 1};
  return vesk::runProgram(frame, [&] {
    vesk::removeWorkOnSignals();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const vesk::MkcatOptions options = vesk::parseMkcatArguments(arguments);
    const vesk::MkcatReport report = vesk::mkcat(
        options, [](const std::string& line) { vesk::writeOut(STDERR_FILENO, line + "\n"); });
    vesk::writeOut(STDERR_FILENO, report.warnings);
    vesk::writeStandardOutput(vesk::mkcatSummary(options, report), frame.name, 1);
    return 0;
  });
}
