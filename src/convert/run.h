// The run of tovira-wdc: a first look at the start of every input file
// (IAGA-2002, IAF or ImagCDF) of the command line (its station and the year
// of its first values); then
// the station-years one at a time, each one's files read whole, streamed,
// into its hourly sums, a second reading only of the days where a time was
// given twice, to tell equal values from different ones, and its WDC file
// written to a temporary file; and only when all are written, and there was
// no error at all, the renames that put them in place. The Python module
// takes the same run with the WDC texts and the messages kept in memory.
#pragma once

#include <string>
#include <vector>

#include "convert/formats.h"
#include "support/diagnostic.h"

namespace tovira {

// The input files that `paths` name, in order: a file as it is; of a
// folder, its entries (not those of its sub-folders) whose names end in
// .min, .hor, .sec, .bin or .cdf, with or without .gz, in any case, in name
// order; with `only`, of a folder only those named as of that format (.min,
// .hor and .sec for IAGA-2002).
// Folders that cannot be listed are reported in `problems`.
std::vector<std::string> iaga_files(const std::vector<std::string>& paths,
                                    std::vector<std::string>& problems,
                                    file_kind only = file_kind::unknown);

// The name of a station-year's WDC file: bou2016.wdc.
std::string wdc_file_name(const std::string& code, int year);

// Reads `paths` and writes the WDC files into `out_dir` (made when missing),
// up to `jobs` files of a station-year at once; every message goes to
// standard error, the same whatever `jobs` is. `from_minutes`: IAF hourly
// means from the minute words. Returns the exit status: 0, or 1 when there
// was an error and nothing was written (or a rename failed, after which the
// files renamed before it stay replaced).
int run_wdc(const std::vector<std::string>& paths, const std::string& out_dir,
            bool from_minutes = false, unsigned jobs = 1);

// A message of the run, as run_wdc writes it to standard error: the whole
// line with its line end.
struct run_message {
  severity level = severity::error;
  std::string line;
};

// A station-year's WDC file, made in memory: its name (bou2016.wdc) and text.
struct converted_year {
  std::string name;
  std::string text;
};

struct converted {
  std::vector<converted_year> years;  // in order of station and year; none after an error
  std::vector<run_message> messages;  // in run_wdc's order
  int status = 0;                     // as run_wdc's
};

struct memory_options {
  bool from_minutes = false;
  // The one format read (unknown: all three). A folder gives the files
  // named as of it; a file of another content is an error, and then no file
  // is read past its first look.
  file_kind only = file_kind::unknown;
};

// run_wdc's run over `paths`, each station-year's WDC text kept in memory
// instead of written: the same bytes and the same messages, but for those of
// the writing, of which there are none, and the closing summary line. The
// messages about a station-year name its file alone (bou2016.wdc: warning:
// ...), where run_wdc names it in OUT_DIR.
converted convert_to_memory(const std::vector<std::string>& paths, const memory_options& options);

}  // namespace tovira
