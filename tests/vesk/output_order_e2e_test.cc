// What the user sees, and in which order: prompts before the program waits,
// listing lines before a later diagnostic.
#include <gtest/gtest.h>

#include "tests/vesk/e2e_test_support.h"

namespace vesk::e2e {
namespace {

TEST(OutputOrder, EachPromptIsShownBeforeTheProgramWaitsForItsAnswer) {
  Conversation vesk({});
  EXPECT_EQ(" Enter Alpha [hh:mm:ss.ss]: \n", vesk.readUntil("]: \n"));
  vesk.send("12:30\n");
  // Waiting for "]: \n" alone would return at once, since the first prompt, still held in the text
  // read so far, ends with it.
  EXPECT_EQ(" Enter Alpha [hh:mm:ss.ss]: \n Enter Delta [dd:mm:ss.ss]: \n",
            vesk.readUntil("Delta [dd:mm:ss.ss]: \n"));
  vesk.send("-20\n");
  vesk.readUntil("Size [d.d]: \n");
  vesk.send("0\n");
  EXPECT_EQ(
      " Enter Alpha [hh:mm:ss.ss]: \n Enter Delta [dd:mm:ss.ss]: \n Enter  Size [d.d]: \n"
      "  Enter Magnitude limit [mag.mag]: \n",
      vesk.readUntil("[mag.mag]: \n"));
  // The magnitude prompt is left without an answer; the end of input there must end the run with
  // status 0.
  vesk.closeInput();
  EXPECT_EQ(0, vesk.wait());
}

TEST(OutputOrder, ListingFileQuestionIsShownBeforeTheProgramWaits) {
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(675, {{67500000, 25110000, 131123}});
  catalogue.write();
  Conversation vesk({"-0"}, dir.path());
  vesk.readUntil("]: \n");
  vesk.send("12:30\n-20:15\n0.5\n15\n");
  // readUntil also returns when time runs out, so the search tells whether the question really
  // came.
  EXPECT_NE(std::string::npos, vesk.readUntil(" Enter Output File: \n").find("Output File"));
  vesk.send(dir.file("list.txt") + "\n");
  EXPECT_EQ(0, vesk.wait());
}

TEST(OutputOrder, LinesListedBeforeADiagnosticComeFirstInOneFile) {
  // Zone 825 lists its star; zone 900's accelerator file is short.
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(825, {{0, 32300000, 100}});
  catalogue.write("0 zone0900.acc\n");
  // One complete line of 30 bytes: the read of the second line finds no columns, hence "fmt: end
  // of file".
  dir.write("cat/zone0900.acc", "    1           1           0\n");
  Launch launch;
  launch.arguments = {"0", "0", "1", "-0"};
  launch.directory = dir.path();
  // Separate captures would lose the order between the listing line and the diagnostic.
  launch.outputsTogether = true;
  const Outcome outcome = runVesk(launch);
  // 32300000 / 360000 - 90 gives the declination -.27778.
  EXPECT_EQ("         1      .00000     -.27778      10.00   .00\n" +
                diagnostic("fmt: end of file", "1 named cat/zone0900.acc", "(5X,2I12)"),
            outcome.output);
  EXPECT_EQ(1, outcome.status);
}

}  // namespace
}  // namespace vesk::e2e
