// WDC hourly records: the first-record check, the decoding into series and
// the gap filling, on made-up records and on real observatory files.
#include "input/wdc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "input/files.h"
#include "support/fatal.h"
#include "support/numbers.h"
#include "support/search.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using tovira::hourly_series;
using tovira::missing_value;
using tovira::year_series;
using tovira_test::capture;
using tovira_test::flat_hours;
using tovira_test::outcome;
using tovira_test::with_hour;
using tovira_test::fs::path;

// The decoder stores a missing hour as this number, so the expected tables can compare it with ==.
// A present value that scales to the same number cannot be told apart from it.
constexpr float M = missing_value;
enum series_index { X, Y, Z, F, H, D, I };

// The defaults give 1 January 2001, the same year that decode() below assumes, so a test that sets
// neither gets day 1 of the file year.
std::string record(char letter, int base, const std::array<int, 24>& hours, int month = 1,
                   int day = 1, int year = 2001, const std::string& station = "ABC") {
  return tovira_test::wdc_record(station, year, month, letter, day, base, hours);
}

// with_hour counts hours from 1, unlike tovira::hour_field, which counts from 0. Each pass works
// on the result of the last, so all 24 fields end up holding the same text, which must be four
// characters wide to keep the columns in place.
std::string with_all_hours(std::string rec, const std::string& field) {
  for (int h = 1; h <= 24; ++h) rec = with_hour(rec, h, field);
  return rec;
}

// The line list of a file that ends with a line end.
std::vector<std::string> file_of(std::vector<std::string> records) {
  // The empty entry stands for what follows the final line end. The decoder leaves the last entry
  // of its list alone, so without this one the last real record would be dropped.
  records.push_back("");
  return records;
}

// Decodes lines that the test expects to be accepted. The check is not fatal: if the decoder
// quits, the test is marked as failed but goes on with the empty series, so callers that index
// into the result should assert its size first.
year_series decode(const std::vector<std::string>& lines, int32_t year = 2001) {
  year_series s;
  const outcome r =
      capture([&] { s = tovira::decode_wdc(tovira_test::views(lines), "t.wdc", year); });
  EXPECT_FALSE(r.quit) << r.out;
  return s;
}

std::vector<float> repeated(float v, size_t n = 24) {
  return std::vector<float>(n, v);
}

// --- check_wdc ----------------------------------------------------------------

TEST(CheckWdc, AcceptsAFileWithACompleteFirstRecordAndALineEnd) {
  const std::string rec = record('X', 100, flat_hours(5), 1, 1, 1995, "NGK");
  std::string short_year = rec;
  // The century stands at offsets 14 and 15, away from the two year digits at 3 and 4. The two
  // pairs are read as one number, so a blank century before "95" gives the year 95, not 1995.
  short_year.replace(14, 2, "  ");
  std::string blank_station = rec;
  blank_station.replace(0, 3, "A  ");
  struct row {
    const char* what;
    std::vector<std::string> lines;
    std::string station;
    int32_t year;
  };
  // A first record needs 120 characters of any kind: 119 and a carriage return are enough, and
  // extra ones do no harm. The short second line passes because check_wdc stops after the first
  // record; decode_wdc would reject it if another entry followed.
  const row rows[] = {
      {"one record", file_of({rec}), "NGK", 1995},
      {"blank century", file_of({short_year}), "NGK", 95},
      {"blanks kept in the code", file_of({blank_station}), "A  ", 1995},
      {"119 characters and a carriage return", file_of({rec.substr(0, 119) + "\r"}), "NGK", 1995},
      {"a long first record", file_of({rec + "extra"}), "NGK", 1995},
      {"only the first record is looked at", file_of({rec, "short"}), "NGK", 1995},
      {"year 2005", file_of({record('X', 100, flat_hours(5), 1, 1, 2005, "ESK")}), "ESK", 2005},
  };
  for (const row& r : rows) {
    tovira::wdc_identity id;
    const outcome o =
        capture([&] { id = tovira::check_wdc(tovira_test::views(r.lines), "a.wdc"); });
    EXPECT_FALSE(o.quit) << r.what;
    // Acceptance is silent on both streams.
    EXPECT_EQ(o.out + o.err, "") << r.what;
    EXPECT_EQ(id.station_code, r.station) << r.what;
    EXPECT_EQ(id.file_year, r.year) << r.what;
  }
}

// Pins: a station code holding "/" ("../", say) made report names outside OUT_DIR.
TEST(CheckWdc, RejectsAFileWithoutACompleteFirstRecord) {
  const std::string rec = record('X', 100, flat_hours(5));
  // Works on a copy, so rec stays valid for the other rows. The code must be three characters long
  // or the later columns would shift. The row with a NUL needs the s suffix, because a plain
  // string literal would end at the NUL and give two characters.
  auto station = [&](const std::string& code) { return std::string(rec).replace(0, 3, code); };
  struct row {
    const char* what;
    std::vector<std::string> lines;
  };
  // A record counts as complete when another entry follows it. That is why {rec} alone is refused
  // although its 120 characters are all there, while the same record passed through file_of is
  // accepted.
  const row rows[] = {
      {"empty file", {""}},
      {"no entry at all", {}},
      {"one record without a line end", {rec}},
      {"first line of 119 characters", file_of({rec.substr(0, 119)})},
      {"first line empty", file_of({"", rec})},
      {"slash in the station code", file_of({station("A/B")})},
      {"slash first", file_of({station("/AB")})},
      {"NUL in the station code", file_of({station("AB\0"s)})},
  };
  for (const row& r : rows) {
    const outcome o =
        capture([&] { tovira::check_wdc(tovira_test::views(r.lines), "bad1995.wdc"); });
    EXPECT_TRUE(o.quit) << r.what;
    EXPECT_EQ(o.status, 1) << r.what;
    // The message goes to standard output and standard error stays empty, so both streams are
    // compared.
    EXPECT_EQ(o.out, tovira_test::not_correct_wdc("bad1995.wdc")) << r.what;
    EXPECT_EQ(o.err, "") << r.what;
    // The same rule, for a caller that goes on: the fault and its message.
    const tovira::wdc_problem p = tovira::first_wdc_problem(tovira_test::views(r.lines));
    // The expected fault is taken from the wording of the row: "station code" or "slash" in its
    // name means a bad code, and other names mean that there is no first record. Rewording a row,
    // or adding one, can therefore change what is expected of it.
    const bool code = std::string(r.what).find("station code") != std::string::npos ||
                      std::string(r.what).find("slash") != std::string::npos;
    EXPECT_EQ(p.fault,
              code ? tovira::wdc_fault::bad_station_code : tovira::wdc_fault::no_first_record)
        << r.what;
    EXPECT_EQ(tovira::wdc_fault_message("bad1995.wdc", p), o.out) << r.what;
  }
}

