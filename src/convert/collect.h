// Input files (IAGA-2002, IAF, ImagCDF) looked at to plan their reading, read into the hourly sums
// of one station-year at a time, and the check of times given twice.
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

// What a first look at a file found: the station and year of its first
// value, which plan its reading.
struct file_plan {
  std::string code;  // IAGA code; "" when the file gave no value at all
  int32_t first_year = 0;
  sampling step = sampling::unknown;  // the interval of its first value
  // The station's element letters in the order of its first file, then of
  // the later files that brought more, up to and with this file.
  std::string order;
  size_t said = 0;                      // messages of its reader that the first look has said
  file_kind kind = file_kind::unknown;  // what its content is
};

struct station_years {
  std::vector<file_plan> files;  // per input file
  // The files of each station-year, in order; the files whose years go on
  // past their first are added to their later years as they are read.
  std::map<station_key, std::vector<size_t>> years;
  std::map<std::string, std::string> order;  // per station, as files are looked at
  read_options options;                      // how the files are read
};

// Reads every file of `paths` up to its first value (as little of it as that
// takes; a file without a value is read whole here) and plans its reading in
// `all` (all.files made for them); their messages so far go to `messages`.
// Up to `jobs` files are read at once: the plans and messages are those of
// looking at one after the other. Returns the number of errors.
size_t survey_files(const std::vector<std::string>& paths, station_years& all,
                    std::vector<diagnostic>& messages, unsigned jobs = 1);

// Reads the files of the station-year `key` into the hourly sums `sy` and the
// days each gave into `spans`; messages go to `messages`, each said once over
// all readings of a file. With `jobs` above 1, up to that many files are read
// at once, each into sums of its own, added in the order of the files: the
// sums, spans, plans and messages are those of reading one after the other.
// Returns the number of errors.
size_t collect_year(const station_key& key, const std::vector<std::string>& paths,
                    station_years& all, station_year& sy, std::vector<file_span>& spans,
                    std::vector<diagnostic>& messages, unsigned jobs = 1);

// Reads again the files of a station-year with times given twice, a few of
// its repeated days at a time, and adds an error for every time whose values
// differ, naming both places. Returns the number of such times.
size_t check_repeats(const station_year& sy, const std::vector<file_span>& spans,
                     const std::vector<std::string>& files, const station_years& all,
                     std::vector<diagnostic>& messages);

}  // namespace tovira
