// The GFZ lists: month lines read and checked, months merged, missing months
// warned about, and a whole conversion.
#include "input/gfz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfz_text.h"

namespace {

using tovira::diagnostic;
using tovira::gfz_month;
using tovira::qdd_month;
using tovira_test::gfz_days;
using tovira_test::gfz_head;
using tovira_test::gfz_line;
using tovira_test::gfz_months;
using tovira_test::plain_days;
using tovira_test::with;

// Joins the messages as they print, each with its own line end, so one string comparison checks
// their number, order and wording together. No messages give "".
std::string all_lines(const std::vector<diagnostic>& messages) {
  std::string text;
  for (const diagnostic& m : messages) text += tovira::diagnostic_line(m);
  return text;
}

struct read_outcome {
  std::vector<gfz_month> months;
  std::string messages;
};

// Starts each call with empty lists, since read_gfz adds to the lists it is given. The default
// name f.txt is the one most expected messages begin with.
read_outcome read(const std::string& text, const std::string& file = "f.txt") {
  read_outcome r;
  std::vector<diagnostic> messages;
  tovira::read_gfz(text, file, r.months, messages);
  r.messages = all_lines(messages);
  return r;
}

// Compares the day lists rank by rank, so the same days in another order are not the same month.
bool same(const qdd_month& a, const qdd_month& b) {
  return a.year == b.year && a.month == b.month && a.q == b.q && a.d == b.d;
}

// A line is taken for a month line by its first word, so " Jan" alone is an error and not skipped
// text. Word indexes count from 0: index 2 is Q3, index 9 is Q10 and index 10 is D1, and the
// message has to name the rank.
TEST(GfzRead, MonthLinesThatDoNotParseAreErrors) {
  struct {
    const char* label;
    std::string line, message;
  } cases[] = {
      {"month alone", " Jan", "f.txt:1: error: no year after \"Jan\"\n"},
      {"two-digit year", gfz_line("Jan", "32", plain_days),
       "f.txt:1: error: \"32\" after \"Jan\" is not a year of four digits\n"},
      {"five-digit year", gfz_line("Jan", "19320", plain_days),
       "f.txt:1: error: \"19320\" after \"Jan\" is not a year of four digits\n"},
      {"year with a letter", gfz_line("Jan", "193O", plain_days),
       "f.txt:1: error: \"193O\" after \"Jan\" is not a year of four digits\n"},
      {"year alone", " Jan 1932",
       "f.txt:1: error: Jan 1932 has 0 days instead of 15 (Q1 to Q10, D1 to D5)\n"},
      {"a day short",
       gfz_line("Jan", "1932", std::vector<std::string>(plain_days.begin(), plain_days.end() - 1)),
       "f.txt:1: error: Jan 1932 has 14 days instead of 15 (Q1 to Q10, D1 to D5)\n"},
      {"a word too many", gfz_line("Mar", "1932", plain_days) + "  x",
       "f.txt:1: error: Mar 1932 has 16 days instead of 15 (Q1 to Q10, D1 to D5)\n"},
      {"flag apart from its day", gfz_line("Jan", "1932", with(plain_days, 14, "24 *")),
       "f.txt:1: error: Jan 1932 has 16 days instead of 15 (Q1 to Q10, D1 to D5)\n"},
      {"letter in a day", gfz_line("Jan", "1932", with(plain_days, 2, "2x")),
       "f.txt:1: error: Q3 of Jan 1932 is \"2x\", not a day (one or two digits, then A, K or * "
       "at most)\n"},
      {"three digits", gfz_line("Jan", "1932", with(plain_days, 9, "100")),
       "f.txt:1: error: Q10 of Jan 1932 is \"100\", not a day (one or two digits, then A, K or "
       "* at most)\n"},
      {"two flags", gfz_line("Jan", "1932", with(plain_days, 14, "24**")),
       "f.txt:1: error: D5 of Jan 1932 is \"24**\", not a day (one or two digits, then A, K or "
       "* at most)\n"},
      {"unknown flag", gfz_line("Jan", "1932", with(plain_days, 10, "20B")),
       "f.txt:1: error: D1 of Jan 1932 is \"20B\", not a day (one or two digits, then A, K or "
       "* at most)\n"},
      {"flag before the day", gfz_line("Jan", "1932", with(plain_days, 0, "K1")),
       "f.txt:1: error: Q1 of Jan 1932 is \"K1\", not a day (one or two digits, then A, K or * "
       "at most)\n"},
      {"signed day", gfz_line("Jan", "1932", with(plain_days, 4, "+5")),
       "f.txt:1: error: Q5 of Jan 1932 is \"+5\", not a day (one or two digits, then A, K or * "
       "at most)\n"},
  };
  for (const auto& c : cases) {
    // The line end is needed: a last line without one gets the message about a cut file instead,
    // and the case would not reach the check it is for.
    read_outcome r = read(c.line + "\n");
    EXPECT_EQ(r.messages, c.message) << c.label;
    // A line with an error must add no month at all, not one with the faulty day left out.
    EXPECT_TRUE(r.months.empty()) << c.label;
  }
}

// Here each word has the right form and its value is at fault. The flag is taken off first: "3A"
// as Q7 repeats Q3. February 1932 has 29 days, February 1900 only 28, as a century not divisible
// by 400. A repeat is reported against the first rank with that day, so 1 at Q1, Q5 and Q10 gives
// two messages, both "as is Q1". Checking goes on after the first bad day of a line.
TEST(GfzRead, DaysTheirMonthLacksAndRepeatedDaysAreErrors) {
  struct {
    const char* label;
    std::string month, year;
    std::vector<std::string> days;
    std::string messages;
  } cases[] = {
      {"day 0", "Jan", "1932", with(plain_days, 0, "0"),
       "f.txt:1: error: Q1 of Jan 1932 is 0, but Jan 1932 has 31 days\n"},
      {"day 00 with a flag", "Jan", "1932", with(plain_days, 11, "00*"),
       "f.txt:1: error: D2 of Jan 1932 is 0, but Jan 1932 has 31 days\n"},
      {"32 January", "Jan", "1932", with(plain_days, 7, "32"),
       "f.txt:1: error: Q8 of Jan 1932 is 32, but Jan 1932 has 31 days\n"},
      {"31 April", "Apr", "1932", with(plain_days, 13, "31"),
       "f.txt:1: error: D4 of Apr 1932 is 31, but Apr 1932 has 30 days\n"},
      {"30 February of a leap year", "Feb", "1932", with(plain_days, 1, "30"),
       "f.txt:1: error: Q2 of Feb 1932 is 30, but Feb 1932 has 29 days\n"},
      {"29 February of 1900", "Feb", "1900", with(plain_days, 5, "29K"),
       "f.txt:1: error: Q6 of Feb 1900 is 29, but Feb 1900 has 28 days\n"},
      {"a Q-day twice", "Jan", "1932", with(plain_days, 6, "3A"),
       "f.txt:1: error: Q7 of Jan 1932 is 3, as is Q3\n"},
      {"a D-day twice", "Jan", "1932", with(plain_days, 14, "20*"),
       "f.txt:1: error: D5 of Jan 1932 is 20, as is D1\n"},
      {"one day three times", "Jan", "1932", with(with(plain_days, 4, "1"), 9, "1"),
       "f.txt:1: error: Q5 of Jan 1932 is 1, as is Q1\n"
       "f.txt:1: error: Q10 of Jan 1932 is 1, as is Q1\n"},
      {"every problem of the line", "Feb", "2001", with(with(plain_days, 3, "29"), 12, "21"),
       "f.txt:1: error: Q4 of Feb 2001 is 29, but Feb 2001 has 28 days\n"
       "f.txt:1: error: D3 of Feb 2001 is 21, as is D2\n"},
  };
  for (const auto& c : cases) {
    read_outcome r = read(gfz_line(c.month, c.year, c.days) + "\n");
    EXPECT_EQ(r.messages, c.messages) << c.label;
    EXPECT_TRUE(r.months.empty()) << c.label;
  }
}

// Flags are dropped, words may be parted by tabs or uneven blanks, a CR before the LF is ignored,
// and "05" reads as 5. In the last case day 1 is both Q1 and D1: a repeat is an error within the
// Q-days or within the D-days, not between the two.
TEST(GfzRead, MonthLinesAreReadInRankOrderWithoutTheirFlags) {
  // The days stand in no numeric order, so a reader that sorted them would fail the comparison.
  const std::array<int32_t, 10> q{22, 19, 21, 18, 20, 23, 5, 4, 6, 17};
  const std::array<int32_t, 5> d{2, 28, 27, 25, 8};
  struct {
    const char* label;
    std::string line;
    qdd_month want;
  } cases[] = {
      {"a line of the decade tables",
       " Jan 1932   22  19  21  18  20    23   5   4   6  17     2  28  27  25   8*",
       qdd_month{1932, 1, q, d}},
      {"flags on Q-days and D-days",
       " Feb 1932   22  19K 21  18  20A   23   5K  4A  6  17     2* 28  27* 25   8 ",
       qdd_month{1932, 2, q, d}},
      {"a flag of each kind after any day",
       " Mar 1932   22*  19  21  18  20    23   5   4   6  17     2A 28K  27  25   8",
       qdd_month{1932, 3, q, d}},
      {"month name in capitals, tabs, CR LF",
       "DEC\t1932\t22 19 21 18 20 23 5 4 6 17 2 28 27 25 8\r", qdd_month{1932, 12, q, d}},
      {"month name in lower case, leading zeros, no indent",
       "nov 1932 22 19 21 18 20 23 05 04 06 17 02 28 27 25 08", qdd_month{1932, 11, q, d}},
      {"29 February of a leap year", gfz_line("Feb", "2000", with(plain_days, 9, "29")),
       qdd_month{2000, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 29}, {20, 21, 22, 23, 24}}},
      {"a day both quiet and disturbed", gfz_line("Jan", "2001", with(plain_days, 10, "1")),
       qdd_month{2001, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 21, 22, 23, 24}}},
  };
  for (const auto& c : cases) {
    read_outcome r = read(c.line + "\n", "g.txt");
    EXPECT_EQ(r.messages, "") << c.label;
    // Stops the test on a wrong count, because the lines below index months[0].
    ASSERT_EQ(r.months.size(), 1u) << c.label;
    EXPECT_TRUE(same(r.months[0].days, c.want)) << c.label;
    EXPECT_EQ(r.months[0].place.file, "g.txt") << c.label;
    EXPECT_EQ(r.months[0].place.line, 1) << c.label;
  }
}

