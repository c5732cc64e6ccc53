// tovira-qdd: the QDD file that tovira reads, from the lists of international
// quiet and disturbed days that GFZ Potsdam publishes.
#include <string>
#include <string_view>
#include <vector>

#include "input/gfz.h"
#include "input/qdd.h"
#include "support/console.h"
#include "support/diagnostic.h"
#include "support/fatal.h"
#include "support/options.h"
#include "support/replace_file.h"

using namespace tovira;

namespace {

constexpr std::string_view usage =
    "usage: tovira-qdd [-o QDD_FILE] GFZ_FILE...\n"
    "\n"
    "Converts the lists of international quiet and disturbed days published by\n"
    "GFZ Potsdam into the QDD file that tovira reads: one line per month, sorted\n"
    "by year and month, from every GFZ_FILE together.\n"
    "\n"
    "  -o QDD_FILE  write the QDD file to QDD_FILE (replaced whole, or left as it\n"
    "               was when the run fails); standard output without -o or with\n"
    "               -o - (or /dev/stdout, /dev/fd/1)\n"
    "  --help, -h   show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Errors and warnings go to standard error as FILE:LINE: error|warning: TEXT.\n"
    "Exit status: 0 done (warnings allowed), 1 errors (nothing written), 2 usage.\n";

constexpr program_text program{"tovira-qdd", TOVIRA_VERSION, usage};

constexpr size_t output_option = 0;
constexpr option options[] = {{"", 'o', "QDD_FILE"}};

// The names of standard output that -o takes as such; any other way into
// /dev/fd or /proc/self/fd is refused by replace_file.
bool names_stdout(const std::string& path) {
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

}  // namespace

int main(int argc, char** argv) {
  // Over a file size limit, a write fails instead of ending the process, so
  // the temporary file is removed and the error reported.
  start_console();
  const command_line line = read_command_line(program, options, argc, argv);
  if (line.operands.empty()) usage_error(program, "no GFZ_FILE given");
  const bool to_file = line.given(output_option) && !names_stdout(line.value(output_option));
  if (!to_file) require_stdout(program);

  const qdd_conversion result = convert_gfz_files(line.operands);
  for (const diagnostic& message : result.messages) print_err(diagnostic_line(message));
  if (result.failed) quit(exit_failure);

  const std::string text = qdd_file_text(result.months);
  if (!to_file) {
    print_out(text);  // a write that fails ends the run with status 1
  } else {
    const std::string& output = line.value(output_option);
    const std::string problem = replace_file(output, text, replace_target::regular_file);
    if (!problem.empty()) {
      print_err(diagnostic_line(output, 0, severity::error, problem));
      quit(exit_failure);
    }
  }
  quit(exit_ok);
}
