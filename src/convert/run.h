// The run of tovira-wdc: a first look at the start of every input file
// (IAGA-2002, IAF or ImagCDF) of the command line (its station and the year
// of its first values); then
// the station-years one at a time, each one's files read whole, streamed,
// into its hourly sums, a second reading only of the days where a time was
// given twice, to tell equal values from different ones, and its WDC file
// written to a temporary file; and only when all are written, and there was
// no error at all, the renames that put them in place.
#pragma once

#include <string>
#include <vector>

namespace tovira {

// The input files that `paths` name, in order: a file as it is; of a
// folder, its entries (not those of its sub-folders) whose names end in
// .min, .hor, .sec, .bin or .cdf, with or without .gz, in any case, in name
// order.
// Folders that cannot be listed are reported in `problems`.
std::vector<std::string> iaga_files(const std::vector<std::string>& paths,
                                    std::vector<std::string>& problems);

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

}  // namespace tovira
