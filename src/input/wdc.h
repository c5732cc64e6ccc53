// WDC hourly-mean records: the first-record check and the decoding into one
// hourly series per element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/vocabulary.h"

namespace tovira {

struct wdc_identity {
  std::string station_code;  // columns 1-3 of the first record
  int32_t file_year = 0;     // columns 15-16 then 4-5 of the first record
};

// Every decoded record is at least this long.
inline constexpr size_t wdc_record_length = 120;

// Where the fields before the hourly values begin in a record, as 0-based
// offsets: the station code (3 characters), the year's last two digits, the
// month (2), the element letter (1), the day (2), the century digits (2) and
// the tabular base (4). Columns 11-14 are free; the daily mean (4) ends the
// record.
inline constexpr size_t wdc_station_at = 0, wdc_station_width = 3;
inline constexpr size_t wdc_year_at = 3, wdc_month_at = 5, wdc_element_at = 7, wdc_day_at = 8;
inline constexpr size_t wdc_century_at = 14, wdc_base_at = 16, wdc_base_width = 4;
inline constexpr size_t wdc_daily_mean_at = 116;

// Why the tool refuses a file: the tests of check_wdc and decode_wdc, which a
// checker can run without ending the run.
enum class wdc_fault {
  none,
  no_first_record,   // fewer than two lines, or a first line under 120 characters
  bad_station_code,  // a "/" or NUL byte in columns 1-3 of the first record
  short_line,        // a decoded line under 120 characters
};

struct wdc_problem {
  wdc_fault fault = wdc_fault::none;
  size_t line = 0;  // 1-based, for short_line
};

// The fault of the first record (none, no_first_record or bad_station_code).
wdc_fault first_record_fault(const std::vector<std::string_view>& lines);

// The number of lines decode_wdc decodes: every line but the last, which the
// tool never reads however complete it is.
size_t decoded_line_count(const std::vector<std::string_view>& lines);

// True for a decoded line that cannot be a record.
inline bool is_short_record(std::string_view line) {
  return line.size() < wdc_record_length;
}

// The problem for which check_wdc or decode_wdc would refuse the file, the
// first they meet: the first record, then the first short decoded line.
// decode_wdc cannot fail on lines without one.
wdc_problem first_wdc_problem(const std::vector<std::string_view>& lines);

// What the tool says on standard output when it refuses file `name`:
// "Not correct WDC file: NAME !" or "Not correct WDC file: NAME, line N !",
// with its line end.
std::string wdc_fault_message(const std::string& name, const wdc_problem& problem);

// The fields of a record line of at least wdc_record_length characters, cut
// at the record layout's columns and read as decode_wdc reads them.
struct wdc_fields {
  std::string_view station;  // columns 1-3
  int32_t year = 0;          // columns 15-16 then 4-5
  int32_t month = 0;         // columns 6-7
  char element = 0;          // column 8
  int32_t day = 0;           // columns 9-10
  int32_t base = 0;          // columns 17-20
};
wdc_fields record_fields(std::string_view record);

// The record layout's 24 hourly fields: hour h (0 to 23) is the
// wdc_hour_width characters from 0-based offset wdc_hours_at + 4 h.
inline constexpr size_t wdc_hours_at = 20, wdc_hour_width = 4;

// The column (1-based, as the layout names them) where hourly field `hour`
// (0 to 23) begins: 21 for the first hour, 113 for the last.
constexpr size_t hour_column(int32_t hour) {
  return wdc_hours_at + wdc_hour_width * static_cast<size_t>(hour) + 1;
}

// Hourly field `hour` (0 to 23) of a record line: 4 characters.
std::string_view hour_field(std::string_view record, int32_t hour);

// An hourly field as decode_wdc reads it, before the tabular base is applied.
struct hour_field_reading {
  bool blank = false;  // nothing but white space: a missing hour
  // Blank, or one number that fills the field to its end: an integer for X,
  // Y, Z, F and H, a decimal number for the angles D and I. Any other field
  // is read by its first characters alone ("12ab" gives 12, "abcd" 0).
  bool plain = false;
  float number = 0;  // the number read; 0 for a blank field
};
hour_field_reading read_hour_field(std::string_view field, bool angle);

// The first hourly field (0 to 23) of a record line of at least
// wdc_record_length characters that read_hour_field does not find plain; -1
// when all 24 are.
int32_t first_unplain_hour(std::string_view record, bool angle);

// Tests the first record and gives the station code and year. Ends the run
// with "Not correct WDC file: NAME !" on standard output when the file has no
// complete first record, or its station code holds a "/" or a NUL byte (the
// code becomes part of the report file names).
wdc_identity check_wdc(const std::vector<std::string_view>& lines, const std::string& name);

// Decodes every line but the last into the seven series, gaps filled. Ends the
// run with "Not correct WDC file: NAME, line N !" on a line that is too short.
year_series decode_wdc(const std::vector<std::string_view>& lines, const std::string& name,
                       int32_t file_year);

// Replaces every missing_value by the last present value before it; a run at
// the start takes the first present value. Marks in `missing_hours` which
// values were missing before.
void fill_gaps(hourly_series& series);

}  // namespace tovira
