#pragma once

#include "vesk/run_state.h"

namespace vesk {

// The interactive query: prompts on standard output for alpha, delta and size
// (each answer one line read as 64 characters and passed whole to hms) and for
// the magnitude limit (a free-format real into maglim). A failed read repeats
// its prompt only; end of input at any prompt ends the run with exit status 0
// and no message.
void dialogue(RunState& run, double& alpha, double& delta, double& size);

}  // namespace vesk
