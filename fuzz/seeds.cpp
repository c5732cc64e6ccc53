// Writes the seed inputs of the fuzz targets: `seeds DIR` fills DIR/gfz,
// DIR/numbers, DIR/qdd, DIR/wdc, DIR/check, DIR/iaga, DIR/iaf and DIR/imagcdf. The seeds are small
// and each reaches a different rule: the fuzzer starts from inputs that get past the first checks
// instead of having to find the fixed-column layouts by itself.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gfz_text.h"
#include "iaf_writer.h"
#include "iaga_text.h"
#include "imagcdf_writer.h"
#include "qdd_text.h"
#include "wdc_text.h"

namespace {

namespace fs = std::filesystem;
using tovira_test::month_days;
using tovira_test::qdd_header;
using tovira_test::qdd_line;
using tovira_test::qdd_years;
using tovira_test::wdc_record;

void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "seeds: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

// --- QDD text -------------------------------------------------------------

void qdd_seeds(const fs::path& dir) {
  put(dir, "two-years", qdd_years(2000, 2001));
  put(dir, "crlf", qdd_years(2001, 2001, "\r\n"));
  put(dir, "no-june", qdd_years(2001, 2001, "\n", 6));
  std::string last_days = qdd_header + "\n";
  for (int m = 1; m <= 12; ++m) {
    int n = m == 2 ? 29 : 28;  // 29 February only exists in 2000 and 2004
    last_days += qdd_line(2003, m, {n - 4, n - 3, n - 2, n - 1, n}, {1, 7, 14, 21, 28}) + "\n";
  }
  put(dir, "last-days", last_days + qdd_years(2004, 2004));
  std::string odd = "y lower-case start, long enough to be a data line\n";
  odd += "Y" + std::string(45, ' ') + "\n";
  odd += qdd_line(1995, 1, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}).substr(0, 39) + "\n";
  odd += qdd_years(1995, 1995).substr(qdd_header.size() + 1);
  odd += qdd_line(1995, 1, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}) + "\n";  // a second January
  put(dir, "odd-lines", odd);
  put(dir, "negative-year", qdd_years(-100, -100) + qdd_years(0, 0));
  put(dir, "eleven-months", qdd_years(2001, 2001, "\n", 12));
}

// --- WDC text -------------------------------------------------------------

// One month of one element, up to `last_day` (0: the whole month): a daily
// curve of 10 per hour, and every day after the fifth `day` above it.
std::string month_of(const std::string& station, int year, int month, char element, int base,
                     int last_day = 0) {
  tovira_test::wdc_days layout;
  layout.station = station;
  layout.year = year;
  layout.elements = std::string(1, element);
  layout.first_month = layout.last_month = month;
  layout.last_day = last_day;
  layout.base = [base](char) { return base; };
  layout.field = [](char, int, int d, int h) { return std::to_string(10 * h + (d > 5 ? d : 0)); };
  return tovira_test::wdc_text(layout);
}

void wdc_seeds(const fs::path& dir) {
  put(dir, "january-x", month_of("TST", 2001, 1, 'X', 200));

  // Leap year, X and D over January and February with gaps, and its own QDD.
  std::string leap;
  for (char e : {'X', 'D'}) {
    for (int m = 1; m <= 2; ++m) {
      for (int d = 1; d <= month_days(2000, m); ++d) {
        leap += wdc_record("LPY", 2000, m, e, d, e == 'X' ? 480 : 5,
                           [d](int h) {
                             return (d == 3 && h < 4) || (d == 20 && h > 20)
                                        ? std::string("9999")
                                        : std::to_string(h * d - 50);
                           }) +
                "\n";
      }
    }
  }
  std::string leap_qdd = qdd_header + "\n";
  for (int m = 1; m <= 12; ++m) {
    int n = month_days(2000, m);
    leap_qdd += qdd_line(2000, m, {1, 2, 3, 4, n}, {n - 4, n - 3, n - 2, n - 1, 20}) + "\n";
  }
  put(dir, "leap-xd-own-qdd", leap + "#QDD\n" + leap_qdd);

  // Fields of every kind, lower-case letters, a letter outside the table,
  // carriage returns, and a last record without a line end.
  const std::vector<std::string> fields = {"12.5", "9e30", "    ", " -12", "-9e9", "1e-9",
                                           "+.5e", "9999", "99  ", "0x10", "  1.", "-   "};
  std::string mixed;
  int i = 0;
  for (char e : {'d', 'I', 'x', 'G', 'z', ' ', 'h', 'F', 'Y', 'i'}) {
    for (int d = 1; d <= 6; ++d, ++i) {
      mixed += wdc_record("MIX", 1995, 1, e, d, e == 'z' ? 99 : 3,
                          [&fields, i](int h) { return fields[(h + i) % fields.size()]; });
      mixed += i % 4 == 0 ? "\r\n" : "\n";
    }
  }
  mixed += wdc_record("MIX", 1995, 2, 'X', 1, 1, [](int h) { return std::to_string(h); });
  put(dir, "mixed-fields", mixed);

  // Every element for a few days: the month runs past the end of the data.
  std::string all;
  for (char e : {'X', 'Y', 'Z', 'F', 'H', 'D', 'I'}) all += month_of("ALL", 2024, 3, e, 7, 12);
  put(dir, "all-elements-partial", all);

  std::string good = month_of("BAD", 2001, 1, 'H', 300, 4);
  put(dir, "first-line-short", good.substr(1));
  std::string short_third = good;
  short_third.erase(3 * 121 - 2, 1);
  put(dir, "third-line-short", short_third);
  put(dir, "slash-in-station", "a/b" + good.substr(3));
  put(dir, "year-not-in-qdd", good + "#QDD\n" + qdd_years(2002, 2002));
  // Two-digit and century years, and a minus sign in the century columns.
  std::string negative = month_of("NEG", 1995, 1, 'X', 1, 6);
  for (size_t at = 14; at < negative.size(); at += 121) negative.replace(at, 2, "-9");
  put(dir, "odd-years", month_of("ODD", 95, 1, 'X', 1, 6) + month_of("ODD", 1900, 2, 'X', 1, 3));
  put(dir, "negative-year", negative);
}

