// The IAF reader on day blocks written here: every check of a day block and
// of the file, the rounding of the hourly words, and the same days handed
// over whatever the chunks it is fed in.
#include "convert/iaf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/formats.h"
#include "iaf_writer.h"
#include "input/data_kinds.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

// A word read from another day or element gives another number. Day 60, element 3, minute 1439 is
// 200000 + 30000 + 600 + 4 = 230604, as 1439 % 7 = 4.
int32_t minute_word(int doy, int e, int m) {
  return 200000 + 10000 * e + 10 * doy + m % 7;
}
// Day 60, element 3, hour 23 is 200000 + 30000 + 6000 + 23 = 236023. The day counts a hundredfold
// here and tenfold in the minute words, so the two kinds cannot be confused.
int32_t hour_word(int doy, int e, int h) {
  return 200000 + 10000 * e + 100 * doy + h;
}

// March 2015 (days 60 to 90) of TST, XYZG, version 2.10.
std::string march(const iaf_layout& l = {}, int first = 60, int last = 90) {
  // 2015 is no leap year, so day 60 is 1 March (31 + 28 + 1). A narrower range gives part of the
  // month.
  return iaf_file(l, first, last, minute_word, hour_word);
}

// Writes one line for each day handed over. Of the values it takes the first of the first element
// and the last of the fourth, for minutes and for hours, so a wrong start or stride within a block
// shows.
struct recording_sink : tovira::iaf_sink {
  std::string events;
  void day(const tovira::iaf_day& d) override {
    events += std::to_string(d.block) + " " + d.station + " " + std::to_string(d.year) + "-" +
              std::to_string(d.month) + "-" + std::to_string(d.day) + " " + d.orientation + " v" +
              std::to_string(d.version) + "/" + std::to_string(d.data_type) + " " +
              std::to_string(d.minute(0, 0)) + " " + std::to_string(d.minute(3, 1439)) + " " +
              std::to_string(d.hour(0, 0)) + " " + std::to_string(d.hour(3, 23)) + "\n";
  }
};

// Feeds the bytes in pieces of the given size, or in one piece for 0. The result has the day lines
// first and the messages after them, whenever they arose.
std::string read(const std::string& bytes, const std::string& name = "tst15mar.bin",
                 size_t chunk = 0) {
  recording_sink sink;
  std::vector<tovira::diagnostic> messages;
  tovira::iaf_reader reader(name, sink, messages);
  if (chunk == 0) chunk = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    reader.feed(std::string_view(bytes).substr(at, chunk));
  }
  // Has to follow the last piece: an empty file is fed nothing at all, so its error can come only
  // with this call.
  reader.finish();
  std::string out = sink.events;
  for (const tovira::diagnostic& d : messages) out += tovira::diagnostic_line(d);
  // Checks on each reading that the error count agrees with whether an error was printed.
  EXPECT_EQ(reader.errors() > 0, out.find(": error: ") != std::string::npos);
  return out;
}

// The last line of a reading: its one message.
std::string last_line(const std::string& out) {
  // Needs text that ends in a line end, and looks for the one before it. For "a\nb\n" end is 3,
  // start is 1 and the result is "b\n"; a single line is returned whole.
  const size_t end = out.size() - 1;
  const size_t start = out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1);
}

TEST(Iaf, ADayBlockAsWritten) {
  const std::string out = read(march());
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "1 TST 2015-3-1 XYZG v3/0 200600 230604 206000 236023\n");
  EXPECT_NE(out.find("31 TST 2015-3-31 XYZG v3/0 200900 230904 209000 239023\n"),
            std::string::npos);
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

TEST(Iaf, ChunksOfAnySizeReadAsTheWhole) {
  const std::string bytes = march({}, 60, 62);
  const std::string whole = read(bytes);
  // A day block is 23552 bytes. The sizes around it end a piece just before, at and just after the
  // end of a block, 1 and 7 cut through words, and 50000 brings more than two blocks at once.
  for (size_t chunk : {1u, 7u, 4096u, 23551u, 23552u, 23553u, 50000u}) {
    EXPECT_EQ(read(bytes, "tst15mar.bin", chunk), whole) << chunk;
  }
}

