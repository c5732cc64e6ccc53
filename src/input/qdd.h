// The QDD file: the five quiet and five disturbed days of every month.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/files.h"
#include "support/vocabulary.h"

namespace tovira {

// The QDD data lines as twelve parallel columns, one entry per line.
struct qdd_table {
  int32_t rows = 0;
  std::vector<int32_t> year, month;
  std::array<std::vector<int32_t>, days_per_set> q;  // q1 to q5
  std::array<std::vector<int32_t>, days_per_set> d;  // d1 to d5
};

// One year's Q-days and D-days as days of the year: row m is month m + 1,
// entries 0 to 4 the Q-days and 5 to 9 the D-days, in QDD order.
using year_qd_days = std::array<std::array<int32_t, 2 * days_per_set>, 12>;

// A QDD file of every year since 1932 takes some 50 kB; anything near this
// size is no QDD file.
inline constexpr size_t qdd_size_limit = size_t{64} << 20;

// True for a data line of a QDD file: at least 40 characters, and not
// beginning with "Y" (header lines do).
bool is_qdd_data_line(std::string_view line);

// The data lines of a QDD file, in file order, and the 1-based line number of
// each in the file.
struct qdd_data {
  std::vector<std::string> lines;
  std::vector<size_t> line_numbers;
};

// The data lines of QDD text.
qdd_data qdd_data_lines(const std::string& bytes);

// The data lines of the QDD file; nothing when it cannot be opened or read,
// or holds more than qdd_size_limit bytes, and then why in `problem` when
// one is given.
std::optional<qdd_data> load_qdd(const char* path, load_problem* problem = nullptr);

// The data lines of the QDD file. Ends the run with "Error opening QDD file"
// where load_qdd gives nothing.
std::vector<std::string> read_qdd(const char* path);

// Cuts the data lines into the table's columns.
qdd_table parse_qdd(const std::vector<std::string>& lines);

// What the table gives for `year`, by the rule of qdd_year_days: the year's
// first January row starts twelve rows, which must be that year's months 1 to
// 12 in order, each with ten days that exist in its month.
struct qdd_year_check {
  int32_t start = -1;  // the year's first January row; -1 when there is none
  int32_t month = -1;  // first month (0 for January) it cannot give; -1 when none
  // The row that stands where `month` should be; -1 when there is no January
  // row or the table ends before. It may be another month or year.
  int32_t row = -1;
  // The first day field of `row` (0 to 4 for q1 to q5, 5 to 9 for d1 to d5)
  // that is no day of its month; -1 when the row is not the month at all.
  int32_t day_field = -1;
};
qdd_year_check check_qdd_year(const qdd_table& table, int32_t year);

// The first month (0 for January) of `year` that the table cannot give: the
// rule of qdd_year_days, without ending the run; -1 when all twelve are there.
int32_t qdd_year_fault(const qdd_table& table, int32_t year);

// Field `field` (0 to 9: q1 to q5, then d1 to d5) of row `row`.
int32_t qdd_day(const qdd_table& table, int32_t row, int32_t field);

// What the tool says when the table cannot give month `month_index` (0 to
// 11) of `year`: "\n  No valid Q-days and D-days for MON YEAR in QDD file\n".
std::string qdd_year_message(int32_t month_index, int32_t year);

// The Q-days and D-days of `year`: the twelve rows from the year's first
// January row, which must be that year's months 1 to 12 in order, each with
// ten days that exist in its month. Ends the run with "No valid Q-days and
// D-days for MON YEAR in QDD file" otherwise.
year_qd_days qdd_year_days(const qdd_table& table, int32_t year);

// One month as a QDD file holds it in full: the ten quietest days and the five
// most disturbed, in rank order (Q1 the quietest, D1 the most disturbed). The
// table above keeps Q1 to Q5 and D1 to D5; Q6 to Q10 are there for the reader.
struct qdd_month {
  int32_t year = 0, month = 0;
  std::array<int32_t, 2 * days_per_set> q{};  // Q1 to Q10
  std::array<int32_t, days_per_set> d{};      // D1 to D5
};

// The header line of a QDD file ("YYYY MM Q1Q2Q3Q4Q5 ..."); it begins with
// "Y", so read_qdd skips it.
extern const std::string_view qdd_header_line;

// The data line of `m`, without a line end, at the columns parse_qdd reads:
// year in columns 1-4, month in 6-7 (zero-padded), Q1-Q5 in 9-18, Q6-Q10 in
// 20-29, D1-D5 in 31-40, each day right-aligned in two columns. The year must
// lie in 0 to 9999, the month and the days in 0 to 99.
std::string qdd_data_line(const qdd_month& m);

// A whole QDD file: the header line, then the data line of each month in the
// order given, every line ended by "\n".
std::string qdd_file_text(const std::vector<qdd_month>& list);

}  // namespace tovira