// The check reads what a file's turn reads, and more: the same seeds, and a
// few that reach its warnings.
void check_seeds(const fs::path& dir) {
  wdc_seeds(dir);
  const auto hour_numbers = [](int h) { return std::to_string(h); };
  std::string mixed = month_of("MIX", 2001, 1, 'X', 200, 10);
  mixed += wdc_record("OTH", 2002, 1, 'X', 11, 200, hour_numbers) + "\n";
  mixed += wdc_record("MIX", 2001, 13, 'X', 12, 200, hour_numbers) + "\n";
  mixed += wdc_record("MIX", 2001, 2, 'X', 30, 200, hour_numbers) + "\n";
  mixed += wdc_record("MIX", 2001, 1, 'X', 3, 200,
                      [](int h) { return h == 4 ? std::string("12ab") : std::string("  12"); }) +
           "\n";
  mixed += wdc_record("MIX", 2001, 1, 'X', 4, 200, hour_numbers);
  put(dir, "warnings", mixed);
  std::string bad_qdd = qdd_years(2001, 2001);
  bad_qdd += qdd_line(2002, 2, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 30}) + "\n";
  bad_qdd += qdd_line(2001, 5, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}) + "\n";
  put(dir, "qdd-warnings", month_of("QDW", 2001, 1, 'Z', 100, 5) + "#QDD\n" + bad_qdd);
}

// --- number texts ---------------------------------------------------------

void number_seeds(const fs::path& dir) {
  // clang-format off
  std::vector<std::string> texts = {
      "  12", "9999", "-123", "+7", "0012", "12ab", "abcd", "-", "12.9", "1 2", "12.5", ".5",
      "1.5e3", "12e", "1e+", "1e-50", "1e-40", "-0", "0x1p3", "inf", "nan", "+.5e+3", "1.",
      " \t\v\f\r\n-3", "4294967296", "-2147483648", "2147483647", "2147483648", "-2147483649",
      "3.4028235e38", "1e39", "123456789012345678901234567890e-20",
      "1.00000005960464477539062500000000001", "9007199254740993", "2.2250738585072011e-308",
      "4.9e-324", "1e309", "-.e1", "..5", "5..", "5e5e5", "\xff" "12",
      // Ties and edges of the float conversion: 2^24 + 1, the largest float
      // and the point above it where the text rounds to infinity, the
      // smallest subnormal and half of it, the exact-conversion limits.
      "16777217", "16777219", "0.1", "3.40282346e38", "3.40282357e38", "3.4028236e38",
      "1.17549435e-38", "1.4e-45", "7.006e-46", "7.0064923e-46", "16777216e10", "16777217e-10",
  };
  // clang-format on
  texts.push_back(std::string(11, '9'));
  texts.push_back("-" + std::string(11, '9'));
  texts.push_back(std::string(40, '9'));
  texts.push_back("0." + std::string(44, '0') + "1");
  texts.push_back("1" + std::string(30, '0') + "e-30");
  texts.push_back(std::string(25, '0') + "1");
  int n = 0;
  for (const std::string& t : texts) put(dir, "text-" + std::to_string(n++), t);
}

}  // namespace

// --- GFZ lists -------------------------------------------------------------