TEST(GfzRead, OtherLinesAreSkippedAndLinesCountedFromOne) {
  const std::string text = gfz_head +                                      // lines 1-4
                           "Quietest days of January 1932\n"               // 5
                           "January 1932 22 19 21 18 20 23 5 4 6 17\n"     // 6: not a month name
                           "  1932 Jan 22 19 21 18 20 23 5 4 6 17 2 28\n"  // 7: year first
                           "Janvier\n"                                     // 8
                           "   \t \r\n" +                                  // 9
                           gfz_line("Jan", "1932", plain_days) +
                           "\n" +                                        // 10
                           "\n" +                                        // 11
                           gfz_line("Feb", "1932", plain_days) + "\n" +  // 12
                           "end of the table\n";                         // 13
  read_outcome r = read(text);
  EXPECT_EQ(r.messages, "");
  ASSERT_EQ(r.months.size(), 2u);
  EXPECT_EQ(r.months[0].days.month, 1);
  EXPECT_EQ(r.months[0].place.line, 10);
  EXPECT_EQ(r.months[1].days.month, 2);
  EXPECT_EQ(r.months[1].place.line, 12);
}

// Pins: a list cut inside its last day ("... 14  2" for "... 14  27") gave
// D5 = 2 for that month, exit 0 and no message.
TEST(GfzRead, ALastLineWithoutALineEndIsAnError) {
  const std::string whole = gfz_line("Jan", "1932", plain_days);
  const std::string cut_error =
      "f.txt:2: error: the last line has no line end: the file may be cut short\n";
  // The check looks at how the text ends, not at what the last line holds: a full month line,
  // plain text and blanks get the same error. The cut line is not parsed as well, so " Feb" brings
  // no message about its year.
  struct {
    const char* label;
    std::string last;  // the text after the line end of a good first line
    std::string messages;
    size_t months;
  } cases[] = {
      {"cut inside the last day", whole.substr(0, whole.size() - 1), cut_error, 1},
      {"a whole month line", whole, cut_error, 1},
      {"CR without LF", whole + "\r", cut_error, 1},
      {"cut after the month name", " Feb", cut_error, 1},
      // Pins: a list cut inside the first word of its last line passed with
      // warnings, every month after the cut lost.
      {"cut inside the month name", " De", cut_error, 1},
      {"a last line of text", "end of the table", cut_error, 1},
      {"blanks", "   ", cut_error, 1},
      {"a line end", "", "", 1},
  };
  for (const auto& c : cases) {
    // An empty last leaves a text that ends in a line end, the one case here that must give no
    // message.
    read_outcome r = read(whole + "\n" + c.last);
    EXPECT_EQ(r.messages, c.messages) << c.label;
    EXPECT_EQ(r.months.size(), c.months) << c.label;
  }
  // The cut line is a month line: no warning of a file without one.
  read_outcome r = read(whole);
  EXPECT_EQ(r.messages,
            "f.txt:1: error: the last line has no line end: the file may be cut short\n");
  // Though each word of the line is there, the month is not taken: the text cannot show whether
  // its last word is complete.
  EXPECT_TRUE(r.months.empty());
}

