// The GFZ lists on arbitrary text: read_gfz must keep only months whose days
// exist and do not repeat (by a leap rule of its own here), each kept month
// must come back field for field from the QDD line written for it, the merge
// must give each month once in order, and every message must be one line.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "input/gfz.h"
#include "input/qdd.h"

namespace {

using tovira_fuzz::expect;

int32_t days_in(int32_t month, int32_t year) {
  static constexpr int32_t common[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : common[month - 1];
}

template <size_t n>
void check_days(const std::array<int32_t, n>& days, const tovira::qdd_month& m,
                const std::string& label) {
  for (size_t i = 0; i < n; ++i) {
    expect(days[i] >= 1 && days[i] <= days_in(m.month, m.year), label + ": a day its month lacks");
    for (size_t j = 0; j < i; ++j) expect(days[i] != days[j], label + ": a day kept twice");
  }
}

void check_month(const tovira::gfz_month& g) {
  const tovira::qdd_month& m = g.days;
  const std::string label = "line " + std::to_string(g.place.line);
  expect(m.year >= 0 && m.year <= 9999, label + ": year out of four digits");
  expect(m.month >= 1 && m.month <= 12, label + ": month out of range");
  check_days(m.q, m, label);
  check_days(m.d, m, label);

  const std::string line = tovira::qdd_data_line(m);
  expect(line.size() == 40, label + ": QDD line of " + std::to_string(line.size()) + " characters");
  const tovira::qdd_table t = tovira::parse_qdd({line});
  bool same = t.rows == 1 && t.year[0] == m.year && t.month[0] == m.month;
  for (size_t i = 0; i < 5; ++i) same = same && t.q[i][0] == m.q[i] && t.d[i][0] == m.d[i];
  expect(same, label + ": the QDD line reads back otherwise: " + line);
}

void check_messages(const std::vector<tovira::diagnostic>& messages) {
  for (const tovira::diagnostic& message : messages) {
    const std::string text = tovira::diagnostic_line(message);
    expect(text.find('\n') == text.size() - 1,
           "a message of more than one line: " + tovira_fuzz::escaped(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<tovira::gfz_month> months;
  std::vector<tovira::diagnostic> messages;
  tovira::read_gfz(text, "f", months, messages);
  for (const tovira::gfz_month& m : months) {
    expect(m.place.file == "f" && m.place.line >= 1, "a month without its place");
    check_month(m);
  }

  // The text twice: every month a duplicate of itself, kept once.
  std::vector<tovira::gfz_month> twice = months;
  twice.insert(twice.end(), months.begin(), months.end());
  const std::vector<tovira::gfz_month> merged = tovira::merge_months(twice, messages);
  for (size_t i = 1; i < merged.size(); ++i) {
    const tovira::qdd_month& a = merged[i - 1].days;
    const tovira::qdd_month& b = merged[i].days;
    expect(a.year < b.year || (a.year == b.year && a.month < b.month),
           "merged months out of order or repeated");
  }
  expect(merged.size() <= months.size(), "the merge made months");
  tovira::warn_missing_months(merged, messages);
  check_messages(messages);
  return 0;
}
