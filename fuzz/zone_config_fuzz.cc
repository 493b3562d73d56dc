// Opening a zone (its accelerator table through vesk.cfg), both files made of
// arbitrary bytes: the first two bytes give the length of vesk.cfg (most
// significant first), the rest is the accelerator file, written both as
// cat/zone0075.acc and as zone0075.acc. Standard input is empty, so a disk
// request goes on at once, and there is no console. The load must either
// succeed with exactly the table a model of the 96 line reads gives, or end
// the run with status 1 and one of the texts the loader has; an end in the
// accelerator file must be the diagnostic that the model predicts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "fuzz/fuzz_support.h"
#include "text/run_end.h"
#include "vesk/eatit.h"

namespace vesk::fuzz {
namespace {

std::string padded80(std::string_view text) {
  std::string line(text.substr(0, 80));
  line.resize(80, ' ');
  return line;
}

std::string cannotOpen(std::string_view name) {
  return " Cannot Open or Read file: " + padded80(name) + "\n";
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// What reading the 96 lines of an accelerator file gives: the table, or the
// diagnostic that ends the run.
struct TableModel {
  std::vector<std::int32_t> first = std::vector<std::int32_t>(96, 0);
  std::vector<std::int32_t> count = std::vector<std::int32_t>(96, 0);
  std::optional<std::string> diagnostic;
};

TableModel modelTable(const std::string& path) {
  TableModel table;
  LineModel lines(delivered(readFile(path)));
  const std::string unit = "1 named " + path;
  const std::string lineFormat(acceleratorLineLayout.source());
  for (int k = 0; k < 96 && !table.diagnostic; ++k) {
    int stored = 0;
    switch (lines.readAccLine(table.first[static_cast<std::size_t>(k)],
                              table.count[static_cast<std::size_t>(k)], stored)) {
      case LineModel::Outcome::ok:
      case LineModel::Outcome::end:
        break;
      case LineModel::Outcome::startEnd:
        table.diagnostic = diagnostic("read start", "end of file", unit, lineFormat);
        break;
      case LineModel::Outcome::itemEnd:
        table.diagnostic = diagnostic("fmt", "end of file", unit, lineFormat);
        break;
      case LineModel::Outcome::badChar:
        table.diagnostic = diagnostic("fmt", "read unexpected character", unit, lineFormat);
        break;
    }
  }
  return table;
}

// What a vesk.cfg of plain lines must give: a quoted directory of at most 80
// characters, then entries of a disk number and a name, each line ended. The
// accelerator path of the first entry that names zone0075.acc, no path when
// none does, or the refusal of a directory longer than 68 characters.
struct PlainConfiguration {
  bool tooLong = false;
  std::optional<std::string> path;
};

bool plainEntry(std::string_view line, std::string_view& name) {
  std::size_t p = line.starts_with('-') ? 1 : 0;
  const std::size_t digitsStart = p;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
  if (p == digitsStart || p - digitsStart > 9 || p == line.size() || line[p] != ' ') return false;
  name = line.substr(p + 1);
  if (name.empty() || name.size() > 80) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::optional<PlainConfiguration> plainConfiguration(const std::string& text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  const std::string_view first = lines[0];
  if (first.size() < 2 || first.size() > 82 || first.front() != '\'' || first.back() != '\'' ||
      first.substr(1, first.size() - 2).find('\'') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view directory = first.substr(1, first.size() - 2);
  while (!directory.empty() && directory.back() == ' ') directory.remove_suffix(1);
  PlainConfiguration plain;
  plain.tooLong = directory.size() > longestPrefix;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view name;
    if (!plainEntry(lines[i], name)) return std::nullopt;
    if (!plain.path && name == "zone0075.acc") plain.path = std::string(directory) + "zone0075.acc";
  }
  return plain;
}

void load(std::string_view configuration, std::string_view accelerator) {
  writeFile("vesk.cfg", configuration);
  writeFile("cat/zone0075.acc", accelerator);
  writeFile("zone0075.acc", accelerator);
  const int inputFd = memoryFile("");
  const int outputFd = memoryFile("");
  {
    RunState run({"12:30:00", "-20:15", "0.5"}, inputFd, outputFd, false);
    run.consoleFd = -1;
    std::optional<RunEnd> ended;
    {
      InStream config;
      try {
        openZone(run, 75, config);
      } catch (const RunEnd& end) {
        ended = end;
      }
    }
    // The accelerator path: from the star file's path after a load, else from
    // the line or diagnostic that names it.
    std::string path;
    if (!ended) {
      check(run.query.loadedZone == 75, "the load returned without loading the zone");
      check(endsWith(run.lb, "zone0075.cat"), "the star file path is '" + run.lb + "'");
      path = run.lb.substr(0, run.lb.size() - 3) + "acc";
      const TableModel table = modelTable(path);
      check(!table.diagnostic,
            "the table loaded where the model ends the run with\n" + table.diagnostic.value_or(""));
      for (std::size_t k = 0; k < 96; ++k) {
        check(run.query.table.accFirst[k] == table.first[k] &&
                  run.query.table.accCount[k] == table.count[k],
              "bin " + std::to_string(k + 1) + " differs from the model");
      }
      // The zone is loaded now: a second call reads only the first value.
      const std::string starPath = run.lb;
      run.lb = "untouched";
      InStream config;
      try {
        openZone(run, 75, config);
      } catch (const RunEnd& end) {
        fail("the second call for a loaded zone ended the run:\n" + end.text);
      }
      check(run.lb == "untouched", "the second call for a loaded zone loaded it again");
      run.lb = starPath;
    } else {
      check(ended->status == 1,
            "the load ended the run with status " + std::to_string(ended->status));
      check(run.query.loadedZone == -1, "a load that ended the run set loadedZone");
      const std::string& text = ended->text;
      const std::string cannotOpenPrefix = " Cannot Open or Read file: ";
      const std::string namedPrefix = "apparent state: unit 1 named ";
      if (ended->channel == EndChannel::standardOutput) {
        if (text.starts_with(cannotOpenPrefix) && text != cannotOpen("vesk.cfg") &&
            text != cannotOpen("zone0075.acc")) {
          path = text.substr(cannotOpenPrefix.size(), 80);
          while (!path.empty() && path.back() == ' ') path.pop_back();
          check(text == cannotOpen(path), "unexpected line: " + text);
          check(endsWith(path, "zone0075.acc"), "the accelerator path is '" + path + "'");
          const bool nameHasNul = path.find('\0') != std::string::npos;
          const int fd = nameHasNul ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
          check(fd < 0, "'" + path + "' opens, yet the loader could not open it");
        } else {
          check(text == cannotOpen("vesk.cfg") || text == cannotOpen("zone0075.acc") ||
                    text == " Catalogue directory in vesk.cfg is longer than 68 characters\n",
                "unexpected line: " + text);
        }
      } else {
        check(ended->channel == EndChannel::errorStream, "a run end without its text");
        const bool inConfiguration =
            text == diagnostic("list in", "end of file", "11 named vesk.cfg", "list io") ||
            text == diagnostic("read start", "end of file", "11 named vesk.cfg", "list io");
        if (!inConfiguration) {
          const std::size_t at = text.find(namedPrefix);
          check(at != std::string::npos, "unexpected diagnostic:\n" + text);
          const std::size_t from = at + namedPrefix.size();
          path = text.substr(from, text.find('\n', from) - from);
          const TableModel table = modelTable(path);
          check(table.diagnostic && text == *table.diagnostic,
                "unexpected diagnostic:\n" + text + "model:\n" + table.diagnostic.value_or(""));
        }
      }
    }
    if (const auto plain = plainConfiguration(delivered(configuration))) {
      const std::string longDirectory =
          " Catalogue directory in vesk.cfg is longer than 68 characters\n";
      const std::string noEntry =
          diagnostic("list in", "end of file", "11 named vesk.cfg", "list io");
      if (plain->tooLong) {
        check(ended && ended->text == longDirectory, "a long directory was not refused");
      } else if (!plain->path) {
        check(ended && ended->text == noEntry, "no entry names the zone, yet the run went on");
      } else {
        check(path == *plain->path,
              "the accelerator path is '" + path + "', wanted '" + *plain->path + "'");
        // The run may end only at the accelerator file.
        const bool inAccelerator =
            ended && (ended->text == cannotOpen(path) ||
                      ended->text.find("apparent state: unit 1 named") != std::string::npos);
        check(!ended || inAccelerator,
              "a plain vesk.cfg ended the run with\n" + (ended ? ended->text : ""));
      }
    }
  }
  ::close(inputFd);
  ::close(outputFd);
}

}  // namespace
}  // namespace vesk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::fuzz::ByteReader bytes(data, size);
  const std::size_t configurationLength =
      static_cast<std::size_t>(bytes.byte()) << 8 | bytes.byte();
  const std::string_view rest = bytes.rest();
  const std::size_t cut = std::min(configurationLength, rest.size());
  const vesk::fuzz::InScratchDirectory inScratch;
  vesk::fuzz::load(rest.substr(0, cut), rest.substr(cut));
  return 0;
}
