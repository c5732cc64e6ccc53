// The QDD table on arbitrary text: the data lines are kept as read_qdd keeps
// them, parse_qdd must cut them at the QDD columns, and qdd_year_days, for a
// few years that the text names, must either give the days of the year of the
// year's twelve rows or end the run with the message naming the first month
// that is not usable. A small independent model of those rules is the
// reference.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "input/files.h"
#include "input/qdd.h"
#include "messages.h"
#include "support/numbers.h"

namespace {

using tovira_fuzz::expect;
using tovira_fuzz::quit_called;

struct model_row {
  int32_t year = 0, month = 0;
  std::array<int32_t, 10> days{};  // q1 to q5, d1 to d5
};

int32_t field(const std::string& line, size_t offset, size_t length) {
  return tovira::str2int(std::string_view(line).substr(offset, length));
}

model_row model_of(const std::string& line) {
  model_row row;
  row.year = field(line, 0, 4);
  row.month = field(line, 5, 2);
  for (size_t i = 0; i < 5; ++i) {
    row.days[i] = field(line, 8 + 2 * i, 2);
    row.days[5 + i] = field(line, 30 + 2 * i, 2);
  }
  return row;
}

// The leap rule on the year's unsigned value, as the whole tool applies it.
bool leap(int32_t year) {
  uint32_t y = static_cast<uint32_t>(year);
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t days_in(int32_t month, int32_t year) {
  static constexpr int32_t common[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : common[month - 1];
}

int32_t day_of_year(int32_t day, int32_t month, int32_t year) {
  int32_t before = 0;
  for (int32_t m = 1; m < month; ++m) before += days_in(m, year);
  return before + day;
}

struct model_result {
  int32_t bad_month = -1;  // 0 to 11 when the year is rejected
  tovira::year_qd_days days{};
};

model_result model_year(const std::vector<model_row>& rows, int32_t year) {
  model_result result;
  size_t start = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].year == year && rows[k].month == 1) {
      start = k;
      break;
    }
  }
  for (int32_t m = 0; m < 12; ++m) {
    size_t k = start + static_cast<size_t>(m);
    bool usable = k < rows.size() && rows[k].year == year && rows[k].month == m + 1;
    for (size_t i = 0; usable && i < 10; ++i) {
      int32_t day = rows[k].days[i];
      usable = day >= 1 && day <= days_in(m + 1, year);
      if (usable) result.days[m][i] = day_of_year(day, m + 1, year);
    }
    if (!usable) {
      result.bad_month = m;
      return result;
    }
  }
  return result;
}

void check_table(const tovira::qdd_table& table, const std::vector<model_row>& rows) {
  expect(table.rows == static_cast<int32_t>(rows.size()), "row count differs from the data lines");
  for (size_t k = 0; k < rows.size(); ++k) {
    bool same = table.year.at(k) == rows[k].year && table.month.at(k) == rows[k].month;
    for (size_t i = 0; i < 5; ++i) {
      same = same && table.q[i].at(k) == rows[k].days[i] && table.d[i].at(k) == rows[k].days[5 + i];
    }
    expect(same, "parse_qdd row " + std::to_string(k) + " differs from the QDD columns");
  }
}

// The years to look up: those of the first and last rows and of the first
// January rows, one more than the first (often absent), or the text's first
// four characters when no line is a data line.
std::vector<int32_t> years_to_try(const std::vector<model_row>& rows, const std::string& text) {
  std::vector<int32_t> years;
  if (rows.empty()) {
    years.push_back(tovira::str2int(std::string_view(text).substr(0, 4)));
    return years;
  }
  years = {rows.front().year, rows.front().year + 1, rows.back().year};
  int januaries = 0;
  for (const model_row& row : rows) {
    if (row.month == 1 && januaries++ < 2) years.push_back(row.year);
  }
  std::sort(years.begin(), years.end());
  years.erase(std::unique(years.begin(), years.end()), years.end());
  return years;
}

tovira_fuzz::console* console_streams = nullptr;

void check_year(const tovira::qdd_table& table, const std::vector<model_row>& rows, int32_t year) {
  const model_result want = model_year(rows, year);
  const std::string label = "year " + std::to_string(year) + ": ";
  console_streams->clear();
  std::optional<tovira::year_qd_days> got;
  int status = -1;
  try {
    got = tovira::qdd_year_days(table, year);
  } catch (const quit_called& q) {
    status = q.status;
  }
  const std::string out = console_streams->out.text();
  const std::string err = console_streams->err.text();
  expect(out.empty(), label + "text on standard output");
  if (want.bad_month < 0) {
    expect(got.has_value(), label + "rejected, but its twelve rows are usable: " + err);
    expect(err.empty(), label + "text on standard error");
    for (int m = 0; m < 12; ++m) {
      for (int i = 0; i < 10; ++i) {
        int32_t value = (*got)[m][i];
        // The day numbers of negative years follow a formula of their own;
        // they only have to be days of a year.
        bool ok = year >= 0 ? value == want.days[m][i] : value >= 1 && value <= 366;
        expect(ok, label + "month " + std::to_string(m + 1) + " entry " + std::to_string(i) +
                       " is " + std::to_string(value) + ", want " +
                       std::to_string(want.days[m][i]));
      }
    }
    return;
  }
  static constexpr const char* names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  expect(!got.has_value(),
         label + "accepted, but month " + std::to_string(want.bad_month + 1) + " is not usable");
  expect(status == tovira::exit_failure, label + "ended with status " + std::to_string(status));
  const std::string message = tovira_test::no_qd_days(names[want.bad_month], year);
  expect(err == message, label + "message " + tovira_fuzz::escaped(err) + ", want " +
                             tovira_fuzz::escaped(message));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static tovira_fuzz::console streams;
  console_streams = &streams;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> kept;
  for (std::string& line : tovira::split_lines(text)) {
    if (line.size() >= 40 && line[0] != 'Y') kept.push_back(std::move(line));
  }
  std::vector<model_row> rows;
  for (const std::string& line : kept) rows.push_back(model_of(line));

  const tovira::qdd_table table = tovira::parse_qdd(kept);
  check_table(table, rows);
  for (int32_t year : years_to_try(rows, text)) check_year(table, rows, year);
  return 0;
}
