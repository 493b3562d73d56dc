#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one option grammar of the tools and vesk-find. vesk's own positional
// command line is not read so.

namespace vesk {

// One option of a program.
struct OptionSpec {
  // Its names, the first the one it goes by: "--output|-o".
  std::string_view names;
  bool takesValue = false;
  // Given more than once, every value is kept (else that is a usage error).
  bool repeatable = false;
};

// A command line as the grammar reads it: the options given, by the first of
// their names, and the operands in order.
class ParsedArguments {
 public:
  struct Given {
    std::string_view name;  // the option's first name
    std::string spelled;    // as the command line wrote it: "-o", "--output"
    std::string value;      // empty for a flag
  };

  bool given(std::string_view name) const;
  // The value of an option, nothing when it was not given (for a repeatable
  // option the last one).
  std::optional<std::string> value(std::string_view name) const;
  // Every value of an option, in the order given.
  std::vector<std::string> values(std::string_view name) const;
  // How the option was first written, for messages; its name when not given.
  std::string_view spelled(std::string_view name) const;
  const std::vector<std::string>& operands() const { return operands_; }
  const std::vector<Given>& options() const { return given_; }

 private:
  friend ParsedArguments parseArguments(std::string_view, std::span<const OptionSpec>,
                                        const std::vector<std::string>&);
  std::vector<Given> given_;
  std::vector<std::string> operands_;
};

// Reads arguments (without the program's name) by the grammar:
// - "--name=value" and "--name value", an option's other names alike
//   ("-o value");
// - "--" ends the options: every argument after it is an operand;
// - "-" alone and a negative number ("-5:23", "-20.5", "-.5", "-00 17 56")
//   are operands, as is anything that does not begin with '-';
// - a value that is empty, missing at the end, or followed by an option in
//   its place is missing.
// Ends the run with a usage error of program (usageError) in one wording for
// every program:
//   unknown option '--bogus'
//   --output needs a value
//   --help takes no value
//   --output is given more than once
// the option named as it was written.
ParsedArguments parseArguments(std::string_view program, std::span<const OptionSpec> specs,
                               const std::vector<std::string>& arguments);

// Whether an argument reads as a negative number: '-' and then a digit, or
// '.' and a digit.
bool isNegativeNumber(std::string_view argument);

}  // namespace vesk
