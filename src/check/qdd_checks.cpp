#include "check/qdd_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

#include "check/words.h"
#include "input/files.h"
#include "input/qdd.h"
#include "support/fatal_texts.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

// Why the QDD file at `path` could not be loaded, for what the loader said:
// as for a WDC file, but pipes and devices are read too, up to the size limit.
std::string unreadable_qdd_reason(const std::string& path, load_problem problem) {
  if (problem == load_problem::too_large) return too_large_text(qdd_size_limit);
  if (is_folder(path)) return unreadable_reason(path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  return "cannot be read";
}

void take_table(archive_check& run, qdd_data data) {
  run.table = parse_qdd(data.lines);
  run.qdd_lines = std::move(data.line_numbers);
  run.with_qdd = true;
  ++run.totals.files;
}

// Why the table cannot give a year, at which QDD line.
struct qdd_explained {
  size_t line = 0;  // the QDD line concerned; 0 when there is none
  finding_kind kind = finding_kind::qdd_months;
  std::string text;
};

size_t qdd_line(const archive_check& run, int32_t row) {
  return run.qdd_lines[static_cast<size_t>(row)];
}

// The year has no rows, or they do not begin with January.
qdd_explained explain_first_month(const archive_check& run, int32_t year) {
  const qdd_table& t = run.table;
  for (int32_t k = 0; k < t.rows; ++k) {
    if (t.year[k] != year) continue;
    return {qdd_line(run, k), finding_kind::qdd_months,
            "the rows of " + number(year) + " begin with month " + number(t.month[k]) +
                ", not with JAN"};
  }
  return {0, finding_kind::qdd_months, "no row for JAN " + number(year)};
}

qdd_explained explain_qdd_year(const archive_check& run, int32_t year, const qdd_year_check& c) {
  const qdd_table& t = run.table;
  if (c.start < 0) return explain_first_month(run, year);
  if (c.row < 0 || t.year[c.row] != year) {
    // The year's rows stop before December: the last of them is concerned.
    return {qdd_line(run, c.start + c.month - 1), finding_kind::qdd_months,
            "the rows of " + number(year) + " end with " + month_of_year(c.month - 1, year) +
                ", before DEC"};
  }
  const std::string wanted = month_of_year(c.month, year);
  if (c.day_field < 0) {
    return {qdd_line(run, c.row), finding_kind::qdd_months,
            "month " + number(t.month[c.row]) + " of " + number(year) + " where " + wanted +
                " should follow"};
  }
  const bool quiet = c.day_field < days_per_set;
  return {qdd_line(run, c.row), finding_kind::qdd_bad_day,
          std::string(quiet ? "Q" : "D") + "-day " + number(c.day_field % days_per_set + 1) +
              " is " + number(qdd_day(t, c.row, c.day_field)) + ", no day of " + wanted};
}

// A year of the table that no checked file has but that would stop tovira.
void check_unusable_year(const archive_check& run, int32_t year, const qdd_year_check& c,
                         file_findings& out) {
  const qdd_explained e = explain_qdd_year(run, year, c);
  out.add(e.line, e.kind,
          e.text + ": tovira would stop on a file of " + number(year) +
              " (no valid Q-days and D-days for " + month_of_year(c.month, year) + ")");
}

// The twelve rows from the year's start serve it; any other row of it none.
void check_unused_rows(const archive_check& run, int32_t first_row, int32_t year,
                       const qdd_year_check& c, file_findings& out) {
  const qdd_table& t = run.table;
  for (int32_t j = first_row; j < t.rows; ++j) {
    if (t.year[j] != year || (j >= c.start && j < c.start + 12)) continue;
    out.add(qdd_line(run, j), finding_kind::qdd_unused_row,
            "row of month " + number(t.month[j]) + " of " + number(year) +
                " is never used: the months of " + number(year) + " are lines " +
                number(qdd_line(run, c.start)) + "-" + number(qdd_line(run, c.start + 11)));
  }
}

}  // namespace

void use_qdd_text(archive_check& run, const std::string& path, const std::string& bytes) {
  run.qdd_given = true;
  run.qdd_path = path;
  take_table(run, qdd_data_lines(bytes));
}

void use_qdd(archive_check& run, const std::string& path) {
  run.qdd_given = true;
  run.qdd_path = path;
  load_problem problem = load_problem::none;
  std::optional<qdd_data> data = load_qdd(path.c_str(), &problem);
  if (!data) {
    file_findings out(path);
    out.add(0, finding_kind::qdd_unreadable,
            unreadable_qdd_reason(path, problem) + stops_with(fatal_text::qdd_open));
    hand_on(run, std::move(out));
    return;
  }
  take_table(run, std::move(*data));
}

void check_file_year(const archive_check& run, int32_t file_year, file_findings& out) {
  if (!run.with_qdd) return;
  const qdd_year_check c = check_qdd_year(run.table, file_year);
  if (c.month < 0) return;
  const qdd_explained e = explain_qdd_year(run, file_year, c);
  const std::string where = e.line > 0 ? run.qdd_path + ":" + number(e.line) : run.qdd_path;
  out.add(0, finding_kind::qdd_year,
          "no valid Q-days and D-days for " + month_of_year(c.month, file_year) +
              " in QDD file: " + where + ": " + e.text);
}

void check_qdd_rows(archive_check& run) {
  if (!run.with_qdd) return;
  const qdd_table& t = run.table;
  file_findings out(run.qdd_path);
  std::set<int32_t> seen;
  for (int32_t k = 0; k < t.rows; ++k) {
    const int32_t year = t.year[k];
    if (!seen.insert(year).second) continue;
    const qdd_year_check c = check_qdd_year(t, year);
    if (c.month < 0) {
      check_unused_rows(run, k, year, c, out);
    } else if (run.file_years.count(year) == 0) {
      // A year of a checked file has its error there.
      check_unusable_year(run, year, c, out);
    }
  }
  hand_on(run, std::move(out), false);
}

}  // namespace tovira
