/*
 * Sorts a command line into options and operands in one pass from left to right. looksLikeOption
 * decides which an argument is, the table of specs says whether it takes a value, and each option
 * is stored under its first name, so lookups must ask for that name. A breach of the grammar ends
 * the run inside parseArguments, so a ParsedArguments that comes back holds only options the table
 * knows.
 */
#include "cli/options.h"

#include "cli/program_frame.h"

namespace vesk {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether one of the names of spec, separated by '|', is name.
bool hasName(const OptionSpec& spec, std::string_view name) {
  std::string_view names = spec.names;
  for (;;) {
    const std::size_t bar = names.find('|');
    // Without a bar left, substr takes the whole rest, so the last name is compared too.
    if (names.substr(0, bar) == name) return true;
    if (bar == std::string_view::npos) return false;
    names.remove_prefix(bar + 1);
  }
}

std::string_view firstName(const OptionSpec& spec) {
  return spec.names.substr(0, spec.names.find('|'));
}

bool looksLikeOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-' && !isNegativeNumber(argument);
}

}  // namespace

bool isNegativeNumber(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  if (isDigit(argument[1])) return true;
  return argument[1] == '.' && argument.size() > 2 && isDigit(argument[2]);
}

bool ParsedArguments::given(std::string_view name) const {
  for (const Given& option : given_) {
    if (option.name == name) return true;
  }
  return false;
}

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  std::optional<std::string> last;
  for (const Given& option : given_) {
    if (option.name == name) last = option.value;
  }
  return last;
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const {
  std::vector<std::string> all;
  for (const Given& option : given_) {
    if (option.name == name) all.push_back(option.value);
  }
  return all;
}

std::string_view ParsedArguments::spelled(std::string_view name) const {
  for (const Given& option : given_) {
    if (option.name == name) return option.spelled;
  }
  return name;
}

ParsedArguments parseArguments(std::string_view program, std::span<const OptionSpec> specs,
                               const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || !looksLikeOption(argument)) {
      parsed.operands_.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string spelled = argument;
    std::optional<std::string> attached;
    // Short names get no such split: "-o=x" is looked up whole and is unknown unless a spec has
    // that very name.
    if (argument.starts_with("--")) {
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        spelled = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : specs) {
      if (hasName(candidate, spelled)) spec = &candidate;
    }
    if (spec == nullptr) usageError(program, "unknown option '" + spelled + "'");
    std::string value;
    if (spec->takesValue) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < arguments.size() && !looksLikeOption(arguments[i + 1])) {
        // Taking the next argument also steps the loop past it, so it is not read again as an
        // operand. A negative number or "-" may stand here, but "--" counts as an option and
        // leaves the value missing.
        value = arguments[++i];
      }
      if (value.empty()) usageError(program, spelled + " needs a value");
    } else if (attached) {
      // attached is set even for "--help=", so an empty value is refused too.
      usageError(program, spelled + " takes no value");
    }
    // A view into the spec's text, which must outlive the result.
    const std::string_view name = firstName(*spec);
    if (!spec->repeatable && parsed.given(name)) {
      usageError(program, spelled + " is given more than once");
    }
    parsed.given_.push_back({name, std::move(spelled), std::move(value)});
  }
  return parsed;
}

}  // namespace vesk
