// End-to-end tests of the two reports: golden files for a full leap year, and
// the missing-figure, rejection and replacement rules.
#include "analysis/reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "input/files.h"
#include "input/qdd.h"
#include "input/year_file.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

// The text of an hourly field for element, month, day of the month and hour
// (0 to 23).
using field_fn = std::function<std::string(char element, int month, int day, int hour)>;

// A WDC file of `elements`, each with one record per day of the months
// `first_month` to `last_month` (records by element, then date), except the
// days that `skip` names.
std::string year_file(const std::string& station, int year, const std::string& elements,
                      const std::function<int(char)>& base, const field_fn& field,
                      int first_month = 1, int last_month = 12,
                      const std::function<bool(char, int, int)>& skip = nullptr) {
  wdc_days layout;
  layout.station = station;
  layout.year = year;
  layout.elements = elements;
  layout.first_month = first_month;
  layout.last_month = last_month;
  layout.base = base;
  layout.field = field;
  layout.skip = skip;
  return wdc_text(layout);
}

// The golden year: 2000 (leap), station TST, X and D, Q-days 1 to 5 and
// D-days 10 to 14 in every month (qdd_years). Quiet days carry a pure daily
// curve (10 nT, or 6 tenth-minutes, per hour); every other day d lies d units
// above it. 20 April has a gap at hours 5 to 7; 20 March has a D field of
// 9e30 tenth-minutes, far too wide for its 14 columns.
std::string golden_year_file() {
  auto base = [](char e) { return e == 'X' ? 200 : 5; };
  auto field = [](char e, int m, int d, int h) -> std::string {
    if (e == 'D' && m == 3 && d == 20 && h == 0) return "9e30";
    if (e == 'X' && m == 4 && d == 20 && h >= 5 && h <= 7) return "9999";
    int above = d <= 5 ? 0 : d;
    return std::to_string((e == 'X' ? 10 : 6) * h + above);
  };
  return year_file("TST", 2000, "XD", base, field);
}

// A run's tree with Q-days and D-days for the years around the golden one.
struct fixture : run_tree {
  explicit fixture(int first_year = 1999, int last_year = 2002) : run_tree(first_year, last_year) {}
};