// Runs `run` in a death test with standard output sent to a file, and gives
// what it wrote there.
std::string stdout_of_exit(const std::function<void()>& run) {
  // EXPECT_EXIT runs its statement in a child process, so the output cannot come back through a
  // variable. The child writes to a file in the scratch directory, and the parent reads it before
  // dir goes out of scope. The pattern "^$" demands an empty standard error, and a failed freopen
  // aborts, which does not match exit status 1.
  tovira_test::scratch_dir dir;
  const std::string out = (dir / "out").string();
  EXPECT_EXIT(
      {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::abort();
        run();
      },
      ::testing::ExitedWithCode(1), "^$");
  return tovira_test::read_file(out);
}

TEST(CheckWdc, ARejectionExitsWithOneAndNothingOnStandardError) {
  EXPECT_EQ(stdout_of_exit([] { tovira::check_wdc({std::string_view()}, "e.wdc"); }),
            tovira_test::not_correct_wdc("e.wdc"));
}

// --- decode_wdc: values -------------------------------------------------------

// Records whose 24 hours all hold the same field, so that gap filling leaves
// a missing hour as it is.
TEST(DecodeWdc, StoresEachFieldByItsElement) {
  struct row {
    char letter;
    int base;
    std::string field;
    series_index series;
    float value;
  };
  // Intensities come to base * 100 + field, with the field read as an integer: 480 and "-123" give
  // 48000 - 123 = 47877, and 10 and "12.9" give 1000 + 12 = 1012. Angles come to field / 600 +
  // base, with the field read as a decimal number: 5 and "12e3" give 20 + 5 = 25. Letters count in
  // either case.
  const row rows[] = {
      {'X', 480, " 123", X, 48123.0f},
      {'X', 480, "-123", X, 47877.0f},
      {'X', 480, "9999", X, M},  // tested before the base is applied
      {'X', 0, "0012", X, 12.0f},
      {'X', 10, "12.9", X, 1012.0f},
      {'X', 10, " 2.5", X, 1002.0f},
      {'X', 480, "  -0", X, 48000.0f},
      {'X', 99, "  99", X, M},  // present, but equal to the missing value
      {'x', 480, " 123", X, 48123.0f},
      {'Y', -43, "4547", Y, 247.0f},
      {'y', -43, "-457", Y, -4757.0f},
      {'Z', 404, "4501", Z, 44901.0f},
      {'z', 404, "9999", Z, M},
      {'F', 534, " 544", F, 53944.0f},
      {'f', -922, "9999", F, M},
      {'H', 168, " 502", H, 17302.0f},
      {'h', 168, "  -2", H, 16798.0f},
      {'D', 5, " 123", D, 123.0f / 600.0f + 5.0f},
      {'D', -3, "-123", D, -123.0f / 600.0f + -3.0f},
      {'D', 5, "9999", D, M},
      {'D', 5, " 2.5", D, 2.5f / 600.0f + 5.0f},
      {'D', 5, "12e3", D, 12000.0f / 600.0f + 5.0f},
      {'D', -6, " -99", D, -99.0f / 600.0f + -6.0f},
      // Rounded to float after the division and again after the addition:
      // 3.34000015, where one rounding of the exact value gives 3.33999991.
      {'D', 5, "-996", D, -996.0f / 600.0f + 5.0f},
      {'d', 5, " 123", D, 123.0f / 600.0f + 5.0f},
      {'I', 60, "  60", I, 60.0f / 600.0f + 60.0f},
      {'i', 60, "9999", I, M},
      // A field of white space holds no number: a missing hour for every element.
      {'X', 480, "    ", X, M},
      {'Y', -43, "    ", Y, M},
      {'Z', 404, "  \r ", Z, M},
      {'F', 480, "    ", F, M},
      {'H', 480, " \t  ", H, M},
      {'D', 5, "    ", D, M},
      {'I', 5, "\t   ", I, M},
  };
  for (const row& r : rows) {
    const std::string rec = with_all_hours(record(r.letter, r.base, flat_hours(0)), r.field);
    const year_series s = decode(file_of({rec}));
    // The other six series are looked at too, so a record that also landed in a wrong series would
    // fail here.
    for (int e = X; e <= I; ++e) {
      if (e == r.series) {
        EXPECT_EQ(s[e].values, repeated(r.value)) << r.letter << " " << r.base << " " << r.field;
      } else {
        EXPECT_TRUE(s[e].values.empty()) << r.letter << " element " << e;
      }
    }
  }
}

