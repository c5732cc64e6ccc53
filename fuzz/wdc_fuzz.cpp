// One file's turn on arbitrary bytes: the text is cut into lines, checked and
// decoded, and every element and month is analysed with both reports written
// to a scratch folder, in the order the driver uses. Each stage must accept or
// reject exactly as its rules say, with its exact message, and an accepted
// file must give series and reports of the right shape.
//
// Input: WDC text, optionally followed by a line "#QDD" and QDD text for the
// file's year; without it every month of the year has the Q-days 1 to 5 and
// the D-days 10 to 14.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/reports.h"
#include "harness.h"
#include "input/files.h"
#include "input/qdd.h"
#include "input/wdc.h"
#include "messages.h"
#include "support/calendar.h"
#include "support/search.h"
#include "support/vocabulary.h"

namespace {

using tovira_fuzz::expect;
using tovira_fuzz::quit_called;

using tovira_fuzz::qdd_marker;
const std::string& file_name = tovira_fuzz::wdc_file_name;

tovira_fuzz::console* console_streams = nullptr;
std::string scratch;  // ends in "/"

int series_of(char letter) {
  static constexpr std::string_view letters = "XYZFHDI";
  size_t at = letters.find(static_cast<char>(letter & ~0x20));
  return at != std::string_view::npos ? static_cast<int>(at) : -1;
}

bool leap(int32_t year) {
  uint32_t y = static_cast<uint32_t>(year);
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

tovira::qdd_table standard_table(int32_t year) {
  tovira::qdd_table t;
  t.rows = 12;
  for (int32_t m = 1; m <= 12; ++m) {
    t.year.push_back(year);
    t.month.push_back(m);
    for (int i = 0; i < 5; ++i) {
      t.q[i].push_back(1 + i);
      t.d[i].push_back(10 + i);
    }
  }
  return t;
}

tovira::qdd_table table_from(const std::string& text) {
  std::vector<std::string> kept;
  for (std::string& line : tovira::split_lines(text)) {
    if (line.size() >= 40 && line[0] != 'Y') kept.push_back(std::move(line));
  }
  return tovira::parse_qdd(kept);
}

// The first-record rule: a complete first record and a second line, and a
// station code that can be part of a file name.
bool acceptable(const std::vector<std::string_view>& lines) {
  if (lines.size() < 2 || lines[0].size() < tovira::wdc_record_length) return false;
  return lines[0].substr(0, 3).find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// 1-based number of the first record line that is too short, or 0.
size_t first_short_line(const std::vector<std::string_view>& lines) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].size() < tovira::wdc_record_length) return i + 1;
  }
  return 0;
}

void check_series(const std::vector<std::string_view>& lines, const tovira::year_series& series) {
  std::array<size_t, 7> records{};
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    int s = series_of(lines[i][7]);
    if (s >= 0) ++records[s];
  }
  for (size_t s = 0; s < series.size(); ++s) {
    const tovira::hourly_series& h = series[s];
    const std::string label = "series " + std::string(tovira::components[s]) + ": ";
    expect(h.values.size() == 24 * records[s] && h.days.size() == records[s],
           label + std::to_string(h.values.size()) + " values and " +
               std::to_string(h.days.size()) + " days for " + std::to_string(records[s]) +
               " records");
    // After the gaps are filled a series is either all missing or has no gap.
    size_t missing = 0;
    for (float v : h.values) missing += v == tovira::missing_value;
    expect(missing == 0 || missing == h.values.size(), label + std::to_string(missing) + " of " +
                                                           std::to_string(h.values.size()) +
                                                           " values still missing");
  }
}

std::string slurp(const std::string& path) {
  std::optional<std::string> bytes = tovira::load_file(path.c_str(), size_t{1} << 30);
  expect(bytes.has_value(), "cannot read back " + path);
  return *bytes;
}

// Every line ends with "\n"; the header is exact and the data lines, `count`
// of them, are at least `width` long.
void check_report(const std::string& path, const std::string& header, size_t count, size_t width) {
  const std::string bytes = slurp(path);
  expect(bytes.empty() || bytes.back() == '\n', path + " does not end with a line end");
  std::vector<std::string> lines = tovira::split_lines(bytes);
  lines.pop_back();
  expect(lines.size() == count + 1, path + " has " + std::to_string(lines.size()) +
                                        " lines, want " + std::to_string(count + 1));
  expect(lines[0] == header, path + " header " + tovira_fuzz::escaped(lines[0]));
  for (size_t i = 1; i < lines.size(); ++i) {
    expect(lines[i].size() >= width, path + " line " + std::to_string(i + 1) + " is short");
  }
}