void expect_golden(const fs::path& report, const std::string& golden_name) {
  fs::path golden = fs::path(TOVIRA_SOURCE_DIR) / "tests" / "golden" / golden_name;
  if (std::getenv("TOVIRA_UPDATE_GOLDEN") != nullptr)
    fs::copy_file(report, golden, fs::copy_options::overwrite_existing);
  std::string expected = read_file(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  EXPECT_TRUE(read_file(report) == expected) << report << " differs from " << golden;
}

TEST(Reports, FullLeapYearMatchesTheGoldenFiles) {
  fixture f;
  write_file(f.wdc / "tst2000.wdc", golden_year_file());
  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  EXPECT_EQ(r.out, reading_qdd(f.qdd.string()) + reading(f.wdc.string() + "/tst2000.wdc") +
                       output_file(f.out.string() + "/TST_2000.txt"));
  expect_golden(f.out / "TST_2000.txt", "TST_2000.txt");
  expect_golden(f.out / "TST_2000_dh.txt", "TST_2000_dh.txt");

  // Lines checked by hand. January of X: quiet level 20000 + 10h, so
  // Q = 20115; D-days 10-14 lie 12 above it on average; the month's
  // deviations are 24 d for days 6 to 31 (24 * 481 = 11544), and its mean
  // 20115 + 481 / 31.
  std::vector<std::string> summary = read_lines(f.out / "TST_2000.txt");
  ASSERT_EQ(summary.size(), 1u + 24);
  EXPECT_EQ(summary[0], summary_header);
  EXPECT_EQ(summary[1],
            " 2000   JAN         X      11544.00      20115.00      20127.00      20130.52");
  // February of 2000 has 29 days: 24 * (6 + ... + 29) = 10080, 20115 + 420 / 29.
  EXPECT_EQ(summary[2],
            " 2000   FEB         X      10080.00      20115.00      20127.00      20129.48");
  // D: 5 degrees + 6h tenth-minutes (0.01 degree per hour) on quiet days:
  // 11544 / 600 = 19.24, 5 + 69 / 600, 5 + 81 / 600, 5 + (69 + 481 / 31) / 600.
  EXPECT_EQ(summary[13],
            " 2000   JAN         D         19.24        5.1150        5.1350        5.1409");

  std::vector<std::string> daily = read_lines(f.out / "TST_2000_dh.txt");
  ASSERT_EQ(daily.size(), 1u + 2 * 366);
  EXPECT_EQ(daily[0], daily_header);
  std::string day7 = " 2000   JAN     7         X";
  for (int h = 0; h < 24; ++h) day7 += "          7.00";
  day7 += "  D:        168.00";
  EXPECT_EQ(daily[7], day7);
  EXPECT_EQ(daily[1].size(), 381u);
}

// The reports kept as texts (the Python module's way) are the files tovira
// writes, and the kept warnings what it writes to standard error.
TEST(Reports, TextsAreTheFilesAndTheWarningsAreKept) {
  fixture f;
  auto base = [](char e) { return e == 'I' ? 65 : 200; };
  auto field = [](char, int m, int d, int h) {
    return m == 5 && d == 3 && h == 2 ? std::string("9999") : std::to_string(h + d);
  };
  auto skip = [](char e, int m, int d) { return e == 'X' && m == 1 && d == 3; };
  write_file(f.wdc / "tst2001.wdc", year_file("TST", 2001, "XI", base, field, 1, 12, skip));
  run_result r = f.run();
  ASSERT_EQ(r.status, 0);

  tovira::qdd_table table = tovira::parse_qdd(tovira::load_qdd(f.qdd.c_str())->lines);
  tovira::year_file_turn turn =
      tovira::take_year_file((f.wdc / "tst2001.wdc").string(), "tst2001.wdc", table);
  ASSERT_FALSE(turn.refusal);
  std::string summary, daily;
  std::vector<std::string> warnings;
  tovira::reports out = tovira::report_texts(summary, daily, warnings);
  tovira::analyse_year(turn.file.series, turn.file.id.file_year, turn.file.qd_days, out,
                       "tst2001.wdc");
  EXPECT_TRUE(summary == read_file(f.out / "TST_2001.txt"));
  EXPECT_TRUE(daily == read_file(f.out / "TST_2001_dh.txt"));
  std::string err = banner;
  for (const std::string& w : warnings) err += w + "\n";
  EXPECT_EQ(err, r.err);
  // X's January incomplete, and the filled hour of 3 May (a Q-day) in X and I.
  EXPECT_EQ(warnings.size(), 3u);

  // The daily report in the caller's room: the same text where it fits
  // exactly; one byte short, it overflows without writing past the room.
  for (size_t room_size : {daily.size(), daily.size() - 1}) {
    std::string room(daily.size() + 1, '#');
    tovira::text_room daily_room{room.data(), room.data() + room_size};
    std::string room_summary;
    std::vector<std::string> room_warnings;
    tovira::reports into = tovira::report_texts(room_summary, daily_room, room_warnings);
    tovira::analyse_year(turn.file.series, turn.file.id.file_year, turn.file.qd_days, into,
                         "tst2001.wdc");
    SCOPED_TRACE(room_size);
    EXPECT_EQ(daily_room.overflowed, room_size < daily.size());
    EXPECT_EQ(room.substr(room_size), std::string(room.size() - room_size, '#'));
    if (!daily_room.overflowed) {
      EXPECT_EQ(static_cast<size_t>(daily_room.at - room.data()), daily.size());
      EXPECT_TRUE(room.substr(0, daily.size()) == daily);
    }
    EXPECT_TRUE(room_summary == summary);
    EXPECT_EQ(room_warnings, warnings);
  }
}

// Pins: a Q-day the file lacks was filled by its first record, giving figures made from
// stand-in data without a word.
TEST(Reports, MissingQuietDayIsWrittenAsTheMarkerAndWarned) {
  fixture f;
  auto base = [](char e) { return e == 'I' ? 65 : 200; };
  auto field = [](char, int, int d, int h) { return std::to_string(h + (d <= 5 ? 0 : 1)); };
  auto skip = [](char e, int m, int d) { return e == 'X' && m == 1 && d == 3; };
  write_file(f.wdc / "tst2001.wdc", year_file("TST", 2001, "XI", base, field, 1, 12, skip));
  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner + incomplete_warning("tst2001.wdc", "X", "JAN"));

  std::vector<std::string> summary = read_lines(f.out / "TST_2001.txt");
  ASSERT_EQ(summary.size(), 25u);
  // The month's first day is held, so its mean is there (running on into
  // February by position); every deviation needs the quiet levels.
  EXPECT_EQ(summary[1].substr(0, 49), " 2001   JAN         X       9999.00       9999.00");
  EXPECT_NE(summary[1].substr(63), "       9999.00");
  // I: 1/600 degree above the quiet curve on 26 days: 26 * 24 / 600 = 1.04;
  // 65 + 11.5 / 600, 65 + 12.5 / 600, 65 + (11.5 + 26 / 31) / 600.
  EXPECT_EQ(summary[13],
            " 2001   JAN         I          1.04       65.0192       65.0208       65.0206");

  std::vector<std::string> daily = read_lines(f.out / "TST_2001_dh.txt");
  ASSERT_EQ(daily.size(), 1u + 2 * 365);
  std::string missing_row = " 2001   JAN    31         X";
  for (int h = 0; h < 24; ++h) missing_row += "       9999.00";
  missing_row += "  D:       9999.00";
  EXPECT_EQ(daily[31], missing_row);
  EXPECT_EQ(daily[37].substr(0, 41), " 2001   FEB     6         X          1.00");
}

