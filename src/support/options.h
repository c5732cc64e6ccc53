// The command line of a companion program, read against a small table of its
// options: long (--qdd VALUE, --qdd=VALUE) and short (-o VALUE, -oVALUE)
// forms, `--` before operands that begin with '-', and --help (-h) and
// --version for every program. A wrong command line ends the run with one
// form, "PROGRAM: error: PROBLEM", the usage text and exit status 2.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovira {

struct option {
  std::string_view long_name;  // "qdd" for --qdd; "" when there is none
  char short_name = 0;         // 'o' for -o; 0 when there is none
  std::string_view value;      // "QDD_FILE" when it takes a value; "" for a flag
  bool empty_allowed = false;  // an empty value is passed on, not refused
};

struct program_text {
  std::string_view name;     // "tovira-qdd"
  std::string_view version;  // TOVIRA_VERSION, which the programs' build defines
  std::string_view usage;    // the whole --help text, ending in a line end
};

struct command_line {
  // Per option of the table, in its order: its value ("" for a flag) when given.
  std::vector<std::optional<std::string>> values;
  std::vector<std::string> operands;  // in the order given; "" and "-" included

  bool given(size_t option_index) const { return values[option_index].has_value(); }
  const std::string& value(size_t option_index) const { return *values[option_index]; }
};

// Reads argv[1..argc-1]. --help and -h print the usage text to standard
// output and end the run with status 0, --version prints "PROGRAM VERSION";
// into a standard output closed at start, both fail as require_stdout does.
// From here on, a standard output that cannot be written ends the run with
// "PROGRAM: error: cannot write to standard output: REASON" and status 1,
// whatever was being written (name_lost_output).
// An unknown option, a missing value or an option with a value given twice
// is a usage error. A flag may be given more than once.
command_line read_command_line(const program_text& program, std::span<const option> options,
                               int argc, const char* const* argv);

// "PROGRAM: error: PROBLEM" (escaped), the usage text, status 2; all on
// standard error.
[[noreturn]] void usage_error(const program_text& program, std::string_view problem);

// For a run whose product is standard output: when descriptor 1 was closed
// at start, ends the run with "PROGRAM: error: standard output is closed" on
// standard error and status 1, rather than writing into /dev/null and
// reporting success.
void require_stdout(const program_text& program);

// The most threads -j N takes, and the most a program that reads many small
// files starts of itself (beyond that, more threads only hold more files in
// memory at once).
inline constexpr unsigned most_jobs = 256;
inline constexpr unsigned most_default_jobs = 16;

// The threads a program runs without -j: the processors this process may run
// on (taskset and cgroups' cpusets narrow them), at least 1 and at most
// `most`.
unsigned default_jobs(unsigned most);

// The N of -j N: a whole number from 1 to most_jobs, or the program's usage
// error "-j takes a whole number from 1 to 256, not 'TEXT'".
unsigned jobs_value(const program_text& program, std::string_view text);

}  // namespace tovira
