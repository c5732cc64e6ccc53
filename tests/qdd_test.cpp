// The QDD file, its table and one year's quiet and disturbed days.
#include "input/qdd.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "test_support.h"

namespace {

using tovira::qdd_table;
using tovira::year_qd_days;
using tovira_test::capture;
using tovira_test::outcome;
using tovira_test::qdd_line;
using tovira_test::scratch_dir;

using day_row = std::array<int32_t, 10>;

// Day of the year by <chrono>, not by the code under test.
int32_t day_of_year(int year, int month, int day) {
  namespace chr = std::chrono;
  // Both dates become day counts, so their difference knows about leap years. 1 March 2001 lies 59
  // days after 1 January, and the added 1 makes it day 60.
  const chr::sys_days date = chr::year{year} / chr::month(month) / chr::day(day);
  const chr::sys_days new_year = chr::year{year} / chr::January / 1;
  return static_cast<int32_t>((date - new_year).count()) + 1;
}

// Quiet days 1 to 5 and disturbed days 24 to 28 unless a month says otherwise.
struct month_days {
  int month;
  std::array<int, 5> q, d;
};

// Gives twelve lines from January to December, so the line of month m stands at index m - 1; tests
// below rely on that when they replace or remove a line. The order of the special months does not
// matter, and if a month is listed twice the last entry wins.
std::vector<std::string> year_lines(int year, const std::vector<month_days>& special = {}) {
  std::vector<std::string> lines;
  for (int m = 1; m <= 12; ++m) {
    month_days days{m, {1, 2, 3, 4, 5}, {24, 25, 26, 27, 28}};
    for (const month_days& s : special) {
      if (s.month == m) days = s;
    }
    lines.push_back(qdd_line(year, m, days.q, days.d));
  }
  return lines;
}

// Keeps the order of the parts. That order is itself under test, because the year lookup starts
// from the first January row it meets.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Works on its own copy, so a base year can be reused for many broken tables. The index counts
// from 0: 2 removes March from a full year.
std::vector<std::string> without(std::vector<std::string> lines, size_t index) {
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  return lines;
}

// EXPECT_EXIT matches a pattern against stderr, hence the step through whole_stream. Where the
// captured text is compared directly, no_qd_days is used as it is.
std::string no_days_message(const std::string& month, int year) {
  return tovira_test::whole_stream(tovira_test::no_qd_days(month, year));
}

// --- read_qdd ---------------------------------------------------------------

TEST(ReadQdd, KeepsTheLinesOfFortyCharactersThatDoNotBeginWithY) {
  // The days fill the line to exactly 40 characters: 8 for year, month and separators, 10 for
  // Q1-Q5, 12 that the parser does not read, and 10 for D1-D5. The rows below cut or lengthen this
  // line around that limit.
  const std::string l40 = qdd_line(2001, 1, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10});
  ASSERT_EQ(l40.size(), 40u);
  const std::string l39 = l40.substr(0, 39);
  const auto with_char = [&](size_t at, char c) {
    std::string line = l40;
    line[at] = c;
    return line;
  };
  struct row {
    std::string line;
    bool kept;
  };
  // Length and first character decide, not content: forty blanks are kept. The header is itself 40
  // characters long, so only its leading Y keeps it out, and an overlong line starting with Y is
  // dropped as well.
  const row rows[] = {
      {l40, true},
      {l39, false},
      {"YYYY MM Q1Q2Q3Q4Q5 Q6Q7Q8Q9Q0 D1D2D3D4D5", false},
      {with_char(0, 'Y') + l40, false},
      {with_char(0, 'y'), true},
      {with_char(0, 'a'), true},
      {with_char(0, '7'), true},
      {with_char(0, ' '), true},
      {with_char(1, 'Y'), true},  // only the first character counts
      {l39 + "\r", true},         // the carriage return is counted
      {l40 + "\r", true},
      {"", false},
      {std::string(39, ' '), false},
      {std::string(40, ' '), true},
      {l40 + " trailing text", true},
  };
  std::string file;
  std::vector<std::string> kept;
  // File and expectation grow in the same loop, so the comparison at the end also covers the order
  // of the lines and the repeated ones.
  for (const row& r : rows) {
    file += r.line + "\n";
    if (r.kept) kept.push_back(r.line);
  }
  file += l40;  // a last line without a line end counts like the others
  kept.push_back(l40);
  scratch_dir dir;
  tovira_test::write_file(dir / "qdd.txt", file);
  EXPECT_EQ(tovira::read_qdd((dir / "qdd.txt").c_str()), kept);
}