TEST(GfzRead, BadLinesDoNotHideTheGoodOnes) {
  const std::string text = gfz_line("Jan", "1932", plain_days) + "\n" +
                           gfz_line("Feb", "1932", with(plain_days, 2, "30")) + "\n" +
                           gfz_line("Mar", "1932", plain_days) + "\n" + " Apr 1932 1 2 3\n";
  read_outcome r = read(text);
  EXPECT_EQ(r.messages,
            "f.txt:2: error: Q3 of Feb 1932 is 30, but Feb 1932 has 29 days\n"
            "f.txt:4: error: Apr 1932 has 3 days instead of 15 (Q1 to Q10, D1 to D5)\n");
  ASSERT_EQ(r.months.size(), 2u);
  EXPECT_EQ(r.months[0].days.month, 1);
  EXPECT_EQ(r.months[1].days.month, 3);
}

TEST(GfzRead, TextWithoutMonthLinesIsWarnedAbout) {
  // The empty text has no line end either, yet it must get this warning and not the error about a
  // cut last line.
  for (const std::string& text : {std::string(), gfz_head, std::string("YYYY MM Q1Q2Q3Q4Q5\n")}) {
    read_outcome r = read(text, "empty.txt");
    EXPECT_EQ(r.messages,
              "empty.txt: warning: no month line (a month name, a year and 15 days) in the file\n")
        << text;
    EXPECT_TRUE(r.months.empty());
  }
  // A month line that fails is still a month line: the file is not empty.
  read_outcome r = read(" Jan 1932\n");
  // The error stands alone, so the warning depends on month lines having been seen, not on months
  // having been read.
  EXPECT_EQ(r.messages,
            "f.txt:1: error: Jan 1932 has 0 days instead of 15 (Q1 to Q10, D1 to D5)\n");
}

