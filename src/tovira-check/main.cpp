// tovira-check: every problem of an archive of WDC hourly-mean files in one
// pass, before a run of tovira. Writes no file.
#include <string>
#include <string_view>
#include <vector>

#include "analysis/archive_check.h"
#include "support/console.h"
#include "support/fatal.h"

using namespace tovira;

namespace {

#ifndef TOVIRA_VERSION
#error "TOVIRA_VERSION must be defined by the build"
#endif

constexpr std::string_view usage =
    "usage: tovira-check [--json] [--qdd QDD_FILE] PATH...\n"
    "\n"
    "Checks WDC hourly-mean files as tovira reads them and lists every problem, one per\n"
    "line: FILE:LINE: error|warning: TEXT. Errors are what would make tovira stop on a\n"
    "file; warnings what lets it run but bears on its figures or its output. No file is\n"
    "written.\n"
    "\n"
    "  PATH            a WDC folder (its entries chosen and ordered as tovira does) or a\n"
    "                  single WDC file\n"
    "  --qdd QDD_FILE  also check every file's year against this QDD file, and the QDD\n"
    "                  file itself\n"
    "  --json          write the findings as JSON Lines (file, line, severity, code,\n"
    "                  message)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "A summary goes to standard error. Exit status: 0 when no file has an error, 1 when\n"
    "one has, 2 for a wrong command line.\n";

[[noreturn]] void usage_error(const std::string& problem) {
  print_err("tovira-check: " + problem + "\n\n");
  print_err(usage);
  quit(exit_usage);
}

struct options {
  bool json = false;
  bool qdd_given = false;
  std::string qdd;
  std::vector<std::string> paths;
};

options parse(int argc, char** argv) {
  options o;
  bool only_paths = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (only_paths || a.empty() || a[0] != '-' || a == "-") {
      o.paths.emplace_back(a);
    } else if (a == "--") {
      only_paths = true;
    } else if (a == "--help" || a == "-h") {
      print_out(usage);
      quit(exit_ok);
    } else if (a == "--version") {
      print_out("tovira-check " TOVIRA_VERSION "\n");
      quit(exit_ok);
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--qdd" || a.starts_with("--qdd=")) {
      if (o.qdd_given) usage_error("--qdd given twice");
      o.qdd_given = true;
      if (a == "--qdd") {
        if (i + 1 == argc) usage_error("--qdd needs a QDD file");
        o.qdd = argv[++i];
      } else {
        o.qdd = std::string(a.substr(6));
      }
      if (o.qdd.empty()) usage_error("--qdd needs a QDD file");
    } else {
      usage_error("unknown option " + std::string(a));
    }
  }
  if (o.paths.empty()) usage_error("no PATH to check");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const options o = parse(argc, argv);

  archive_check run;
  run.sink = [json = o.json](const finding& f) {
    print_out(json ? finding_json(f) : finding_text(f));
  };
  if (o.qdd_given) use_qdd(run, o.qdd);
  for (const std::string& path : o.paths) check_path(run, path);
  finish_check(run);
  print_err(check_summary(run));
  quit(run.totals.errors > 0 ? exit_failure : exit_ok);
}
