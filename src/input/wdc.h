// WDC hourly-mean records: the first-record check and the decoding into one
// hourly series per element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/vocabulary.h"

namespace tovira {

struct wdc_identity {
  std::string station_code;  // columns 1-3 of the first record
  int32_t file_year = 0;     // columns 15-16 then 4-5 of the first record
};

// Every decoded record is at least this long.
inline constexpr size_t wdc_record_length = 120;

// Tests the first record and gives the station code and year. Ends the run
// with "Not correct WDC file: NAME !" on standard output when the file has no
// complete first record, or its station code holds a "/" or a NUL byte (the
// code becomes part of the report file names).
wdc_identity check_wdc(const std::vector<std::string>& lines, const std::string& name);

// Decodes every line but the last into the seven series, gaps filled. Ends the
// run with "Not correct WDC file: NAME, line N !" on a line that is too short.
year_series decode_wdc(const std::vector<std::string>& lines, const std::string& name,
                       int32_t file_year);

// Replaces every missing_value by the last present value before it; a run at
// the start takes the first present value. Marks in `missing_hours` which
// values were missing before.
void fill_gaps(hourly_series& series);

}  // namespace tovira