// Pins: a GFZ list's ESC and BEL bytes, and a file name's line end, were
// echoed raw to the terminal in the quoted words of a message.
TEST(GfzMessage, QuotedBytesAndFileNamesAreEscaped) {
  // A doubled backslash in an expected text is one printed backslash: "\\x1b" stands for four
  // characters, not for the ESC byte. If the line end in the third file name were printed as it
  // is, one message would look like two. The byte 0xff cannot occur in UTF-8, so it is escaped
  // too.
  struct {
    const char* label;
    std::string file, line, message;
  } cases[] = {
      {"ESC in a day", "f.txt", gfz_line("Jan", "1932", with(plain_days, 2, "\x1b[2J")),
       "f.txt:1: error: Q3 of Jan 1932 is \"\\x1b[2J\", not a day (one or two digits, then "
       "A, K or * at most)\n"},
      {"BEL in a year", "f.txt", " Jan 19\a2 1",
       "f.txt:1: error: \"19\\x072\" after \"Jan\" is not a year of four digits\n"},
      {"a name that forges a line", "x\nf.txt:1: error: forged\x1b", " Jan",
       "x\\nf.txt:1: error: forged\\x1b:1: error: no year after \"Jan\"\n"},
      {"a byte that starts no UTF-8", "f\xff.txt", " Jan 1932",
       "f\\xff.txt:1: error: Jan 1932 has 0 days instead of 15 (Q1 to Q10, D1 to D5)\n"},
  };
  for (const auto& c : cases) {
    read_outcome r = read(c.line + "\n", c.file);
    EXPECT_EQ(r.messages, c.message) << c.label;
  }
}