// The decoder reads plain fields ("  12", "-123") in a pass of its own; every
// field must still give what the number readers give.
// The date and base fields of a record read as str2int reads them, whatever
// they hold: every two-character text over the alphabet in the month and day,
// every four-character one in the base and the year's columns.
TEST(RecordFields, ReadEveryFieldAsStr2int) {
  // Besides signs, digits, a point and an exponent, the alphabet holds "/" and ":", the neighbours
  // of "0" and "9" in ASCII, which catch a digit test that is off by one. "\xff" is negative where
  // char is signed. The 14 characters give 14^4 = 38416 texts.
  const std::string alphabet = " -+0159.ex\t/:\xff";
  const std::string rec = record('X', 480, flat_hours(0));
  const size_t a = alphabet.size();
  for (size_t n = 0; n < a * a * a * a; ++n) {
    std::string f;
    // Takes the digits of n in base a, lowest first, as indexes into the alphabet, so the count
    // from 0 to a^4 - 1 yields each four-character text once.
    for (size_t k = 0, rest = n; k < 4; ++k, rest /= a) f += alphabet[rest % a];
    std::string line = rec;
    line.replace(16, 4, f);               // base
    // The first half of f goes into the century and the second half into the year digits, so the
    // year read from the two places must equal str2int of the whole of f. The element letter at
    // offset 7, between month and day, is left as it is.
    line.replace(14, 2, f.substr(0, 2));  // century
    line.replace(3, 2, f.substr(2, 2));   // year in the century
    line.replace(5, 2, f.substr(0, 2));   // month
    line.replace(8, 2, f.substr(2, 2));   // day
    const tovira::wdc_fields got = tovira::record_fields(line);
    // ASSERT stops at the first difference; EXPECT could print a failure for tens of thousands of
    // texts.
    ASSERT_EQ(got.base, tovira::str2int(f)) << "[" << f << "]";
    ASSERT_EQ(got.year, tovira::str2int(f)) << "[" << f << "]";
    ASSERT_EQ(got.month, tovira::str2int(f.substr(0, 2))) << "[" << f << "]";
    ASSERT_EQ(got.day, tovira::str2int(f.substr(2, 2))) << "[" << f << "]";
  }
}

TEST(DecodeWdc, EveryShortFieldDecodesAsTheNumberReadersReadIt) {
  const std::string alphabet = " -+0159.ex\t/:\xff";
  std::vector<std::string> fields;
  for (size_t n = 0; n < alphabet.size() * alphabet.size() * alphabet.size() * alphabet.size();
       ++n) {
    std::string f;
    for (size_t k = 0, rest = n; k < 4; ++k, rest /= alphabet.size())
      f += alphabet[rest % alphabet.size()];
    fields.push_back(f);
  }
  std::vector<std::string> lines;
  for (const std::string& f : fields) {
    // Each text gets one X record and one D record, in the same order as fields. The hours of text
    // i therefore start at 24 * i in both series, which the comparison below relies on.
    lines.push_back(with_all_hours(record('X', 480, flat_hours(0)), f));
    lines.push_back(with_all_hours(record('D', 0, flat_hours(0)), f));
  }
  lines.emplace_back();
  const year_series s = decode(lines);
  ASSERT_EQ(s[X].values.size(), 24 * fields.size());
  ASSERT_EQ(s[D].values.size(), 24 * fields.size());
  // Comparing bits is stricter than ==, which takes 0 and -0 for equal.
  auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    bool blank = tovira::is_blank(f);
    int32_t n = tovira::str2int(f);
    float x = tovira::str2flo(f);
    // The missing mark is tested on the raw field, before the base: as an integer for the
    // intensity and as a float for the angle. The two readers can differ on one text, as with
    // "9.5", which is 9 for X and 9.5 for D.
    float intensity = blank || n == 9999 ? M : static_cast<float>(48000 + n);
    // Adding the base of 0 is not idle: it turns a -0 from the division into +0, and the bits
    // would differ without it.
    float angle = blank || x == 9999.0f ? M : x / 600.0f + 0.0f;
    // Gaps are filled, so a missing hour shows the hour before it.
    if (intensity == M || angle == M) continue;
    EXPECT_EQ(bits(s[X].values[24 * i]), bits(intensity)) << "[" << f << "]";
    EXPECT_EQ(bits(s[D].values[24 * i]), bits(angle)) << "[" << f << "]";
  }
}

