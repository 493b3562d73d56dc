// vesk-find under the fault shim (tests/shims/fault_shim.cc): each file
// system call that a run makes on the watched paths (the catalogue, the
// output directory, TMPDIR, the target list and standard input) fails in
// turn, and each read and write among them is cut short in turn. Every run
// must end in one of two ways: status 1 with one line on the error stream,
// every old output file as it was and nothing new left in the output
// directory or TMPDIR; or status 0 with the files a run without faults
// writes, and anything it could not remove named on the error stream.
//
// A run makes 30 to 90 watched calls on the sample catalogue, so every call
// is failed; a case with more than maxRuns faults would be sampled (every
// k-th call, k the smallest that keeps the runs within maxRuns, each case
// on a shift of its own), so that the sweep stays within a couple of
// minutes on two cores.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "find/find_test_support.h"
#include "tests/support/fault_injection.h"

namespace vesk::findtest {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxRuns = 150;

const std::string sample = VESK_SAMPLE_DIR;

// A run of vesk-find: its arguments, with OUT/ for the output directory and
// TARGETS for the target list of the scene, and the files it writes there.
struct SweepCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> outputs;
  bool targetsOnStandardInput = false;
  std::vector<std::string> environment = {};  // "NAME=value" besides the shim's
};

// A sort and a cross-match that write their runs to TMPDIR, in an unnamed
// file, or in a named one on a file system without unnamed files.
const std::string sortSpills = "VESK_FIND_SORT_MEMORY=4000";
const std::string spoolSpills = "VESK_FIND_MATCH_MEMORY=2000";
const std::string namedTemporary = "VESK_FAULT_NO_TMPFILE=1";

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<std::string> cone = {"--catalogue", sample, "--radius", "10d", "5:36", "-1:12"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Targets near the belt of Orion, as a CSV list.
const std::string targetCsv =
    "name,ra,dec\n"
    "Mintaka,83.001667,-0.299083\n"
    "Alnilam,84.053375,-1.201917\n"
    "Alnitak,85.189667,-1.942583\n"
    "Meissa,83.784490,9.934156\n"
    "Bellatrix,81.282764,6.349703\n";

const SweepCase sweepCases[] = {
    {"Text", with(cone, {"--output", "OUT/t.txt"}), {"t.txt"}},
    {"Csv", with(cone, {"--output", "OUT/t.csv"}), {"t.csv"}},
    {"Tsv", with(cone, {"--output", "OUT/t.tsv"}), {"t.tsv"}},
    {"Ecsv", with(cone, {"--output", "OUT/t.ecsv"}), {"t.ecsv"}},
    {"Votable", with(cone, {"--output", "OUT/t.vot"}), {"t.vot"}},
    {"Fits", with(cone, {"--output", "OUT/t.fits"}), {"t.fits"}},
    {"PngChart", with(cone, {"--chart", "OUT/c.png"}), {"c.png"}},
    {"SvgChart", with(cone, {"--chart", "OUT/c.svg"}), {"c.svg"}},
    {"PdfChart", with(cone, {"--chart", "OUT/c.pdf"}), {"c.pdf"}},
    {"TableAndChart",
     with(cone, {"--output", "OUT/t.fits", "--chart", "OUT/c.png"}),
     {"c.png", "t.fits"}},
    {"CrossMatchFromCsv",
     {"--catalogue", sample, "--targets", "TARGETS.csv", "--radius", "2d", "--output", "OUT/m.csv"},
     {"m.csv"}},
    {"CrossMatchFromFits",
     {"--catalogue", sample, "--targets", "TARGETS.fits", "--radius", "20m", "--output",
      "OUT/m.ecsv"},
     {"m.ecsv"}},
    {"CrossMatchFromStandardInput",
     {"--catalogue", sample, "--targets", "-", "--radius", "2d", "--output", "OUT/m.fits"},
     {"m.fits"},
     true},
    {"CrossMatchWithAPagePerTarget",
     {"--catalogue", sample, "--targets", "TARGETS.csv", "--radius", "30m", "--output", "OUT/m.csv",
      "--chart", "OUT/pages.pdf"},
     {"m.csv", "pages.pdf"}},
    {"CrossMatchWithAFilePerTarget",
     {"--catalogue", sample, "--targets", "TARGETS.csv", "--radius", "30m", "--output", "OUT/m.csv",
      "--chart", "OUT/c%d.svg"},
     {"c1.svg", "c2.svg", "c3.svg", "c4.svg", "c5.svg", "m.csv"}},
    {"CsvGzipped", with(cone, {"--output", "OUT/t.csv.gz"}), {"t.csv.gz"}},
    {"FitsGzippedThroughANamedFile",
     with(cone, {"--output", "OUT/t.fits.gz"}),
     {"t.fits.gz"},
     false,
     {namedTemporary}},
    {"SortThroughTmpdir",
     with(cone, {"--sort", "ra", "--output", "OUT/t.csv"}),
     {"t.csv"},
     false,
     {sortSpills}},
    {"SortThroughANamedFile",
     with(cone, {"--sort", "ra", "--output", "OUT/t.csv"}),
     {"t.csv"},
     false,
     {sortSpills, namedTemporary}},
    {"CrossMatchFromCsvThroughTmpdir",
     {"--catalogue", sample, "--targets", "TARGETS.csv", "--radius", "2d", "--output", "OUT/m.tsv"},
     {"m.tsv"},
     false,
     {spoolSpills}},
    {"CrossMatchFromFitsThroughANamedFile",
     {"--catalogue", sample, "--targets", "TARGETS.fits", "--radius", "20m", "--output",
      "OUT/m.vot"},
     {"m.vot"},
     false,
     {spoolSpills, namedTemporary}},
    {"CrossMatchFromStandardInputThroughTmpdir",
     {"--catalogue", sample, "--targets", "-", "--radius", "2d", "--output", "OUT/m.txt"},
     {"m.txt"},
     true,
     {spoolSpills}},
};

// The directories of one case's runs, and the run itself.
class Scene {
 public:
  explicit Scene(const SweepCase& c) : case_(c) {
    fs::create_directories(out());
    fs::create_directories(tmp());
    writeFile(dir_.file("targets.csv"), targetCsv);
    // A FITS target list as vesk-find writes one: the stars of a cone.
    const ProgramRun made =
        runFind({"--catalogue", sample, "--radius", "3d", "5:36", "-1:12", "--columns", "id,ra,dec",
                 "--output", dir_.file("targets.fits")});
    EXPECT_EQ(0, made.status) << made.errors;
  }

  std::string out() const { return dir_.file("out"); }
  std::string tmp() const { return dir_.file("tmp"); }
  std::string log() const { return dir_.file("calls.log"); }

  // The old files, each with a text of its own, and an empty TMPDIR.
  void putOldFiles() const {
    for (const auto& entry : fs::directory_iterator(out())) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(tmp())) fs::remove_all(entry.path());
    for (const std::string& name : case_.outputs) writeFile(out() + "/" + name, "old " + name);
  }

  // Files of a directory by name.
  static std::map<std::string, std::string> filesIn(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
      files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
  }

  test::ProgramOutcome run(const std::vector<std::string>& faults) const {
    test::ProgramLaunch launch;
    launch.program = VESK_FIND_BINARY;
    for (std::string argument : case_.arguments) {
      if (argument.starts_with("OUT/")) argument.replace(0, 3, out());
      if (argument.starts_with("TARGETS")) argument.replace(0, 7, dir_.file("targets"));
      launch.arguments.push_back(argument);
    }
    launch.unset = {"VESK_CATALOGUE"};
    launch.environment =
        test::faultEnvironment(VESK_FAULT_SHIM, {sample, out(), tmp(), dir_.file("targets")},
                               case_.targetsOnStandardInput);
    launch.environment.push_back("TMPDIR=" + tmp());
    for (const std::string& setting : case_.environment) launch.environment.push_back(setting);
    for (const std::string& fault : faults) launch.environment.push_back(fault);
    if (case_.targetsOnStandardInput) {
      launch.inputFromText = true;
      launch.input = targetCsv;
    }
    return test::runProgram(launch);
  }

 private:
  const SweepCase& case_;
  TempDir dir_;
};

