// What vesk-find leaves behind when its run is cut short: a signal while a
// table and a chart are both on their way, a reader that goes away, a file
// size limit, a chart that cannot be written after its table could.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

// Stars in a strip near 18h36m, -0.5d: ra 279.0 to 279.2 degrees.
std::vector<StarRecord> stripStars(int count) {
  std::vector<StarRecord> stars;
  for (int i = 0; i < count; ++i) {
    stars.push_back({100440000 + i * 7, 32220000 + (i % 997) * 40, 131123});
  }
  return stars;
}

const std::vector<std::string> stripQuery = {"--box", "1d", "18:36:20", "-0:30"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// A catalogue in DIR/cat and an output directory DIR/out holding an old
// table and an old chart.
struct Scene {
  Scene() {
    writeCatalogue(dir.file("cat"), stripStars(50));
    writeFile(dir.file("out/table.csv"), "old table\n");
    writeFile(dir.file("out/chart.png"), "old chart");
  }
  std::vector<std::string> query(const std::vector<std::string>& more) const {
    return with(with(stripQuery, {"--catalogue", dir.file("cat")}), more);
  }
  void expectOldFilesAlone() const {
    EXPECT_EQ((std::vector<std::string>{"chart.png", "table.csv"}), namesIn(dir.file("out")));
    EXPECT_EQ("old table\n", readFile(dir.file("out/table.csv")));
    EXPECT_EQ("old chart", readFile(dir.file("out/chart.png")));
  }
  TempDir dir;
};

// The run waits for a disk to be inserted, on its terminal, with the new
// table and the new chart made beside the old ones; a signal then ends it,
// by that signal, with both new files gone.
TEST(OutputsE2e, ASignalRemovesEveryNewFileOfTheRun) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    Scene scene;
    std::array<std::int32_t, zoneCount> disks{};
    disks[11] = 4;  // zone 825
    writeCatalogue(scene.dir.file("cat"), stripStars(50), "zones/", disks);
    test::ProgramLaunch launch;
    launch.program = VESK_FIND_BINARY;
    launch.arguments = scene.query(
        {"--output", scene.dir.file("out/table.csv"), "--chart", scene.dir.file("out/chart.png")});
    launch.unset = {"VESK_CATALOGUE"};
    launch.withTerminal = true;
    test::StartedProgram started(launch);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (namesIn(scene.dir.file("out")).size() < 4 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(4u, namesIn(scene.dir.file("out")).size());
    ::kill(started.pid(), signalNumber);
    const test::ProgramOutcome run = started.wait();
    EXPECT_EQ(128 + signalNumber, run.status) << run.errors;
    scene.expectOldFilesAlone();
  }
}

// The catalogue replaced while the run waits for a disk, as vesk-mkcat
// --replace does it: a new zone directory, a new vesk.cfg, the old zone
// directory gone. The run says so, as vesk does, rather than naming the
// file of the old catalogue that is gone.
TEST(OutputsE2e, ACatalogueReplacedDuringTheQueryIsSaid) {
  Scene scene;
  std::array<std::int32_t, zoneCount> disks{};
  disks[11] = 4;  // zone 825
  writeCatalogue(scene.dir.file("cat"), stripStars(50), "zones/", disks);
  test::ProgramLaunch launch;
  launch.program = VESK_FIND_BINARY;
  launch.arguments = scene.query({"--output", scene.dir.file("out/table.csv")});
  launch.unset = {"VESK_CATALOGUE"};
  launch.withTerminal = true;
  test::StartedProgram started(launch);
  // Once the new table is made, vesk.cfg has been read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (namesIn(scene.dir.file("out")).size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(3u, namesIn(scene.dir.file("out")).size());
  writeCatalogue(scene.dir.file("cat"), stripStars(60), "zones.2/", disks);
  std::filesystem::remove_all(scene.dir.file("cat/zones"));
  started.type("\n");
  const test::ProgramOutcome run = started.wait();
  EXPECT_EQ(
      "vesk-find: Catalogue changed during the query: " + scene.dir.file("cat/vesk.cfg") + "\n",
      run.errors);
  EXPECT_EQ(1, run.status);
  scene.expectOldFilesAlone();
}

// vesk-find ... --chart c.png --format csv | head -1: the table's reader is
// gone before the first write, SIGPIPE ends the run, and the chart's new
// file goes with it.
TEST(OutputsE2e, AReaderThatGoesAwayLeavesNoChartBehind) {
  Scene scene;
  test::ProgramLaunch launch;
  launch.program = VESK_FIND_BINARY;
  launch.arguments = scene.query({"--format", "csv", "--chart", scene.dir.file("out/chart.png")});
  launch.unset = {"VESK_CATALOGUE"};
  launch.inChild = [] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(99);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::signal(SIGPIPE, SIG_DFL);
  };
  const test::ProgramOutcome run = test::runProgram(launch);
  EXPECT_EQ(128 + SIGPIPE, run.status) << run.errors;
  scene.expectOldFilesAlone();
}

// SIGXFSZ is ignored: the limit shows as a failed write, with its cause.
TEST(OutputsE2e, AFileSizeLimitIsAFailedWrite) {
  Scene scene;
  writeCatalogue(scene.dir.file("cat"), stripStars(5000));
  test::ProgramLaunch launch;
  launch.program = VESK_FIND_BINARY;
  launch.arguments = scene.query({"--output", scene.dir.file("out/table.csv")});
  launch.unset = {"VESK_CATALOGUE"};
  launch.fileSizeLimit = 100 * 1024;
  const test::ProgramOutcome run = test::runProgram(launch);
  EXPECT_EQ(
      "vesk-find: " + scene.dir.file("out/table.csv") + ": cannot be written (File too large)\n",
      run.errors);
  EXPECT_EQ(1, run.status);
  scene.expectOldFilesAlone();
}

// A table and its chart are one result: a chart that cannot be written
// leaves the old table, not the new one.
TEST(OutputsE2e, AChartThatCannotBeWrittenLeavesTheOldTable) {
  Scene scene;
  std::filesystem::create_directories(scene.dir.file("full"));
  std::filesystem::create_symlink("/dev/full", scene.dir.file("full/chart.png"));
  const ProgramRun run = runFind(scene.query(
      {"--output", scene.dir.file("out/table.csv"), "--chart", scene.dir.file("full/chart.png")}));
  EXPECT_EQ("vesk-find: " + scene.dir.file("full/chart.png") +
                ": cannot be written (No space left on device)\n",
            run.errors);
  EXPECT_EQ(1, run.status);
  scene.expectOldFilesAlone();
}

}  // namespace
}  // namespace vesk::findtest
