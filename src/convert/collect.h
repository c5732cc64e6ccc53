// IAGA-2002 files read into the hourly sums of their station-years, and the
// check of times given twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/formats.h"
#include "convert/hourly.h"
#include "support/diagnostic.h"

namespace tovira {

// The days (1-based, first and last) of a station-year that one file gave.
struct file_span {
  size_t file = 0;
  int32_t first_day = 0, last_day = 0;
};

using station_key = std::pair<std::string, int32_t>;  // IAGA code, year

struct station_years {
  std::map<station_key, station_year> years;
  std::map<station_key, std::vector<file_span>> spans;
  // Per station, the element letters in the order of its first file, then
  // of the later files that brought more.
  std::map<std::string, std::string> order;
  std::vector<file_kind> kinds;  // per file read, what its content is
};

// Reads file number `file` at `path` (of any input format) into `all`; its
// errors and warnings go to `messages`. Returns the number of errors.
size_t collect_file(const std::string& path, size_t file, station_years& all,
                    const read_options& options, std::vector<diagnostic>& messages);

// Reads again the files of a station-year with times given twice, a few of
// its repeated days at a time, and adds an error for every time whose values
// differ, naming both places. Returns the number of such times.
size_t check_repeats(const station_year& sy, const std::vector<file_span>& spans,
                     const std::vector<std::string>& files, const station_years& all,
                     const read_options& options, std::vector<diagnostic>& messages);

}  // namespace tovira
