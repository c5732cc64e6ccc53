// tovira-check: every problem of an archive of WDC hourly-mean files in one
// pass, before a run of tovira. Writes no file.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/quality_options.h"
#include "check/archive.h"
#include "check/file_order.h"
#include "check/output.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/options.h"

using namespace tovira;

namespace {

#ifndef TOVIRA_VERSION
#error "TOVIRA_VERSION must be defined by the build"
#endif

const std::string usage =
    quality_synopsis("usage: tovira-check [--json] [--qdd QDD_FILE] [--no-quality] [-j N]",
                     "PATH...") +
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
    "  --no-quality    leave out the judgement of the data: steps, spikes, stuck values\n"
    "                  and the Q-days that move a month's quiet level\n"
    "  -j N, --jobs N  judge the data of up to N files at once; the findings are the\n"
    "                  same for every N (1 to 256; default the processors, at most 16)\n"
    "  --help, -h      show this text\n"
    "  --version       show the version\n"
    "\n" +
    quality_usage() +
    "\n"
    "A summary goes to standard error. Exit status: 0 when no file has an error, 1 when\n"
    "one has, 2 for a wrong command line.\n";

const program_text program = {"tovira-check", TOVIRA_VERSION, usage};

enum { json_option, qdd_option, no_quality_option, jobs_option, first_quality_option };
// tovira reads an empty QDD path too (and cannot open it), so it is checked.
constexpr std::array<option, 4> own_options = {{
    {"json", 0, "", false},
    {"qdd", 0, "QDD_FILE", true},
    {"no-quality", 0, "", false},
    {"jobs", 'j', "N", false},
}};

// The checks of the paths, the judge of the data on `jobs` workers when
// there is more than one (and a judge): the findings come in the same order.
void check_paths(archive_check& run, const std::vector<std::string>& paths, unsigned jobs) {
  std::optional<file_order> order;
  if (run.judge_data && jobs > 1) order.emplace(run, jobs);
  for (const std::string& path : paths) check_path(run, path);
  if (order) order->finish();
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const command_line given =
      read_command_line(program, with_quality_options(own_options), argc, argv);
  const quality_params judge = given_quality_params(program, given, first_quality_option);
  const unsigned jobs = given.given(jobs_option) ? jobs_value(program, given.value(jobs_option))
                                                 : default_jobs(most_default_jobs);
  if (given.operands.empty()) usage_error(program, "no PATH to check");
  // The findings are the product: written into nothing, they would be lost.
  require_stdout(program);

  archive_check run;
  run.sink = [json = given.given(json_option)](const finding& f) {
    print_out(json ? finding_json(f) : finding_text(f));
  };
  run.judge_data = !given.given(no_quality_option);
  run.judge = judge;
  if (given.given(qdd_option)) use_qdd(run, given.value(qdd_option));
  check_paths(run, given.operands, jobs);
  finish_check(run);
  print_err(check_summary(run));
  quit(run.totals.errors > 0 ? exit_failure : exit_ok);
}