TEST(Iaf, TextWordsAreStrippedOnBothSides) {
  iaf_layout l;
  l.station = "tst ";  // 1.x pads at the end
  l.orientation = "HDZ ";
  l.version = 0;
  const std::string out = read(march(l, 60, 60), "other.bin");
  EXPECT_EQ(out.substr(0, 30), "1 TST 2015-3-1 HDZ v0/0 200600");
}

// Days missing at the start or end of the month are a warning; a day skipped between two blocks is
// an error, as a case further down shows. Day 61 is 2 March and day 70 is 11 March.
TEST(Iaf, FewerDaysThanTheMonthWarn) {
  EXPECT_EQ(last_line(read(march({}, 61, 70))),
            "tst15mar.bin: warning: 10 day blocks, from day 2 to 11, of a month of 31 days\n");
}

struct bad_case {
  const char* what;
  std::function<std::string()> bytes;
  std::string name;
  std::string message;  // the last line
};

// The index counts from 0, so index 1 is "day 2" in the messages. The new block is as long as the
// old one, so the others keep their places.
std::string with_block(int index, const std::string& block) {
  std::string b = march({}, 60, 62);
  b.replace(static_cast<size_t>(index) * 23552, 23552, block);
  return b;
}

std::string block_of(iaf_layout l, int doy) {
  return iaf_block(l, doy, minute_word, hour_word);
}

// A name such as tst15mar.bin claims a station, year and month, which are compared with the data
// whatever the folder, letter case or .gz ending. The name x.bin claims nothing, which keeps that
// check out of its cases.
TEST(Iaf, BadFilesAreRefusedNamingTheDay) {
  iaf_layout other_station, other_orientation, g_letters, quasi, v5, bad_station;
  other_station.station = " BOU";
  other_orientation.orientation = "HDZG";
  g_letters.orientation = "XYZQ";
  quasi.data_type = 1;
  v5.version = 5;
  bad_station.station = " T-T";
  iaf_layout y2016;
  y2016.year = 2016;
  const std::vector<bad_case> cases = {
      {"empty", [] { return std::string(); }, "tst15mar.bin",
       "tst15mar.bin: error: an empty file: no IAF day block\n"},
      {"cut short", [] { return march({}, 60, 61).substr(0, 23552 + 100); }, "tst15mar.bin",
       "tst15mar.bin: error: day 2: cut short: 100 bytes of a day block of 23552 (the file's "
       "size is not a whole number of days)\n"},
      {"station not a code", [&] { return with_block(0, block_of(bad_station, 60)); }, "x.bin",
       "x.bin: error: day 1: the station word \" T-T\" is not an IAGA code\n"},
      {"station changes", [&] { return with_block(1, block_of(other_station, 61)); }, "x.bin",
       "x.bin: error: day 2: the station BOU is not the first day's TST\n"},
      {"bad YYYYDDD",
       [&] {
         std::string b = march({}, 60, 61);
         // Places count in words of 4 bytes: 23552 / 4 = 5888 words make a block, so this is the
         // third word of the second block, its date. 2015 has no day 366.
         put_word(b, 5888 + 2, 2015366);
         return b;
       },
       "x.bin", "x.bin: error: day 2: the date word 2015366 is not a valid YYYYDDD\n"},
      {"day repeated", [&] { return with_block(2, block_of({}, 61)); }, "x.bin",
       "x.bin: error: day 3: day 2015061 does not follow the day before (2015061)\n"},
      {"day skipped", [&] { return with_block(2, block_of({}, 63)); }, "x.bin",
       "x.bin: error: day 3: day 2015063 does not follow the day before (2015061)\n"},
      {"out of order", [&] { return with_block(1, block_of({}, 59)); }, "x.bin",
       "x.bin: error: day 2: day 2015059 does not follow the day before (2015060)\n"},
      {"another year", [&] { return with_block(1, block_of(y2016, 61)); }, "x.bin",
       "x.bin: error: day 2: day 2016061 does not follow the day before (2015060)\n"},
      {"another month", [] { return iaf_file({}, 59, 60, minute_word, hour_word); }, "x.bin",
       "x.bin: error: day 2: a day of another month than the first day's\n"},
      {"orientation changes", [&] { return with_block(1, block_of(other_orientation, 61)); },
       "x.bin", "x.bin: error: day 2: the orientation HDZG is not the first day's XYZG\n"},
      {"letters", [&] { return with_block(0, block_of(g_letters, 60)); }, "x.bin",
       "x.bin: error: day 1: the orientation \"XYZQ\" is not 3 or 4 of the letters X Y Z H D F "
       "G\n"},
      {"version changes", [&] { return with_block(2, block_of(quasi, 62)); }, "x.bin",
       "x.bin: error: day 3: the format version or data type changes within the file\n"},
      {"unknown version", [&] { return with_block(0, block_of(v5, 60)); }, "x.bin",
       "x.bin: error: day 1: an unknown format version code 5 (0 to 4 are known)\n"},
      {"name's month", [] { return march(); }, "/in/TST15APR.BIN",
       "/in/TST15APR.BIN: error: day 1: the name says TST apr of a year ending in 15, the data "
       "TST mar 2015\n"},
      {"name's station", [] { return march(); }, "bou15mar.bin.gz",
       "bou15mar.bin.gz: error: day 1: the name says BOU mar of a year ending in 15, the data "
       "TST mar 2015\n"},
      {"name's year", [] { return march(); }, "tst16mar.bin",
       "tst16mar.bin: error: day 1: the name says TST mar of a year ending in 16, the data TST "
       "mar 2015\n"},
  };
  for (const bad_case& c : cases) {
    const std::string out = read(c.bytes(), c.name);
    EXPECT_EQ(last_line(out), c.message) << c.what << "\n" << out;
    // One fault, one message: the blocks after a bad one are not read.
    EXPECT_EQ(out.find(": error: "), out.rfind(": error: ")) << c.what;
  }
}