TEST(ReadQdd, AFileWithoutDataLinesGivesNoLines) {
  scratch_dir dir;
  // No data is a valid result here and not a failure: read_qdd returns an empty list, whether the
  // file is empty or holds only lines that are dropped.
  for (const char* text : {"", "\n", "YYYY MM Q1Q2Q3Q4Q5 Q6Q7Q8Q9Q0 D1D2D3D4D5\n", "short\n"}) {
    tovira_test::write_file(dir / "qdd.txt", text);
    EXPECT_EQ(tovira::read_qdd((dir / "qdd.txt").c_str()), std::vector<std::string>{}) << text;
  }
}

TEST(ReadQdd, AFileThatCannotBeOpenedOrReadEndsTheRun) {
  scratch_dir dir;
  // A directory with a file's name exists but holds no text to read. It must end the run with the
  // same message as a missing path.
  tovira_test::fs::create_directories(dir / "folder.txt");
  const std::string missing = (dir / "missing.txt").string();
  const std::string folder = (dir / "folder.txt").string();
  const std::string message = tovira_test::whole_stream(tovira_test::qdd_open_error);
  // The statement runs in a child process, so the exit it causes does not stop the remaining
  // tests.
  EXPECT_EXIT(tovira::read_qdd(missing.c_str()), ::testing::ExitedWithCode(1), message);
  EXPECT_EXIT(tovira::read_qdd(folder.c_str()), ::testing::ExitedWithCode(1), message);
}

TEST(QddDataLines, KeepTheDataLinesWithTheirLineNumbers) {
  const std::string l40 = qdd_line(2001, 1, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10});
  const std::string text =
      tovira_test::qdd_header + "\n" + l40 + "\n\nshort\n" + l40 + "\r\n" + "Y" + l40 + "\n" + l40;
  const tovira::qdd_data data = tovira::qdd_data_lines(text);
  EXPECT_EQ(data.lines, (std::vector<std::string>{l40, l40 + "\r", l40}));
  // Line numbers count from 1 and include the dropped lines, so they point into the file and not
  // into the list of kept lines.
  EXPECT_EQ(data.line_numbers, (std::vector<size_t>{2, 5, 7}));
  EXPECT_TRUE(tovira::is_qdd_data_line(l40));
  EXPECT_FALSE(tovira::is_qdd_data_line(l40.substr(0, 39)));
  EXPECT_FALSE(tovira::is_qdd_data_line("Y" + l40));
}

TEST(LoadQdd, GivesWhatReadQddKeepsOrNothingWhereItEndsTheRun) {
  scratch_dir dir;
  const std::string text = tovira_test::qdd_years(2001, 2001, "\r\n");
  tovira_test::write_file(dir / "qdd.txt", text);
  tovira_test::fs::create_directories(dir / "folder.txt");
  // load_qdd reports failure through an empty optional where read_qdd exits. For a readable file
  // both must keep the same lines, carriage returns included.
  const std::optional<tovira::qdd_data> data = tovira::load_qdd((dir / "qdd.txt").c_str());
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->lines, tovira::read_qdd((dir / "qdd.txt").c_str()));
  EXPECT_EQ(data->line_numbers.size(), 12u);
  EXPECT_EQ(data->line_numbers.front(), 2u);
  EXPECT_EQ(data->line_numbers.back(), 13u);
  EXPECT_FALSE(tovira::load_qdd((dir / "missing.txt").c_str()).has_value());
  EXPECT_FALSE(tovira::load_qdd((dir / "folder.txt").c_str()).has_value());
}

// --- parse_qdd --------------------------------------------------------------

