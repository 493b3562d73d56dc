/*
 * Fills in a query from the arguments or, when there are too few, from the dialogue. Defaults are
 * set first, then the values, and the option words are applied last over all arguments. One
 * argument can therefore serve as both a value and an option.
 */
#include "vesk/gimme.h"

#include "sky/hms.h"
#include "vesk/dialogue.h"
#include "vesk/limit_rule.h"

namespace vesk {

namespace {

ArgumentField argumentField(const RunState& run, std::size_t i) {
  return i < run.arguments.size() ? ArgumentField(run.arguments[i]) : ArgumentField();
}

double argumentValue(const RunState& run, std::size_t i) {
  const ArgumentField field = argumentField(run, i);
  // At least one character is passed on, so an empty argument reaches hms as a single blank and
  // gives 0.
  return hms(field.view().substr(0, significantLength(field)));
}

struct OptionWord {
  std::string_view word;
  bool setsDigit;
  char value;
};

constexpr OptionWord optionWords[] = {
    {"-0", true, '0'},  {"-1", true, '1'},  {"-b", false, 'B'}, {"-B", false, 'B'},
    {"-r", false, 'R'}, {"-R", false, 'R'}, {"-v", false, 'V'}, {"-V", false, 'V'},
    {"-s", false, 'S'}, {"-S", false, 'S'},
};

void applyOptionWords(RunState& run) {
  for (std::size_t i = 0; i < run.arguments.size(); ++i) {
    const ArgumentField field = argumentField(run, i);
    for (const OptionWord& option : optionWords) {
      // Both sides are padded to 64 characters: "-s " matches, " -s" does not.
      if (field == ArgumentField(option.word)) {
        (option.setsDigit ? run.vyp.digit : run.vyp.letter) = option.value;
        // Leaves the word list only; later arguments are still compared and can overwrite this
        // value.
        break;
      }
    }
  }
}

}  // namespace

std::size_t significantLength(const ArgumentField& field) {
  for (std::size_t p = field.length; p >= 2; --p) {
    // Without the cast, bytes from 128 would be negative where char is signed, and would be cut.
    if (static_cast<unsigned char>(field.chars[p - 1]) > ' ') return p;
  }
  return 1;
}

void gimme(RunState& run, double& alpha, double& delta, double& size) {
  run.vyp = StyleCode{};
  run.maglim = 99.99f;
  if (run.dialogueMode()) {
    dialogue(run, alpha, delta, size);
  } else {
    alpha = argumentValue(run, 0);
    delta = argumentValue(run, 1);
    size = argumentValue(run, 2);
    if (run.arguments.size() == 4) {
      float limit = 0;
      run.maglim = readLimit(argumentField(run, 3).view(), limit) ? limit : 99.99f;
    }
  }
  applyOptionWords(run);
}

}  // namespace vesk
