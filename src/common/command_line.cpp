#include "common/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

namespace commandline {

namespace {

constexpr int kHelpId = -1;
constexpr int kVersionId = -2;
// getopt_long's value for a long option that has no short name: past
// every character.
constexpr int kLongOnlyValue = 256;

// The program's options and the two every program takes.
std::vector<Option> allOptions(const std::vector<Option>& options) {
  std::vector<Option> all = options;
  all.push_back({kHelpId, 'h', "help", nullptr});
  all.push_back({kVersionId, 0, "version", nullptr});
  return all;
}

// '-' first: each operand comes back in its place, as the value of option
// 1, so nothing is moved and POSIXLY_CORRECT changes nothing. ':' next: a
// missing value comes back as ':', not as the '?' of an unknown option.
std::string shortOptions(const std::vector<Option>& options) {
  std::string text = "-:";
  for (const Option& option : options) {
    if (option.shortName == 0) continue;
    text += option.shortName;
    if (option.value != nullptr) text += ':';
  }
  return text;
}

std::vector<struct option> longOptions(const std::vector<Option>& options) {
  std::vector<struct option> table;
  for (std::size_t k = 0; k < options.size(); ++k) {
    const Option& option = options[k];
    if (option.longName == nullptr) continue;
    const int value = option.shortName != 0 ? static_cast<unsigned char>(option.shortName)
                                            : kLongOnlyValue + static_cast<int>(k);
    table.push_back({option.longName, option.value != nullptr ? required_argument : no_argument,
                     nullptr, value});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The option getopt_long returned as `value`; null for none of them.
const Option* optionOf(int value, const std::vector<Option>& options) {
  if (value >= kLongOnlyValue) {
    const auto k = static_cast<std::size_t>(value - kLongOnlyValue);
    return k < options.size() ? &options[k] : nullptr;
  }
  for (const Option& option : options) {
    if (option.shortName != 0 && static_cast<unsigned char>(option.shortName) == value) {
      return &option;
    }
  }
  return nullptr;
}

bool isLongOption(const char* element) {
  return element[0] == '-' && element[1] == '-' && element[2] != '\0';
}

// The name of the long option `element` spells, without its value.
std::string longNameIn(const char* element) {
  const char* name = element + 2;
  return std::string(name, std::strcspn(name, "="));
}

const Option* longOptionNamed(const std::string& name, const std::vector<Option>& options) {
  for (const Option& option : options) {
    if (option.longName != nullptr && name == option.longName) return &option;
  }
  return nullptr;
}

std::string unknown(const std::string& spelling) {
  return "unknown option '" + spelling + "'";
}

// What is wrong with the long option `element`, which getopt_long refused.
// getopt_long's own answer does not tell it alike on every host (a value
// given to an option that takes none is '?' on some, ':' on others), the
// option's text does.
std::string longOptionProblem(const char* element, const std::vector<Option>& options) {
  const std::string name = longNameIn(element);
  const Option* option = longOptionNamed(name, options);
  if (option == nullptr) return unknown(element);
  if (option->value != nullptr) return "option '--" + name + "' needs " + option->value;
  if (std::strchr(element, '=') != nullptr) return "option '--" + name + "' takes no value";
  return unknown(element);
}

// What is wrong with the short option `letter` of `element`: `missing`
// when it lacks its value, else unknown. A byte that is no letter of
// ASCII may be part of a character: the element is named whole then.
std::string shortOptionProblem(int letter, bool missing, const char* element,
                               const std::vector<Option>& options) {
  const Option* option = optionOf(letter, options);
  if (missing && option != nullptr && option->value != nullptr) {
    return std::string("option '-") + option->shortName + "' needs " + option->value;
  }
  if (letter > ' ' && letter < 0x7F) return unknown(std::string("-") + static_cast<char>(letter));
  return unknown(element);
}

// Takes one option getopt_long returned as `value`, read from `element`.
std::string takeOption(int value, const char* element, const std::vector<Option>& options,
                       CommandLine& line) {
  const Option* option = optionOf(value, options);
  if (option == nullptr) return unknown(element);
  // getopt_long takes a prefix of a long option's name for the option.
  if (isLongOption(element) &&
      (option->longName == nullptr || longNameIn(element) != option->longName)) {
    return unknown(element);
  }
  if (option->id == kHelpId) {
    line.request = Request::kHelp;
  } else if (option->id == kVersionId) {
    if (line.request != Request::kHelp) line.request = Request::kVersion;
  } else {
    line.options.push_back({option->id, option->value != nullptr ? optarg : nullptr});
  }
  return "";
}

std::string standardInputTwice(const CommandLine& line) {
  int count = 0;
  for (const char* operand : line.operands) count += isStandardInput(operand) ? 1 : 0;
  if (count > 1) return "'-' given twice: the standard input can be read once";
  return "";
}

}  // namespace

bool isStandardInput(const char* operand) {
  return std::strcmp(operand, "-") == 0;
}

std::string readCommandLine(int argc, char* argv[], const std::vector<Option>& options,
                            CommandLine& line) {
  const std::vector<Option> all = allOptions(options);
  const std::string shorts = shortOptions(all);
  const std::vector<struct option> longs = longOptions(all);
  opterr = 0;
  for (;;) {
    // A long option, and an option after an operand, always starts an
    // element of its own: this one.
    const int at = optind;
    const int value = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (value == -1) {
      // Some hosts stop at a lone '-' as at the end of the options, and
      // leave it unread: it is an operand like any other.
      if (optind != at || optind >= argc) break;
      line.operands.push_back(argv[optind++]);
      continue;
    }
    const char* element = argv[at];
    if (value == 1) {
      line.operands.push_back(optarg);
    } else if (value == '?' || value == ':') {
      if (isLongOption(element)) return longOptionProblem(element, all);
      return shortOptionProblem(optopt, value == ':', element, all);
    } else if (std::string problem = takeOption(value, element, all, line); !problem.empty()) {
      return problem;
    }
  }
  // What follows `--`.
  for (int k = optind; k < argc; ++k) line.operands.push_back(argv[k]);
  return line.request == Request::kRun ? standardInputTwice(line) : "";
}

int usageError(const char* program, const char* usageLines, const std::string& what) {
  (void)std::fprintf(stderr, "%s: %s\n%s", program, what.c_str(), usageLines);
  return kUsageErrorStatus;
}

}  // namespace commandline