// Filled hours on Q-days (1 to 5) and D-days (10 to 14) are named per element
// and month, after the month's incomplete-data warning; filled hours on other
// days are not. An element without a single value gets one no-data line after
// its December, and no filled-hours line.
// Pins: filled hours on Q-days and D-days made figures look measured, and an element
// without one value wrote zero deviations, both without a warning.
TEST(Reports, FilledQuietAndDisturbedDaysAreWarned) {
  fixture f;
  auto field = [](char e, int m, int d, int h) -> std::string {
    if (e == 'Z') return "9999";
    if (m == 1 && (d == 12 || d == 3 || d == 20) && h == 7) return "9999";
    if (m == 3 && d == 4 && h == 5) return "    ";    // blank: missing too
    if (m == 6 && d == 14 && h >= 12) return "9999";  // runs on to 15 June
    if (m == 2 && d == 2 && h == 0) return "9999";
    return std::to_string(h + d);
  };
  auto skip = [](char e, int m, int d) { return e != 'Z' && m == 2 && d == 11; };
  write_file(f.wdc / "tst2001.wdc",
             year_file(
                 "TST", 2001, "XZ", [](char) { return 200; }, field, 1, 12, skip));
  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  const std::string name = "tst2001.wdc";
  EXPECT_EQ(r.err, banner + filled_warning(name, "X", "JAN", "3 12") +
                       incomplete_warning(name, "X", "FEB") +
                       filled_warning(name, "X", "FEB", "2") +
                       filled_warning(name, "X", "MAR", "4") +
                       filled_warning(name, "X", "JUN", "14") + no_data_warning(name, "Z"));
  // The figures are as computed: Z is all markers, and its deviations zero.
  std::vector<std::string> summary = read_lines(f.out / "TST_2001.txt");
  ASSERT_EQ(summary.size(), 25u);
  EXPECT_EQ(summary[13],
            " 2001   JAN         Z          0.00       9999.00       9999.00       9999.00");
}

// Pins: a day given twice in one QDD row, side by side, was named twice.
TEST(Reports, ADayGivenTwiceInAQddRowIsWarnedOfOnce) {
  fixture f;
  write_file(f.qdd, qdd_header + "\n" + qdd_line(2001, 1, {3, 3, 1, 2, 4}, {12, 12, 10, 11, 3}) +
                        "\n" + qdd_years(2001, 2001).substr(41 * 2));
  auto field = [](char, int m, int d, int h) -> std::string {
    if (m == 1 && (d == 3 || d == 12) && h == 7) return "9999";
    return std::to_string(h + d);
  };
  write_file(f.wdc / "tst2001.wdc", year_file(
                                        "TST", 2001, "X", [](char) { return 200; }, field));
  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner + filled_warning("tst2001.wdc", "X", "JAN", "3 12"));
}