// A file's bytes as two runs give them alike: a PDF's creation date, which
// is the time of the run, blanked.
std::string comparable(std::string bytes) {
  const std::string date = "/CreationDate (D:";
  if (const std::size_t at = bytes.find(date); at != std::string::npos) {
    for (std::size_t k = at + date.size(); k < bytes.size() && bytes[k] != ')'; ++k) bytes[k] = '0';
  }
  return bytes;
}

// What is wrong with a run under a fault, or an empty text.
std::string judge(const test::ProgramOutcome& run, const Scene& scene, const SweepCase& c,
                  const std::map<std::string, std::string>& clean) {
  const std::map<std::string, std::string> files = Scene::filesIn(scene.out());
  const std::map<std::string, std::string> temporary = Scene::filesIn(scene.tmp());
  if (!run.output.empty()) return "wrote on standard output";
  if (run.status == 1) {
    if (!run.errors.starts_with("vesk-find: ") ||
        std::count(run.errors.begin(), run.errors.end(), '\n') != 1 ||
        !run.errors.ends_with("\n")) {
      return "failed without one line: " + run.errors;
    }
    std::map<std::string, std::string> old;
    for (const std::string& name : c.outputs) old[name] = "old " + name;
    if (files != old) return "failed, and the output directory is not as it was: " + run.errors;
    if (!temporary.empty()) return "failed, and left " + temporary.begin()->first + " in TMPDIR";
    return {};
  }
  if (run.status != 0) return "ended with status " + std::to_string(run.status) + ": " + run.errors;
  for (const auto& [name, bytes] : clean) {
    const auto found = files.find(name);
    if (found == files.end() || comparable(found->second) != comparable(bytes)) {
      return "succeeded with another " + name;
    }
  }
  // Anything else left behind is named.
  for (const auto& [name, bytes] : files) {
    if (clean.count(name) == 0 && run.errors.find(name) == std::string::npos) {
      return "succeeded and left " + name + " unnamed: " + run.errors;
    }
  }
  for (const auto& [name, bytes] : temporary) {
    if (run.errors.find(name) == std::string::npos) {
      return "succeeded and left " + name + " in TMPDIR unnamed: " + run.errors;
    }
  }
  if (files.size() == clean.size() && temporary.empty() && !run.errors.empty()) {
    return "succeeded with a message: " + run.errors;
  }
  return {};
}

