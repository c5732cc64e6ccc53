// The WDC hourly-mean records of a station-year: every day of the year for
// each element observed, in the layout tovira reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/hourly.h"

namespace tovira {

// An hour without a mean, in the means of an element.
inline constexpr int32_t no_mean = INT32_MIN;

// The tabular base of an element and the field of a value on it: hundreds of
// nT and nT; for the angles whole degrees and tenths of minutes of arc.
inline int32_t base_unit(bool angle) {
  return angle ? 600 : 100;
}

// The year's base of `means` (no_mean entries skipped): the base just below
// the smallest, when the largest then fits into 0..9998 and the base into
// four characters; nothing otherwise.
// 0 when there is no mean at all.
std::optional<int32_t> year_base(const std::vector<int32_t>& means, bool angle);

// One record of 120 characters and its line end: the 24 hours as fields on
// `base` (no_mean as 9999) and their daily mean.
std::string wdc_record_line(const std::string& code, int32_t year, int32_t month, char element,
                            int32_t day, int32_t base, const int32_t* hours);

// The hours of an element that the input gave but that have no mean.
struct hours_left_missing {
  char letter = 0;
  int32_t too_few = 0;  // some but fewer than 90 % of their values present
  int32_t none = 0;     // every value given as 88888 or 99999
};

struct wdc_year {
  std::string text;
  int32_t hours_without_mean = 0;
  // Per element written, in order.
  std::vector<hours_left_missing> left_missing;
  // Empty, or why the year cannot be written (a day's range too wide),
  // naming the element and the day.
  std::string problem;
};

// The records of a station-year: by month, then element (elements that are
// not observed at all left out), then day.
wdc_year wdc_year_records(const station_year& sy);

}  // namespace tovira
