// WDC hourly records for tests and fuzz seeds, in the record's column layout,
// and the month lengths they are laid out by. Needs nothing but the standard
// library, so the fuzz build can use it too.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>

namespace tovira_test {

// Days of `month` (1 to 12) of `year` in the Gregorian calendar, worked out
// here rather than by the code under test.
inline int month_days(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

namespace detail {

// Station (3), year % 100, month, element letter, day, four blanks, century
// digits and tabular base: the 20 columns before the hourly fields.
inline int record_head(char (&line)[200], const std::string& station, int year, int month,
                       char element, int day, int base) {
  return std::snprintf(line, sizeof line, "%-3.3s%02d%02d%c%02d    %02d%4d", station.c_str(),
                       year % 100, month, element, day, year / 100, base);
}

// The daily mean column, always 0.
inline std::string record_tail(char (&line)[200], int n) {
  n += std::snprintf(line + n, sizeof line - n, "%4d", 0);
  return std::string(line, static_cast<size_t>(n));
}

}  // namespace detail

// A WDC hourly record of exactly 120 characters: station (3), year % 100,
// month, element letter, day, century digits, tabular base and 24 hourly
// fields, each right-aligned in its columns; the daily mean column is 0.
inline std::string wdc_record(const std::string& station, int year, int month, char element,
                              int day, int base, const std::array<int, 24>& hours) {
  char line[200];
  int n = detail::record_head(line, station, year, month, element, day, base);
  for (int h : hours) n += std::snprintf(line + n, sizeof line - n, "%4d", h);
  return detail::record_tail(line, n);
}

// The hourly fields of a record as text, hour 0 to 23.
using hour_text = std::function<std::string(int hour)>;

// The same record with hourly fields of any text, each cut to four characters
// and right-aligned in them.
inline std::string wdc_record(const std::string& station, int year, int month, char element,
                              int day, int base, const hour_text& field) {
  char line[200];
  int n = detail::record_head(line, station, year, month, element, day, base);
  for (int h = 0; h < 24; ++h)
    n += std::snprintf(line + n, sizeof line - n, "%4.4s", field(h).c_str());
  return detail::record_tail(line, n);
}

// `record` with hourly field `hour` (1 to 24) replaced by the four
// characters `field`: columns 17 + 4 hour to 20 + 4 hour.
inline std::string with_hour(std::string record, int hour, const std::string& field) {
  return record.replace(20 + 4 * static_cast<size_t>(hour - 1), 4, field);
}

inline std::array<int, 24> flat_hours(int value) {
  std::array<int, 24> hours;
  hours.fill(value);
  return hours;
}

// A run of daily records: for each element, one record per day of the
// months `first_month` to `last_month` (by element, then date), each line
// ended by "\n".
struct wdc_days {
  std::string station = "TST";
  int year = 2001;
  std::string elements = "X";
  int first_month = 1, last_month = 12;
  int last_day = 0;  // the last day of every month; 0: the month's own last day
  std::function<int(char element)> base = [](char) { return 200; };
  // The text of a field; a number is its decimal digits (std::to_string).
  std::function<std::string(char element, int month, int day, int hour)> field;
  // Days left out, when set.
  std::function<bool(char element, int month, int day)> skip = nullptr;
};

inline std::string wdc_text(const wdc_days& layout) {
  std::string text;
  for (char e : layout.elements) {
    for (int m = layout.first_month; m <= layout.last_month; ++m) {
      const int days = layout.last_day > 0 ? layout.last_day : month_days(layout.year, m);
      for (int d = 1; d <= days; ++d) {
        if (layout.skip && layout.skip(e, m, d)) continue;
        text += wdc_record(layout.station, layout.year, m, e, d, layout.base(e),
                           [&](int h) { return layout.field(e, m, d, h); });
        text += "\n";
      }
    }
  }
  return text;
}

// Every day of `year` for X at station `station`: no figure is missing, so a
// clean run of tovira writes nothing but the banner to standard error. Its
// daily report is some 140 kB.
inline std::string full_x_year(const std::string& station, int year) {
  wdc_days layout;
  layout.station = station;
  layout.year = year;
  layout.field = [](char, int m, int d, int h) { return std::to_string(10 * h + (d % 7) * m); };
  return wdc_text(layout);
}

// January alone for X, every hour of day d at d: enough for a complete turn
// of tovira (with warnings for the months missing).
inline std::string january_x(const std::string& station, int year) {
  wdc_days layout;
  layout.station = station;
  layout.year = year;
  layout.last_month = 1;
  layout.field = [](char, int, int day, int) { return std::to_string(day); };
  return wdc_text(layout);
}

}  // namespace tovira_test
