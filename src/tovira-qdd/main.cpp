// tovira-qdd: the QDD file that tovira reads, from the lists of international
// quiet and disturbed days that GFZ Potsdam publishes.
#include <string>
#include <vector>

#include "input/gfz.h"
#include "input/qdd.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/replace_file.h"

using namespace tovira;

namespace {

constexpr const char* usage =
    "usage: tovira-qdd [-o QDD_FILE] GFZ_FILE...\n"
    "\n"
    "Converts the lists of international quiet and disturbed days published by\n"
    "GFZ Potsdam into the QDD file that tovira reads: one line per month, sorted\n"
    "by year and month, from every GFZ_FILE together.\n"
    "\n"
    "  -o QDD_FILE  write the QDD file to QDD_FILE (replaced whole, or left as it\n"
    "               was when the run fails); standard output without -o\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Errors and warnings go to standard error as FILE:LINE: error|warning: TEXT.\n"
    "Exit status: 0 done (warnings allowed), 1 errors (nothing written), 2 usage.\n";

[[noreturn]] void usage_error(const std::string& problem) {
  print_err("tovira-qdd: error: " + problem + "\n" + usage);
  quit(exit_usage);
}

struct options {
  std::string output;  // "" for standard output
  std::vector<std::string> inputs;
};

options read_options(int argc, char** argv) {
  options o;
  bool output_given = false;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--help") {
      print_out(usage);
      quit(exit_ok);
    } else if (arg == "--version") {
      print_out("tovira-qdd " TOVIRA_VERSION "\n");
      quit(exit_ok);
    } else if (arg.starts_with("-o")) {
      if (output_given) usage_error("-o given twice");
      if (arg.size() > 2) {
        o.output = arg.substr(2);
      } else if (i + 1 < argc) {
        o.output = argv[++i];
      }
      if (o.output.empty()) usage_error("-o needs a QDD_FILE");
      output_given = true;
    } else {
      usage_error("unknown option " + arg);
    }
  }
  if (o.inputs.empty()) usage_error("no GFZ_FILE given");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  // Over a file size limit, a write fails instead of ending the process, so
  // the temporary file is removed and the error reported.
  start_console();
  set_lost_output_message("tovira-qdd: error: cannot write to standard output\n");
  const options o = read_options(argc, argv);

  const qdd_conversion result = convert_gfz_files(o.inputs);
  for (const gfz_message& message : result.messages) print_err(message_line(message));
  if (result.failed) quit(exit_failure);

  const std::string text = qdd_file_text(result.months);
  if (o.output.empty()) {
    print_out(text);  // a write that fails ends the run with status 1
  } else {
    const std::string problem = replace_file(o.output, text);
    if (!problem.empty()) {
      print_err(o.output + ": error: " + problem + "\n");
      quit(exit_failure);
    }
  }
  quit(exit_ok);
}
