// The pages of tovira-plot, drawn from small fixtures: what the cells, marks,
// tables and notes show, checked against the reports of the same year.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "analysis/quality.h"
#include "analysis/reports.h"
#include "input/year_file.h"
#include "markup_check.h"
#include "plot/index_page.h"
#include "plot/page.h"
#include "plot/scales.h"
#include "plot/year_figures.h"
#include "plot_fixtures.h"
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

// sRGB "#rrggbb" as linear light.
std::array<double, 3> linear_rgb(const std::string& hex) {
  std::array<double, 3> c{};
  for (size_t i = 0; i < 3; ++i) {
    double v = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    c[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return c;
}

// WCAG's contrast ratio of two colours.
double contrast(const std::string& a, const std::string& b) {
  auto luminance = [](const std::string& hex) {
    std::array<double, 3> l = linear_rgb(hex);
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
  // January holds data; February to December hold no measured hour, so
  // their rows say so instead of the report's figures computed from nothing.
  ASSERT_EQ(cells.size(), 4u);
  std::vector<std::string> fields = tovira::spliter(summary[1]);
  ASSERT_EQ(fields.size(), 7u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(cells[k], fields[3 + k]) << k;
  EXPECT_EQ(count_of(html, "<td class=\"nodata-cell\" colspan=\"4\">no data</td>"), 11u);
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
  EXPECT_EQ(count_of(q, "h2v7h-2z"), 60u);
  EXPECT_EQ(count_of(d, "h2v7h-2z"), 60u);
  // Q-day 1 of January: 2 of the 3 pixels of column 0 at x 116, so that the
  // marks of consecutive days stay apart.
  EXPECT_EQ(q.substr(0, 15), "M117 38h2v7h-2z");
  // D-day 10 of December 2001: day 344 of the year, column 343.
  EXPECT_NE(d.find("M1146 52h2v7h-2z"), std::string::npos);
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
  // Pins: such an element was drawn as data: hatched as filled throughout,
  // with a colour bar, flat quiet curves and 0.00 and 9999.00 in its table.
  EXPECT_NE(html.find(">No data in this file</text>"), std::string::npos);
  EXPECT_EQ(html.find("url(#filled-F)"), std::string::npos);
  EXPECT_EQ(html.find("class=\"outline\"/>"), std::string::npos);  // the colour bar's frame
  EXPECT_EQ(html.find("id=\"quiet-F\""), std::string::npos);
  EXPECT_EQ(count_of(html, ">no data</td>"), 12u);
  EXPECT_EQ(html.find("9999.00"), std::string::npos);
}

// The colour bin of every cell (day * 24 + hour) of the map of element
// `letter`, read back from its paths' runs "M<day> <hour>v<length>"; -1 for
// a cell of no bin.
std::vector<int> cell_bins(const std::string& html, const std::string& letter) {
  std::vector<int> bins(366 * 24, -1);
  size_t map = html.find("id=\"map-" + letter + "\"");
  size_t stop = html.find("</g>", html.find("class=\"map\"", map));
  for (size_t at = html.find("<path class=\"c", map); at < stop;
       at = html.find("<path class=\"c", at + 1)) {
    if (html[at + 14] == 'm') continue;  // missing
    int bin = std::stoi(html.substr(at + 14));
    size_t d = html.find(" d=\"", at) + 4;
    std::istringstream runs(html.substr(d, html.find('"', d) - d));
    char move = 0, v = 0;
    int day = 0, hour = 0, length = 0;
    while (runs >> move >> day >> hour >> v >> length) {
      for (int h = hour; h < hour + length; ++h) bins[static_cast<size_t>(day * 24 + h)] = bin;
    }
  }
  return bins;
}

// Pins: the map showed |deviation|, so a storm's negative bay and a baseline
// step upwards came out in the same colour.
TEST(Plot, MapShowsTheSignOfTheDeviation) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  for (const std::string letter : {"X", "D"}) {
    std::vector<int> bins = cell_bins(html, letter);
    // 15 MAR is day 73 of the year (from 0), 20 JUL day 200.
    for (int h = 3; h <= 8; ++h) EXPECT_EQ(bins[73 * 24 + h], 0) << letter << " " << h;
    for (int h = 12; h < 24; ++h) EXPECT_EQ(bins[200 * 24 + h], colour_bins - 1) << letter;
    // Ordinary hours lie near the middle of the scale.
    for (int h = 0; h < 24; ++h) {
      EXPECT_GE(bins[50 * 24 + h], colour_bins / 2 - 4) << letter << " " << h;
      EXPECT_LT(bins[50 * 24 + h], colour_bins / 2 + 4) << letter << " " << h;
    }
  }
}

// Pins: the scale topped out below a storm's size without saying by how much.
TEST(Plot, ClippingIsStated) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  // The step's 11.5 days of +60 are more than 1 % of the year: the 99th
  // percentile of |deviation| is the step, its 276 hours lie at the clip, and
  // the bay's 6 hours lie beyond.
  EXPECT_NE(html.find("Colour scale \u221260 to +60 nT, symmetric about the quiet level: the 99th "
                      "percentile of |deviation| over the year's measured hours. 276 hours lie "
                      "exactly at \u00b160 and count as within the scale. 6 hours lie beyond it "
                      "(0 above, 6 below)"),
            std::string::npos);
  EXPECT_NE(html.find("the largest deviation is \u2212300 nT, on 15 MAR at "), std::string::npos);
  EXPECT_NE(html.find(">6 h beyond</text>"), std::string::npos);
  // D in minutes of arc: its fields are tenths of minutes.
  EXPECT_NE(html.find("Colour scale \u22126 to +6 \u2032"), std::string::npos);
  EXPECT_NE(html.find("the largest deviation is \u221230 \u2032"), std::string::npos);
}

// Pins: the colour scale and its counts could take in filled hours, and every
// test still passed: a long gap filled with a storm's value set the scale.
TEST(Plot, FilledHoursStayOutOfTheColourScaleAndItsCounts) {
  // X varies by some nT an hour; 20 APR hour 0 lies 1000 nT above it, and the
  // gap after it to the end of 24 APR (119 hours, over 1 % of the year) is
  // filled with that value.
  wdc_days layout;
  layout.field = [](char, int m, int d, int h) -> std::string {
    if (m == 4 && d >= 20 && d <= 24) return d == 20 && h == 0 ? "1500" : "9999";
    return std::to_string(500 + (d * 7 + h) % 11);
  };
  fixture f("tst2001.wdc", wdc_text(layout), 2001);
  const size_t x = 0;
  ASSERT_EQ(components[x], std::string_view("X"));
  element_year y = analyse_element(f.file.series[x], x, 2001, f.file.qd_days);
  const size_t filled_hours = 119;
  ASSERT_EQ(static_cast<size_t>(std::count(y.kind.begin(), y.kind.end(), filled)), filled_hours);
  const colour_scale scale = colour_top(y);
  EXPECT_EQ(scale.measured, 365u * 24 - filled_hours);
  EXPECT_LT(scale.top, 5 * 100);  // the ordinary hours' (in fifths of nT), far below 1000 nT
  EXPECT_GE(scale.beyond, 1u);    // the measured hour 0 of 20 APR
  EXPECT_LT(scale.beyond, filled_hours);
  EXPECT_EQ(scale.largest_at, (31 + 28 + 31 + 19) * 24);
  // Whatever the filled hours hold, the scale and its counts stay the same.
  int64_t wild = 5'000'000;
  for (size_t c = 0; c < y.kind.size(); ++c) {
    if (y.kind[c] != filled) continue;
    wild = -wild;
    y.exact_deviation[c] = wild;
    y.deviation[c] = static_cast<float>(std::llabs(wild)) / 5;
  }
  const colour_scale again = colour_top(y);
  EXPECT_EQ(again.top, scale.top);
  EXPECT_EQ(again.measured, scale.measured);
  EXPECT_EQ(again.beyond, scale.beyond);
  EXPECT_EQ(again.below, scale.below);
  EXPECT_EQ(again.largest, scale.largest);
  EXPECT_EQ(again.largest_at, scale.largest_at);
}

// Pins: for D and I the hours beyond were counted on floats of degrees, so
// hours exactly at the clip fell on either side by rounding (85 beyond for
// I here, 60 of them at the clip), and the clip was written to one decimal
// of a minute (3.5 for 3.54).
TEST(Plot, HoursAtTheClipCountAsWithinItInExactUnits) {
  fixture f("tst2001.wdc", year_with_ties_at_the_clip(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  struct {
    const char *letter, *clip, *unit, *largest;
  } cases[] = {{"X", "35.4", "nT", "\u221280.6"}, {"I", "3.54", "\u2032", "\u22128.06"}};
  for (const auto& c : cases) {
    size_t map = html.find("id=\"map-" + std::string(c.letter) + "\"");
    size_t caption = html.find("<figcaption>", map);
    std::string facts = html.substr(caption, html.find("</figcaption>", caption) - caption);
    std::string clip = c.clip;
    EXPECT_NE(facts.find("Colour scale \u2212" + clip + " to +" + clip + " " + c.unit + ","),
              std::string::npos)
        << facts;
    EXPECT_NE(facts.find("288 hours lie exactly at \u00b1" + clip +
                         " and count as within the scale. 25 hours lie beyond it (20 above, 5 "
                         "below) and take the end colours; the largest deviation is " +
                         c.largest + " " + c.unit + ", on 22 MAR at 0 UT."),
              std::string::npos)
        << facts;
    std::string figure = html.substr(map, html.find("</svg>", map) - map);
    EXPECT_NE(figure.find(">25 h beyond</text>"), std::string::npos) << c.letter;
  }
}

// The magnetogram's strip of `letter`: the text from its label to the next
// strip's (or the figure's end).
std::string strip_of(const std::string& html, const std::string& label) {
  size_t figure = html.find("id=\"magnetogram\"");
  size_t at = html.find(">" + label + "</text>", figure);
  size_t stop =
      std::min(html.find("</svg>", at), html.find(" (", html.find("class=\"small\">", at + 1)));
  return at == std::string::npos ? "" : html.substr(at, stop - at);
}

// The y of each point of a path "M x y L x y ...".
std::vector<double> path_ys(const std::string& d) {
  std::vector<double> ys;
  std::istringstream in(d);
  char command = 0;
  double x = 0, y = 0;
  while (in >> command >> x >> y) ys.push_back(y);
  return ys;
}

// Pins: nothing showed the values themselves, so a baseline step (HON 1982)
// read as a storm.
TEST(Plot, MagnetogramShowsEachElementsValuesInItsOwnUnit) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  for (const std::string label : {"X (nT)", "D (arcminutes)"}) {
    std::string strip = strip_of(html, label);
    ASSERT_FALSE(strip.empty()) << label;
    std::string mean = attribute_of(strip, "class=\"mean\" d=", "d");
    std::vector<double> ys = path_ys(mean);
    ASSERT_EQ(ys.size(), 365u) << label;  // a daily mean for every day
    // After the step of +60 the daily mean stands higher (a smaller y).
    EXPECT_LT(ys[250], ys[100] - 5) << label;
    EXPECT_NEAR(ys[300], ys[250], 0.5) << label;
    // The bay of 15 MAR reaches far below the day's other hours.
    std::string hourly = attribute_of(strip, "class=\"hourly\" d=", "d");
    size_t column = hourly.find("M" + std::to_string(72 + 73 * 3) + " ");
    ASSERT_NE(column, std::string::npos) << label;
  }
  EXPECT_EQ(html.find("class=\"hourly-filled\""), std::string::npos);  // nothing filled
  // Filled hours (5 to 7 of 3 JAN: the first column of day 2) in their colour.
  fixture g("tst2001.wdc", january_only(), 2001);
  std::string filled =
      attribute_of(draw_year_page(g.file, g.name, "9.9").html, "class=\"hourly-filled\" d=", "d");
  EXPECT_EQ(filled.substr(0, 5), "M122 ");
  EXPECT_EQ(count_of(filled, "M"), 1u);
}

// The extent of a magnetogram strip: the top and bottom of its month lines,
// and of the spans its trace draws (measured and filled hours alike).
struct strip_extent {
  int top = 0, bottom = 0;
  int trace_top = 1 << 30, trace_bottom = -(1 << 30);
  size_t spans = 0;
};

strip_extent extent_of(const std::string& strip) {
  strip_extent e;
  const std::string grid = "class=\"grid\"";
  for (size_t at = strip.find(grid); at != std::string::npos; at = strip.find(grid, at + 1)) {
    const std::string tag = strip.substr(strip.rfind('<', at), at - strip.rfind('<', at));
    const std::string x1 = attribute_of(tag, "<line", "x1"), x2 = attribute_of(tag, "<line", "x2");
    if (x1.empty() || x1 != x2) continue;  // a tick's line, not a month's
    e.top = std::stoi(attribute_of(tag, "<line", "y1"));
    e.bottom = std::stoi(attribute_of(tag, "<line", "y2"));
    break;
  }
  for (const char* trace : {"class=\"hourly\" d=", "class=\"hourly-filled\" d="}) {
    std::istringstream in(attribute_of(strip, trace, "d"));
    char move = 0, down = 0;
    int x = 0, from = 0, to = 0;
    while (in >> move >> x >> from >> down >> to) {
      e.trace_top = std::min(e.trace_top, from);
      e.trace_bottom = std::max(e.trace_bottom, to);
      ++e.spans;
    }
  }
  return e;
}

// X near 20000 nT, varying by 100 nT within each day.
std::string x_near_20000(const std::function<bool(char, int, int)>& skip,
                         const std::function<int(int, int)>& field = nullptr) {
  wdc_days layout;
  layout.skip = skip;
  layout.field = [field](char, int m, int d, int h) {
    return std::to_string(field ? field(m, d) : (h * 37 + d) % 101);
  };
  return wdc_text(layout);
}

// Pins: a strip could be scaled from the zeros of the hours a year does not
// hold, which squeezed its trace into a pixel at the top, and a constant
// series sat on the edge of its axis; every test still passed.
TEST(Plot, MagnetogramStripsAreScaledFromTheValuesPresent) {
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"June and the last two months absent",
       x_near_20000([](char, int m, int) { return m == 6 || m > 10; })},
      {"days absent here and there",
       x_near_20000([](char, int m, int d) { return d == 15 || (m == 3 && d > 20); })},
  };
  for (const auto& c : cases) {
    fixture f("tst2001.wdc", c.text, 2001);
    const strip_extent e =
        extent_of(strip_of(draw_year_page(f.file, f.name, "9.9").html, "X (nT)"));
    ASSERT_GT(e.spans, 0u) << c.what;
    ASSERT_GT(e.bottom, e.top) << c.what;
    EXPECT_GE(e.trace_top, e.top) << c.what;
    EXPECT_LE(e.trace_bottom, e.bottom) << c.what;
    // The values span 100 nT: they fill most of the strip, not one pixel of it.
    EXPECT_GT(e.trace_bottom - e.trace_top, (e.bottom - e.top) / 2) << c.what;
  }
  // A constant series: one value, drawn inside the axis, not on its edge.
  for (int value : {0, 5000, 7777}) {
    fixture f(
        "tst2001.wdc",
        x_near_20000([](char, int m, int) { return m == 6; }, [value](int, int) { return value; }),
        2001);
    const strip_extent e =
        extent_of(strip_of(draw_year_page(f.file, f.name, "9.9").html, "X (nT)"));
    ASSERT_GT(e.spans, 0u) << value;
    EXPECT_GT(e.trace_top, e.top) << value;
    EXPECT_LT(e.trace_bottom, e.bottom) << value;
    EXPECT_LE(e.trace_bottom - e.trace_top, 2) << value;
  }
}

// Pins: an 8-hour column with any filled hour was drawn wholly in the filled
// colour, so its measured hours were lost; and only the SVG's desc said what
// the colours meant.
TEST(Plot, MagnetogramDrawsMeasuredAndFilledHoursApartAndSaysWhich) {
  fixture f("tst2001.wdc", january_only(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  // 3 JAN, hours 0 to 7: 0 to 4 measured, 5 to 7 filled; its column is
  // plot_left + 2 days of 3 columns.
  const std::string column = "M" + std::to_string(116 + 6) + " ";
  std::string hourly = attribute_of(html, "class=\"hourly\" d=", "d");
  std::string filled = attribute_of(html, "class=\"hourly-filled\" d=", "d");
  EXPECT_NE(hourly.find(column), std::string::npos);
  EXPECT_EQ(filled.rfind(column, 0), 0u) << filled;
  size_t figure = html.find("id=\"magnetogram\"");
  std::string magnetogram = html.substr(figure, html.find("</svg>", figure) - figure);
  for (const char* entry : {">hourly values: the span of each 8 hours</text>",
                            ">filled hours (a gap filled with the value before it)</text>",
                            ">daily mean of the measured hours</text>"}) {
    EXPECT_NE(magnetogram.find(entry), std::string::npos) << entry;
  }
  for (const char* key :
       {"class=\"trace-swatch\"", "class=\"filled-swatch\"", "class=\"mean-swatch\""}) {
    EXPECT_NE(magnetogram.find(key), std::string::npos) << key;
  }
}

// Pins: negative tick labels were written with a hyphen-minus while the
// legends and notes use the minus sign.
TEST(Plot, TickLabelsUseTheMinusSign) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  EXPECT_EQ(count_of(html, "\">-"), 0u);
  size_t quiet = html.find("id=\"quiet-X\"");
  std::string figure = html.substr(quiet, html.find("</svg>", quiet) - quiet);
  EXPECT_NE(figure.find("text-anchor=\"end\">\u22122</text>"), std::string::npos);
  EXPECT_EQ(number(-0.004, 2), "0");
  EXPECT_EQ(number(-2.5, 1), "\u22122.5");
}

// Pins: the page had no main landmark, and its 10 to 22 scroll boxes took
// keyboard focus without a role or a name.
TEST(Plot, PagesHaveAMainLandmarkAndNamedScrollRegions) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  year_page page = draw_year_page(f.file, f.name, "9.9");
  std::string index = draw_index_page({page.summary}, {}, "9.9");
  for (const std::string& html : {page.html, index}) {
    EXPECT_EQ(count_of(html, "<main>"), 1u);
    EXPECT_LT(html.find("</main>"), html.find("<footer>"));
    size_t boxes = count_of(html, "<div class=\"scroll\"");
    EXPECT_GT(boxes, 0u);
    std::regex named("<div class=\"scroll\" role=\"region\" aria-label=\"[^\"]+\" tabindex=\"0\">");
    EXPECT_EQ(static_cast<size_t>(std::distance(
                  std::sregex_iterator(html.begin(), html.end(), named), std::sregex_iterator())),
              boxes);
  }
  EXPECT_LT(page.html.find("</header>"), page.html.find("<main>")) << "the header stays the banner";
  EXPECT_NE(page.html.find("aria-label=\"TST 2001, element X: deviation map and day sums\""),
            std::string::npos);
}

// The figures' key facts are also text outside the SVG, for readers that
// cannot see it; every SVG figure names itself and says what it shows.
TEST(Plot, FiguresCarryTheirKeyFactsAsText) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  size_t figures = count_of(html, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"figure\"");
  EXPECT_EQ(figures, 5u);  // the magnetogram, and a map and quiet figure per element
  EXPECT_EQ(count_of(html, "role=\"img\"><title>"), figures);
  EXPECT_EQ(count_of(html, "</title><desc>"), figures);
  EXPECT_EQ(count_of(html, "</svg></div><figcaption>"), figures);
  size_t map = html.find("id=\"map-X\"");
  size_t caption = html.find("<figcaption>", map);
  std::string facts = html.substr(caption, html.find("</figcaption>", caption) - caption);
  for (const char* fact :
       {"Colour scale \u221260 to +60 nT", "the largest deviation is \u2212300 nT",
        "Largest day sums: 1. 15 MAR:", "Q/D days with filled hours: none."}) {
    EXPECT_NE(facts.find(fact), std::string::npos) << fact;
  }
}

