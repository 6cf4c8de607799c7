#ifndef QUILLONFILE_COMMON_COMMAND_LINE_H
#define QUILLONFILE_COMMON_COMMAND_LINE_H

#include <string>
#include <vector>

// The command line of quillonfile-check and quillonfile-mend, read with the
// C library's getopt_long, as every host has it:
// - options and operands in any order, whatever POSIXLY_CORRECT says;
// - `--` ends the options: what follows is an operand, `-x` included;
// - short options alone or together (-d -h, -dh), a short option's value
//   joined or apart (-oOUT, -o OUT), a long one's after '=' or apart
//   (--output=OUT, --output OUT);
// - long options only as spelled in full: getopt_long takes any prefix
//   that names one option alone, which would make a prefix a new option
//   later on silently mean another;
// - -h and --help, and --version, for every program.
// quillonfile itself reads none of this: its command line is its own.
namespace commandline {

// An option of a program, besides -h/--help and --version.
struct Option {
  int id;                // the program's own name for it
  char shortName;        // 0 when there is none
  const char* longName;  // null when there is none
  // What the option's value is, for "option '-o' needs the image to
  // write"; null for an option that takes none.
  const char* value;
};

struct GivenOption {
  int id;
  const char* value;  // null for an option that takes none
};

enum class Request { kRun, kHelp, kVersion };

struct CommandLine {
  // kHelp for -h or --help, whatever else is given; kVersion for
  // --version, unless help is asked for too.
  Request request = Request::kRun;
  std::vector<GivenOption> options;   // as given, in order
  std::vector<const char*> operands;  // as given, in order, without `--`
};

// The operand that names the standard input. A file of that name is given
// as ./- .
bool isStandardInput(const char* operand);

// Reads the arguments into `line`. Returns what is wrong with them, in the
// words of a usage error ("unknown option '--x'"), or an empty text. The
// standard input can be read once: `-` twice is wrong, unless help or the
// version is asked for.
std::string readCommandLine(int argc, char* argv[], const std::vector<Option>& options,
                            CommandLine& line);

// Tells a usage error on standard error: "PROGRAM: WHAT", then the usage
// lines of the program's help. Returns a usage error's exit status.
int usageError(const char* program, const char* usageLines, const std::string& what);

constexpr int kUsageErrorStatus = 2;

}  // namespace commandline

#endif
