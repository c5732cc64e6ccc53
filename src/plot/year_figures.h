// What a page shows of one element's year, as the reports compute it: every
// hour's deviation from the quiet level and what kind of hour it is, the day
// sums, each month's summary figures, filled Q/D days and quiet curves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/month_stats.h"
#include "analysis/quality.h"
#include "analysis/reports.h"
#include "input/qdd.h"
#include "support/vocabulary.h"

namespace tovira {

// What an hour of the map is: measured, filled (a gap the decoder filled
// with the value before it), or missing (the report's line holds the
// missing marker, or the hour's month holds no measured hour at all).
enum cell_kind : uint8_t { measured, filled, missing };

// A step, spike or stuck run of an element, on the cells (day * 24 + hour)
// it covers: a step its first hour at the new level, a spike its one or two
// hours, a stuck run every hour of it; with its size in the file's units and
// its words.
struct fault_mark {
  fault_kind kind = fault_kind::step;
  std::vector<int32_t> cells;
  int32_t size = 0;
  std::string text;  // fault_text's
};

struct element_year {
  size_t element = 0;
  int32_t days = 0;
  bool has_data = false;
  std::vector<float> deviation;  // the report's (absolute): day-major, 24 per day of the year
  // The hour's value minus its quiet level, exactly: in fifths of the unit
  // the file's fields count (tenths of minutes for D and I, nT for the
  // others). The quiet level is the mean of five such whole values, so the
  // difference is a whole number of fifths, and comparing it is free of the
  // float noise of degrees.
  std::vector<int64_t> exact_deviation;
  std::vector<uint8_t> kind;
  // The hourly values themselves, wherever the series holds them, and their
  // kind: measured, filled, or missing where the series holds no value.
  std::vector<float> value;
  std::vector<uint8_t> value_kind;
  std::vector<float> day_sum;
  std::vector<uint8_t> day_kind;
  std::vector<int32_t> day_month, day_of_month;  // what the daily report line says
  std::array<int32_t, 13> month_first{};         // first day (from 0) of each month, and the end
  std::array<month_figures, 12> figures{};
  std::array<bool, 12> incomplete{};
  std::array<bool, 12> sum_missing{};
  std::array<filled_days, 12> filled{};
  std::array<std::array<float, hours_per_day>, 12> quiet{};
  std::array<float, 12> q_avg{};
  std::array<bool, 12> q_missing{};
  std::array<bool, 12> month_without_data{};  // every hour of the month missing
  // What the judge of the data finds (judge_elements): the faults in the
  // order of their hours, and per month the words of each Q-day that moves
  // the quiet level by the threshold or more, or holds a fault.
  std::vector<fault_mark> faults;
  std::array<std::vector<std::string>, 12> qday_notes{};
};

// How the pages show an element's figures: D and I in minutes of arc, as
// observatories read them (the reports keep degrees), the others in nT.
struct display_unit {
  float factor = 1;       // from the reports' unit
  std::string_view name;  // "nT" or "\u2032"
  std::string_view long_name;
};
display_unit unit_shown(size_t element);

// Fifths of a field's unit per unit shown (nT, or minutes of arc), and the
// decimals that write such a figure exactly: 5 and 1 for nT, 50 and 2 for
// minutes of arc.
struct exact_unit {
  int64_t per_unit_shown = 5;
  int decimals = 1;
};
exact_unit exact_unit_of(size_t element);

// An exact deviation in the unit shown.
double exact_shown(int64_t exact, size_t element);

// The year of element `e` (an index into components) of series `s`.
element_year analyse_element(const hourly_series& s, size_t e, int32_t year,
                             const year_qd_days& qd);

// The largest day sum that is not the missing marker, 0 for none.
float largest_day_sum(const element_year& y);

// The (up to) three largest day sums above 0, largest first (the earlier day
// on a tie), as days from 0.
std::vector<int32_t> largest_days(const element_year& y);

// "D MON" of day `d` (from 0), as the daily report dates it.
std::string day_date(const element_year& y, int32_t d);

// The colour scale of the map: symmetric about zero, from -top to +top, where
// top is the 99th percentile of the measured hours' |exact deviation| (or
// their largest when that is 0, or one unit of the reports when every one is
// 0). Every count compares exact deviations: an hour at the clip itself
// counts as within the scale, not beyond it.
struct colour_scale {
  int64_t top = 5;          // in the exact deviation's fifths
  size_t measured = 0;      // measured hours
  size_t beyond = 0;        // of them, with |deviation| above top
  size_t below = 0;         // of those, the negative ones
  size_t at_clip = 0;       // of the measured hours, those with |deviation| equal to top
  int64_t largest = 0;      // the exact deviation of largest size
  int32_t largest_at = -1;  // its cell (day * 24 + hour), -1 when none
};
inline constexpr int clip_percentile = 99;
colour_scale colour_top(const element_year& y);

}  // namespace tovira
