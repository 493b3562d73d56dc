/*
 * Asks for the values of a query in a fixed order, repeating a prompt until its read succeeds. The
 * three text answers go through hms into the caller's variables, while the limit is read straight
 * into the run's state. Output is flushed before each read, so that the prompt is visible while
 * the program waits.
 */
#include "vesk/dialogue.h"

#include "sky/hms.h"
#include "text/layout_reader.h"
#include "text/layout_writer.h"
#include "text/list_reader.h"
#include "text/run_end.h"

namespace vesk {

namespace {

constexpr Layout alphaPrompt("(' Enter Alpha [hh:mm:ss.ss]: ')");
constexpr Layout deltaPrompt("(' Enter Delta [dd:mm:ss.ss]: ')");
constexpr Layout sizePrompt("(' Enter  Size [d.d]: ')");
constexpr Layout answerLayout("(A)");
constexpr ReadPaths bothPaths{true, true};

double askText(RunState& run, const Layout& prompt) {
  for (;;) {
    mustWrite(writeLine(run.output, prompt), run.output);
    flushOutputs(run);
    TextField<64> answer;
    const ReadTarget target = ReadTarget::of(answer);
    const ReadStatus status = readLayout(run.input, answerLayout, {&target, 1}, bothPaths);
    // A negative status is the end of input; another failure falls through to the next round.
    if (status < 0) endRun(0);
    if (status == readOk) return hms(answer.view());
  }
}

}  // namespace

void dialogue(RunState& run, double& alpha, double& delta, double& size) {
  alpha = askText(run, alphaPrompt);
  delta = askText(run, deltaPrompt);
  size = askText(run, sizePrompt);
  for (;;) {
    mustWrite(writeFree(run.output, " Enter Magnitude limit [mag.mag]: "), run.output);
    flushOutputs(run);
    // A lone slash counts as a good read without a value, so maglim keeps what it held before.
    const ReadTarget target = ReadTarget::of(run.maglim);
    const ReadStatus status = readList(run.input, {&target, 1}, bothPaths);
    if (status < 0) endRun(0);
    if (status == readOk) return;
  }
}

}  // namespace vesk
