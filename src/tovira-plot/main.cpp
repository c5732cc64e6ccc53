// tovira-plot: the year of every WDC hourly-mean file of a folder as an HTML
// page with inline SVG, from the same computation as tovira's reports, and an
// index of the pages.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/quality.h"
#include "plot/run.h"
#include "support/console.h"
#include "support/options.h"

namespace {

using namespace tovira;

constexpr program_text program = {
    "tovira-plot", TOVIRA_VERSION,
    "usage: tovira-plot [--help] [--version] [--qday-shift UNITS] WDC_DIR OUT_DIR QDD_FILE\n"
    "\n"
    "Draws the year of every WDC hourly-mean file of WDC_DIR that tovira would\n"
    "accept as the page OUT_DIR/SSS_YYYY.html (the stem of its reports), and at\n"
    "the end OUT_DIR/index.html, which lists the pages of the run.\n"
    "\n"
    "  WDC_DIR     folder of WDC hourly-mean files (names ending in wdc or WDC)\n"
    "  OUT_DIR     folder that receives the pages; it must exist\n"
    "  QDD_FILE    the five quiet and five disturbed days of every month\n"
    "  --qday-shift UNITS\n"
    "              name a Q-day in its month's table when leaving it out moves\n"
    "              the quiet level of some hour by UNITS or more, in the file's\n"
    "              units: nT, or tenths of a minute of arc for D and I (above 0,\n"
    "              at most one decimal; default 10: 10 nT, 1.0 minute)\n"
    "  --help, -h  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "A file tovira would refuse is named with tovira's message and skipped.\n"
    "Exit status: 0 when every file was drawn, 1 when a file was skipped or the\n"
    "run failed, 2 for a usage error.\n"};

enum { qday_shift_option };
constexpr std::array<option, 1> options = {{
    {"qday-shift", 0, "UNITS", false},
}};

// A threshold of "10" or "2.5" units in twentieths of a unit; none for
// anything else, 0 and more than 99999.9 included.
std::optional<int32_t> twentieths_of(const std::string& text) {
  int32_t whole = 0, tenths = 0;
  size_t i = 0, digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5; ++i, ++digits)
    whole = whole * 10 + (text[i] - '0');
  if (digits == 0) return std::nullopt;
  if (i + 2 == text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
    tenths = text[i + 1] - '0';
    i += 2;
  }
  if (i != text.size() || (whole == 0 && tenths == 0)) return std::nullopt;
  return whole * 20 + tenths * 2;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const command_line line = read_command_line(program, options, argc, argv);
  const std::vector<std::string>& operands = line.operands;
  quality_params judge;
  if (line.given(qday_shift_option)) {
    std::optional<int32_t> shift = twentieths_of(line.value(qday_shift_option));
    if (!shift) {
      usage_error(program,
                  "--qday-shift takes a number of units above 0 with at most one "
                  "decimal, such as 10 or 2.5, not '" +
                      line.value(qday_shift_option) + "'");
    }
    judge.qday_shift_twentieths = *shift;
  }
  if (operands.size() != 3) {
    usage_error(program, "expected WDC_DIR OUT_DIR QDD_FILE, got " +
                             std::to_string(operands.size()) +
                             (operands.size() == 1 ? " argument" : " arguments"));
  }
  run_plot(operands[0], operands[1], operands[2], judge);
}