// Months read from several texts, in the order given.
std::vector<gfz_month> read_all(const std::vector<std::pair<std::string, std::string>>& files) {
  // One list for all texts: the months stand in the order of the files and their lines, and the
  // merge keeps the first place by that order.
  std::vector<gfz_month> months;
  std::vector<diagnostic> messages;
  for (const auto& [name, text] : files) tovira::read_gfz(text, name, months, messages);
  EXPECT_EQ(all_lines(messages), "");
  return months;
}

// Six month lines give four months. January 1933 is in b.txt and a.txt with equal days; March 1933
// is in b.txt and in c.txt, where Q1 has a flag that reading drops. Both pairs agree, so no
// message is due.
TEST(GfzMerge, MonthsAreSortedAndTheSameMonthKeptOnce) {
  const std::vector<std::string> other =
      gfz_days({9, 8, 7, 6, 5, 4, 3, 2, 1, 11}, {30, 29, 28, 27, 26});
  std::vector<gfz_month> months = read_all({
      {"b.txt", gfz_line("Mar", "1933", plain_days) + "\n" + gfz_line("Jan", "1933", other) + "\n"},
      {"a.txt", gfz_line("Dec", "1932", plain_days) + "\n" + gfz_line("Jan", "1933", other) + "\n" +
                    gfz_line("Feb", "1933", plain_days) + "\n"},
      {"c.txt", gfz_line("Mar", "1933", with(plain_days, 0, "1K")) + "\n"},
  });
  std::vector<diagnostic> messages;
  std::vector<gfz_month> merged = tovira::merge_months(months, messages);
  EXPECT_EQ(all_lines(messages), "");
  ASSERT_EQ(merged.size(), 4u);
  // The year counts before the month, so December 1932 comes ahead of January 1933.
  const int want[4][2] = {{1932, 12}, {1933, 1}, {1933, 2}, {1933, 3}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(merged[i].days.year, want[i][0]) << i;
    EXPECT_EQ(merged[i].days.month, want[i][1]) << i;
  }
  // The first place given is kept.
  EXPECT_EQ(merged[1].place.file, "b.txt");
  EXPECT_EQ(merged[1].place.line, 2);
  EXPECT_EQ(merged[1].days.q[0], 9);
  EXPECT_EQ(merged[3].place.file, "b.txt");
  EXPECT_EQ(merged[3].place.line, 1);
}

// Two months agree if each rank holds the same day: swapping Q1 and Q2 is a conflict although the
// set of days is unchanged.
TEST(GfzMerge, TheSameMonthWithOtherDaysIsAnErrorNamingBothPlaces) {
  struct {
    const char* label;
    std::vector<std::string> days;
  } cases[] = {
      {"another day", with(plain_days, 14, "25")},
      {"the same days in another order", with(with(plain_days, 0, "2"), 1, "1")},
      {"a Q-day among Q6 to Q10 changed", with(plain_days, 7, "31")},
  };
  for (const auto& c : cases) {
    // The January of c.txt equals that of a.txt and must bring no second error. It would if the
    // conflicting month of b.txt had replaced the first one.
    std::vector<gfz_month> months = read_all({
        {"a.txt",
         gfz_line("Jan", "1932", plain_days) + "\n" + gfz_line("Feb", "1932", plain_days) + "\n"},
        {"b.txt", gfz_head + gfz_line("Jan", "1932", c.days) + "\n"},
        {"c.txt", gfz_line("Jan", "1932", plain_days) + "\n"},
    });
    std::vector<diagnostic> messages;
    std::vector<gfz_month> merged = tovira::merge_months(months, messages);
    EXPECT_EQ(all_lines(messages),
              "b.txt:5: error: Jan 1932 is given here with other days than at a.txt:1\n")
        << c.label;
    EXPECT_EQ(merged.size(), 2u) << c.label;
  }
}