// Fields are read several at a time: each hour of a record is read as its
// own field, whatever its neighbours are. Records of mixed fields, plain and
// not, in every position of the record.
TEST(DecodeWdc, EveryHourIsReadOnItsOwnAmongOtherFields) {
  // The texts mix plain and unplain fields, signs apart from their digits, and both forms of a
  // missing hour. "\xff" and "123" are separate literals because a hex escape runs on through the
  // digits after it and would swallow them.
  const std::vector<std::string> kinds = {"  12",
                                          "-123",
                                          "9999",
                                          "  -0",
                                          "12ab",
                                          "    ",
                                          " 1 2",
                                          "1234",
                                          "  -5",
                                          "+  7",
                                          "- 12",
                                          "0007",
                                          "\xff"
                                          "123",
                                          " 9.5"};
  // The fixed seed makes a failure repeatable with the same library. Another standard library may
  // draw other fields from it, which does no harm, since the expected values are worked out from
  // the fields kept in chosen.
  std::mt19937 random(22);
  std::uniform_int_distribution<size_t> pick(0, kinds.size() - 1);
  std::vector<std::string> lines;
  std::vector<std::array<std::string, 24>> chosen;
  for (int r = 0; r < 400; ++r) {
    std::array<std::string, 24> fields;
    // The X and D records of a round carry the same 24 fields, so one entry in chosen serves both:
    // hour h of round r is at 24 * r + h in either series.
    std::string x = record('X', 480, flat_hours(0)), d = record('D', 3, flat_hours(0));
    for (int h = 0; h < 24; ++h) {
      fields[static_cast<size_t>(h)] = kinds[pick(random)];
      x = with_hour(x, h + 1, fields[static_cast<size_t>(h)]);
      d = with_hour(d, h + 1, fields[static_cast<size_t>(h)]);
    }
    lines.push_back(x);
    lines.push_back(d);
    chosen.push_back(fields);
  }
  lines.emplace_back();
  const year_series s = decode(lines);
  for (size_t r = 0; r < chosen.size(); ++r) {
    for (size_t h = 0; h < 24; ++h) {
      const std::string& f = chosen[r][h];
      // The value of a missing hour depends on its neighbours after the gap filling, so it says
      // nothing about how the field itself was read.
      if (tovira::is_blank(f) || tovira::str2int(f) == 9999) continue;  // filled
      const float intensity = static_cast<float>(48000 + tovira::str2int(f));
      const float angle = tovira::str2flo(f) / 600.0f + 3.0f;
      EXPECT_EQ(std::bit_cast<uint32_t>(s[X].values[24 * r + h]),
                std::bit_cast<uint32_t>(intensity))
          << "record " << r << ", hour " << h << ": [" << f << "]";
      EXPECT_EQ(std::bit_cast<uint32_t>(s[D].values[24 * r + h]), std::bit_cast<uint32_t>(angle))
          << "record " << r << ", hour " << h << ": [" << f << "]";
    }
  }
}

// A field is plain when it is blank or one number that fills it: an
// integer, or for the angles any decimal number. Other fields are read by
// their first characters.
TEST(HourField, PlainFieldsAreBlankOrOneNumberThatFillsThem) {
  struct row {
    const char* field;
    bool angle, blank, plain;
    float number;
  };
  // Plain concerns the form and number the value, and they vary freely: "12  " reads as 12 but is
  // not plain, because the number must end in the last column. "12.5" is plain for an angle, while
  // for an intensity it reads as 12 and is not. A blank field gives 0, so blank must be tested
  // before number is used.
  const row rows[] = {
      {"  12", false, false, true, 12},   {"-123", false, false, true, -123},
      {"9999", false, false, true, 9999}, {"  -0", false, false, true, 0},
      {"  +5", false, false, true, 5},    {"    ", false, true, true, 0},
      {"\t   ", false, true, true, 0},    {"12ab", false, false, false, 12},
      {"abcd", false, false, false, 0},   {" 1 2", false, false, false, 1},
      {"12  ", false, false, false, 12},  {"   -", false, false, false, 0},
      {"12.5", false, false, false, 12},  {"12.5", true, false, true, 12.5f},
      {" -.5", true, false, true, -0.5f}, {" 1e2", true, false, true, 100},
      {"  12", true, false, true, 12},    {"    ", true, true, true, 0},
      {"1.2.", true, false, false, 1.2f}, {" 1e ", true, false, false, 0},
      {"12ab", true, false, false, 12},   {"9999", true, false, true, 9999},
  };
  for (const row& r : rows) {
    const tovira::hour_field_reading h = tovira::read_hour_field(r.field, r.angle);
    const std::string what = std::string("[") + r.field + "] " + (r.angle ? "angle" : "intensity");
    EXPECT_EQ(h.blank, r.blank) << what;
    EXPECT_EQ(h.plain, r.plain) << what;
    EXPECT_EQ(h.number, r.number) << what;
  }
}

// The decoder's hourly fields lie where the record layout puts them (and
// where the test records are built): hour h from column 21 + 4 h.
TEST(HourField, EachHourAtItsColumns) {
  // Columns count from 1, as in the record layout, and so the substr below subtracts 1. The last
  // hour starts at 21 + 4 * 23 = 113 and ends at column 116.
  EXPECT_EQ(tovira::hour_column(0), 21u);
  EXPECT_EQ(tovira::hour_column(23), 113u);
  const std::string rec = record('X', 100, flat_hours(5));
  for (int32_t h = 0; h < 24; ++h) {
    // The marks run from "ab10" to "ab33": four characters each and all different, so reading a
    // neighbour's field or shifting by one column would show.
    const std::string marked = with_hour(rec, h + 1, "ab" + std::to_string(10 + h));
    EXPECT_EQ(tovira::hour_field(marked, h), "ab" + std::to_string(10 + h));
    EXPECT_EQ(marked.substr(tovira::hour_column(h) - 1, tovira::wdc_hour_width),
              "ab" + std::to_string(10 + h));
  }
}

TEST(HourField, FirstUnplainHourOfARecord) {
  const std::string rec = record('X', 100, flat_hours(5));
  EXPECT_EQ(tovira::first_unplain_hour(rec, false), -1);
  EXPECT_EQ(tovira::first_unplain_hour(with_hour(rec, 24, "    "), false), -1);
  // The result is an index from 0, or -1 if there is none. Hours 9 and 3 are both marked, the
  // later one first, and hour 3 comes back as 2: the place in the record decides.
  EXPECT_EQ(tovira::first_unplain_hour(with_hour(with_hour(rec, 9, "1 2 "), 3, "  x "), false), 2);
  EXPECT_EQ(tovira::first_unplain_hour(with_hour(rec, 24, "12ab"), false), 23);
  // The angle flag alone changes the answer for this record, so callers must pass the kind of its
  // element.
  const std::string decimal = with_hour(rec, 7, "12.5");
  EXPECT_EQ(tovira::first_unplain_hour(decimal, false), 6);
  EXPECT_EQ(tovira::first_unplain_hour(decimal, true), -1);
  // Characters past the 24 hourly fields are not looked at.
  EXPECT_EQ(tovira::first_unplain_hour(rec.substr(0, 116) + "abcd", false), -1);
}