// Names not made of a station, two digits and a month make no claim to check: xyz is no month and
// xx no year.
TEST(Iaf, OtherNamesAreNotChecked) {
  for (const char* name : {"march.bin", "tst15xyz.bin", "a/b/whatever", "tstxxmar.bin"}) {
    EXPECT_EQ(read(march(), name).find("error"), std::string::npos) << name;
  }
}

TEST(Iaf, HourlyWordsToWdcValues) {
  struct value_case {
    int32_t word;
    char element;
    std::optional<int32_t> value;
  };
  // The words are tenths. H, X, Y, Z and F are rounded to whole units, halves away from zero:
  // 213055 gives 21306, -5 gives -1 and -4 gives 0. D keeps its tenths. The last word is the
  // smallest int32_t, where taking 5 off before dividing would overflow.
  const std::vector<value_case> cases = {
      {213056, 'H', 21306},
      {213055, 'H', 21306},
      {213054, 'H', 21305},
      {-5, 'X', -1},
      {-4, 'Y', 0},
      {-15, 'Z', -2},
      {-16, 'Z', -2},
      {15, 'F', 2},
      {5276, 'D', 5276},
      {-5275, 'D', -5275},
      {999999, 'X', std::nullopt},
      {888888, 'F', std::nullopt},
      {999999, 'D', std::nullopt},
      {-2147483647 - 1, 'X', -214748365},
  };
  for (const value_case& c : cases) {
    EXPECT_EQ(tovira::iaf_hourly_value(c.word, c.element), c.value) << c.word << c.element;
  }
  EXPECT_EQ(tovira::iaf_hundredths(-12345), -123450);
  EXPECT_EQ(tovira::iaf_hundredths(888888), std::nullopt);
}

TEST(Iaf, KnownByItsFirstWords) {
  const std::string b = march({}, 60, 60);
  EXPECT_TRUE(tovira::looks_like_iaf(b));
  std::string cdf = b;
  // The length is given because the bytes contain a zero, at which a plain C string would end.
  cdf.replace(0, 4, "\xcd\xf3\x00\x01", 4);
  EXPECT_FALSE(tovira::looks_like_iaf(cdf));
  std::string bad_date = b;
  // Word 2 holds the date, and there is no day 000.
  put_word(bad_date, 2, 2015000);
  EXPECT_FALSE(tovira::looks_like_iaf(bad_date));
  EXPECT_FALSE(tovira::looks_like_iaf(b.substr(0, 63)));
  EXPECT_FALSE(tovira::looks_like_iaf(" BOU is an IAGA-2002 header line, not IAF at all........."));
}

