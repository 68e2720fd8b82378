// Command-line parsing shared by the program and the tools: GNU long options through getopt_long,
// so that "--option value" and "--option=value" both work, "--help" / "-h" print the usage, and a
// usage error is one line naming the problem followed by a pointer to --help.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A mistake in the command line; what() is the one-line explanation.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandOption {
  const char* name;  // without the leading "--"
  bool takes_value;
};

// Parses argv against `options` and calls `handle(name, value)` for each option found, in command
// line order (`value` is empty for an option without one). Returns false when --help or -h was
// given: `usage` has then been printed on standard output and nothing was handled. Throws
// UsageError for an unknown or ambiguous option, a missing or empty value, a value that starts
// with "--" (an option written where a value was expected) or a stray argument; `handle`
// may throw UsageError too. When `operands` is given, options end at the first argument that is
// not one (or after "--"), and that argument and all after it are stored there instead.
bool ParseCommandLine(
    int argc, char** argv, std::string_view usage, std::span<const CommandOption> options,
    const std::function<void(std::string_view name, std::string_view value)>& handle,
    std::vector<std::string>* operands = nullptr);

// Prints "TOOL: MESSAGE" and the pointer to "TOOL --help" on standard error; returns the exit
// status of a usage error, 2.
int ReportUsageError(std::string_view tool, std::string_view message);

}  // namespace tools