TEST(DecodeWdc, HoursAreAppendedInColumnOrder) {
  std::array<int, 24> hours;
  // The values climb from -100 to 130 without a repeat, so two hours swapped by the decoder would
  // be noticed. Hour 0 of Z is 30000 - 100 = 29900.
  for (int h = 0; h < 24; ++h) hours[h] = 10 * h - 100;
  const year_series s = decode(file_of({record('Z', 300, hours), record('D', 2, hours)}));
  ASSERT_EQ(s[Z].values.size(), 24u);
  ASSERT_EQ(s[D].values.size(), 24u);
  for (int h = 0; h < 24; ++h) {
    EXPECT_EQ(s[Z].values[h], static_cast<float>(30000 + hours[h])) << h;
    EXPECT_EQ(s[D].values[h], static_cast<float>(hours[h]) / 600.0f + 2.0f) << h;
  }
}

TEST(DecodeWdc, EveryRecordGivesItsDayOfTheFileYear) {
  struct row {
    const char* what;
    int month, day, record_year;
    int32_t day_number;
  };
  // The day number comes from the record's month and day but from the year of the file. In 2023, 1
  // March is 31 + 28 + 1 = 60, also for a record dated 2024, whose own leap year would give 61.
  // Dates outside the calendar are counted on, not refused: month 13 starts at 365 + 1 = 366, and
  // day 0 gives 0.
  const row rows[] = {
      {"1 January", 1, 1, 2023, 1},
      {"1 March", 3, 1, 2023, 60},
      {"31 December", 12, 31, 2023, 365},
      {"a record of the next year keeps the file year", 3, 1, 2024, 60},
      {"a record of the year before", 12, 31, 2020, 365},
      {"month 13", 13, 1, 2023, 366},
      {"day 0", 1, 0, 2023, 0},
      {"day 32 of January", 1, 32, 2023, 32},
  };
  // The first record fixes the file year at 2023. It is an H record so that the X series holds
  // just the rows above and index k fits both.
  std::vector<std::string> records = {record('H', 200, flat_hours(1), 1, 1, 2023)};
  for (const row& r : rows) {
    records.push_back(record('X', 200, flat_hours(1), r.month, r.day, r.record_year));
  }
  const std::vector<std::string> lines = file_of(records);
  tovira::wdc_identity id;
  ASSERT_FALSE(capture([&] { id = tovira::check_wdc(tovira_test::views(lines), "t.wdc"); }).quit);
  ASSERT_EQ(id.file_year, 2023);
  const year_series s = decode(lines, id.file_year);
  ASSERT_EQ(s[X].values.size(), 24 * std::size(rows));
  ASSERT_EQ(s[X].days.size(), std::size(rows));
  for (size_t k = 0; k < std::size(rows); ++k) {
    EXPECT_EQ(s[X].days[k], rows[k].day_number) << rows[k].what;
  }
}

TEST(DecodeWdc, AMonthPaddedWithABlankIsRead) {
  std::string rec = record('Z', 200, flat_hours(1), 2, 3);
  rec.replace(5, 2, " 2");
  const year_series s = decode(file_of({rec}));
  // 3 February is day 31 + 3 = 34.
  EXPECT_EQ(s[Z].days, std::vector<int32_t>{34});
}

TEST(DecodeWdc, RecordsGoToTheSeriesOfTheirLetter) {
  const auto rec = [](char letter) { return record(letter, 100, flat_hours(1)); };
  const std::vector<std::string> lines =
      file_of({rec('X'), rec('G'), rec('y'), rec(' '), rec('X'), rec('d'), rec('?'), rec('I'),
               rec('i'), rec('h'), rec('f'), rec('z')});
  const year_series s = decode(lines);
  const size_t records[7] = {2, 1, 1, 1, 1, 1, 2};  // X Y Z F H D I
  for (int e = X; e <= I; ++e) {
    EXPECT_EQ(s[e].values.size(), 24 * records[e]) << e;
    EXPECT_EQ(s[e].days.size(), records[e]) << e;
  }
}

TEST(DecodeWdc, SkippedLettersAddNothing) {
  // A file made up of unknown letters is accepted: decode() checks that nothing quits, and the
  // series simply stay empty.
  const year_series s =
      decode(file_of({record('G', 100, flat_hours(1)), record(' ', 100, flat_hours(1)),
                      record('K', 100, flat_hours(1))}));
  for (int e = X; e <= I; ++e) EXPECT_TRUE(s[e].values.empty() && s[e].days.empty()) << e;
}

// --- decode_wdc: which lines are decoded ---------------------------------------

TEST(DecodeWdc, TheLastEntryIsNeverDecoded) {
  const std::string a = record('X', 100, flat_hours(1));
  const std::string b = record('X', 200, flat_hours(2));
  std::vector<float> both = repeated(10001.0f);
  both.insert(both.end(), 24, 20002.0f);
  struct row {
    const char* what;
    std::vector<std::string> lines;
    std::vector<float> x;
  };
  // The last entry is neither decoded nor measured. So {a, b} yields just a, whose hours are 100 *
  // 100 + 1 = 10001, and "short" in last place is ignored where it would be refused further up.
  const row rows[] = {
      {"two records and a line end", {a, b, ""}, both},
      {"last record without a line end", {a, b}, repeated(10001.0f)},
      {"a short last line without a line end", {a, "short"}, repeated(10001.0f)},
      {"a single entry", {a}, {}},
      {"no entry", {}, {}},
  };
  for (const row& r : rows) EXPECT_EQ(decode(r.lines)[X].values, r.x) << r.what;
}

