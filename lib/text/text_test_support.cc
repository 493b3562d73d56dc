/*
 * Lets tests read from a real descriptor and look at a run's ending as a value. TextInput puts a
 * text into a temporary file and a stream over it; runEndOf catches what a read throws, and
 * expectDiagnostic compares that with diagnosticText.
 */
#include "text/text_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace vesk {

namespace {

int fileHolding(std::string_view text) {
  char path[] = "/tmp/vesk-input-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) ADD_FAILURE() << "cannot create a temporary file";
  ::unlink(path);
  // One write may take a part of the text, so the loop goes on from done.
  std::size_t done = 0;
  while (fd >= 0 && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "cannot write the temporary file";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Writing leaves the offset at the end, where a read would find no input.
  if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

TextInput::TextInput(std::string_view text, int unit, std::string name)
    : fd_(fileHolding(text)), stream_(fd_, unit, std::move(name)) {}

TextInput::~TextInput() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<RunEnd> runEndOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunEnd& end) {
    return end;
  }
  return std::nullopt;
}

std::string diagnosticText(const std::string& first, const std::string& unit,
                           const std::string& format) {
  return first + "\napparent state: unit " + unit + "\nlast format: " + format +
         "\nlately reading sequential formatted external IO\nAbort!\n";
}

void expectDiagnostic(const std::optional<RunEnd>& end, const std::string& want) {
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(EndChannel::errorStream, end->channel);
  EXPECT_EQ(want, end->text);
}

}  // namespace vesk
