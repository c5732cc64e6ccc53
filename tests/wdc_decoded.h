// The hours of a WDC text as tovira decodes them, as whole units (nT, or
// tenths of minutes of arc for D and I) so that years written on different
// tabular bases compare exactly.
#pragma once

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "input/wdc.h"
#include "support/calendar.h"
#include "test_support.h"

namespace tovira_test {

inline constexpr int no_hour = INT_MIN;

struct decoded_year {
  std::string elements;  // in the order of their first record
  // Per element: 24 entries per day of the year, no_hour for a missing one.
  std::map<char, std::vector<int>> hours;
  int records = 0;
};

inline decoded_year decode_units(const std::string& text) {
  decoded_year out;
  for (const std::string& line : split(text)) {
    if (line.size() < tovira::wdc_record_length) continue;
    const tovira::wdc_fields f = tovira::record_fields(line);
    const int e = tovira::element_index(f.element);
    if (e < 0) continue;
    const char letter = tovira::components[static_cast<size_t>(e)][0];
    const bool angle = tovira::is_angle(static_cast<size_t>(e));
    std::vector<int>& hours = out.hours[letter];
    if (hours.empty()) {
      out.elements += letter;
      hours.assign(24 * 366, no_hour);
    }
    const int day = tovira::relDay(f.day, f.month, f.year);
    for (int h = 0; h < 24; ++h) {
      const tovira::hour_field_reading r =
          tovira::read_hour_field(tovira::hour_field(line, h), angle);
      if (r.blank || r.number == 9999.0f) continue;
      hours[static_cast<size_t>((day - 1) * 24 + h)] =
          f.base * (angle ? 600 : 100) + static_cast<int>(r.number);
    }
    ++out.records;
  }
  return out;
}

}  // namespace tovira_test