TEST(DecodeWdc, RejectsADecodedLineShorterThan120Characters) {
  const std::string rec = record('X', 100, flat_hours(1));
  const std::string g = record('G', 100, flat_hours(1));
  struct row {
    const char* what;
    std::vector<std::string> lines;
    int line;  // 0: accepted
  };
  // Lines count from 1. In {rec, rec, "", ""} the last entry is the end of the text, which makes
  // the blank third one a line to decode and too short. The short G record shows that the length
  // is tested before the letter is looked at.
  const row rows[] = {
      {"119 characters further on", file_of({rec, rec, rec.substr(0, 119), rec}), 3},
      {"blank line between records", file_of({rec, "", rec}), 2},
      {"second line end at the end", {rec, rec, "", ""}, 3},
      {"short first line", file_of({rec.substr(0, 119)}), 1},
      {"short record of a skipped letter", file_of({rec, g.substr(0, 100)}), 2},
      {"the first short line is named", file_of({rec, "x", "y"}), 2},
      {"carriage return counts", file_of({rec, rec.substr(0, 119) + "\r"}), 0},
      {"longer lines", file_of({rec + "\r", rec + "  trailing"}), 0},
      {"exactly 120", file_of({rec, rec}), 0},
  };
  for (const row& r : rows) {
    const outcome o =
        capture([&] { tovira::decode_wdc(tovira_test::views(r.lines), "odd2001.wdc", 2001); });
    // The same rule, for a caller that goes on; the tool tests the first
    // record before it decodes, so a short first line is that fault.
    const tovira::wdc_problem p = tovira::first_wdc_problem(tovira_test::views(r.lines));
    if (r.line == 1) {
      EXPECT_EQ(p.fault, tovira::wdc_fault::no_first_record) << r.what;
    } else if (r.line != 0) {
      EXPECT_EQ(p.line, static_cast<size_t>(r.line)) << r.what;
      EXPECT_EQ(p.fault, tovira::wdc_fault::short_line) << r.what;
      EXPECT_EQ(tovira::wdc_fault_message("odd2001.wdc", p), o.out) << r.what;
    } else {
      EXPECT_EQ(p.fault, tovira::wdc_fault::none) << r.what;
    }
    if (r.line == 0) {
      EXPECT_FALSE(o.quit) << r.what;
      EXPECT_EQ(o.out + o.err, "") << r.what;
      continue;
    }
    EXPECT_TRUE(o.quit) << r.what;
    EXPECT_EQ(o.status, 1) << r.what;
    EXPECT_EQ(o.out, tovira_test::not_correct_wdc("odd2001.wdc", r.line)) << r.what;
    EXPECT_EQ(o.err, "") << r.what;
  }
}

TEST(DecodeWdc, ARejectionExitsWithOneAndNothingOnStandardError) {
  const std::vector<std::string> lines = {record('X', 1, flat_hours(1)), "", ""};
  EXPECT_EQ(stdout_of_exit([&] { tovira::decode_wdc(tovira_test::views(lines), "e.wdc", 2001); }),
            tovira_test::not_correct_wdc("e.wdc", 2));
}

// --- gap filling --------------------------------------------------------------

