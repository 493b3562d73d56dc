/*
 * Hands the arguments, without the program's own name, and the value of VESK_CATALOGUE to the
 * option parser; a RunEnd thrown there carries the closing text, its stream and the exit status.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "find_options.h"
#include "textfields/out_stream.h"
#include "textfields/run_end.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    const vesk::FindOptions options =
        vesk::parseFindArguments(arguments, std::getenv("VESK_CATALOGUE"));
    (void)options;
    return 0;
  } catch (const vesk::RunEnd& end) {
    const int fd = end.channel == vesk::EndChannel::standardOutput ? STDOUT_FILENO : STDERR_FILENO;
    if (end.channel != vesk::EndChannel::none) {
      (void)vesk::writeFully(fd, end.text.data(), end.text.size());
    }
    return end.status;
  }
}
