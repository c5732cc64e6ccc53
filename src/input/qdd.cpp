/*
 * Reads and writes the fixed-column QDD text and looks up the days of one year in it. For reading,
 * qdd_data_lines filters the loaded text, parse_qdd cuts the lines into columns without judging
 * the values, and check_qdd_year tests a year before qdd_year_days converts it. For writing,
 * qdd_file_text builds a file from qdd_data_line. Both directions share one set of column offsets.
 * read_qdd and qdd_year_days end the run on failure, while load_qdd and check_qdd_year report it
 * to the caller.
 */
#include "input/qdd.h"

#include <string_view>

#include "input/files.h"
#include "support/calendar.h"
#include "support/fatal.h"
#include "support/fatal_texts.h"
#include "support/numbers.h"
#include "support/search.h"

namespace tovira {

namespace {
// The columns of a data line, as 0-based offsets and widths. parse_qdd reads
// and qdd_data_line writes these same fields; Q6 to Q10 are written only.
constexpr size_t data_line_length = 40;
constexpr size_t year_offset = 0, year_width = 4;
constexpr size_t month_offset = 5, month_width = 2;
constexpr size_t day_width = 2;
constexpr size_t set_size = days_per_set;
constexpr size_t q_offset = 8;        // Q1 to Q5
constexpr size_t q_more_offset = 19;  // Q6 to Q10
constexpr size_t d_offset = 30;       // D1 to D5
// The strict comparisons keep at least one blank column between fields: the year takes offsets 0
// to 3, the month 5 and 6, and Q1 to Q5 take 8 to 17.
static_assert(year_offset + year_width < month_offset);
static_assert(month_offset + month_width < q_offset);
static_assert(q_offset + set_size * day_width < q_more_offset);
static_assert(q_more_offset + set_size * day_width < d_offset);
static_assert(d_offset + set_size * day_width == data_line_length);

// The line must reach `offset`, or substr throws; lines that passed is_qdd_data_line are long
// enough for every field.
int32_t field(const std::string& line, size_t offset, size_t length) {
  return str2int(std::string_view(line).substr(offset, length));
}

bool is_day_of(int32_t day, int32_t month, int32_t year) {
  return day >= 1 && day <= month_length(month, year);
}
}  // namespace

bool is_qdd_data_line(std::string_view line) {
  // The length is tested first, so an empty line is never indexed.
  return line.size() >= data_line_length && line[0] != 'Y';
}

qdd_data qdd_data_lines(const std::string& bytes) {
  qdd_data data;
  size_t number = 0;
  for (std::string& line : split_lines(bytes)) {
    // Counted before the skip, so numbers refer to the file: after one header line the first data
    // line is number 2.
    ++number;
    if (!is_qdd_data_line(line)) continue;
    // Moving is possible because the split lines are a temporary of this loop; the line must not
    // be read afterwards.
    data.lines.push_back(std::move(line));
    data.line_numbers.push_back(number);
  }
  return data;
}

std::optional<qdd_data> load_qdd(const char* path, load_problem* problem) {
  loaded_file file = load_file_or_reason(path, qdd_size_limit);
  // Written on success too, as load_problem::none.
  if (problem != nullptr) *problem = file.problem;
  if (!file) return std::nullopt;
  return qdd_data_lines(file.bytes);
}

std::vector<std::string> read_qdd(const char* path) {
  std::optional<qdd_data> data = load_qdd(path);
  // Err does not return, so the value below is present.
  if (!data) Err(fatal_text::framed(fatal_text::qdd_open).c_str());
  return std::move(data->lines);
}

qdd_table parse_qdd(const std::vector<std::string>& lines) {
  qdd_table table;
  table.rows = static_cast<int32_t>(lines.size());
  table.year.reserve(lines.size());
  table.month.reserve(lines.size());
  for (int32_t k = 0; k < days_per_set; ++k) {
    table.q[k].reserve(lines.size());
    table.d[k].reserve(lines.size());
  }
  for (const std::string& line : lines) {
    table.year.push_back(field(line, year_offset, year_width));
    table.month.push_back(field(line, month_offset, month_width));
    for (size_t k = 0; k < set_size; ++k) {
      // For k = 1 this reads offsets 10 and 11, which is Q2. Q6 to Q10 are passed over.
      table.q[k].push_back(field(line, q_offset + day_width * k, day_width));
      table.d[k].push_back(field(line, d_offset + day_width * k, day_width));
    }
  }
  return table;
}

std::string qdd_year_message(int32_t month_index, int32_t year) {
  std::string msg = "\n  No valid Q-days and D-days for ";
  msg += months[static_cast<size_t>(month_index)];
  msg += ' ';
  msg += std::to_string(year);
  msg += " in QDD file\n";
  return msg;
}

int32_t qdd_day(const qdd_table& table, int32_t row, int32_t field) {
  // Field 7, for example, is d[2], the third D-day.
  return field < days_per_set ? table.q[field][row] : table.d[field - days_per_set][row];
}

qdd_year_check check_qdd_year(const qdd_table& table, int32_t year) {
  qdd_year_check c;
  int32_t start = qdi(table.year.data(), table.month.data(), year, table.rows);
  // qdi gives row 0 for "not found" as well, so row 0 is tested like the rest.
  if (start < table.rows && table.year[start] == year && table.month[start] == 1) c.start = start;
  for (int32_t m = 0; m < 12; ++m) {
    int32_t k = start + m;
    // Without a January row this returns at once with month 0 and row -1; a table that ends early
    // gives the first month beyond its end.
    if (c.start < 0 || k >= table.rows) {
      c.month = m;
      return c;
    }
    // If April is left out, the fourth row holds May: month becomes 3, row points at May, and
    // day_field stays -1.
    if (table.year[k] != year || table.month[k] != m + 1) {
      c.month = m;
      c.row = k;
      return c;
    }
    // Reached only when the row is the expected month, so the days are measured against the right
    // month length.
    for (int32_t i = 0; i < 2 * days_per_set; ++i) {
      if (!is_day_of(qdd_day(table, k, i), m + 1, year)) {
        c.month = m;
        c.row = k;
        c.day_field = i;
        return c;
      }
    }
  }
  return c;
}

int32_t qdd_year_fault(const qdd_table& table, int32_t year) {
  return check_qdd_year(table, year).month;
}

year_qd_days qdd_year_days(const qdd_table& table, int32_t year) {
  int32_t bad = qdd_year_fault(table, year);
  // Past this check the twelve rows from `start` exist and are in order, which the unchecked
  // indexing below relies on.
  if (bad >= 0) Err(qdd_year_message(bad, year).c_str());
  int32_t start = qdi(table.year.data(), table.month.data(), year, table.rows);
  year_qd_days days{};
  for (int32_t m = 0; m < 12; ++m) {
    for (int32_t i = 0; i < days_per_set; ++i) {
      days[m][i] = relDay(table.q[i][start + m], m + 1, year);
      days[m][days_per_set + i] = relDay(table.d[i][start + m], m + 1, year);
    }
  }
  return days;
}

namespace {
// Names the fields over their columns.
constexpr std::string_view header = "YYYY MM Q1Q2Q3Q4Q5 Q6Q7Q8Q9Q0 D1D2D3D4D5";
// Keeps the column names in step with the data lines if a width changes.
static_assert(header.size() == data_line_length);

// `value` right-aligned in the field, the columns to its left filled with `pad`.
void put_field(std::string& line, size_t offset, size_t width, int32_t value, char pad) {
  // Digits are written from the right, at least one even for 0: 8 in two columns padded with
  // blanks gives " 8", and month 1 padded with zeros gives "01". Digits that do not fit are
  // dropped from the left, hence the ranges asked of the caller.
  uint32_t rest = static_cast<uint32_t>(value);
  size_t i = offset + width;
  do {
    line[--i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && i > offset);
  while (i > offset) line[--i] = pad;
}
}  // namespace

const std::string_view qdd_header_line = header;

std::string qdd_data_line(const qdd_month& m) {
  // Starts as blanks, so the columns between the fields need no writing.
  std::string line(data_line_length, ' ');
  put_field(line, year_offset, year_width, m.year, '0');
  put_field(line, month_offset, month_width, m.month, '0');
  for (size_t k = 0; k < set_size; ++k) {
    put_field(line, q_offset + day_width * k, day_width, m.q[k], ' ');
    put_field(line, q_more_offset + day_width * k, day_width, m.q[set_size + k], ' ');
    put_field(line, d_offset + day_width * k, day_width, m.d[k], ' ');
  }
  return line;
}

std::string qdd_file_text(const std::vector<qdd_month>& list) {
  std::string text;
  // The exact size, 41 bytes a line with its line end: twelve months and the header take 13 * 41 =
  // 533 bytes.
  text.reserve((list.size() + 1) * (data_line_length + 1));
  text.append(qdd_header_line).push_back('\n');
  for (const qdd_month& m : list) text.append(qdd_data_line(m)).push_back('\n');
  return text;
}

}  // namespace tovira