TEST(FillGaps, CarriesTheLastPresentValueForward) {
  struct row {
    std::vector<float> values, filled;
  };
  // A gap at the start has no earlier value and takes the first present one instead: M, M, 5
  // becomes 5, 5, 5. A series with nothing present stays missing. Zero is an ordinary value, both
  // to keep and to carry.
  const row rows[] = {
      {{M, M, 5, M, 7}, {5, 5, 5, 5, 7}},
      {{3, M, M}, {3, 3, 3}},
      {{M, M}, {M, M}},
      {{M}, {M}},
      {{}, {}},
      {{4}, {4}},
      {{1, M, 2, M, M, 3, M}, {1, 1, 2, 2, 2, 3, 3}},
      {{M, -0.5f, M}, {-0.5f, -0.5f, -0.5f}},
      {{M, M, M, 0, M}, {0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    // The 7s are arbitrary day numbers that must come through the fill untouched. Here there is
    // one for each value, whereas the decoder stores one for each record of 24.
    hourly_series s{r.values, std::vector<int32_t>(r.values.size(), 7), {}};
    tovira::fill_gaps(s);
    EXPECT_EQ(s.values, r.filled) << ::testing::PrintToString(r.values);
    EXPECT_EQ(s.days, std::vector<int32_t>(r.values.size(), 7));
    // What was missing before the fill stays known.
    for (size_t i = 0; i < r.values.size(); ++i) {
      EXPECT_EQ(tovira::was_missing(s, i), r.values[i] == M)
          << ::testing::PrintToString(r.values) << " at " << i;
    }
  }
}

// Runs of missing hours carry across records, for every element, F included.
// Pins: F was left unfilled, so 9999 entered its sums as a number.
TEST(DecodeWdc, FillsTheGapsOfEverySeriesAcrossRecords) {
  // Hours 0 and 1 take the 5 of hour 2, and hour 3 carries it on, which makes four. The 7 then
  // fills 20 hours of the first day and 23 of the second, up to the single 1 in the last hour: 4 +
  // 43 + 1 = 48.
  std::array<int, 24> first = flat_hours(9999);
  first[2] = 5;
  first[4] = 7;
  std::array<int, 24> second = flat_hours(9999);
  second[23] = 1;
  for (char letter : {'X', 'Y', 'Z', 'F', 'H', 'D', 'I'}) {
    const year_series s =
        decode(file_of({record(letter, 0, first, 1, 1), record(letter, 0, second, 1, 2)}));
    const int e = static_cast<int>(std::string("XYZFHDI").find(letter));
    // The base is 0, so an intensity equals its field and an angle is the field over 600.
    const float five = e >= D ? 5.0f / 600.0f : 5.0f;
    const float seven = e >= D ? 7.0f / 600.0f : 7.0f;
    const float one = e >= D ? 1.0f / 600.0f : 1.0f;
    std::vector<float> want = {five, five, five, five};
    want.insert(want.end(), 24 - 4 + 23, seven);
    want.push_back(one);
    EXPECT_EQ(s[e].values, want) << letter;
  }
}

TEST(DecodeWdc, BlankHoursAreFilledLikeMissingOnes) {
  // Hours count from 1 here, so hour 3 with "  12" is values[2]. The two blanks before it have
  // nothing earlier to carry and take its 48012, while values[3] keeps its own 48001.
  std::string x = with_hour(record('X', 480, flat_hours(1)), 1, "    ");
  x = with_hour(x, 2, "    ");
  x = with_hour(x, 3, "  12");
  const std::string d = with_hour(with_hour(record('D', 5, flat_hours(6)), 7, "    "), 8, "\t \t ");
  const year_series s = decode(file_of({x, d}));
  ASSERT_EQ(s[X].values.size(), 24u);
  EXPECT_EQ(s[X].values[0], 48012.0f);
  EXPECT_EQ(s[X].values[1], 48012.0f);
  EXPECT_EQ(s[X].values[3], 48001.0f);
  const float six = 6.0f / 600.0f + 5.0f;
  EXPECT_EQ(s[D].values, repeated(six));
}

// A present value that comes to exactly 9999 is taken for a missing one.
TEST(DecodeWdc, AValueOf9999AfterScalingIsFilled) {
  std::array<int, 24> hours = flat_hours(1);
  // 99 * 100 + 99 = 9999, so this hour is filled from the one before it, 9900 + 1 = 9901, although
  // its field is not the missing mark.
  hours[5] = 99;
  const year_series s = decode(file_of({record('X', 99, hours)}));
  EXPECT_EQ(s[X].values, repeated(9901.0f));
}

// --- real observatory files ---------------------------------------------------

std::string real_dir(const std::string& sub) {
  const std::string real = tovira_test::shared_data();
  // Without shared data the result stays empty; adding the slash would turn it into a path from
  // the root of the file system.
  return real.empty() ? real : real + "/" + sub;
}

struct loaded {
  tovira::wdc_identity id;
  year_series series;
};

// Reads, checks and decodes in the order the steps depend on: the file year found by check_wdc
// goes into decode_wdc. All of it happens inside the lambda, where the text that both calls read
// is still alive.
loaded load_real(const std::string& file) {
  loaded l;
  const std::string path = real_dir("wdc/" + file);
  const outcome o = capture([&] {
    const tovira::text_lines text = tovira::read(path.c_str());
    l.id = tovira::check_wdc(text.lines, file);
    l.series = tovira::decode_wdc(text.lines, file, l.id.file_year);
  });
  EXPECT_FALSE(o.quit) << file;
  EXPECT_EQ(o.out + o.err, "") << file;
  return l;
}

TEST(RealWdc, EveryFileDecodesWithoutAMessage) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string dir = real_dir("wdc");
  int files = 0;
  for (const std::string& name : tovira_test::listed_names(dir)) {
    ++files;
    const loaded l = load_real(name);
    // The names are the station code and the year: esk1994.wdc.
    std::string code = name.substr(0, 3);
    // toupper is undefined for negative arguments other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(l.id.station_code, code) << name;
    EXPECT_EQ(l.id.file_year, std::stoi(name.substr(3, 4))) << name;

    size_t records[7] = {};
    const std::vector<std::string> lines = tovira_test::read_lines(path(dir) / name);
    for (const std::string& line : lines) {
      // Counts the records straight from the lines, as a measure independent of the decoder. at()
      // throws on a line too short to have a letter, and a letter that is lower case or unknown
      // stops the test.
      const size_t e = std::string("XYZFHDI").find(line.at(7));
      ASSERT_NE(e, std::string::npos) << name << ": " << line;
      ++records[e];
    }
    for (int e = X; e <= I; ++e) {
      EXPECT_EQ(l.series[e].values.size(), 24 * records[e]) << name << " element " << e;
      EXPECT_EQ(l.series[e].days.size(), records[e]) << name << " element " << e;
      // After the filling a missing hour is left only in a series without any.
      const auto& v = l.series[e].values;
      const auto missing = std::count(v.begin(), v.end(), M);
      EXPECT_TRUE(missing == 0 || static_cast<size_t>(missing) == v.size())
          << name << " element " << e << ": " << missing << " missing";
    }
  }
  // Without this count an empty directory would pass, as the loop would check nothing. It has to
  // change when files are added or removed.
  EXPECT_EQ(files, 12);
}

// Values read off esk1994.wdc (D F H Z, LF line ends) by hand.
TEST(RealWdc, Esk1994) {
  TOVIRA_NEEDS_REAL_DATA();
  const loaded l = load_real("esk1994.wdc");
  EXPECT_EQ(l.id.station_code, "ESK");
  EXPECT_EQ(l.id.file_year, 1994);
  const auto& d = l.series[D];
  // Day n of the year starts at (n - 1) * 24, provided the series has one record a day from 1
  // January on. The checks on days confirm that the offset meets the right record.
  const size_t feb28 = 58 * 24;  // "ESK9402D28  I219  -6-230-228..."
  EXPECT_EQ(d.days[feb28 / 24], 59);
  EXPECT_EQ(d.values[feb28], -230.0f / 600.0f + -6.0f);
  EXPECT_EQ(d.values[feb28 + 22], -184.0f / 600.0f + -6.0f);
  EXPECT_EQ(d.values[feb28 + 23], -99.0f / 600.0f + -6.0f);
  const size_t jul15 = 195 * 24;  // "ESK9407F15  I219 486 502 502 508 531 541"
  EXPECT_EQ(l.series[F].days[jul15 / 24], 196);
  // The base here is 486, so the first hour is 48600 + 502 = 49102.
  EXPECT_EQ(l.series[F].values[jul15], 49102.0f);
  EXPECT_EQ(l.series[F].values[jul15 + 3], 49131.0f);
  EXPECT_EQ(l.series[F].values[jul15 + 4], 49141.0f);
  EXPECT_EQ(l.series[H].values[jul15], 17302.0f);  // "ESK9407H15  I219 168 502"
  EXPECT_EQ(l.series[H].values[jul15 + 23], 17324.0f);
  const size_t dec31 = 364 * 24;  // "ESK9412Z31  I219 455 493 ... 491 490 491"
  EXPECT_EQ(l.series[Z].days[(dec31 + 23) / 24], 365);
  EXPECT_EQ(l.series[Z].values[dec31], 45993.0f);
  EXPECT_EQ(l.series[Z].values[dec31 + 23], 45990.0f);
  EXPECT_EQ(l.series[Z].values.size(), 365u * 24);
  EXPECT_TRUE(l.series[X].values.empty() && l.series[Y].values.empty() &&
              l.series[I].values.empty());
}

// Values read off ngk1994.wdc (X Y Z F, CRLF line ends, the base changes
// during the year) by hand.
TEST(RealWdc, Ngk1994) {
  TOVIRA_NEEDS_REAL_DATA();
  const loaded l = load_real("ngk1994.wdc");
  EXPECT_EQ(l.id.station_code, "NGK");
  EXPECT_EQ(l.id.file_year, 1994);
  // Four-digit fields leave no blank between them: "1424544" is the base 142 and the hour 4544,
  // together 14200 + 4544 = 18744.
  EXPECT_EQ(l.series[X].values[0], 18744.0f);  // "NGK9401X01    19 1424544"
  const size_t dec31 = 364 * 24;               // "NGK9412X31    19 1434462 ... 44664467"
  EXPECT_EQ(l.series[X].values[dec31], 18762.0f);
  EXPECT_EQ(l.series[X].values[dec31 + 23], 18767.0f);
  const size_t jul4 = 184 * 24;  // "NGK9407Y04    19 -4345474545"
  EXPECT_EQ(l.series[Y].days[jul4 / 24], 185);
  // A negative base with a positive field: -4300 + 4547 = 247.
  EXPECT_EQ(l.series[Y].values[jul4], 247.0f);
  EXPECT_EQ(l.series[Y].values[jul4 + 1], 245.0f);
  const size_t mar1 = 59 * 24;  // "NGK9403Z01    19 404450145014501450245024502450545044501 4497"
  EXPECT_EQ(l.series[Z].days[mar1 / 24], 60);
  EXPECT_EQ(l.series[Z].values[mar1], 44901.0f);
  EXPECT_EQ(l.series[Z].values[mar1 + 9], 44897.0f);
  // "NGK9412F31    19 442 ... 448244854480 4481"
  EXPECT_EQ(l.series[F].values[dec31 + 21], 48685.0f);
  EXPECT_EQ(l.series[F].values[dec31 + 23], 48681.0f);
  EXPECT_TRUE(l.series[H].values.empty() && l.series[D].values.empty());
}

// frd1994.wdc: F is missing from hour 6 of 26 July to hour 15 of 28 July;
// the gap takes the last hour before it ("FRD9407F26  I219 534 548 546 547
// 546 5449999...", "FRD9407F28  I219 5349999...9999 518 ... 559 555 5509999").
TEST(RealWdc, Frd1994FillsAnFGapOfTwoDays) {
  TOVIRA_NEEDS_REAL_DATA();
  const loaded l = load_real("frd1994.wdc");
  const auto& f = l.series[F];
  const size_t jul26 = 206 * 24;
  // The days before and after the gap are asserted first, since the offsets below hold just if no
  // record is absent in between.
  ASSERT_EQ(f.days[jul26 / 24], 207);
  ASSERT_EQ(f.days[(jul26 + 48) / 24], 209);
  EXPECT_EQ(f.values[jul26 + 3], 53946.0f);
  // The loop starts at the last present hour, 53400 + 544 = 53944, and runs through the 58 missing
  // ones after it, to hour 14 of 28 July counted from 0.
  for (size_t i = jul26 + 4; i <= jul26 + 48 + 14; ++i) EXPECT_EQ(f.values[i], 53944.0f) << i;
  EXPECT_EQ(f.values[jul26 + 48 + 15], 53918.0f);
  EXPECT_EQ(f.values[jul26 + 48 + 22], 53955.0f);
  EXPECT_EQ(f.values[jul26 + 48 + 23], 53950.0f);  // the daily mean after it is 9999
}

// kak2011.wdc: every F hour is 9999 on a tabular base of -922.
TEST(RealWdc, Kak2011KeepsAnFSeriesWithoutValuesMissing) {
  TOVIRA_NEEDS_REAL_DATA();
  const loaded l = load_real("kak2011.wdc");
  // The base must not be applied to a missing hour: 9999 on -922 would otherwise become -82201 and
  // pass for a measurement.
  EXPECT_EQ(l.series[F].values, repeated(M, 365 * 24));
  EXPECT_EQ(l.series[X].values.size(), 365u * 24);
}

}  // namespace
