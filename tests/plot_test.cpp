// The pages of tovira-plot, drawn from small fixtures: what the cells, marks,
// tables and notes show, checked against the reports of the same year.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/reports.h"
#include "input/year_file.h"
#include "markup_check.h"
#include "plot/index_page.h"
#include "plot/page.h"
#include "plot/scales.h"
#include "support/text.h"
#include "test_support.h"

namespace {

using namespace tovira;
using namespace tovira_test;

// The figures of a page's month table of `letter`, in table order.
std::vector<std::string> table_figures(const std::string& page, const std::string& letter) {
  std::vector<std::string> cells;
  size_t at = page.find("id=\"e-" + letter + "\"");
  if (at == std::string::npos) return cells;
  size_t stop = page.find("</table>", at);
  const std::string open = "<td class=\"num\">";
  for (at = page.find(open, at); at < stop; at = page.find(open, at)) {
    at += open.size();
    cells.push_back(page.substr(at, page.find("</td>", at) - at));
  }
  return cells;
}

// The value of attribute `name` of the first element that has attribute
// `key`="`value`".
std::string attribute_of(const std::string& page, const std::string& key_value,
                         const std::string& name) {
  size_t at = page.find(key_value);
  if (at == std::string::npos) return "";
  size_t tag = page.rfind('<', at);
  size_t close = page.find('>', at);
  std::string element = page.substr(tag, close - tag);
  size_t v = element.find(" " + name + "=\"");
  if (v == std::string::npos) return "";
  v += name.size() + 3;
  return element.substr(v, element.find('"', v) - v);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct fixture {
  scratch_dir dir;
  year_file file;
  std::string name;

  fixture(const std::string& file_name, const std::string& text, int year) : name(file_name) {
    write_file(dir / "wdc" / name, text);
    write_file(dir / "qdd.txt", qdd_years(year, year));
    qdd_table table = parse_qdd(read_qdd((dir / "qdd.txt").c_str()));
    year_file_turn turn = take_year_file((dir / "wdc" / name).string(), name, table);
    EXPECT_FALSE(turn.refusal.has_value());
    file = std::move(turn.file);
  }

  // The reports of the same year, as tovira writes them.
  std::vector<std::string> report(bool daily) {
    fs::create_directories(dir / "out");
    std::string out_dir = (dir / "out").string() + "/";
    outcome o = capture([&] {
      reports r = open_reports(out_dir, file.id.station_code, file.id.file_year);
      analyse_year(file.series, file.id.file_year, file.qd_days, r, name);
      finish_reports(r);
    });
    EXPECT_FALSE(o.quit);
    std::string summary = summary_report_name(out_dir, file.id.station_code, file.id.file_year);
    if (!daily) return read_lines(summary);
    return read_lines(summary.substr(0, summary.size() - 4) + "_dh.txt");
  }
};

// January of 2001 for X, with hours 5 to 7 of the 3rd missing; nothing after.
std::string january_only() {
  std::string text;
  for (int day = 1; day <= 31; ++day) {
    std::array<int, 24> hours;
    for (int h = 0; h < 24; ++h) hours[h] = 100 + day * (h % 7) + (day == 20 ? 300 : 0);
    if (day == 3) hours[5] = hours[6] = hours[7] = 9999;
    text += wdc_record("TST", 2001, 1, 'X', day, 200, hours) + "\n";
  }
  return text;
}

TEST(Plot, CellsShowFilledAndMissingHoursWhereTheReportsHaveThem) {
  fixture f("tst2001.wdc", january_only(), 2001);
  year_page page = draw_year_page(f.file, f.name, "9.9");
  const std::string& html = page.html;
  // Filled: hours 5 to 7 of day 3 (column 2), one run of three cells.
  EXPECT_EQ(attribute_of(html, "stroke=\"url(#filled-X)\"", "d"), "M2 5v3");
  // Missing: every day from February on, whose report lines hold the marker.
  std::string all_missing;
  for (int day = 31; day < 365; ++day) all_missing += "M" + std::to_string(day) + " 0v24";
  EXPECT_EQ(attribute_of(html, "class=\"cm\" d=", "d"), all_missing);
  std::vector<std::string> daily = f.report(true);
  ASSERT_EQ(daily.size(), 1u + 365u);
  EXPECT_NE(daily[32].find("9999.00"), std::string::npos);  // 1 FEB
}

TEST(Plot, MonthTableHoldsTheSummaryReportsFigures) {
  fixture f("tst2001.wdc", january_only(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  std::vector<std::string> cells = table_figures(html, "X");
  std::vector<std::string> summary = f.report(false);
  ASSERT_EQ(summary.size(), 13u);
  ASSERT_EQ(cells.size(), 48u);
  for (size_t m = 0; m < 12; ++m) {
    std::vector<std::string> fields = tovira::spliter(summary[m + 1]);
    ASSERT_EQ(fields.size(), 7u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(cells[4 * m + k], fields[3 + k]) << m << " " << k;
  }
  // January's Q-days 1 to 5 hold the filled hours of the 3rd.
  size_t jan = html.find("<th>JAN</th>", html.find("id=\"e-X\""));
  size_t row_end = html.find("</tr>", jan);
  EXPECT_NE(html.substr(jan, row_end - jan).find("<td>3</td>"), std::string::npos);
  EXPECT_NE(html.substr(html.find("<th>FEB</th>", jan)).find("incomplete data"), std::string::npos);
}

TEST(Plot, LargestDaySumsAreTheDailyReportsFigures) {
  fixture f("tst2001.wdc", january_only(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  std::vector<std::string> daily = f.report(true);
  ASSERT_EQ(daily.size(), 366u);
  // The 20th lies 300 nT above every quiet level: the largest day sum.
  std::vector<std::string> fields = tovira::spliter(daily[20]);
  ASSERT_EQ(fields[2], "20");
  std::string expected = "Largest day sums: 1. 20 JAN: " + fields.back() + " nT;";
  EXPECT_NE(html.find(expected), std::string::npos) << expected;
}

TEST(Plot, QuietAndDisturbedDaysAreMarkedEveryMonth) {
  fixture f("tst2001.wdc", january_only(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  std::string q = attribute_of(html, "class=\"qmark\" d=", "d");
  std::string d = attribute_of(html, "class=\"dmark\" d=", "d");
  EXPECT_EQ(count_of(q, "a3 3 0 1 0 6 0a3"), 60u);
  EXPECT_EQ(count_of(d, "h7l-3.5 6z"), 60u);
  // Q-day 1 of January: the middle of column 0 at x 72 + 1.5.
  EXPECT_EQ(q.substr(0, 8), "M70.5 44");
  // D-day 10 of December 2001: day 344 of the year, column 343.
  EXPECT_NE(d.find("M1099 52h7l-3.5 6z"), std::string::npos);
}

TEST(Plot, ElementWithoutDataSaysSo) {
  std::string text;
  for (int day = 1; day <= 31; ++day) {
    text += wdc_record("TST", 2001, 1, 'F', day, 0, flat_hours(9999)) + "\n";
  }
  fixture f("tst2001.wdc", text, 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  EXPECT_NE(html.find("No data: every hour of element F is missing in the file."),
            std::string::npos);
  std::string filled;
  for (int day = 0; day < 31; ++day) filled += "M" + std::to_string(day) + " 0v24";
  EXPECT_EQ(attribute_of(html, "stroke=\"url(#filled-F)\"", "d"), filled);
  EXPECT_NE(html.find("No measured hour"), std::string::npos);
}

TEST(Plot, HostileNamesStayEscapedAndWellFormed) {
  const std::string code = "<&\"";
  const std::string name = "h<&'\".wdc";
  std::string text;
  for (int day = 1; day <= 31; ++day)
    text += wdc_record(code, 2001, 1, 'Z', day, 400, flat_hours(day)) + "\n";
  fixture f(name, text, 2001);
  ASSERT_EQ(f.file.id.station_code, code);
  year_page page = draw_year_page(f.file, f.name, "9.9");
  EXPECT_EQ(page.summary.page_name, code + "_2001.html");
  EXPECT_EQ(page.html.find(code), std::string::npos);
  EXPECT_EQ(page.html.find(name), std::string::npos);
  EXPECT_NE(page.html.find("<h1>&lt;&amp;\" 2001</h1>"), std::string::npos);
  EXPECT_NE(page.html.find("From h&lt;&amp;'\".wdc."), std::string::npos);
  std::string index = draw_index_page({page.summary}, "9.9");
  EXPECT_NE(index.find("href=\"%3C%26%22_2001.html\""), std::string::npos);
  EXPECT_EQ(index.find(code), std::string::npos);
  expect_well_formed(page.html, "page");
  expect_well_formed(index, "index");
}

TEST(Plot, PageNameIsTheReportsStem) {
  EXPECT_EQ(page_name("ESK", 1994), "ESK_1994.html");
  EXPECT_EQ(page_name("a b", 5), "a b_5.html");
}

TEST(Plot, ColourBinsSpanTheScaleAndClip) {
  struct {
    float value, top;
    int bin;
  } cases[] = {
      {0.0f, 10.0f, 0},   {-1.0f, 10.0f, 0}, {0.1f, 10.0f, 0},
      {0.16f, 10.0f, 1},  {5.0f, 10.0f, 32}, {9.99f, 10.0f, 63},
      {10.0f, 10.0f, 63}, {1e9f, 10.0f, 63}, {NAN, 10.0f, 63},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_bin(c.value, c.top), c.bin) << c.value;
}

// A sequential scale must run from dark to light without turning back, or a
// larger deviation could look smaller.
TEST(Plot, ColourScaleGrowsLighterBinByBin) {
  auto luminance = [](const std::string& hex) {
    auto channel = [&](int at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
  };
  EXPECT_EQ(bin_colour(0).size(), 7u);
  for (int b = 1; b < colour_bins; ++b) {
    EXPECT_GT(luminance(bin_colour(b)), luminance(bin_colour(b - 1))) << b;
  }
  EXPECT_EQ(bin_colour(-5), bin_colour(0));
  EXPECT_EQ(bin_colour(99), bin_colour(colour_bins - 1));
}

TEST(Plot, PercentileIsTheNearestRank) {
  struct {
    size_t count;
    float expected;
  } cases[] = {{1, 1}, {2, 2}, {99, 99}, {100, 99}, {101, 100}, {1000, 990}, {8760, 8673}};
  for (const auto& c : cases) {
    std::vector<float> values;
    for (size_t i = c.count; i >= 1; --i) values.push_back(static_cast<float>(i));
    EXPECT_EQ(percentile_99(values), c.expected) << c.count;
  }
  std::vector<float> none;
  EXPECT_EQ(percentile_99(none), 0.0f);
}

// Against a sort, on values spread over many binary exponents, with ties,
// zeros and negative values.
TEST(Plot, PercentileAgreesWithASort) {
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (size_t count : {3u, 50u, 997u, 8784u}) {
    std::vector<float> values;
    for (size_t i = 0; i < count; ++i) {
      uint32_t r = next();
      float v = static_cast<float>(r % 100000) / static_cast<float>(1u << (r % 23));
      if (r % 17 == 0) v = 0;
      if (r % 13 == 0) v = -v;
      if (r % 11 == 0) v = 42.5f;
      values.push_back(v);
    }
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    size_t rank = (count * 99 + 99) / 100;
    EXPECT_EQ(percentile_99(values), sorted[rank - 1]) << count;
  }
}

}  // namespace
