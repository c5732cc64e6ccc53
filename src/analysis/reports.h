// The two reports of a WDC file: the summary report (one line per element and
// month) and the daily report (one line per element and day).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/deviations.h"
#include "input/qdd.h"
#include "support/vocabulary.h"

namespace tovira {

// Room the caller holds for a report's text, filled from `at` on up to
// `end`; `overflowed` once a line did not fit, which leaves the text short.
struct text_room {
  char* at = nullptr;
  char* end = nullptr;
  bool overflowed = false;
};

struct reports {
  std::string summary_name;
  std::string daily_name;
  int summary_fd = -1;
  int daily_fd = -1;
  // Set by report_texts: the lines are appended to these texts instead of
  // written to the files, and the warnings are kept (without their line end)
  // instead of written to standard error.
  std::string* summary_text = nullptr;
  std::string* daily_text = nullptr;
  std::vector<std::string>* warnings = nullptr;
  // Set by the other report_texts instead of daily_text: the daily report's
  // lines are copied into the caller's room (a megabyte a year, where the
  // caller has its own place for the text).
  text_room* daily_room = nullptr;
};

// Room for any line of either report, each field at its widest.
struct report_line {
  char text[2048];
};

// Writes one daily report line of `element` (its upper-case letter) for day
// `day` of `month`, line end included; returns the end of the line.
char* put_day_line(report_line& line, int32_t file_year, int32_t month, int32_t day,
                   std::string_view element, const day_row& row);

// The four figures of a summary report line, in line order (SUM OF DELTA,
// then the Q, D and A averages), with the decimals each is written with:
// the averages of D and I take 4, everything else 2. Written with put_fixed,
// they are the line's figures.
struct month_figures {
  std::array<float, 4> value{};
  std::array<int, 4> decimals{};
};

month_figures summary_figures(size_t element, const month_stats& stats,
                              const month_deviations& dev);

// True when a figure of the month's summary line is the missing marker: the
// month is warned about as incomplete.
bool is_incomplete(const month_stats& stats, const month_deviations& dev);

// The stem of a file's reports: station_code + "_" + year. The summary
// report is named stem + ".txt", the daily report stem + "_dh.txt", and the
// file's page (tovira-plot) stem + ".html".
std::string report_stem(const std::string& station_code, int32_t file_year);

// The summary report's name: out_dir + report_stem + ".txt".
std::string summary_report_name(const std::string& out_dir, const std::string& station_code,
                                int32_t file_year);

// The daily report's name: out_dir + report_stem + "_dh.txt".
std::string daily_report_name(const std::string& out_dir, const std::string& station_code,
                              int32_t file_year);

// Creates (or truncates) both reports and writes their header lines. Ends the
// run with "Can't open output text file" (or "... 2 text file" for the daily
// report) when one cannot be created.
reports open_reports(const std::string& out_dir, const std::string& station_code,
                     int32_t file_year);

// Reports that are kept in `summary` and `daily`, which receive their header
// lines now, with the warnings kept in `warnings`: for a caller that wants the
// reports' texts instead of their files. Nothing here ends the run.
reports report_texts(std::string& summary, std::string& daily, std::vector<std::string>& warnings);
// The same with the daily report in `daily`'s room.
reports report_texts(std::string& summary, text_room& daily, std::vector<std::string>& warnings);

// Writes every data line of both reports: elements in components order
// (those without values skipped), months January to December, and in each the
// day lines and then the month's summary line. For each element and month
// whose summary line holds a missing figure, a warning naming `file_name` goes
// to standard error (or to the kept warnings).
void analyse_year(const year_series& series, int32_t file_year, const year_qd_days& qd_days,
                  reports& out, const std::string& file_name);

// Closes both reports and writes "Output file: " and the summary report's name
// to standard output. Ends the run with "Can't write output text file" when a
// close fails.
void finish_reports(reports& out);

}  // namespace tovira
