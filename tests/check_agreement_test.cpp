// tovira and tovira-check on the same fixtures: tovira stops (status 1)
// exactly where tovira-check reports an error, and runs through (status 0)
// where it reports none, warnings or not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;
using namespace tovira_test;

// The argument order is that of the fixtures, what varies most first; wdc_record takes station,
// year, month, element, day. A fixture thus spells out just the part of a record it wants to be
// odd.
std::string rec(char element, int month, int day, int year = 2001,
                const std::array<int, 24>& hours = flat_hours(7),
                const std::string& station = "TST") {
  return wdc_record(station, year, month, element, day, 300, hours);
}

// Every day of 2001 for the given elements, each record with its line end.
std::string year_of(const std::string& elements = "XZ", int year = 2001,
                    const std::string& station = "TST") {
  // These are the lengths of a common year: February has 28 days, so a leap year passed as `year`
  // would come out without its 29th.
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::string text;
  for (char e : elements) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= month_days[m - 1]; ++d) {
        text += rec(e, m, d, year, flat_hours(d), station) + "\n";
      }
    }
  }
  return text;
}

// `text` with line `n` (1-based) replaced by `line`.
std::string with_line(const std::string& text, size_t n, const std::string& line) {
  std::vector<std::string> lines = split(text);
  // The index is not checked: `n` must lie between 1 and the number of lines, since 0 or a line
  // too far would write outside the vector.
  lines[n - 1] = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Alters one hourly field of line `n` and leaves the rest of the record as it is. Calls can be
// nested to spoil several lines, as the fixture with fields that are not numbers does.
std::string with_field(const std::string& text, size_t n, int hour, const std::string& field) {
  std::string line = split(text)[n - 1];
  return with_line(text, n, with_hour(line, hour, field));
}

// Both `clean` and `warnings` stand for exit status 0; they differ in whether the output without
// the quality judge holds a warning.
enum class verdict { clean, warnings, error };

struct fixture {
  const char* what;
  // An empty list leaves the WDC folder without entries, which is a case of its own below.
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::string qdd;
  verdict want;
  // Applies to each entry of the row. With "folder" or "fifo" the text in `files` is not used,
  // only the name.
  std::string shape = "";  // "folder" or "fifo": an entry that is no regular file
};

TEST(CheckAgreement, ToviraStopsExactlyWhereTheCheckFindsAnError) {
  const std::string good = year_of();
  const std::string qdd = qdd_years(2000, 2002);
  std::string gaps = good;
  std::array<int, 24> holes = flat_hours(7);
  // 9999 is the WDC mark of a missing hour. Taking the first and the last hour puts the gaps at
  // both ends of the day.
  holes[0] = holes[23] = 9999;
  gaps = with_line(gaps, 3, rec('X', 1, 3, 2001, holes));   // a Q-day
  gaps = with_line(gaps, 40, rec('X', 2, 9, 2001, holes));  // no Q-day or D-day
  std::string all_missing = year_of("X");
  // X has its full year, while F has 31 January records whose hours are all missing: the element
  // is present in the file but without a single value.
  for (int d = 1; d <= 31; ++d) all_missing += rec('F', 1, d, 2001, flat_hours(9999)) + "\n";
  // The cuts at 41 * 2 and 41 * 3 replace the third line, which works only while a line of
  // qdd_years takes 41 bytes with its line end. The new row names 30 February as one of its days.
  const std::string bad_qdd_day = qdd_years(2001, 2001).substr(0, 41 * 2) +
                                  qdd_line(2001, 2, {1, 2, 3, 4, 5}, {10, 11, 30, 13, 14}) + "\n" +
                                  qdd_years(2001, 2001).substr(41 * 3);
  // The appended row names 32 January, but of 2005, a year for which the fixture has no data. The
  // same kind of fault in a row for 2001 ends in an error in the case that uses bad_qdd_day.
  const std::string other_years_bad =
      qdd + qdd_line(2005, 1, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 32}) + "\n";

  const fixture rows[] = {
      // Errors.
      {"empty file", {{"tst2001.wdc", ""}}, qdd, verdict::error},
      {"a single newline", {{"tst2001.wdc", "\n"}}, qdd, verdict::error},
      {"first line of 119 characters",
       {{"tst2001.wdc", with_line(good, 1, rec('X', 1, 1).substr(0, 119))}},
       qdd,
       verdict::error},
      {"one record without a line end", {{"tst2001.wdc", rec('X', 1, 1)}}, qdd, verdict::error},
      {"slash in the station code",
       {{"tst2001.wdc", with_line(good, 1, "T/T" + rec('X', 1, 1).substr(3))}},
       qdd,
       verdict::error},
      {"NUL in the station code",
       {{"tst2001.wdc", with_line(good, 1, "T\0T"s + rec('X', 1, 1).substr(3))}},
       qdd,
       verdict::error},
      {"a short line far on",
       {{"tst2001.wdc", with_line(good, 400, rec('Z', 2, 4).substr(0, 100))}},
       qdd,
       verdict::error},
      {"a blank line", {{"tst2001.wdc", with_line(good, 5, "")}}, qdd, verdict::error},
      {"two line ends at the end", {{"tst2001.wdc", good + "\n"}}, qdd, verdict::error},
      {"the year is not in the QDD file",
       {{"tst2001.wdc", good}},
       qdd_years(1999, 2000),
       verdict::error},
      {"a QDD day that does not exist", {{"tst2001.wdc", good}}, bad_qdd_day, verdict::error},
      {"the year's December missing",
       {{"tst2001.wdc", good}},
       qdd_years(2001, 2001, "\n", 12),
       verdict::error},
      {"an entry that is a folder", {{"sub.wdc", ""}}, qdd, verdict::error, "folder"},
      {"an entry that is a FIFO", {{"pipe.wdc", ""}}, qdd, verdict::error, "fifo"},
      {"a good file, then a bad one",
       {{"aaa2001.wdc", good}, {"bbb2001.wdc", "\n"}},
       qdd,
       verdict::error},
      // Warnings only, or nothing.
      {"a complete year", {{"tst2001.wdc", good}}, qdd, verdict::clean},
      {"carriage returns",
       {{"tst2001.wdc",
         [&] {
           // Rebuilds the year with "\r\n" ends, so that the carriage return is extra to the 120
           // characters of a record. The next row has it in place of the 120th.
           std::string t;
           for (const std::string& l : split(good)) t += l + "\r\n";
           return t;
         }()}},
       qdd,
       verdict::clean},
      {"119 characters and a carriage return",
       {{"tst2001.wdc", with_line(good, 9, rec('X', 1, 9).substr(0, 119) + "\r")}},
       qdd,
       verdict::clean},
      {"filled hours", {{"tst2001.wdc", gaps}}, qdd, verdict::warnings},
      {"an element without data", {{"tst2001.wdc", all_missing}}, qdd, verdict::warnings},
      {"records of another year",
       {{"tst2001.wdc", with_line(good, 20, rec('X', 1, 20, 2002))}},
       qdd,
       verdict::warnings},
      {"a record of another station",
       {{"tst2001.wdc", with_line(good, 20, rec('X', 1, 20, 2001, flat_hours(1), "ABC"))}},
       qdd,
       verdict::warnings},
      {"an element letter outside the seven",
       {{"tst2001.wdc", with_line(good, 20, rec('G', 1, 20))}},
       qdd,
       verdict::warnings},
      {"month 13 and day 0",
       {{"tst2001.wdc", good + rec('X', 13, 1) + "\n" + rec('X', 4, 0) + "\n"}},
       qdd,
       verdict::warnings},
      {"days absent and repeated",
       {{"tst2001.wdc", with_line(good, 30, rec('X', 1, 3))}},
       qdd,
       verdict::warnings},
      {"a last record without a line end",
       {{"tst2001.wdc", good + rec('Z', 12, 31)}},
       qdd,
       verdict::warnings},
      {"hourly fields that are not numbers",
       {{"tst2001.wdc", with_field(with_field(good, 7, 3, "12ab"), 8, 1, "abcd")}},
       qdd,
       verdict::warnings},
      {"two files of one station and year",
       {{"aaa2001.wdc", good}, {"bbb2001.wdc", good}},
       qdd,
       verdict::warnings},
      {"QDD rows of another year that would fail",
       {{"tst2001.wdc", good}},
       other_years_bad,
       verdict::warnings},
      {"a folder without WDC names", {}, qdd, verdict::clean},
  };
  for (const fixture& f : rows) {
    // A new tree for each row keeps the entries and results of one fixture from reaching the next.
    run_tree t;
    for (const auto& [name, text] : f.files) {
      if (f.shape == "folder") {
        fs::create_directories(t.wdc / name);
      } else if (f.shape == "fifo") {
        // Nothing ever writes to this FIFO, so a program that opened it for plain reading would
        // wait without end; the test expects status 1 instead. The ASSERT leaves the whole test if
        // the FIFO can't be made, as the row would mean nothing.
        ASSERT_EQ(mkfifo((t.wdc / name).c_str(), 0600), 0);
      } else {
        write_file(t.wdc / name, text);
      }
    }
    write_file(t.qdd, f.qdd);
    const std::string wdc = t.wdc.string(), qdd_path = t.qdd.string();
    const run_result tovira = t.run();
    const run_result check = run_program(TOVIRA_CHECK_BIN, {"--qdd", qdd_path, wdc});
    // The judge of the data adds warnings only, which the fixtures' made-up
    // values (a level per month) deserve: the verdict on the records is
    // read without it.
    const run_result records =
        run_program(TOVIRA_CHECK_BIN, {"--no-quality", "--qdd", qdd_path, wdc});
    // Leaving the quality judge out must not change the exit status, whatever the verdict of the
    // row.
    EXPECT_EQ(records.status, check.status) << f.what;
    const bool error = f.want == verdict::error;
    // `f.what` is streamed into the message because the loop has no trace of its own; without it a
    // failure would not tell which row it belongs to.
    EXPECT_EQ(tovira.status, error ? 1 : 0) << f.what << "\n" << tovira.out << tovira.err;
    EXPECT_EQ(check.status, error ? 1 : 0) << f.what << "\n" << check.out;
    // The status alone could be 1 for another reason, such as wrong arguments, so the output must
    // also hold an error message exactly when one is wanted.
    EXPECT_EQ(check.out.find(": error: ") != std::string::npos, error) << f.what << check.out;
    // Rows with an error say nothing about warnings, since a file can give both. For the others,
    // the presence of a warning must match in both directions: `clean` fails if one appears,
    // `warnings` if none does.
    if (f.want != verdict::error) {
      EXPECT_EQ(records.out.find(": warning: ") != std::string::npos, f.want == verdict::warnings)
          << f.what << "\n"
          << records.out;
    }
  }
}

}  // namespace
