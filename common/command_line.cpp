// getopt_long over a table of long options; each option's getopt value is its index + 256, so
// that no option collides with a short option character.
#include "command_line.h"

#include <getopt.h>

#include <iostream>
#include <string>
#include <vector>

namespace tools {

namespace {

constexpr int kFirstLongValue = 256;

// The options that `prefix` abbreviates, "--a, --b", when there are several; empty otherwise.
std::string Abbreviated(const std::vector<option>& table, std::string_view prefix) {
  std::string matches;
  int count = 0;
  for (const option& entry : table) {
    if (entry.name == nullptr || !std::string_view(entry.name).starts_with(prefix)) continue;
    matches += (count++ == 0 ? "--" : ", --") + std::string(entry.name);
  }
  return count > 1 ? matches : std::string();
}

}  // namespace

bool ParseCommandLine(
    int argc, char** argv, std::string_view usage, std::span<const CommandOption> options,
    const std::function<void(std::string_view name, std::string_view value)>& handle,
    std::vector<std::string>* operands) {
  std::vector<option> table;
  for (std::size_t i = 0; i < options.size(); ++i) {
    table.push_back({options[i].name, options[i].takes_value ? required_argument : no_argument,
                     nullptr, kFirstLongValue + static_cast<int>(i)});
  }
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({nullptr, 0, nullptr, 0});

  // Parse everything first, so that --help wins wherever it stands and nothing is handled twice.
  std::vector<std::pair<std::size_t, std::string_view>> found;
  opterr = 0;  // the messages below name the option as it was written
  optind = 0;  // a full restart of getopt's state
  for (;;) {
    // "+": stop at the first operand instead of looking for options after it.
    const int seen =
        getopt_long(argc, argv, operands != nullptr ? "+:h" : ":h", table.data(), nullptr);
    if (seen == -1) break;
    const std::string_view written = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (seen == 'h') {
      std::cout << usage;
      return false;
    }
    if (seen == ':') {
      const std::string name =
          optopt >= kFirstLongValue
              ? options[static_cast<std::size_t>(optopt - kFirstLongValue)].name
              : std::string(written.substr(written.find_first_not_of('-')));
      throw UsageError("--" + name + " needs a value");
    }
    if (seen == '?') {
      if (optopt >= kFirstLongValue) {  // a value given to an option that takes none
        throw UsageError(
            "--" + std::string(options[static_cast<std::size_t>(optopt - kFirstLongValue)].name) +
            " takes no value");
      }
      if (optopt != 0)
        throw UsageError("unknown option -" + std::string(1, static_cast<char>(optopt)));
      const std::string_view given = written.substr(0, written.find('='));
      if (const std::string matches = Abbreviated(table, given.substr(2)); !matches.empty()) {
        throw UsageError("ambiguous option " + std::string(given) + " (" + matches + ")");
      }
      throw UsageError("unknown option " + std::string(given));
    }
    const auto index = static_cast<std::size_t>(seen - kFirstLongValue);
    const std::string_view value = optarg != nullptr ? optarg : "";
    const std::string name(options[index].name);
    if (options[index].takes_value && value.empty()) {
      throw UsageError("--" + name + " needs a non-empty value");
    }
    // "--out --with-self" is a forgotten value, not a directory named "--with-self".
    if (options[index].takes_value && value.starts_with("--")) {
      throw UsageError("--" + name + " needs a value, not " + std::string(value));
    }
    found.emplace_back(index, value);
  }
  if (operands != nullptr) {
    operands->assign(argv + optind, argv + argc);
  } else if (optind < argc) {
    throw UsageError("unexpected argument " + std::string(argv[optind]));
  }
  for (const auto& [index, value] : found) handle(options[index].name, value);
  return true;
}

int ReportUsageError(std::string_view tool, std::string_view message) {
  std::cerr << tool << ": " << message << "\nTry '" << tool << " --help' for more information.\n";
  return 2;
}

}  // namespace tools