TEST(Reports, PartialYearKeepsEveryLine) {
  fixture f;
  auto field = [](char, int, int d, int h) { return std::to_string(h + d); };
  write_file(f.wdc / "tst2001.wdc", year_file(
                                        "TST", 2001, "D", [](char) { return 3; }, field, 1, 2));
  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  std::string warnings;
  for (const char* m : {"MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"})
    warnings += incomplete_warning("tst2001.wdc", "D", m);
  EXPECT_EQ(r.err, banner + warnings);
  std::vector<std::string> summary = read_lines(f.out / "TST_2001.txt");
  ASSERT_EQ(summary.size(), 13u);
  EXPECT_EQ(summary[3],
            " 2001   MAR         D       9999.00     9999.0000     9999.0000     9999.0000");
  EXPECT_EQ(summary[12],
            " 2001   DEC         D       9999.00     9999.0000     9999.0000     9999.0000");
  EXPECT_EQ(read_lines(f.out / "TST_2001_dh.txt").size(), 1u + 365);
}

// Pins: a rejected file cut the earlier reports of its names down to their headers.
TEST(Reports, RejectedFileLeavesEarlierReportsUntouched) {
  auto field = [](char, int, int d, int h) { return std::to_string(h * d); };
  std::string good = year_file(
      "TST", 2001, "Z", [](char) { return 400; }, field);
  std::string short_line = good;
  short_line.erase(short_line.find('\n', 121 * 4) - 1, 1);  // line 5 one short
  struct {
    const char* what;
    std::string wdc;
    int qdd_first_year;
    std::string out, err;
  } cases[] = {
      {"short line", short_line, 1999, not_correct_wdc("tst2001.wdc", 5), ""},
      {"no QDD year", good, 2002, "", no_qd_days("JAN", 2001)},
  };
  for (const auto& c : cases) {
    fixture f(c.qdd_first_year, 2003);
    write_file(f.qdd, qdd_years(1999, 2003));
    write_file(f.wdc / "tst2001.wdc", good);
    ASSERT_EQ(f.run().status, 0) << c.what;
    std::string summary = read_file(f.out / "TST_2001.txt");
    std::string daily = read_file(f.out / "TST_2001_dh.txt");

    write_file(f.qdd, qdd_years(c.qdd_first_year, 2003));
    write_file(f.wdc / "tst2001.wdc", c.wdc);
    run_result r = f.run();
    EXPECT_EQ(r.status, 1) << c.what;
    std::string turn = reading_qdd(f.qdd.string()) + reading(f.wdc.string() + "/tst2001.wdc");
    EXPECT_EQ(r.out, turn + c.out) << c.what;
    EXPECT_EQ(r.err, banner + c.err) << c.what;
    EXPECT_TRUE(read_file(f.out / "TST_2001.txt") == summary) << c.what;
    EXPECT_TRUE(read_file(f.out / "TST_2001_dh.txt") == daily) << c.what;
  }
}

// Pins: a second file of one station and year replaced the first one's reports silently.
TEST(Reports, SameStationAndYearTwiceIsReplacedWithAWarning) {
  fixture f;
  auto field = [](int shift) {
    return [shift](char, int, int d, int h) { return std::to_string(h + d + shift); };
  };
  write_file(f.wdc / "one.wdc", year_file(
                                    "TST", 2001, "H", [](char) { return 100; }, field(0)));
  write_file(f.wdc / "two.wdc", year_file(
                                    "TST", 2001, "H", [](char) { return 100; }, field(5)));
  const std::vector<std::string> order = listed_names(f.wdc);
  ASSERT_EQ(order.size(), 2u);

  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  std::string summary = f.out.string() + "/TST_2001.txt";
  EXPECT_EQ(r.err, banner + replaced_warning(summary, order[0]));
  EXPECT_EQ(r.out, reading_qdd(f.qdd.string()) + reading(f.wdc.string() + "/" + order[0]) +
                       output_file(summary) + reading(f.wdc.string() + "/" + order[1]) +
                       output_file(summary));
  // The later file's figures: its all-day mean of January is 10000 + 11.5 + 16 (+ 5 for two.wdc).
  std::vector<std::string> lines = read_lines(summary);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1].substr(63), order[1] == "two.wdc" ? "      10032.50" : "      10027.50");
}

}  // namespace