// Pins: D and I were drawn in degrees on a 0-0.08 scale; the table keeps
// the report's degrees and says so.
TEST(Plot, AnglesAreShownInArcminutesAndTabledInDegrees) {
  fixture f("tst2001.wdc", signed_year(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  EXPECT_NE(html.find("<h2>TST 2001, element D (arcminutes; the table in degrees)</h2>"),
            std::string::npos);
  EXPECT_NE(html.find("the month lines of TST_2001.txt (in degrees, as the report gives them)"),
            std::string::npos);
  EXPECT_NE(html.find("day sum (\u2032)"), std::string::npos);
  std::vector<std::string> summary = f.report(false);
  std::vector<std::string> cells = table_figures(html, "D");
  ASSERT_EQ(cells.size(), 48u);
  for (size_t m = 0; m < 12; ++m) {
    std::vector<std::string> fields = tovira::spliter(summary[13 + m]);
    ASSERT_EQ(fields[2], "D");
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(cells[4 * m + k], fields[3 + k]) << m << " " << k;
  }
}

// Pins: a missing day sum was drawn as a full-height bar.
TEST(Plot, MissingDaySumsAreMarksUnderTheAxis) {
  fixture f("tst2001.wdc", january_only(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  std::string marks = attribute_of(html, "class=\"bar-missing\" d=", "d");
  // Day 31 (1 FEB) on: from 2 to 7 pixels under the axis at y 354.
  EXPECT_EQ(marks.substr(0, 15), "M93 356V361M96 ");
  EXPECT_EQ(count_of(marks, "356V361"), 365u - 31u);
}

TEST(Plot, AxesHaveDayOfMonthTicks) {
  fixture f("tst2001.wdc", january_only(), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  size_t map = html.find("id=\"map-X\"");
  std::string figure = html.substr(map, html.find("</svg>", map) - map);
  // Days 10 and 20 of every month, under the map and under the bars.
  EXPECT_EQ(count_of(figure, "class=\"tiny\" text-anchor=\"middle\">10</text>"), 24u);
  EXPECT_EQ(count_of(figure, "class=\"tiny\" text-anchor=\"middle\">20</text>"), 24u);
}

// Pins: the ranks of neighbouring days overprinted ("13" on FRD 2005 X).
TEST(Plot, RanksOfNeighbouringDaysStayApart) {
  std::string text;
  for (int day = 1; day <= 31; ++day) {
    std::array<int, 24> hours = flat_hours(100);
    if (day == 15 || day == 16) hours[12] = 700;
    if (day == 17) hours[12] = 600;
    text += wdc_record("TST", 2001, 1, 'X', day, 200, hours) + "\n";
  }
  fixture f("tst2001.wdc", text, 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  std::vector<std::pair<double, double>> at;
  for (const char* rank : {"1", "2", "3"}) {
    std::string end = "\" class=\"small\" text-anchor=\"middle\">" + std::string(rank) + "</text>";
    size_t found = html.find(end);
    ASSERT_NE(found, std::string::npos) << rank;
    size_t x = html.rfind("<text x=\"", found) + 9;
    size_t y = html.find(" y=\"", x) + 4;
    at.emplace_back(std::stod(html.substr(x)), std::stod(html.substr(y)));
  }
  // A digit of 11-pixel text, centred, is at most 7 pixels wide and 14 high.
  for (size_t i = 0; i < at.size(); ++i) {
    for (size_t j = i + 1; j < at.size(); ++j) {
      bool apart = std::fabs(at[i].first - at[j].first) >= 10 ||
                   std::fabs(at[i].second - at[j].second) >= 14;
      EXPECT_TRUE(apart) << i + 1 << " and " << j + 1;
    }
  }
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
  std::string index = draw_index_page({page.summary}, {{name, "skipped"}}, "9.9");
  EXPECT_NE(index.find("href=\"%3C%26%22_2001.html\""), std::string::npos);
  EXPECT_EQ(index.find(code), std::string::npos);
  expect_well_formed(page.html, "page");
  expect_well_formed(index, "index");
}

// Pins: the index was one table 12,943 px tall for 200 files, each preview
// scaled to its own largest month, so a storm year and a quiet year looked
// alike.
TEST(Plot, IndexIsAStationByYearGridOnSharedScales) {
  auto year_of = [](const std::string& station, int year, int storm) {
    std::string text;
    for (int day = 1; day <= 31; ++day) {
      std::array<int, 24> hours = flat_hours(100);
      hours[12] += day == 20 ? storm : (day * 7) % 11;
      text += wdc_record(station, year, 1, 'X', day, 200, hours) + "\n";
    }
    return text;
  };
  std::vector<page_summary> pages;
  for (const auto& [station, year, storm] :
       {std::tuple<std::string, int, int>{"BBB", 2001, 900}, {"BBB", 2002, 0}, {"AAA", 2002, 30}}) {
    scratch_dir dir;
    write_file(dir / "w.wdc", year_of(station, year, storm));
    write_file(dir / "qdd.txt", qdd_years(2001, 2002));
    qdd_table table = parse_qdd(read_qdd((dir / "qdd.txt").c_str()));
    year_file_turn turn = take_year_file((dir / "w.wdc").string(), "w.wdc", table);
    ASSERT_FALSE(turn.refusal.has_value());
    pages.push_back(draw_year_page(turn.file, station + ".wdc", "9.9").summary);
  }
  std::string index =
      draw_index_page(pages, {{"bad.wdc", "Not correct WDC file: bad.wdc !"}}, "9.9");
  // Stations sorted down, years across; a cell for each file, an empty one
  // where a station has no file of that year.
  size_t head = index.find("<thead><tr><th>station</th><th>2001</th><th>2002</th></tr></thead>");
  EXPECT_NE(head, std::string::npos);
  size_t aaa = index.find("<tr><th>AAA</th><td></td><td><a href=\"AAA_2002.html\"");
  size_t bbb = index.find("<tr><th>BBB</th><td><a href=\"BBB_2001.html\"");
  EXPECT_NE(aaa, std::string::npos);
  EXPECT_NE(bbb, std::string::npos);
  EXPECT_LT(aaa, bbb);
  // One scale for X over the run: the storm year's mark is the darkest, the
  // quiet years' light.
  auto mark_bin = [&](const std::string& page) {
    size_t at = index.find("class=\"c", index.find("href=\"" + page + "\""));
    return std::stoi(index.substr(at + 8));
  };
  EXPECT_EQ(mark_bin("BBB_2001.html"), colour_bins - 1);
  EXPECT_LT(mark_bin("BBB_2002.html"), first_mark_bin + 3);
  EXPECT_LT(mark_bin("AAA_2002.html"), first_mark_bin + 3);
  // Incomplete months (February on) flagged; the skipped file listed.
  EXPECT_EQ(count_of(index, "<span class=\"flag\">!11</span>"), 3u);
  EXPECT_NE(index.find("<li>bad.wdc: Not correct WDC file: bad.wdc !</li>"), std::string::npos);
  expect_well_formed(index, "index");
}

TEST(Plot, IndexMarksAnElementWithoutData) {
  fixture f("tst2001.wdc", year_with_an_empty_element(), 2001);
  page_summary p = draw_year_page(f.file, f.name, "9.9").summary;
  std::string index = draw_index_page({p}, {}, "9.9");
  EXPECT_NE(index.find("; F without data;"), std::string::npos);
  EXPECT_NE(index.find("<span class=\"flag nodata-flag\">\u2205</span>"), std::string::npos);
  EXPECT_EQ(count_of(index, "class=\"cm mark\""), 1u);
  EXPECT_EQ(count_of(index, "class=\"cross\""), 1u);
  EXPECT_EQ(index.find("Skipped files"), std::string::npos);
}

// Pins: fN counted element-days (f12 for 3 days of 4 elements) while the
// index says it counts Q/D days.
TEST(Plot, IndexCountsFilledQDDaysOnceWhateverTheElements) {
  wdc_days layout;
  layout.elements = "XYZF";
  layout.field = [](char, int month, int day, int hour) {
    bool gap = month == 1 && day <= 3 && hour == 5;
    return gap ? std::string("9999") : std::to_string(500 + hour % 4);
  };
  fixture f("tst2001.wdc", wdc_text(layout), 2001);
  page_summary p = draw_year_page(f.file, f.name, "9.9").summary;
  EXPECT_EQ(p.elements, "XYZF");
  EXPECT_EQ(p.filled_qd_days, 3);
  std::string index = draw_index_page({p}, {}, "9.9");
  EXPECT_NE(index.find("<span class=\"flag\">f3</span>"), std::string::npos);
  EXPECT_NE(index.find("; 3 Q/D days with filled hours"), std::string::npos);
}

// The class of every mark of the index's cell linking to `page`, by its x.
std::map<int, std::string> cell_marks(const std::string& index, const std::string& page) {
  std::map<int, std::string> marks;
  size_t at = index.find("href=\"" + page + "\"");
  size_t stop = index.find("</a>", at);
  std::regex mark("<rect x=\"([0-9]+)\" y=\"0\" width=\"6\" height=\"12\" class=\"([^\"]+) mark\"");
  std::string cell = index.substr(at, stop - at);
  for (std::sregex_iterator it(cell.begin(), cell.end(), mark), none; it != none; ++it)
    marks[std::stoi((*it)[1])] = (*it)[2];
  return marks;
}

// Pins: mark 1 was the file's first element (Z for one file, X for
// another), with no key to say which; and the lightest mark (a quiet year)
// was 1.27:1 on white.
TEST(Plot, IndexMarksKeepOnePlacePerLetterWithAKey) {
  auto year_of = [](const std::string& elements, int storm) {
    wdc_days layout;
    layout.elements = elements;
    layout.field = [=](char, int month, int day, int hour) {
      return std::to_string(500 + (hour == 12 && day == 20 && month == 1 ? storm : hour % 3));
    };
    return wdc_text(layout);
  };
  fixture both("aaa2001.wdc", year_of("XZ", 900), 2001);
  fixture only_z("bbb2001.wdc", year_of("Z", 0), 2001);
  page_summary a = draw_year_page(both.file, both.name, "9.9").summary;
  page_summary b = draw_year_page(only_z.file, only_z.name, "9.9").summary;
  a.page_name = "A.html";
  b.page_name = "B.html";
  b.station_code = "BBB";
  std::string index = draw_index_page({a, b}, {}, "9.9");
  std::map<int, std::string> marks_a = cell_marks(index, "A.html");
  std::map<int, std::string> marks_b = cell_marks(index, "B.html");
  ASSERT_EQ(marks_a.size(), 2u);
  ASSERT_EQ(marks_b.size(), 1u);
  // X in the first place, Z in the second, in both cells.
  EXPECT_EQ(marks_a.begin()->first, 0);
  EXPECT_EQ(marks_a.rbegin()->first, 7);
  EXPECT_EQ(marks_b.begin()->first, 7);
  // The key names each place's letter and its scale's top, as the summary
  // report writes SUM OF DELTA.
  size_t key = index.find("<table class=\"key\">");
  ASSERT_NE(key, std::string::npos);
  std::string table = index.substr(key, index.find("</table>", key) - key);
  size_t x_row = table.find("<td class=\"num\">1</td><td>X</td>");
  size_t z_row = table.find("<td class=\"num\">2</td><td>Z</td>");
  EXPECT_NE(x_row, std::string::npos);
  EXPECT_LT(x_row, z_row);
  float z_top = std::max(a.level[1], b.level[0]);
  EXPECT_NE(table.find(">" + report_figure(z_top) + " nT</td>"), std::string::npos) << table;
  // Every mark's colour, the lightest (the quiet file's) too, at least 3:1
  // on the white page.
  for (const auto& marks : {marks_a, marks_b}) {
    for (const auto& [x, cls] : marks) {
      ASSERT_EQ(cls[0], 'c') << cls;
      std::string colour = bin_colour(std::stoi(cls.substr(1)));
      EXPECT_GE(contrast(colour, "#ffffff"), 3.0) << cls << " " << colour;
    }
  }
  EXPECT_EQ(marks_b.begin()->second, bin_class(first_mark_bin));
}

// The text of every element of `figure` whose class is `cls`, from its
// start tag to its end tag.
std::vector<std::string> groups_of(const std::string& figure, const std::string& cls) {
  std::vector<std::string> out;
  const std::string open = "<g class=\"" + cls + "\">";
  for (size_t at = figure.find(open); at != std::string::npos; at = figure.find(open, at + 1))
    out.push_back(figure.substr(at, figure.find("</g>", at) - at));
  return out;
}

std::string figure_of(const std::string& html, const std::string& id) {
  size_t at = html.find("id=\"" + id + "\"");
  return at == std::string::npos ? "" : html.substr(at, html.find("</svg>", at) - at);
}

std::string caption_after(const std::string& html, const std::string& id) {
  size_t at = html.find("<figcaption>", html.find("id=\"" + id + "\""));
  return html.substr(at, html.find("</figcaption>", at) - at);
}

// Pins: nothing on the pages said where the data hold a step, a spike or a
// stuck run; a planted one must be marked at its hour on the magnetogram and
// ringed on the map, with its words as the mark's title and in the captions.
TEST(Plot, PlantedFaultsAreMarkedAtTheirHours) {
  struct {
    const char* what;
    std::function<int(int, int, int, int)> plant;
    int day, hour, hours;  // the first cell's day of the year (from 0) and hour
    std::string words;     // in its title, after "Z: "
  } cases[] = {
      {"a step of +100 nT from 14 UT on 10 JUN",
       [](int m, int d, int h, int v) {
         return v + (m > 6 || (m == 6 && (d > 10 || (d == 10 && h >= 14))) ? 100 : 0);
       },
       160, 14, 1, "step of +"},
      {"a spike of +300 nT at 05 UT on 3 MAR",
       [](int m, int d, int h, int v) { return v + (m == 3 && d == 3 && h == 5 ? 300 : 0); }, 61, 5,
       1, "spike of +"},
      {"20 hours stuck at 45110 nT from 22 UT on 9 JUL",
       [](int m, int d, int h, int v) {
         return m == 7 && ((d == 9 && h >= 22) || (d == 10 && h < 18)) ? 110 : v;
       },
       189, 22, 20, "stuck at 45110 nT for 20 hours from "},
  };
  const std::string at_words[] = {"at 14 UT on 10 JUN", "at 05 UT on 3 MAR", "22 UT on 9 JUL"};
  size_t k = 0;
  for (const auto& c : cases) {
    fixture f("tst2001.wdc", quiet_z(c.plant), 2001);
    year_page page = draw_year_page(f.file, f.name, "9.9");
    const std::string words = c.words;
    const std::string& where = at_words[k++];
    // The magnetogram: one mark, in the pixel column of its first hour.
    std::vector<std::string> marks = groups_of(figure_of(page.html, "magnetogram"), "fault");
    ASSERT_EQ(marks.size(), 1u) << c.what;
    EXPECT_EQ(marks[0].find("<title>Z: " + words), marks[0].find("<title>")) << marks[0];
    EXPECT_NE(marks[0].find(where + "</title>"), std::string::npos) << marks[0];
    // Its pixel column: 8 hours each, on the trace's half-pixel grid.
    const int column = 116 + (c.day * 24 + c.hour) / 8;
    const std::string at_column[] = {"d=\"M" + std::to_string(column) + ".5 ",
                                     "cx=\"" + std::to_string(column) + ".5\"",
                                     "x=\"" + std::to_string(column - 2) + ".5\""};
    EXPECT_NE(marks[0].find(at_column[k - 1]), std::string::npos) << c.what << ": " << marks[0];
    // The map: the fault's cells ringed, the first ring round its first cell.
    std::vector<std::string> rings = groups_of(figure_of(page.html, "map-Z"), "fault-cells");
    ASSERT_EQ(rings.size(), 1u) << c.what;
    EXPECT_NE(rings[0].find(where + "</title>"), std::string::npos) << rings[0];
    const std::string ring = "<rect x=\"" + std::to_string(116 + 3 * c.day - 2) + "\" y=\"" +
                             std::to_string(68 + 6 * c.hour - 2) + "\" width=\"7\" height=\"" +
                             std::to_string(6 * std::min(c.hours, 24 - c.hour) + 4) +
                             "\" class=\"fault-halo\"/>";
    EXPECT_NE(rings[0].find(ring), std::string::npos) << c.what << ": " << rings[0];
    // A stuck run past midnight takes a second ring in the next day's column.
    EXPECT_EQ(count_of(rings[0], "fault-halo"), c.hour + c.hours > 24 ? 2u : 1u) << c.what;
    // Both captions name it.
    EXPECT_NE(caption_after(page.html, "magnetogram").find("Z: " + words), std::string::npos)
        << c.what;
    EXPECT_NE(caption_after(page.html, "map-Z").find("Ringed on the map at their hours: " + words),
              std::string::npos)
        << c.what;
    EXPECT_EQ(page.summary.faults, 1) << c.what;
    expect_well_formed(page.html, c.what);
  }
  // The same year without a fault: no mark, and the captions say so.
  fixture f("tst2001.wdc", quiet_z(), 2001);
  year_page page = draw_year_page(f.file, f.name, "9.9");
  EXPECT_EQ(page.html.find("<g class=\"fault"), std::string::npos);
  EXPECT_NE(caption_after(page.html, "magnetogram").find("No step, spike or stuck run was found."),
            std::string::npos);
  EXPECT_NE(caption_after(page.html, "map-Z")
                .find("No step, spike or stuck run was found in the "
                      "data."),
            std::string::npos);
  EXPECT_EQ(page.summary.faults, 0);
}

// The month table's note of `month` ("MAR") for element `letter`.
std::string month_note_of(const std::string& html, const std::string& letter,
                          const std::string& month) {
  size_t row = html.find("<th>" + month + "</th>", html.find("id=\"e-" + letter + "\""));
  size_t end = html.find("</tr>", row);
  size_t last = html.rfind("<td>", end);
  return html.substr(last + 4, html.rfind("</td>", end) - last - 4);
}

// Pins: nothing said when a quiet day was not quiet. 3 MAR, a Q-day, holds
// a bay of up to 60 nT from 09 to 14 UT: leaving it out moves March's quiet
// level by about 12 nT, which the month's note says at a threshold up to the
// shift itself and not above it.
TEST(Plot, MonthTableNamesAQDayThatMovesTheQuietLevelByTheThreshold) {
  fixture f("tst2001.wdc", quiet_z_with_a_bay_on_a_qday(), 2001);
  std::vector<element_quality> judged =
      assess_year(f.file.series, 2001, &f.file.qd_days, quality_params{});
  ASSERT_EQ(judged.size(), 1u);
  ASSERT_TRUE(judged[0].faults.empty());
  const qday_shift* march = nullptr;
  for (const qday_shift& q : judged[0].qdays) {
    if (q.month == 3 && q.day == 3) march = &q;
  }
  ASSERT_NE(march, nullptr);
  // 4 x 60 nT over 20, give or take the other Q-days' scatter.
  ASSERT_NEAR(march->largest, 240, 12);
  const int32_t shift = march->largest;
  for (int32_t threshold : {200, shift - 1, shift, shift + 1, 300}) {
    quality_params judge;
    judge.qday_shift_twentieths = threshold;
    year_page page = draw_year_page(f.file, f.name, "9.9", judge);
    std::string note = month_note_of(page.html, "Z", "MAR");
    if (threshold <= shift) {
      EXPECT_EQ(note, qday_text(*march, {}, judge, 2)) << threshold;
      EXPECT_EQ(note.rfind("3 MAR moves the quiet level of Z by up to 1", 0), 0u) << note;
      EXPECT_EQ(page.summary.moving_qdays, 1) << threshold;
    } else {
      EXPECT_EQ(note, "") << threshold;
      EXPECT_EQ(page.summary.moving_qdays, 0) << threshold;
    }
    // No other month holds such a Q-day.
    EXPECT_EQ(month_note_of(page.html, "Z", "FEB"), "") << threshold;
    EXPECT_EQ(month_note_of(page.html, "Z", "APR"), "") << threshold;
  }
}

// Pins: the index did not flag files whose data hold faults or Q-days that
// move the quiet level.
TEST(Plot, IndexFlagsFilesWithFindingsOfTheJudge) {
  fixture faulty("aaa2001.wdc", quiet_z([](int m, int d, int h, int v) {
                   if (m == 3 && d == 3 && h >= 9 && h <= 14) return v + 60;  // a Q-day
                   return v + (m == 5 && d == 20 && h == 7 ? 300 : 0);        // a spike
                 }),
                 2001);
  fixture clean("bbb2001.wdc", quiet_z(), 2001);
  page_summary a = draw_year_page(faulty.file, faulty.name, "9.9").summary;
  page_summary b = draw_year_page(clean.file, clean.name, "9.9").summary;
  b.station_code = "BBB";
  b.page_name = "BBB_2001.html";
  EXPECT_EQ(a.faults, 1);
  EXPECT_EQ(a.moving_qdays, 1);
  std::string index = draw_index_page({a, b}, {}, "9.9");
  size_t cell_a = index.find("href=\"TST_2001.html\"");
  size_t cell_b = index.find("href=\"BBB_2001.html\"");
  ASSERT_NE(cell_a, std::string::npos);
  ASSERT_NE(cell_b, std::string::npos);
  std::string in_a = index.substr(cell_a, index.find("</a>", cell_a) - cell_a);
  std::string in_b = index.substr(cell_b, index.find("</a>", cell_b) - cell_b);
  EXPECT_NE(in_a.find("<span class=\"flag judge-flag\">s1</span>"), std::string::npos) << in_a;
  EXPECT_NE(in_a.find("<span class=\"flag judge-flag\">q1</span>"), std::string::npos) << in_a;
  EXPECT_NE(in_a.find("; 1 steps, spikes or stuck runs; 1 Q-days that move the quiet level"),
            std::string::npos);
  EXPECT_EQ(in_b.find("judge-flag"), std::string::npos) << in_b;
  EXPECT_NE(in_b.find("; 0 steps, spikes or stuck runs; 0 Q-days that move the quiet level"),
            std::string::npos);
  expect_well_formed(index, "index");
}

// The nT per pixel of a strip, from its label "... N nT per pixel".
double per_pixel_of(const std::string& html, const std::string& letter) {
  std::smatch m;
  std::string figure = figure_of(html, "magnetogram");
  size_t at = figure.find(">" + letter + " (");
  std::string rest = figure.substr(at, 400);
  EXPECT_TRUE(std::regex_search(rest, m, std::regex("([0-9.]+) (nT|\u2032) per pixel"))) << letter;
  return m.empty() ? 0 : std::stod(m[1]);
}

// Pins: each strip was scaled to its own range, so that a 20 nT bay of a
// quiet element filled its strip as a 300 nT storm of another filled its own.
TEST(Plot, MagnetogramStripsOfNTElementsShareOneScale) {
  wdc_days layout;
  layout.elements = "XZD";
  layout.field = [](char e, int m, int d, int h) {
    int v = 500 + h % 6;
    if (e == 'X' && m == 3 && d == 15 && h >= 3 && h <= 8) v -= 300;  // 306 nT wide
    if (e == 'D') v += (d + h) % 40;                                  // 4.5' wide
    return std::to_string(v);
  };
  fixture f("tst2001.wdc", wdc_text(layout), 2001);
  std::string html = draw_year_page(f.file, f.name, "9.9").html;
  // X's 305 nT in at most 66 of the strip's 70 pixels: 5 nT per pixel, for Z
  // too, whose own 5 nT would have taken 0.1.
  EXPECT_EQ(per_pixel_of(html, "X"), 5.0);
  EXPECT_EQ(per_pixel_of(html, "Z"), 5.0);
  // D's 44 tenths of a minute on its own: 0.08' per pixel.
  EXPECT_EQ(per_pixel_of(html, "D"), 0.08);
  std::string caption = caption_after(html, "magnetogram");
  EXPECT_NE(caption.find("The strips of X and Z share one scale, 5 nT per pixel"),
            std::string::npos)
      << caption;
  EXPECT_NE(caption.find("D has its own scale, 0.08 \u2032 per pixel."), std::string::npos)
      << caption;
  // Z's daily mean lies in the middle of its strip, on no more than 2 pixels.
  std::vector<double> ys =
      path_ys(attribute_of(strip_of(html, "Z (nT)"), "class=\"mean\" d=", "d"));
  ASSERT_FALSE(ys.empty());
  EXPECT_LE(*std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end()), 2);
}

// The marks of faults must show on the page and on the trace; the map's
// rings must show on every colour of the scale, by their ink or their halo.
TEST(Plot, FaultMarksStandOutFromWhatTheyLieOn) {
  EXPECT_GE(contrast(fault_colour, "#ffffff"), 3.0);
  EXPECT_GE(contrast(fault_colour, trace_colour), 3.0);
  EXPECT_GE(contrast(fault_ink, fault_halo), 3.0);
  for (int b = 0; b < colour_bins; ++b) {
    std::string bin = bin_colour(b);
    EXPECT_GE(std::max(contrast(fault_ink, bin), contrast(fault_halo, bin)), 3.0) << bin;
  }
  EXPECT_GE(std::max(contrast(fault_ink, missing_colour), contrast(fault_halo, missing_colour)),
            3.0);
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
      {0.0f, 10.0f, 32},  {-0.1f, 10.0f, 31}, {0.3f, 10.0f, 32},  {0.32f, 10.0f, 33},
      {5.0f, 10.0f, 48},  {-5.0f, 10.0f, 16}, {9.99f, 10.0f, 63}, {-9.99f, 10.0f, 0},
      {10.0f, 10.0f, 63}, {-10.0f, 10.0f, 0}, {1e9f, 10.0f, 63},  {-1e9f, 10.0f, 0},
      {NAN, 10.0f, 63},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_bin(c.value, c.top), c.bin) << c.value;
}

// A diverging scale must grow darker from its middle to both ends without
// turning back, or a larger deviation could look smaller.
TEST(Plot, ColourScaleGrowsDarkerFromTheMiddleBinByBin) {
  auto luminance = [](const std::string& hex) {
    auto channel = [&](int at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
  };
  EXPECT_EQ(bin_colour(0).size(), 7u);
  for (int b = 1; b < colour_bins / 2; ++b) {
    EXPECT_GT(luminance(bin_colour(b)), luminance(bin_colour(b - 1))) << b;
    int mirror = colour_bins - 1 - b;
    EXPECT_GT(luminance(bin_colour(mirror)), luminance(bin_colour(mirror + 1))) << mirror;
  }
  EXPECT_EQ(bin_colour(-5), bin_colour(0));
  EXPECT_EQ(bin_colour(99), bin_colour(colour_bins - 1));
}

// CIE L*a*b* (D65) of a colour as a viewer with deuteranopia sees it: the
// full-severity simulation matrix of Machado, Oliveira and Fernandes (2009)
// on linear RGB.
std::array<double, 3> deuteranope_lab(const std::string& hex) {
  static constexpr double sim[3][3] = {{0.367322, 0.860646, -0.227968},
                                       {0.280085, 0.672501, 0.047413},
                                       {-0.011820, 0.042940, 0.968881}};
  std::array<double, 3> l = linear_rgb(hex), s{};
  for (size_t i = 0; i < 3; ++i) {
    s[i] = std::clamp(sim[i][0] * l[0] + sim[i][1] * l[1] + sim[i][2] * l[2], 0.0, 1.0);
  }
  double x = (0.4124 * s[0] + 0.3576 * s[1] + 0.1805 * s[2]) / 0.95047;
  double y = 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
  double z = (0.0193 * s[0] + 0.1192 * s[1] + 0.9505 * s[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Pins: the missing-data grey must not pass for a colour of the scale.
TEST(Plot, MissingGreyStaysApartFromEveryBinWithARedGreenDeficiency) {
  std::array<double, 3> grey = deuteranope_lab(missing_colour);
  for (int b = 0; b < colour_bins; ++b) {
    std::array<double, 3> bin = deuteranope_lab(bin_colour(b));
    double delta = std::hypot(grey[0] - bin[0], grey[1] - bin[1], grey[2] - bin[2]);
    EXPECT_GE(delta, 15.0) << "bin " << b << " " << bin_colour(b);
  }
}

TEST(Plot, MarksAndBarsStandOutFromTheWhiteBackground) {
  for (const char* colour : {q_colour, d_colour, bar_colour, filled_bar_colour, missing_bar_colour,
                             missing_colour, trace_colour, filled_trace_colour, mean_colour}) {
    EXPECT_GE(contrast(colour, "#ffffff"), 3.0) << colour;
  }
}

// Pins: the magnetogram's daily mean and its filled hours reached 1.6:1
// against the trace they lie on (and stay 3:1 on white, above).
TEST(Plot, MagnetogramLinesStandOutFromTheTrace) {
  for (const char* colour : {mean_colour, filled_trace_colour}) {
    EXPECT_GE(contrast(colour, trace_colour), 3.0) << colour;
  }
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
