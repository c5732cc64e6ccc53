// tovira-plot: the year of every WDC hourly-mean file of a folder as an HTML
// page with inline SVG, from the same computation as tovira's reports, and an
// index of the pages.
#include <array>
#include <string>
#include <vector>

#include "analysis/quality_options.h"
#include "plot/run.h"
#include "support/console.h"
#include "support/options.h"

namespace {

using namespace tovira;

// Put together at start-up, since the synopsis and help of the quality options come from function
// calls. It has to stand before program, which is initialised from it.
const std::string usage =
    quality_synopsis("usage: tovira-plot [--help] [--version] [-j N]", "WDC_DIR OUT_DIR QDD_FILE") +
    "\n"
    "Draws the year of every WDC hourly-mean file of WDC_DIR that tovira would\n"
    "accept as the page OUT_DIR/SSS_YYYY.html (the stem of its reports), and at\n"
    "the end OUT_DIR/index.html, which lists the pages of the run.\n"
    "\n"
    "  WDC_DIR     folder of WDC hourly-mean files (names ending in wdc or WDC)\n"
    "  OUT_DIR     folder that receives the pages; it must exist\n"
    "  QDD_FILE    the five quiet and five disturbed days of every month\n"
    "  -j N, --jobs N\n"
    "              draw up to N pages at once; the pages, the index and the messages\n"
    "              are the same for every N (1 to 256; default the processors, at\n"
    "              most 16)\n"
    "  --help, -h  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n" +
    quality_usage() +
    "\n"
    "A file tovira would refuse is named with tovira's message and skipped.\n"
    "Exit status: 0 when every file was drawn, 1 when a file was skipped or the\n"
    "run failed, 2 for a usage error.\n";

const program_text program = {"tovira-plot", TOVIRA_VERSION, usage};

// main reads -j by its position, 0, and takes the size of this array as the index of the first
// quality option. An option added after jobs moves that index by itself; one put ahead of it would
// also shift the 0.
constexpr std::array<option, 1> own_options = {{{"jobs", 'j', "N", false}}};

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const command_line line =
      read_command_line(program, with_quality_options(own_options), argc, argv);
  const std::vector<std::string>& operands = line.operands;
  const quality_params judge = given_quality_params(program, line, own_options.size());
  // Without -j the number is capped by most_default_jobs, the 16 of the usage text; -j itself may
  // go up to 256.
  const unsigned jobs =
      line.given(0) ? jobs_value(program, line.value(0)) : default_jobs(most_default_jobs);
  // Past this check operands[0] to operands[2] exist. Only a count of 1 takes the singular: no
  // operand gives "got 0 arguments".
  if (operands.size() != 3) {
    usage_error(program, "expected WDC_DIR OUT_DIR QDD_FILE, got " +
                             std::to_string(operands.size()) +
                             (operands.size() == 1 ? " argument" : " arguments"));
  }
  // Running off the end of main returns 0, so status 1 for a skipped file has to come from inside
  // run_plot.
  run_plot(operands[0], operands[1], operands[2], judge, jobs);
}