class FindFaults : public testing::TestWithParam<SweepCase> {};

TEST_P(FindFaults, EveryFailedOrShortCallEndsCleanlyOrWithTheRightFiles) {
  const SweepCase& c = GetParam();
  Scene scene(c);
  scene.putOldFiles();
  const test::ProgramOutcome clean = scene.run({"VESK_FAULT_LOG=" + scene.log()});
  ASSERT_EQ(0, clean.status) << clean.errors;
  ASSERT_EQ("", clean.errors);
  const std::map<std::string, std::string> cleanFiles = Scene::filesIn(scene.out());
  ASSERT_EQ(c.outputs.size(), cleanFiles.size());
  const std::vector<test::WatchedCall> calls = test::watchedCalls(scene.log());
  ASSERT_FALSE(calls.empty());

  // Every call failed, each read and write also cut short.
  std::vector<std::string> faults;
  for (const test::WatchedCall& call : calls) {
    faults.push_back("VESK_FAULT_FAIL=" + std::to_string(call.number));
    if (test::transfersBytes(call)) {
      faults.push_back("VESK_FAULT_SHORT=" + std::to_string(call.number));
    }
  }
  const std::size_t step = (faults.size() + maxRuns - 1) / maxRuns;
  const std::size_t shift = std::hash<std::string>{}(c.name) % step;
  int failed = 0;
  int succeeded = 0;
  for (std::size_t k = shift; k < faults.size(); k += step) {
    const std::string& fault = faults[k];
    const std::size_t number = std::stoul(fault.substr(fault.find('=') + 1));
    const test::WatchedCall& call = calls[number - 1];
    SCOPED_TRACE(fault + ": " + call.kind + " " + call.path);
    scene.putOldFiles();
    const test::ProgramOutcome run = scene.run({fault});
    EXPECT_EQ("", judge(run, scene, c, cleanFiles));
    (run.status == 0 ? succeeded : failed) += 1;
  }
  std::printf("%s: %zu watched calls; of %zu faults, %d ended the run, %d left the right files\n",
              c.name, calls.size(), faults.size(), failed, succeeded);
}

INSTANTIATE_TEST_SUITE_P(Queries, FindFaults, testing::ValuesIn(sweepCases),
                         [](const testing::TestParamInfo<SweepCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace vesk::findtest
