// The year of a WDC file as an HTML page with inline SVG: per element the
// map of hourly deviations from the quiet level (days by hours of the day),
// the day sums under it, the twelve months' quiet-day curves and the month
// table of the summary report. Every figure is the reports' own: the same
// month statistics and deviations, the same number format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/quality.h"
#include "input/year_file.h"

namespace tovira {

// What the run's index shows of a page.
struct page_summary {
  std::string page_name;     // "SSS_YYYY.html", the reports' stem
  std::string station_code;  // as in the first record
  int32_t file_year = 0;
  std::string file_name;  // as listed
  std::string elements;   // the letters of the elements with values, in order
  // Per element (in `elements` order): the mean of its months' SUM OF DELTA
  // (those that are no missing marker), its level of activity over the year;
  // whether no month gives one; and whether the element holds no measured
  // hour at all.
  std::vector<float> level;
  std::vector<bool> level_missing;
  std::vector<bool> no_data;
  int32_t incomplete_months = 0;  // months with a warned-about summary line
  int32_t filled_qd_days = 0;     // Q/D days with filled hours in any element, each day once
  // What the judge of the data finds, over the elements: steps, spikes and
  // stuck runs, and Q-days that move their month's quiet level by the
  // threshold or more (or hold a fault).
  int32_t faults = 0;
  int32_t moving_qdays = 0;
};

struct year_page {
  std::string html;
  page_summary summary;
};

// The page's file name for a station code and year: the reports' stem and
// ".html".
std::string page_name(const std::string& station_code, int32_t file_year);

// The page of `file`, listed as `file_name`; `version` is named at its foot.
// The data are judged with `judge`.
year_page draw_year_page(const year_file& file, const std::string& file_name,
                         std::string_view version, const quality_params& judge = {});

}  // namespace tovira