// Takes a text through reading and merging to the check for gaps, which thus gets months sorted by
// date. Merge and check share one message list, so an unexpected message from the merge would show
// too.
std::string warnings_for(const std::string& text) {
  std::vector<gfz_month> months = read_all({{"q.txt", text}});
  std::vector<diagnostic> messages;
  std::vector<gfz_month> merged = tovira::merge_months(months, messages);
  tovira::warn_missing_months(merged, messages);
  return all_lines(messages);
}

// Gaps are measured against whole calendar years, so July 1950 alone gives one warning for the six
// months before it and one for the five after. A gap over the turn of a year is split by year:
// November 1932 to February 1933 gives two warnings, both naming October, the last month before
// the gap.
TEST(GfzCoverage, MissingMonthsAreWarnedAboutWithTheYearTheyCost) {
  // gfz_months lays out 4 head lines, then each month on its own line with a
  // blank line after June and December.
  struct {
    const char* label;
    std::string text, warnings;
  } cases[] = {
      {"whole years", gfz_months(1932, 1, 1933, 12), ""},
      {"one month", gfz_line("Jul", "1950", plain_days) + "\n",
       "q.txt:1: warning: Jan 1950 to Jun 1950 are missing before Jul 1950 here; tovira will "
       "refuse the year 1950\n"
       "q.txt:1: warning: Aug 1950 to Dec 1950 are missing after Jul 1950 here; tovira will "
       "refuse the year 1950\n"},
      {"December of the last year", gfz_months(2022, 1, 2022, 11),
       "q.txt:16: warning: Dec 2022 is missing after Nov 2022 here; tovira will refuse the year "
       "2022\n"},
      {"the start of the first year", gfz_months(1932, 3, 1932, 12),
       "q.txt:5: warning: Jan 1932 to Feb 1932 are missing before Mar 1932 here; tovira will "
       "refuse the year 1932\n"},
      {"a month within a year",
       gfz_head + gfz_line("Jan", "1940", plain_days) + "\n" + gfz_line("Mar", "1940", plain_days) +
           "\n" + gfz_months(1940, 4, 1940, 12),
       "q.txt:5: warning: Feb 1940 is missing after Jan 1940 here; tovira will refuse the year "
       "1940\n"},
      {"a whole year", gfz_months(1932, 1, 1932, 12) + gfz_months(1934, 1, 1934, 12),
       "q.txt:17: warning: Jan 1933 to Dec 1933 are missing after Dec 1932 here; tovira will "
       "refuse the year 1933\n"},
      {"across the turn of a year", gfz_months(1932, 1, 1932, 10) + gfz_months(1933, 3, 1933, 12),
       "q.txt:15: warning: Nov 1932 to Dec 1932 are missing after Oct 1932 here; tovira will "
       "refuse the year 1932\n"
       "q.txt:15: warning: Jan 1933 to Feb 1933 are missing after Oct 1932 here; tovira will "
       "refuse the year 1933\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(warnings_for(c.text), c.warnings) << c.label;
  std::vector<diagnostic> messages;
  // An empty list has no first or last year to measure from and must pass without a message.
  tovira::warn_missing_months({}, messages);
  EXPECT_TRUE(messages.empty());
}

TEST(GfzConvert, AllInputsMergedInQddOrder) {
  // May 1933 is in both inputs with the same days, so 25 month lines give 24 months. The later
  // year is given first, yet the result must begin with January 1932.
  tovira::qdd_conversion c = tovira::convert_gfz({
      {"late.txt", gfz_months(1933, 1, 1933, 12)},
      {"early.txt", gfz_months(1932, 1, 1932, 12) + gfz_months(1933, 5, 1933, 5)},
  });
  EXPECT_FALSE(c.failed);
  EXPECT_EQ(all_lines(c.messages), "");
  ASSERT_EQ(c.months.size(), 24u);
  for (size_t i = 0; i < 24; ++i) {
    // Position i counts months from January 1932: i = 13 gives year 1932 + 13 / 12 = 1933 and
    // month 13 % 12 + 1 = 2.
    EXPECT_EQ(c.months[i].year, 1932 + static_cast<int32_t>(i / 12)) << i;
    EXPECT_EQ(c.months[i].month, static_cast<int32_t>(i % 12 + 1)) << i;
  }
}

// Pins: inputs without a month line gave a QDD file of the header alone,
// which replaced a good one, with a warning only.
TEST(GfzConvert, NoMonthLineInAnyInputIsAnError) {
  const std::string none = "Quiet and disturbed days: see the tables.\n";
  // With no month from any input, what is a warning for one input among several becomes an error
  // for each, and the conversion fails.
  tovira::qdd_conversion c = tovira::convert_gfz({{"a.txt", none}, {"b.txt", gfz_head}});
  EXPECT_TRUE(c.failed);
  EXPECT_TRUE(c.months.empty());
  EXPECT_EQ(all_lines(c.messages),
            "a.txt: error: no month line (a month name, a year and 15 days) in the file\n"
            "b.txt: error: no month line (a month name, a year and 15 days) in the file\n");
  // One input with months is enough: the others stay warnings.
  c = tovira::convert_gfz({{"a.txt", none}, {"c.txt", gfz_months(1932, 1, 1932, 12)}});
  EXPECT_FALSE(c.failed);
  EXPECT_EQ(c.months.size(), 12u);
  EXPECT_EQ(all_lines(c.messages),
            "a.txt: warning: no month line (a month name, a year and 15 days) in the file\n");
}

// Pins: a list over the size limit was named as a file that cannot be read.
TEST(GfzConvert, AnInputOverTheLimitIsNamedSo) {
  // Both inputs come without text, and the load_problem beside it decides the message. Neither is
  // also told to lack month lines.
  tovira::qdd_conversion c =
      tovira::convert_gfz({{"big.txt", std::nullopt, tovira::load_problem::too_large},
                           {"gone.txt", std::nullopt, tovira::load_problem::unreadable}});
  EXPECT_TRUE(c.failed);
  EXPECT_EQ(all_lines(c.messages),
            "big.txt: error: larger than 64 MiB\n"
            "gone.txt: error: cannot be read (missing, unreadable or a folder)\n");
}

// Messages of reading come first, in input order, then those of the merge. So the conflict in
// b.txt stands after the warning about c.txt, though b.txt was given earlier.
TEST(GfzConvert, ErrorsComeInInputOrderAndHideTheCoverageWarnings) {
  tovira::qdd_conversion c = tovira::convert_gfz({
      {"a.txt", gfz_line("Jan", "1932", plain_days) + "\n" + " Feb 1932 1\n"},
      {"gone.txt", std::nullopt},
      {"b.txt", gfz_line("Jan", "1932", with(plain_days, 3, "31")) + "\n"},
      {"c.txt", "nothing here\n"},
  });
  // January 1932 is the one month read, so February to December are missing, yet no such warning
  // is expected: it would only follow from the errors.
  EXPECT_TRUE(c.failed);
  EXPECT_EQ(all_lines(c.messages),
            "a.txt:2: error: Feb 1932 has 1 day instead of 15 (Q1 to Q10, D1 to D5)\n"
            "gone.txt: error: cannot be read (missing, unreadable or a folder)\n"
            "c.txt: warning: no month line (a month name, a year and 15 days) in the file\n"
            "b.txt:1: error: Jan 1932 is given here with other days than at a.txt:1\n");
}

}  // namespace
