/*
 * Runs the catalogue build as a command: arguments become options, options a catalogue, and a
 * RunEnd or exhausted memory an exit status.
 */
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "mkcat.h"
#include "textfields/run_end.h"
#include "tool_output.h"
#include "work_area.h"

int main(int argc, char** argv) {
  constexpr std::string_view program = "vesk-mkcat";
  vesk::removeWorkOnSignals();
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const vesk::MkcatOptions options = vesk::parseMkcatArguments(arguments);
    const vesk::MkcatReport report = vesk::mkcat(
        options, [](const std::string& line) { vesk::writeOut(STDERR_FILENO, line + "\n"); });
    vesk::writeOut(STDERR_FILENO, report.warnings);
    // Written once mkcat has returned, so a full disk here loses the report but not the catalogue
    // already in place.
    vesk::writeStandardOutput(vesk::mkcatSummary(options, report), program, 1);
    return 0;
  } catch (const vesk::RunEnd& end) {
    return vesk::finishTool(end, program, 1);
  } catch (const std::bad_alloc&) {
    return vesk::outOfMemory(program, 1);
  }
}