struct parsed_row {
  // The expected rows are filled by position, so the order year, month, q, d must stay as it is.
  int32_t year, month;
  std::array<int32_t, 5> q, d;
};

// The table is stored by column: t.q[i][k] is quiet day i + 1 of row k. This gathers one row for
// comparison; k must be below the number of rows.
parsed_row row_of(const qdd_table& t, size_t k) {
  parsed_row r{t.year[k], t.month[k], {}, {}};
  for (size_t i = 0; i < 5; ++i) {
    r.q[i] = t.q[i][k];
    r.d[i] = t.d[i][k];
  }
  return r;
}

TEST(ParseQdd, ReadsEveryFieldAtItsColumns) {
  struct row {
    std::string line;
    parsed_row fields;
  };
  // Lines are put together from their fields: year, a separator, month, a
  // separator, Q1-Q5, twelve unread characters, D1-D5 and what follows.
  const std::string unread = "999999999999";
  // In the first line "10 924 5 7" is cut into pairs, giving 10, 9, 24, 5 and 7, so no blank is
  // needed between days. The parser does not judge values: "a994" becomes year 0 and "-1" stays
  // -1, and both rows are kept. Rejecting impossible days is left to qdd_year_days.
  const row rows[] = {
      {"1994 01 10 924 5 7 25 4 82321 12171314 1",
       {1994, 1, {10, 9, 24, 5, 7}, {12, 17, 13, 14, 1}}},
      // One-digit days with a leading zero or blank.
      {"2001 02 "
       "0102 3 405" +
           unread + "06 708 910",
       {2001, 2, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
      // Whatever stands at the columns is read there, also after another first
      // character, and nothing after column 40 counts.
      {"a994 03 "
       "1112131415" +
           unread +
           "2122232425"
           "\r",
       {0, 3, {11, 12, 13, 14, 15}, {21, 22, 23, 24, 25}}},
      {" 994  4 "
       " 1 2 3 4 5" +
           unread +
           "3130292827"
           "3938",
       {994, 4, {1, 2, 3, 4, 5}, {31, 30, 29, 28, 27}}},
      {"2023x12x"
       "-1+2 3 4 5"
       "xxxxxxxxxxxx"
       " 6 7 8 910",
       {2023, 12, {-1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
  };
  std::vector<std::string> lines;
  for (const row& r : rows) lines.push_back(r.line);
  const qdd_table t = tovira::parse_qdd(lines);
  // These size checks are ASSERTs because row_of indexes every column without a check; a short
  // column has to stop the test before the loop below.
  ASSERT_EQ(t.rows, static_cast<int32_t>(std::size(rows)));
  ASSERT_EQ(t.year.size(), std::size(rows));
  ASSERT_EQ(t.month.size(), std::size(rows));
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(t.q[i].size(), std::size(rows));
    ASSERT_EQ(t.d[i].size(), std::size(rows));
  }
  for (size_t k = 0; k < std::size(rows); ++k) {
    const parsed_row got = row_of(t, k);
    const parsed_row& want = rows[k].fields;
    EXPECT_EQ(got.year, want.year) << rows[k].line;
    EXPECT_EQ(got.month, want.month) << rows[k].line;
    EXPECT_EQ(got.q, want.q) << rows[k].line;
    EXPECT_EQ(got.d, want.d) << rows[k].line;
  }
}

TEST(ParseQdd, NoLinesGiveAnEmptyTable) {
  const qdd_table t = tovira::parse_qdd({});
  EXPECT_EQ(t.rows, 0);
  EXPECT_TRUE(t.year.empty() && t.month.empty());
  // The five quiet and five disturbed columns exist even without rows; each is just empty.
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(t.q[i].empty() && t.d[i].empty());
}

// --- qdd_year_days ----------------------------------------------------------

TEST(QddYearDays, GivesTheDaysOfTheYearInFieldOrder) {
  // The days are deliberately unsorted, so a result that had been put in order would fail. Months
  // not listed keep the days of year_lines.
  const std::vector<month_days> special = {
      {1, {31, 1, 15, 2, 30}, {3, 4, 5, 6, 7}},
      {2, {1, 28, 2, 3, 4}, {10, 11, 12, 13, 14}},
      {3, {1, 2, 3, 4, 5}, {31, 30, 29, 28, 27}},
      {12, {31, 1, 2, 3, 4}, {30, 29, 28, 27, 26}},
  };
  const year_qd_days days =
      tovira::qdd_year_days(tovira::parse_qdd(year_lines(2001, special)), 2001);
  // Entries 0 to 4 are the quiet days and 5 to 9 the disturbed ones, counted from 1 January. 28
  // February gives 31 + 28 = 59.
  EXPECT_EQ(days[0], (day_row{31, 1, 15, 2, 30, 3, 4, 5, 6, 7}));
  EXPECT_EQ(days[1], (day_row{32, 59, 33, 34, 35, 41, 42, 43, 44, 45}));
  EXPECT_EQ(days[2], (day_row{60, 61, 62, 63, 64, 90, 89, 88, 87, 86}));
  // April was not listed, so this checks the default days: 90 days lie before it in 2001, making
  // the 1st day 91 and the 24th day 114.
  EXPECT_EQ(days[3], (day_row{91, 92, 93, 94, 95, 114, 115, 116, 117, 118}));
  EXPECT_EQ(days[11], (day_row{365, 335, 336, 337, 338, 364, 363, 362, 361, 360}));
}

TEST(QddYearDays, LeapAndCenturyYears) {
  struct row {
    int year;
    int32_t feb_last, march_first, december_last;
  };
  // The four years cover each branch of the leap rule: 2000 divides by 400, 1900 only by 100, 2024
  // by 4, and 2023 by none of them.
  const row rows[] = {
      {2000, 60, 61, 366}, {1900, 59, 60, 365}, {2024, 60, 61, 366}, {2023, 59, 60, 365}};
  for (const row& r : rows) {
    // Day 60 less the 31 days of January gives 29, day 59 gives 28. The line thus names the real
    // last day of February, which the lookup accepts.
    const int feb_days = r.feb_last - 31;
    const std::vector<month_days> special = {
        {2, {feb_days, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {3, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {12, {31, 31, 31, 31, 31}, {31, 31, 31, 31, 31}},
    };
    const year_qd_days days =
        tovira::qdd_year_days(tovira::parse_qdd(year_lines(r.year, special)), r.year);
    EXPECT_EQ(days[1][0], r.feb_last) << r.year;
    EXPECT_EQ(days[2][0], r.march_first) << r.year;
    EXPECT_EQ(days[11][9], r.december_last) << r.year;
  }
}

TEST(QddYearDays, EveryMonthOfAYearAgreesWithTheCalendar) {
  // With a year on either side, 2000 begins at row 12, so the lookup has to find its start and
  // stop after twelve rows.
  const std::vector<std::string> lines =
      joined({year_lines(1999), year_lines(2000), year_lines(2001)});
  const qdd_table table = tovira::parse_qdd(lines);
  for (int year : {1999, 2000, 2001}) {
    const year_qd_days days = tovira::qdd_year_days(table, year);
    for (int m = 1; m <= 12; ++m) {
      const day_row want = {day_of_year(year, m, 1),  day_of_year(year, m, 2),
                            day_of_year(year, m, 3),  day_of_year(year, m, 4),
                            day_of_year(year, m, 5),  day_of_year(year, m, 24),
                            day_of_year(year, m, 25), day_of_year(year, m, 26),
                            day_of_year(year, m, 27), day_of_year(year, m, 28)};
      EXPECT_EQ(days[m - 1], want) << year << "/" << m;
    }
  }
}

TEST(QddYearDays, TheFirstJanuaryRowOfTheYearStartsIt) {
  // The nines and eights mark which January row was used; all other months are alike in both
  // blocks.
  const std::vector<std::string> first = year_lines(2001, {{1, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}}});
  const std::vector<std::string> second = year_lines(2001, {{1, {8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}}});
  // A stray row of the year before its January row is passed over.
  const std::vector<std::string> lines =
      joined({{qdd_line(2001, 5, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7})}, first, second});
  const year_qd_days days = tovira::qdd_year_days(tovira::parse_qdd(lines), 2001);
  EXPECT_EQ(days[0], (day_row{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
  // May comes from the block that starts with January. Its 1st is day 121; the stray row would
  // have given day 127.
  EXPECT_EQ(days[4][0], day_of_year(2001, 5, 1));
}

// Each table lacks a valid month of the year asked for; the run ends naming
// the first month that fails.
// Pins: a year lacking a month silently took another year's or month's days, or read
// past the table.
TEST(QddYearDays, ATableWithoutTheYearsTwelveValidMonthsEndsTheRun) {
  const std::vector<std::string> y2001 = year_lines(2001);
  std::vector<std::string> swapped = y2001;
  // March now stands where February belongs. The months must follow each other row by row, so
  // February fails although its row is in the table.
  std::swap(swapped[1], swapped[2]);
  std::vector<std::string> other_year_in_june = y2001;
  // The month is right and only the year is wrong, so a check of the month alone would let this
  // row through.
  other_year_in_june[5] = qdd_line(2000, 6, {1, 2, 3, 4, 5}, {24, 25, 26, 27, 28});
  std::vector<std::string> month_13 = y2001;
  month_13[11] = qdd_line(2001, 13, {1, 2, 3, 4, 5}, {24, 25, 26, 27, 28});
  std::vector<std::string> not_a_number = y2001;
  // Characters 12 and 13 hold Q3, here in the July line.
  not_a_number[6].replace(12, 2, "ab");
  std::vector<std::string> blank_day = y2001;
  // Characters 32 and 33 hold D2, here in the August line. A blank field is no valid day, just
  // like letters.
  blank_day[7].replace(32, 2, "  ");

  struct row {
    const char* what;
    std::vector<std::string> lines;
    int year;
    const char* fails_in;  // the month the message names
  };
  // A missing or misplaced month is reported by the month that was expected there. With January
  // twice, the second row should be February, hence FEB. For two failures June is listed before
  // March, yet year_lines sorts them by month and March is named.
  const row rows[] = {
      {"empty table", {}, 2001, "JAN"},
      {"year absent", year_lines(2000), 2001, "JAN"},
      {"year absent, table short", {y2001[0], y2001[1]}, 2002, "JAN"},
      {"no January row", without(y2001, 0), 2001, "JAN"},
      {"March missing", joined({without(y2001, 2), year_lines(2002)}), 2001, "MAR"},
      {"table ends in November", without(y2001, 11), 2001, "DEC"},
      {"next year follows November", joined({without(y2001, 11), year_lines(2002)}), 2001, "DEC"},
      {"February after March", swapped, 2001, "FEB"},
      {"January twice", joined({{y2001[0]}, y2001}), 2001, "FEB"},
      {"June of another year", other_year_in_june, 2001, "JUN"},
      {"month 13 for December", month_13, 2001, "DEC"},
      {"29 February in a common year", year_lines(2001, {{2, {1, 2, 29, 4, 5}, {6, 7, 8, 9, 10}}}),
       2001, "FEB"},
      {"30 February in a leap year", year_lines(2000, {{2, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 30}}}),
       2000, "FEB"},
      {"29 February 1900", year_lines(1900, {{2, {29, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}}), 1900,
       "FEB"},
      {"31 April", year_lines(2001, {{4, {1, 2, 3, 4, 5}, {31, 7, 8, 9, 10}}}), 2001, "APR"},
      {"31 November", year_lines(2001, {{11, {1, 2, 3, 4, 31}, {6, 7, 8, 9, 10}}}), 2001, "NOV"},
      {"day 0", year_lines(2001, {{1, {0, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}}), 2001, "JAN"},
      {"day 32", year_lines(2001, {{1, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 32}}}), 2001, "JAN"},
      {"day -1", year_lines(2001, {{10, {1, 2, 3, 4, 5}, {6, 7, -1, 9, 10}}}), 2001, "OCT"},
      {"day not a number", not_a_number, 2001, "JUL"},
      {"blank day", blank_day, 2001, "AUG"},
      {"first of two failures",
       year_lines(
           2001, {{6, {1, 2, 3, 4, 31}, {6, 7, 8, 9, 10}}, {3, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 32}}}),
       2001, "MAR"},
      // The first January row decides, even when a later one starts a good year.
      {"first January row broken", joined({without(y2001, 1), y2001}), 2001, "FEB"},
  };
  for (const row& r : rows) {
    // Parsing stays outside EXPECT_EXIT, so only the lookup can account for the exit.
    const qdd_table table = tovira::parse_qdd(r.lines);
    EXPECT_EXIT(tovira::qdd_year_days(table, r.year), ::testing::ExitedWithCode(1),
                no_days_message(r.fails_in, r.year))
        << r.what;
  }
}

// Where the rule of qdd_year_days fails: the year's January row, the first
// month it cannot give, the row standing in that month's place and its first
// day field that is no day of the month.
TEST(CheckQddYear, NamesTheRowAndTheDayFieldThatFail) {
  const std::vector<std::string> y2000 = year_lines(2000), y2001 = year_lines(2001);
  std::vector<std::string> swapped = y2001;
  std::swap(swapped[1], swapped[2]);
  struct row {
    const char* what;
    std::vector<std::string> lines;
    int year;
    // Start and row are table rows and month counts from 0; -1 means there is none. Day fields 0
    // to 4 are Q1-Q5, and 5 to 9 are D1-D5.
    tovira::qdd_year_check want;
  };
  // In the April case the year 2000 fills rows 0 to 11, so 2001 starts at row 12 and April is row
  // 12 + 3 = 15; field 7 is D3. If the table simply ends, row is -1, but if another year's row
  // stands in December's place its index is given.
  const row rows[] = {
      {"a good year", joined({y2000, y2001}), 2001, {12, -1, -1, -1}},
      {"empty table", {}, 2001, {-1, 0, -1, -1}},
      {"year absent", y2000, 2001, {-1, 0, -1, -1}},
      {"no January row", without(y2001, 0), 2001, {-1, 0, -1, -1}},
      {"table ends in November", without(y2001, 11), 2001, {0, 11, -1, -1}},
      {"next year follows November", joined({without(y2001, 11), y2000}), 2001, {0, 11, 11, -1}},
      {"February after March", swapped, 2001, {0, 1, 1, -1}},
      {"January twice", joined({{y2001[0]}, y2001}), 2001, {0, 1, 1, -1}},
      {"31 April, a D-day",
       joined({y2000, year_lines(2001, {{4, {1, 2, 3, 4, 5}, {6, 7, 31, 9, 10}}})}),
       2001,
       {12, 3, 15, 7}},
      {"0 January, a Q-day",
       year_lines(2001, {{1, {1, 0, 3, 4, 5}, {6, 7, 8, 9, 10}}}),
       2001,
       {0, 0, 0, 1}},
  };
  for (const row& r : rows) {
    const qdd_table table = tovira::parse_qdd(r.lines);
    const tovira::qdd_year_check c = tovira::check_qdd_year(table, r.year);
    EXPECT_EQ(c.start, r.want.start) << r.what;
    EXPECT_EQ(c.month, r.want.month) << r.what;
    EXPECT_EQ(c.row, r.want.row) << r.what;
    EXPECT_EQ(c.day_field, r.want.day_field) << r.what;
    // The shorter query has to agree with the full check: the same month index, and -1 for a good
    // year.
    EXPECT_EQ(tovira::qdd_year_fault(table, r.year), r.want.month) << r.what;
    if (c.day_field >= 0) {
      // Only two rows above reach this: field 7 holds the 31 and field 1 the 0. A new row with a
      // bad day needs its value added here.
      EXPECT_EQ(tovira::qdd_day(table, c.row, c.day_field), c.day_field == 7 ? 31 : 0) << r.what;
    }
  }
}

// --- the real QDD file --------------------------------------------------------

TEST(QddWriter, DataLinesAtTheColumnsOfTheFile) {
  // Year and month are padded with zeros, days with blanks to two characters. All ten quiet days
  // are written, with one blank before Q6 and one before D1. The last case shows that the writer
  // puts down zeros without checking them against the calendar.
  struct {
    tovira::qdd_month month;
    std::string line;
  } cases[] = {
      {tovira::qdd_month{1932, 2, {17, 28, 29, 16, 27, 18, 2, 1, 26, 21}, {4, 3, 10, 20, 12}},
       "1932 02 1728291627 18 2 12621  4 3102012"},
      {tovira::qdd_month{2023, 12, {9, 11, 22, 28, 31, 25, 10, 27, 30, 8}, {1, 17, 18, 14, 5}},
       "2023 12  911222831 25102730 8  1171814 5"},
      {tovira::qdd_month{987, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {31, 30, 29, 28, 27}},
       "0987 10  1 2 3 4 5  6 7 8 910 3130292827"},
      {tovira::qdd_month{0, 0, {}, {}}, "0000 00  0 0 0 0 0  0 0 0 0 0  0 0 0 0 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(tovira::qdd_data_line(c.month), c.line) << c.line;
}

// What the writer puts down, the reader takes up again: the same constants
// lay out both.
TEST(QddWriter, WrittenLinesReadBackFieldForField) {
  std::vector<tovira::qdd_month> written;
  // With 31 rows every field runs once through the days 1 to 31, so both one-digit and two-digit
  // days occur in each column.
  for (int32_t k = 0; k < 31; ++k) {
    std::array<int32_t, 10> q{};
    std::array<int32_t, 5> d{};
    // The remainder plus 1 stays within 1 to 31: k = 30 and i = 1 give 33 % 31 + 1 = 3. Some days
    // do not exist in their month, such as 31 February in the second row, which is fine because
    // neither writing nor parsing checks that.
    for (int32_t i = 0; i < 10; ++i) q[i] = (k + 3 * i) % 31 + 1;
    for (int32_t i = 0; i < 5; ++i) d[i] = (k + 7 * i + 1) % 31 + 1;
    written.push_back(tovira::qdd_month{1990 + k, k % 12 + 1, q, d});
  }
  scratch_dir dir;
  const std::string path = (dir / "qdd.txt").string();
  tovira_test::write_file(path, tovira::qdd_file_text(written));
  const qdd_table t = tovira::parse_qdd(tovira::read_qdd(path.c_str()));
  ASSERT_EQ(t.rows, 31);
  for (size_t k = 0; k < written.size(); ++k) {
    EXPECT_EQ(t.year[k], written[k].year) << k;
    EXPECT_EQ(t.month[k], written[k].month) << k;
    // Ten quiet days were written, but the table holds only the first five.
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(t.q[i][k], written[k].q[i]) << k << " q" << i + 1;
      EXPECT_EQ(t.d[i][k], written[k].d[i]) << k << " d" << i + 1;
    }
  }
}

TEST(QddWriter, FileTextIsTheHeaderThenOneLinePerMonth) {
  EXPECT_EQ(tovira::qdd_header_line, tovira_test::qdd_header);
  // Without months the text is still the header with its line end.
  EXPECT_EQ(tovira::qdd_file_text({}), tovira_test::qdd_header + "\n");
  // Q6 to Q10 are 0 to match the lines of the test's own qdd_line, which is given only five quiet
  // days.
  std::vector<tovira::qdd_month> two = {
      tovira::qdd_month{2001, 1, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0}, {10, 11, 12, 13, 14}},
      tovira::qdd_month{2001, 2, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0}, {10, 11, 12, 13, 14}}};
  EXPECT_EQ(tovira::qdd_file_text(two),
            tovira_test::qdd_header + "\n" +
                tovira_test::qdd_line(2001, 1, {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}) + "\n" +
                tovira_test::qdd_line(2001, 2, {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}) + "\n");
}

// An empty directory name stays empty; appending to it would yield a path at the root of the file
// system.
std::string real_qdd() {
  const std::string real = tovira_test::shared_data();
  return real.empty() ? real : real + "/qdd.txt";
}

TEST(RealQdd, LoadsEveryMonthFrom1932To2023ButDecember2022) {
  // Has to come before the read: without a data directory the path is empty, and read_qdd ends the
  // process on a file it cannot open.
  TOVIRA_NEEDS_REAL_DATA();
  const std::string path = real_qdd();
  const qdd_table t = tovira::parse_qdd(tovira::read_qdd(path.c_str()));
  // 1932 to 2023 are 92 years, so 1104 months less the one that is absent leave 1103 rows.
  ASSERT_EQ(t.rows, 92 * 12 - 1);
  EXPECT_EQ(row_of(t, 0).year, 1932);
  EXPECT_EQ(row_of(t, 0).month, 1);
  EXPECT_EQ(row_of(t, 0).q, (std::array<int32_t, 5>{22, 19, 21, 18, 20}));
  EXPECT_EQ(row_of(t, 0).d, (std::array<int32_t, 5>{2, 28, 27, 25, 8}));
  const parsed_row last = row_of(t, static_cast<size_t>(t.rows - 1));
  EXPECT_EQ(last.year, 2023);
  EXPECT_EQ(last.month, 12);
  EXPECT_EQ(last.q, (std::array<int32_t, 5>{9, 11, 22, 28, 31}));
  EXPECT_EQ(last.d, (std::array<int32_t, 5>{1, 17, 18, 14, 5}));
}

TEST(RealQdd, DaysOfTheYearReadOffTheFile) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string path = real_qdd();
  const qdd_table t = tovira::parse_qdd(tovira::read_qdd(path.c_str()));
  struct row {
    int year, month;
    day_row days;
  };
  // From the lines "1994 01 10 924 5 7 25 4 82321 12171314 1" and so on.
  const row rows[] = {
      {1994, 1, {10, 9, 24, 5, 7, 12, 17, 13, 14, 1}},
      {1994, 3, {63, 88, 90, 85, 64, 68, 66, 67, 69, 74}},
      {1994, 12, {365, 356, 355, 338, 352, 358, 340, 336, 349, 359}},
      {2000, 2, {49, 50, 35, 48, 51, 43, 37, 45, 38, 55}},
      {2000, 3, {75, 76, 86, 87, 64, 91, 61, 72, 67, 68}},
      {2000, 12, {350, 366, 349, 355, 365, 358, 343, 344, 342, 345}},
      {2010, 1, {17, 7, 9, 2, 8, 20, 13, 11, 21, 30}},
      {2010, 6, {163, 171, 159, 170, 160, 167, 181, 155, 177, 178}},
      {2010, 12, {344, 356, 345, 337, 357, 348, 354, 362, 349, 347}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::qdd_year_days(t, r.year)[r.month - 1], r.days) << r.year << "/" << r.month;
  }
}

TEST(RealQdd, EveryCompleteYearIsAccepted) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string path = real_qdd();
  const qdd_table t = tovira::parse_qdd(tovira::read_qdd(path.c_str()));
  for (int year = 1932; year <= 2023; ++year) {
    // This year has no December row and is covered by the next test.
    if (year == 2022) continue;
    const outcome r = capture([&] { tovira::qdd_year_days(t, year); });
    // An EXPECT lets the loop go on, so one run lists all the years that were refused together
    // with their messages.
    EXPECT_FALSE(r.quit) << year << ": " << r.err;
  }
}

TEST(RealQdd, Year2022LacksDecember) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string path = real_qdd();
  const qdd_table t = tovira::parse_qdd(tovira::read_qdd(path.c_str()));
  EXPECT_EXIT(tovira::qdd_year_days(t, 2022), ::testing::ExitedWithCode(1),
              no_days_message("DEC", 2022));
  // The same failure seen through capture, where the error text is compared exactly instead of by
  // pattern.
  const outcome r = capture([&] { tovira::qdd_year_days(t, 2022); });
  EXPECT_TRUE(r.quit);
  EXPECT_EQ(r.err, tovira_test::no_qd_days("DEC", 2022));
  // 1931 lies before the first row of the file. With no January row to start from, the message
  // names January.
  EXPECT_EXIT(tovira::qdd_year_days(t, 1931), ::testing::ExitedWithCode(1),
              no_days_message("JAN", 1931));
}

}  // namespace
