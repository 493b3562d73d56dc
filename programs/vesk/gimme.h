#pragma once

#include <string_view>

#include "text/text_field.h"
#include "vesk/run_state.h"

namespace vesk {

// An argument taken as a field of 64 characters: its first 64 characters,
// blank-padded; an argument that does not exist reads as 64 blanks.
using ArgumentField = TextField<64>;

// The highest position from 64 down to 2 whose character code, as an unsigned
// byte, is above the blank; 1 when there is none.
std::size_t significantLength(const ArgumentField& field);

// Query input. Sets vyp to "1R" and maglim to 99.99; with two or more
// arguments takes alpha (hours), delta and size (degrees) from arguments 1 to
// 3 through hms and, with exactly four, maglim from argument 4 by the limit
// rule (99.99 when it cannot be read); with fewer the dialogue fills them.
// Then every argument is compared with the option words ("-0", "-1", "-b",
// "-B", "-r", "-R", "-v", "-V", "-s", "-S"), the last match per character of
// vyp winning. Ends the run only through the dialogue (end of input).
void gimme(RunState& run, double& alpha, double& delta, double& size);

}  // namespace vesk