// The values handed to the sums, and what is said, when read_input reads a file.
struct value_sink : tovira::iaga_sink {
  // One entry for each row of values, from element X, where the test puts its odd words.
  std::vector<int64_t> first_column;
  void header(const tovira::iaga_header&) override {}
  void interval(tovira::sampling) override {}
  void values(const tovira::iaga_stamp&, const int64_t* v, size_t) override {
    first_column.push_back(v[0]);
  }
};

// A word from 88888.0 on that is neither 888888 nor 999999 counts as the
// same value of an IAGA-2002 file does, and is told once per file, as there.
TEST(Iaf, WordsFromTheMarkersOnThatAreNoMarkersWarnOnce) {
  struct odd_case {
    int32_t word;
    int64_t handed;      // to the sums, in hundredths
    const char* counts;  // what the warning says it counts as; nullptr: no warning
  };
  // Words are tenths and the sums take hundredths, so 888879 is handed over as 8888790. It passes
  // as an ordinary value; 888880 and 999990 begin the two ranges that warn.
  const std::vector<odd_case> cases = {
      {888888, tovira::not_observed_at, nullptr},
      {999999, tovira::missing_at, nullptr},
      {888879, 8888790, nullptr},
      {888880, 8888800, "not observed, as every value from 88888 on"},
      {900000, 9000000, "not observed, as every value from 88888 on"},
      {999990, 9999900, "missing, as every value from 99999 on"},
      {2000000, 20000000, "missing, as every value from 99999 on"},
  };
  for (const bool from_minutes : {true, false}) {
    for (const odd_case& c : cases) {
      SCOPED_TRACE(std::to_string(c.word) + (from_minutes ? " minute" : " hourly"));
      // Days 2 and 3 hold the word in element X: minute 125 (hour 2), then minute 0.
      const auto minute = [&](int doy, int e, int m) {
        return e == 0 && ((doy == 61 && m == 125) || (doy == 62 && m == 0)) ? c.word : 200000;
      };
      const auto hour = [&](int doy, int e, int h) {
        return e == 0 && ((doy == 61 && h == 2) || (doy == 62 && h == 0)) ? c.word : 200000;
      };
      tovira_test::scratch_dir dir;
      // The name agrees with the station, year and month of the data, so the name check adds no
      // error.
      const std::string path = (dir / "tst15mar.bin").string();
      tovira_test::write_file(path, iaf_file({}, 60, 90, minute, hour));
      value_sink sink;
      std::vector<tovira::diagnostic> messages;
      tovira::file_kind kind = tovira::file_kind::unknown;
      tovira::read_options options;
      options.from_minutes = from_minutes;
      const std::string problem = tovira::read_input(
          path, sink, options, messages, kind, [] { return true; }, 1 << 16, nullptr);
      EXPECT_EQ(problem, "");
      // One row a minute for both sources: hourly words, too, must arrive as minute rows.
      ASSERT_EQ(sink.first_column.size(), 31u * 1440u);
      // Day 2 starts at row 1440. The minute word is looked for in its own row, 125, the word of
      // hour 2 in the first row of that hour, 120.
      const size_t at = 1440 + (from_minutes ? 125 : 120);
      EXPECT_EQ(sink.first_column[at], c.handed);
      // The second odd word is handed over like the first, though only the first is told.
      EXPECT_EQ(sink.first_column[2 * 1440], c.handed);
      if (c.counts == nullptr) {
        // gtest evaluates what follows the check only when it fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(messages.empty()) << tovira::diagnostic_line(messages.front());
        continue;
      }
      ASSERT_EQ(messages.size(), 1u);
      // Prints the tenths with two decimals: 888880 gives "88888.00".
      const std::string value =
          std::to_string(c.word / 10) + "." + std::to_string(c.word % 10) + "0";
      EXPECT_EQ(tovira::diagnostic_line(messages[0]),
                path + ": warning: day 2: the " + (from_minutes ? "minute" : "hourly") + " value " +
                    value + " of X at minute " + (from_minutes ? "125" : "120") +
                    " is neither of the markers 888888 and 999999 but counts as " + c.counts +
                    " (later ones of this file are not told)\n");
    }
  }
}

}  // namespace