void check_reports(const tovira::year_series& series, int32_t year, const std::string& summary,
                   const std::string& daily) {
  size_t elements = 0;
  for (const tovira::hourly_series& s : series) elements += !s.values.empty();
  const size_t year_days = leap(year) ? 366 : 365;
  check_report(summary, tovira_test::summary_header, 12 * elements, 77);
  check_report(daily, tovira_test::daily_header, year_days * elements, 381);

  const std::string out = console_streams->out.text();
  expect(out == tovira_test::output_file(summary), "console " + tovira_fuzz::escaped(out));
  // Standard error holds warnings only: at most one incomplete-data and one
  // filled-hours line per element and month, and a no-data line for exactly
  // the elements that are missing throughout (nothing could fill them), which
  // get no filled-hours line.
  const std::string incomplete = "Warning: incomplete data in " + file_name + ", element ";
  const std::string filled =
      "Warning: filled hours on Q-days or D-days in " + file_name + ", element ";
  const std::string no_data = "Warning: no data in " + file_name + ", element ";
  std::vector<std::string> err = tovira::split_lines(console_streams->err.text());
  err.pop_back();
  size_t incomplete_lines = 0, filled_lines = 0;
  std::string without_data, with_filled;
  for (const std::string& line : err) {
    auto starts = [&line](const std::string& prefix) {
      return line.compare(0, prefix.size(), prefix) == 0;
    };
    if (starts(incomplete)) {
      ++incomplete_lines;
    } else if (starts(filled)) {
      ++filled_lines;
      with_filled += line.substr(filled.size(), 1);
    } else if (starts(no_data) && line.size() == no_data.size() + 1) {
      without_data += line.back();
    } else {
      tovira_fuzz::fail("standard error " + tovira_fuzz::escaped(line));
    }
  }
  expect(incomplete_lines <= 12 * elements, "more incomplete-data warnings than months");
  expect(filled_lines <= 12 * elements, "more filled-hours warnings than months");
  std::string all_missing;
  for (size_t e = 0; e < series.size(); ++e) {
    const std::vector<float>& v = series[e].values;
    bool missing = !v.empty();
    for (float x : v) missing = missing && x == tovira::missing_value;
    if (missing) all_missing += tovira::components[e];
  }
  expect(without_data == all_missing,
         "no-data warnings for " + without_data + ", want " + all_missing);
  for (char e : with_filled) {
    expect(all_missing.find(e) == std::string::npos,
           "filled hours named in an element without data");
  }
}

enum class stage { check, decode, qdd, reports };

void expect_rejection(stage at, int status, const std::vector<std::string_view>& lines,
                      bool own_qdd) {
  const std::string out = console_streams->out.text();
  const std::string err = console_streams->err.text();
  expect(status == tovira::exit_failure, "status " + std::to_string(status));
  switch (at) {
    case stage::check:
      expect(!acceptable(lines), "check_wdc rejected a file with a complete first record");
      expect(out == tovira_test::not_correct_wdc(file_name) && err.empty(),
             "check_wdc message " + tovira_fuzz::escaped(out));
      return;
    case stage::decode: {
      size_t line = first_short_line(lines);
      expect(line != 0, "decode_wdc rejected a file without a short line");
      std::string want = tovira_test::not_correct_wdc(file_name, static_cast<int>(line));
      expect(out == want && err.empty(), "decode_wdc message " + tovira_fuzz::escaped(out));
      return;
    }
    case stage::qdd:
      expect(own_qdd, "the year's standard Q-days and D-days were rejected");
      expect(out.empty() && err.rfind(tovira_test::no_qd_days_head, 0) == 0,
             "qdd_year_days message " + tovira_fuzz::escaped(err));
      return;
    case stage::reports:
      tovira_fuzz::fail("the reports could not be written: " + tovira_fuzz::escaped(err));
  }
}

void remove_scratch() {
  rmdir(scratch.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static tovira_fuzz::console streams;
  console_streams = &streams;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tovira-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch = pattern + "/";
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t marker = text.find(qdd_marker);
  const std::string wdc_text = marker == std::string::npos ? text : text.substr(0, marker + 1);
  const std::vector<std::string_view> lines = tovira::split_views(wdc_text);

  console_streams->clear();
  stage at = stage::check;
  std::string summary, daily;
  try {
    const tovira::wdc_identity id = tovira::check_wdc(lines, file_name);
    expect(acceptable(lines), "check_wdc accepted a file without a complete first record");
    expect(id.station_code == lines[0].substr(0, 3), "station code differs from columns 1-3");

    at = stage::decode;
    const tovira::year_series series = tovira::decode_wdc(lines, file_name, id.file_year);
    expect(first_short_line(lines) == 0, "decode_wdc accepted a short line");
    check_series(lines, series);

    at = stage::qdd;
    const tovira::qdd_table table = marker == std::string::npos
                                        ? standard_table(id.file_year)
                                        : table_from(text.substr(marker + qdd_marker.size()));
    const tovira::year_qd_days qd_days = tovira::qdd_year_days(table, id.file_year);

    at = stage::reports;
    tovira::reports out = tovira::open_reports(scratch, id.station_code, id.file_year);
    summary = out.summary_name;
    daily = out.daily_name;
    expect(console_streams->out.text().empty() && console_streams->err.text().empty(),
           "console text before the analysis");
    tovira::analyse_year(series, id.file_year, qd_days, out, file_name);
    tovira::finish_reports(out);
    check_reports(series, id.file_year, summary, daily);
  } catch (const quit_called& q) {
    expect_rejection(at, q.status, lines, marker != std::string::npos);
  }
  if (!summary.empty()) {
    unlink(summary.c_str());
    unlink(daily.c_str());
  }
  return 0;
}