void gfz_seeds(const fs::path& dir) {
  using tovira_test::gfz_line;
  using tovira_test::plain_days;
  put(dir, "two-years", tovira_test::gfz_months(1999, 1, 2000, 12));
  put(dir, "part-years", tovira_test::gfz_months(2001, 3, 2002, 10));
  put(dir, "real-line",
      " Jan 1932   22  19  21  18  20    23   5   4   6  17     2  28  27  25   8*\n"
      " Feb 1932   17  28  29  16  27    18   2   1  26  21K    4   3  10  20  12*\r\n");
  std::vector<std::string> leap = plain_days;
  leap[9] = "29A";
  put(dir, "leap-days",
      gfz_line("Feb", "2000", leap) + "\n" + gfz_line("Feb", "1900", leap) + "\n");
  std::vector<std::string> twice = plain_days;
  twice[6] = "3K";
  put(dir, "repeated-day", gfz_line("Mar", "2001", twice) + "\n");
  put(dir, "short-lines", " Apr\n May 20\n Jun 2001 1 2 3\n jul 2001 x\n");
  put(dir, "same-month-twice",
      gfz_line("Jan", "2001", plain_days) + "\n" + gfz_line("Jan", "2001", twice) + "\n");
}

// --- IAGA-2002 text ------------------------------------------------------
// The first byte of an input sets the size of the chunks it is fed in.

void iaga_seeds(const fs::path& dir) {
  using tovira_test::iaga_line;
  auto day = [](const tovira_test::iaga_layout& l, int minutes, int step) {
    std::string text = tovira_test::iaga_header(l);
    for (int m = 0; m < minutes; ++m) {
      text += iaga_line(
          2001, 1, 1, 1, step * m,
          {2000000 + m, -999, tovira_test::iaga_missing, tovira_test::iaga_not_observed}, l.eol);
    }
    return text;
  };
  put(dir, "minutes", "\x07" + day(tovira_test::layout("HDZF"), 130, 60));
  put(dir, "seconds-crlf",
      "\x20" + day(tovira_test::layout("XYZG", "ABC", "XYZF", "variation", "\r\n"), 70, 1));
  put(dir, "hours", "\x01" + day(tovira_test::layout("HEZF"), 30, 3600));
  std::string bad = day(tovira_test::layout("XYZF"), 3, 60);
  bad += "2001-02-29 00:03:00.000 060 1 2 3 4\n2001-01-01 00:04:30.000 001 1 2 3 4\n";
  bad += "2001-01-01 00:05:00.000 002 1.234 2 3 4\n2001-01-01 00:06:00.000 001 1 2 3\n";
  put(dir, "errors", "\x05" + bad);
  // Second 60 where a leap second ends the day and where none does, and
  // values past what a record holds or like a marker.
  std::string leap = tovira_test::iaga_header(tovira_test::layout("XYZF"));
  leap += "2016-12-31 23:59:59.000 366 1 2 3 4\n2016-12-31 23:59:60.000 366 1 -99900.01 3 4\n";
  leap += "2017-01-01 00:00:00.000 001 90876.39 2 3 4\n2017-01-01 23:59:60.000 001 1 2 3 4\n";
  put(dir, "leap-second", "\x09" + leap);
}

// --- IAF day blocks -------------------------------------------------------
// The first byte sets the chunks; an input of 2 blocks also overlays them.

void iaf_seeds(const fs::path& dir) {
  const auto minute = [](int doy, int e, int m) {
    return m % 97 == 0 ? 999999 : 1000 * e + doy + m;
  };
  const auto hour = [](int doy, int e, int h) { return h == 5 ? 888888 : -100 * e + doy + h; };
  tovira_test::iaf_layout l;
  l.station = " FUZ";
  put(dir, "two-days", "\x03" + tovira_test::iaf_file(l, 60, 61, minute, hour));
  l.orientation = "HDZF";
  l.version = 0;
  put(dir, "v1-hdzf", "\x05" + tovira_test::iaf_file(l, 31, 33, minute, hour).substr(0, 60000));
}

// --- ImagCDF files ---------------------------------------------------------
// Three bytes first: which good file to overlay, and where.

void imagcdf_seeds(const fs::path& dir) {
  for (int kind = 0; kind < 3; ++kind) {
    tovira_test::imagcdf_data d;
    for (int i = 0; i < 5; ++i)
      d.stamps.push_back(tovira_test::test_tt2000(2016, 12, 31, 86398 + i));
    d.values = {
        {1, 99999, 3, 4, 5}, {0.1, 0.2, 0.3, 0.4, 0.5}, {5, 6, 7, 8, 9}, {9, 10, 11, 12, 13}};
    d.whole_file_gzip = kind == 1;
    d.compressed = kind == 2;
    d.blocking = kind == 2 ? 2 : 0;
    put(dir, "kind" + std::to_string(kind),
        std::string(1, static_cast<char>(kind)) + std::string(2, '\0') +
            tovira_test::imagcdf_bytes(d));
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  gfz_seeds(dir / "gfz");
  number_seeds(dir / "numbers");
  qdd_seeds(dir / "qdd");
  wdc_seeds(dir / "wdc");
  check_seeds(dir / "check");
  iaga_seeds(dir / "iaga");
  iaf_seeds(dir / "iaf");
  imagcdf_seeds(dir / "imagcdf");
  return 0;
}
