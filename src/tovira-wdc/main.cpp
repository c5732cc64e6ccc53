// tovira-wdc: WDC hourly-mean files, one per station and year, from the
// IAGA-2002, IAF and ImagCDF files that INTERMAGNET and the observatories
// publish.
#include <array>

#include "convert/run.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/options.h"

using namespace tovira;

namespace {

// One literal, so the whole text is a compile-time constant. Its limits and defaults are written
// out by hand and have to be kept in step with the -j handling and the "." in main.
constexpr program_text text = {
    "tovira-wdc", TOVIRA_VERSION,
    "usage: tovira-wdc [-o OUT_DIR] [--from-minutes] [-j N] PATH...\n"
    "\n"
    "Makes WDC hourly-mean files, one per station and year (bou2016.wdc), from\n"
    "IAGA-2002 files of one-second, one-minute or hourly values, IAF month files\n"
    "and ImagCDF files, each known by its content. Each PATH is a file or a\n"
    "folder; of a folder, the entries named *.min, *.hor, *.sec, *.bin or *.cdf,\n"
    "with or without .gz, are read in name order. An hourly mean needs 90 % of\n"
    "the hour's values; the others are written as missing (9999). IAF files\n"
    "give their own hourly means.\n"
    "\n"
    "  -o OUT_DIR      write the WDC files into OUT_DIR (made when missing, inside\n"
    "                  a folder that exists); each replaces an earlier file of its\n"
    "                  name whole; default: .\n"
    "  --from-minutes  IAF: the hourly means from the minutes, by the 90 % rule\n"
    "  -j N            read up to N files at once (1 to 256); default: the number\n"
    "                  of processors the run may use. Output and messages are the\n"
    "                  same for every N\n"
    "  --help, -h      show this text and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Errors and warnings go to standard error as FILE:LINE: error|warning: TEXT.\n"
    "Exit status: 0 done (warnings allowed), 1 errors (nothing written), 2 usage.\n"};

// main asks for these by position: 0 is -o, 1 is --from-minutes, 2 is -j, so a new entry belongs
// at the end. An empty name leaves only the short letter, a 0 letter only the long name, and an
// empty third field marks a switch that takes no value.
constexpr std::array<option, 3> options = {
    {{"", 'o', "OUT_DIR"}, {"from-minutes", 0, ""}, {"", 'j', "N"}}};

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const command_line line = read_command_line(text, options, argc, argv);
  if (line.operands.empty()) usage_error(text, "no PATH given");
  // The cap here is most_jobs, not the lower most_default_jobs of tovira-plot, so the default
  // follows the processors further.
  const unsigned jobs = line.given(2) ? jobs_value(text, line.value(2)) : default_jobs(most_jobs);
  // What run_wdc returns becomes the exit status of the process.
  quit(run_wdc(line.operands, line.given(0) ? line.value(0) : std::string("."), line.given(1),
               jobs));
}
