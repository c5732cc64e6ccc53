// tovira-wdc on small IAGA-2002 fixtures: the errors of the header and the
// data lines, the 90 % rule and the rounding of the means, the records and
// their tabular bases, the folders, gzip and the command line.
#include <sys/stat.h>
#include <zlib.h>

#include <functional>
#include <map>

#include "iaga_text.h"
#include "test_support.h"
#include "wdc_decoded.h"

namespace {

using namespace tovira_test;

run_result run_wdc(const std::vector<std::string>& args) {
  return run_program(TOVIRA_WDC_BIN, args);
}

// Day of the year, counted here from the month lengths.
int doy_of(int year, int month, int day) {
  for (int m = 1; m < month; ++m) day += month_days(year, m);
  return day;
}

// The value of column `col` at minute `minute` of the day, in hundredths.
using minute_values = std::function<int64_t(size_t col, int minute)>;

std::string minute_day(const iaga_layout& l, int year, int month, int day,
                       const minute_values& value, int minutes = 1440) {
  std::string text = iaga_header(l);
  for (int m = 0; m < minutes; ++m) {
    std::vector<int64_t> v;
    for (size_t c = 0; c < l.elements.size(); ++c) v.push_back(value(c, m));
    text += iaga_line(year, month, day, doy_of(year, month, day), 60 * m, v, l.eol);
  }
  return text;
}

std::string flat_day(const iaga_layout& l = {}) {
  return minute_day(l, 2001, 1, 1, [](size_t c, int) { return 2000000 + 100000 * int64_t(c); });
}

void write_gzip(const fs::path& path, const std::string& bytes) {
  gzFile z = gzopen(path.c_str(), "wb");
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(gzwrite(z, bytes.data(), static_cast<unsigned>(bytes.size())), int(bytes.size()));
  gzclose(z);
}

// A header and data lines, with the data lines given as text.
std::string with_lines(const std::string& lines, const iaga_layout& l = {}) {
  return iaga_header(l) + lines;
}

const std::string line1 = "2001-01-01 00:00:00.000 001  20000.00 21000.00 22000.00 23000.00\n";
const std::string line2 = "2001-01-01 00:01:00.000 001  20000.00 21000.00 22000.00 23000.00\n";

struct error_case {
  const char* what;
  std::string text;
  std::string message;  // after "FILE:"
};

TEST(ToviraWdc, ErrorsNameTheirPlaceAndNothingIsWritten) {
  const std::string no_code = iaga_header({}).replace(iaga_header({}).find(" IAGA CODE"), 70, "");
  const error_case cases[] = {
      {"no IAGA code", no_code + line1 + line2, "8: error: no IAGA CODE in the header"},
      {"no column heads", " IAGA CODE              TST\n", " error: no column heads"},
      {"data before heads", " IAGA CODE              TST\n" + line1,
       "2: error: a data line before the column heads"},
      // Pins: a heads line of more words than the heads and a closing "|"
      // was read past the end of its words.
      {"too many column heads",
       " IAGA CODE              TST\nDATE       TIME         DOY" +
           [] {
             std::string heads;
             for (int i = 0; i < 17; ++i) heads += " TSTX";
             return heads;
           }() +
           " |\n",
       "2: error: column heads are not DATE TIME DOY and 1 to 16 value columns"},
      {"long code", with_lines(line1, layout("XYZF", "TEST")),
       "8: error: IAGA CODE \"TEST\" is not"},
      {"field does not parse", with_lines(line1 + "2001-01-01 00:01:00.000 001 1 2 x 4\n"),
       "10: error: the value \"x\" of TSTZ is not a number of hundredths"},
      {"too few values", with_lines(line1 + "2001-01-01 00:01:00.000 001 1 2 3\n"),
       "10: error: a data line of 3 values for 4 column heads"},
      {"one value", with_lines(line1 + "2001-01-01 00:01:00.000 001 1\n"),
       "10: error: a data line of 1 value for 4 column heads"},
      {"one column head", with_lines("2001-01-01 00:00:00.000 001 1 2\n", layout("X")),
       "9: error: a data line of more than 1 value for 1 column head"},
      {"third decimal", with_lines(line1 + "2001-01-01 00:01:00.000 001 1 2 3 4.125\n"),
       "10: error: the value \"4.125\""},
      {"bad time", with_lines(line1 + "2001-01-01 0:01:00.000 001 1 2 3 4\n"),
       "10: error: the date, time or DOY does not parse"},
      {"date that does not exist", with_lines("2001-02-29 00:00:00.000 060 1 2 3 4\n" + line2),
       "9: error: the date 2001-02-29 does not exist"},
      {"DOY disagrees", with_lines(line1 + "2001-01-01 00:01:00.000 002 1 2 3 4\n"),
       "10: error: DOY 002 disagrees with 2001-01-01 (day 1 of its year)"},
      {"off the minute grid", with_lines(line1 + line2 + "2001-01-01 00:02:30.000 001 1 2 3 4\n"),
       "11: error: the time stamp 00:02:30 is off the grid of one-minute values"},
      {"other interval", with_lines(line1 + "2001-01-01 00:02:00.000 001 1 2 3 4\n"),
       "10: error: the first time stamps are 2 minutes apart, not one second, one minute or "
       "one hour"},
      {"hour off its grid",
       with_lines("2001-01-01 00:29:30.000 001 1 2 3 4\n2001-01-01 01:29:30.000 001 1 2 3 4\n"
                  "2001-01-01 02:15:00.000 001 1 2 3 4\n"),
       "11: error: the time stamp 02:15:00 is off the grid of one-hour values"},
      {"hourly stamps of two forms",
       with_lines("2001-01-01 00:00:00.000 001 1 2 3 4\n2001-01-01 01:00:00.000 001 1 2 3 4\n"
                  "2001-01-01 02:29:30.000 001 1 2 3 4\n2001-01-01 03:00:00.000 001 1 2 3 4\n"),
       "11: error: the time stamp 02:29:30 is not of the form hh:00:00 of the stamps before it: "
       "one form of hourly stamps per file"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file(dir / "in.min", c.text);
    const run_result r = run_wdc({"-o", (dir / "out").string(), (dir / "in.min").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((dir / "in.min").string() + ":" + c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// Runs tovira-wdc under a time limit: a run that blocks (on a FIFO) ends
// with status 124 instead of hanging the suite.
run_result run_wdc_limited(const std::vector<std::string>& args) {
  std::vector<std::string> limited = {"10", TOVIRA_WDC_BIN};
  limited.insert(limited.end(), args.begin(), args.end());
  return run_program("/usr/bin/timeout", limited);
}

TEST(ToviraWdc, AnythingButARegularFileIsRefusedBeforeAnyIsRead) {
  struct special_case {
    const char* what;
    std::string entry;  // in the folder in/, or an absolute path
    bool in_folder;     // in/ given rather than the entry
  };
  const special_case cases[] = {
      {"a FIFO given", "x.min", false},
      {"a FIFO in the folder", "x.min", true},
      {"a link to a FIFO in the folder", "link.min", true},
      {"a character device", "/dev/null", false},
  };
  for (const special_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    // A good file first: its warning would show that it was read.
    write_file(dir / "good" / "a.min", minute_day(layout("XYZF", "TST", "HDZF"), 2001, 1, 1,
                                                  [](size_t, int) { return int64_t(100); }));
    fs::create_directories(dir / "in");
    const fs::path fifo = c.entry == "link.min" ? dir / "x.fifo" : dir / "in" / "x.min";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (c.entry == "link.min") fs::create_symlink(fifo, dir / "in" / "link.min");
    const std::string special =
        c.entry.starts_with("/") ? c.entry : (dir / "in" / c.entry).string();
    const run_result r =
        run_wdc_limited({"-o", (dir / "out").string(), (dir / "good" / "a.min").string(),
                         c.in_folder ? (dir / "in").string() : special});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(special + ": error: not a regular file\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << "a file was read: " << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

struct long_line_case {
  const char* what;
  std::string text;
  std::string message;  // "" when the file is read
};

TEST(ToviraWdc, ALineLongerThanTheLimitStopsTheFile) {
  const std::string most = " #" + std::string(4094, 'x');  // 4096 bytes
  const std::string later_error = "2001-01-01 00:01:00.000 001 1 2 x 4\n";
  const long_line_case cases[] = {
      {"a comment of 4096 bytes is read", most + "\n" + with_lines(line1 + line2), ""},
      {"one byte more is not", most + "x\n" + with_lines(line1 + later_error),
       ":1: error: line longer than 4096 bytes\n"},
      {"a data line without a line end", with_lines(line1 + std::string(5000, '7')),
       ":10: error: line longer than 4096 bytes\n"},
      {"NUL bytes only", std::string(1 << 20, '\0'), ":1: error: line longer than 4096 bytes\n"},
  };
  for (const long_line_case& c : cases) {
    for (const char* name : {"in.min", "in.min.gz"}) {
      SCOPED_TRACE(std::string(c.what) + " in " + name);
      scratch_dir dir;
      const fs::path in = dir / name;
      if (std::string(name).ends_with(".gz")) {
        write_gzip(in, c.text);
      } else {
        write_file(in, c.text);
      }
      const run_result r = run_wdc({"-o", dir.str(), in.string()});
      if (c.message.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1);
      // The error, and nothing of the lines after it.
      EXPECT_EQ(r.err,
                in.string() + c.message + "tovira-wdc: 1 file read, 1 error, nothing written\n");
    }
  }
}

TEST(ToviraWdc, TimeGivenTwiceWithOtherValuesNamesBothPlaces) {
  scratch_dir dir;
  write_file(dir / "a.min", flat_day());
  std::string other = flat_day();
  other.replace(other.find("22000.00", other.find("00:07:00")), 8, "22000.01");
  write_file(dir / "b.min", other);
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.min").string(), (dir / "b.min").string()});
  EXPECT_EQ(r.status, 1);
  const std::string want =
      (dir / "b.min").string() +
      ":16: error: TST Z at 2001-01-01 00:07:00 is 22000.01 here but 22000.00 at " +
      (dir / "a.min").string() + ":16\n";
  EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "tst2001.wdc"));
}

TEST(ToviraWdc, TimeGivenTwiceWithTheSameValueCountsOnce) {
  scratch_dir dir;
  // Hour 0: 30 minutes of 100 nT, 30 of 200 nT; 133 nT if the first half counted twice.
  auto value = [](size_t, int m) { return int64_t(m < 30 ? 10000 : 20000); };
  write_file(dir / "a.min", minute_day({}, 2001, 1, 1, value));
  write_file(dir / "b.min", minute_day({}, 2001, 1, 1, value, 30));  // the first half again
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.min").string(), (dir / "b.min").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const decoded_year y = decode_units(read_file(dir / "tst2001.wdc"));
  EXPECT_EQ(y.hours.at('X')[0], 150);
  EXPECT_EQ(y.hours.at('X')[1], 200);
}

TEST(ToviraWdc, SecondsGivenTwiceAreComparedAFewDaysAtATime) {
  // Four elements of seconds: three days of them fit into one comparison
  // window, so days 1 and 5 are compared in two windows.
  auto hour_of_seconds = [](int day, int64_t changed_at) {
    std::string text = iaga_header({});
    for (int s = 0; s < 3600; ++s) {
      text += iaga_line(2001, 1, day, day, s,
                        {100000 + s, 200000, 300000, s == changed_at ? 400001 : 400000});
    }
    return text;
  };
  scratch_dir dir;
  write_file(dir / "a.sec",
             hour_of_seconds(1, -1) + hour_of_seconds(5, -1).substr(iaga_header({}).size()));
  write_file(dir / "b.sec",
             hour_of_seconds(1, -1) + hour_of_seconds(5, 600).substr(iaga_header({}).size()));
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.sec").string(), (dir / "b.sec").string()});
  EXPECT_EQ(r.status, 1);
  const std::string want = (dir / "b.sec").string() + ":" + std::to_string(8 + 3600 + 601) +
                           ": error: TST F at 2001-01-05 00:10:00 is 4000.01 here but 4000.00 at " +
                           (dir / "a.sec").string() + ":" + std::to_string(8 + 3600 + 601) + "\n";
  EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(": error: TST"), r.err.rfind(": error: TST")) << "one error only";
}

// Pins: a time given twice late in the year could be marked on the wrong day
// and never compared; every test gave its repeats in the first days.
TEST(ToviraWdc, SecondsGivenTwiceLateInTheYearAreCompared) {
  const int day = 300;  // 27 October 2001
  auto hour_of_seconds = [day](int64_t changed_at) {
    std::string text = iaga_header({});
    for (int s = 0; s < 3600; ++s) {
      text += iaga_line(2001, 10, 27, day, 7200 + s,
                        {100000, 200000, s == changed_at ? 300001 : 300000, 400000});
    }
    return text;
  };
  scratch_dir dir;
  write_file(dir / "a.sec", hour_of_seconds(-1));
  write_file(dir / "b.sec", hour_of_seconds(1234));
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.sec").string(), (dir / "b.sec").string()});
  EXPECT_EQ(r.status, 1);
  const std::string line = std::to_string(8 + 1234 + 1);
  const std::string want = (dir / "b.sec").string() + ":" + line +
                           ": error: TST Z at 2001-10-27 02:20:34 is 3000.01 here but 3000.00 at " +
                           (dir / "a.sec").string() + ":" + line + "\n";
  EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "tst2001.wdc"));
}

struct mean_case {
  const char* what;
  int present;    // minutes of hour 0 with a value
  int64_t first;  // hundredths of the present minutes: first, then +step each
  int64_t step;
  char element;
  int want;  // units: nT, tenths of minutes for D; no_hour
};

TEST(ToviraWdc, NinetyPercentRuleAndRoundingHalvesAwayFromZero) {
  const mean_case cases[] = {
      {"54 of 60 minutes make a mean", 54, 10000, 0, 'X', 100},
      {"53 do not", 53, 10000, 0, 'X', no_hour},
      {"exact mean of varying values", 60, 10000, 1, 'X', 100},  // 100.295
      {"2 minutes make no mean", 2, 10050, 0, 'X', no_hour},
      {"half away from zero, positive", 54, 10050, 0, 'X', 101},
      {"half away from zero, negative", 54, -10050, 0, 'X', -101},
      {"negative just above a half", 54, -10049, 0, 'X', -100},
      {"D in tenths of minutes", 60, -999, 0, 'D', -100},
      {"D half a tenth away from zero", 54, -995, 0, 'D', -100},
      {"D just below a half tenth", 54, -994, 0, 'D', -99},
  };
  for (const mean_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const iaga_layout l = layout(std::string(1, c.element));
    write_file(dir / "d.min", minute_day(l, 2001, 1, 1, [&c](size_t, int m) {
                 return m < c.present ? c.first + c.step * m : iaga_missing;
               }));
    const run_result r = run_wdc({"-o", dir.str(), (dir / "d.min").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const decoded_year y = decode_units(read_file(dir / "tst2001.wdc"));
    EXPECT_EQ(y.hours.at(c.element)[0], c.want);
  }
}

TEST(ToviraWdc, SecondsAndHourlyValuesMakeTheirMeans) {
  scratch_dir dir;
  std::string sec = iaga_header(layout("F"));
  // Hour 0: 3240 seconds of 50000.00 nT; hour 1: 3239 of them.
  for (int s = 0; s < 3240 + 3239; ++s) {
    const int t = s < 3240 ? s : 3600 + (s - 3240);
    sec += iaga_line(2001, 1, 1, 1, t, {5000000 + (t % 2 == 0 ? 40 : -40)});
  }
  write_file(dir / "s.sec", sec);
  std::string hor = iaga_header(layout("Z", "HRS"));
  for (int h = 0; h < 24; ++h) {
    hor += iaga_line(2001, 1, 2, 2, 3600 * h + 1770, {h == 5 ? iaga_missing : 4000049 + h});
  }
  write_file(dir / "h.hor", hor);
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "s.sec").string(), (dir / "h.hor").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int> f = decode_units(read_file(dir / "tst2001.wdc")).hours.at('F');
  EXPECT_EQ(f[0], 50000);
  EXPECT_EQ(f[1], no_hour);
  EXPECT_NE(r.err.find("tst2001.wdc: warning: 1 hour of F left missing: fewer than 90 % of its "
                       "values present\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("hrs2001.wdc: warning: 1 hour of Z left missing: no value present\n"),
            std::string::npos)
      << r.err;
  const std::vector<int> z = decode_units(read_file(dir / "hrs2001.wdc")).hours.at('Z');
  EXPECT_EQ(z[24 + 0], 40000);  // 40000.49 rounds down
  EXPECT_EQ(z[24 + 1], 40001);  // 40000.50 rounds up
  EXPECT_EQ(z[24 + 5], no_hour);
  EXPECT_EQ(z[0], no_hour);  // 1 January has no values
}

TEST(ToviraWdc, RecordsCoverTheYearInTheLayoutTovirasReads) {
  scratch_dir dir;
  // 2000 is a leap year; Z is not observed at all, G is no WDC element.
  const iaga_layout l = layout("HDZG", "abc", "HDZF");
  write_file(dir / "d.min", minute_day(l, 2000, 3, 1, [](size_t c, int m) {
               return c == 0 ? 2071234 + (m / 60) * 100 : c == 1 ? 30 : iaga_not_observed;
             }));
  const run_result r = run_wdc({"-o", (dir / "out").string(), (dir / "d.min").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("d.min:8: warning: Reported says HDZF but the column heads hold HDZG"),
            std::string::npos);
  EXPECT_NE(r.err.find("d.min:8: warning: column abcG is not written"), std::string::npos);
  EXPECT_NE(r.err.find("1 file read, 1 station-year written, " + std::to_string(2 * 366 * 24 - 48) +
                       " hours without a mean"),
            std::string::npos)
      << r.err;
  const std::vector<std::string> lines = split(read_file(dir / "out" / "abc2000.wdc"));
  ASSERT_EQ(lines.size(), 2u * 366);
  // March: H days 1-31, then D days 1-31; records by month, element, day.
  const size_t march = 2 * (31 + 29);
  const std::string h = lines[march];
  EXPECT_EQ(h.substr(0, 20), "ABC0003H01    20 207");
  EXPECT_EQ(h.substr(20, 8), "  12  13");   // 20712.34 and 20713.34 nT
  EXPECT_EQ(h.substr(112, 8), "  35  24");  // hour 23: 20735.34; mean of 12..35: 23.5
  EXPECT_EQ(lines[march + 31].substr(0, 28), "ABC0003D01    20   0   3   3");  // 0.30' is 3 tenths
  EXPECT_EQ(lines[march + 1].substr(16, 8), " 2079999");
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 120u);
  EXPECT_EQ(read_file(dir / "out" / "abc2000.wdc").size(), 2u * 366 * 121);
}

TEST(ToviraWdc, FoldersAreReadInNameOrderWithGzipAndCrlf) {
  scratch_dir dir;
  const fs::path in = dir / "in";
  const iaga_layout crlf = layout("XYZF", "TST", "", "definitive", "\r\n");
  auto day = [&](int d, const iaga_layout& l) {
    return minute_day(l, 2001, 1, d,
                      [d](size_t c, int) { return 1000000 * int64_t(c + 1) + d * 100; });
  };
  write_file(in / "tst20010101dmin.min", day(1, {}));
  write_gzip(in / "TST20010102DMIN.MIN.GZ", day(2, crlf));
  write_file(in / "tst20010103dmin.txt", day(3, {}));          // not an IAGA-2002 name
  write_file(in / "sub" / "tst20010104dmin.min", day(4, {}));  // below the first level
  const run_result r = run_wdc({"-o", dir.str(), in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("tovira-wdc: 2 files read, 1 station-year written"), std::string::npos)
      << r.err;
  const decoded_year y = decode_units(read_file(dir / "tst2001.wdc"));
  EXPECT_EQ(y.elements, "XYZF");
  EXPECT_EQ(y.hours.at('Y')[0], 20001);
  EXPECT_EQ(y.hours.at('Y')[24], 20002);
  EXPECT_EQ(y.hours.at('Y')[48], no_hour);
  EXPECT_EQ(y.hours.at('Y')[72], no_hour);
}

TEST(ToviraWdc, CutGzipFileIsAnError) {
  scratch_dir dir;
  write_gzip(dir / "a.min.gz", flat_day());
  std::string bytes = read_file(dir / "a.min.gz");
  write_file(dir / "a.min.gz", bytes.substr(0, bytes.size() / 2));
  const run_result r = run_wdc({"-o", dir.str(), (dir / "a.min.gz").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a.min.gz: error: not a complete gzip file"), std::string::npos) << r.err;
}

TEST(ToviraWdc, DataThatMayNotBeAbsoluteIsWarnedOncePerStationYear) {
  for (const char* type : {"variation", "Provisional", "quasi-definitive", "reported", "adjusted",
                           "V", "Q", "P", "definitive", "D"}) {
    SCOPED_TRACE(type);
    scratch_dir dir;
    const iaga_layout l = layout("XYZF", "TST", "", type);
    write_file(dir / "a.min", flat_day(l));
    write_file(dir / "b.min", minute_day(l, 2001, 1, 2, [](size_t, int) { return 100; }));
    const run_result r =
        run_wdc({"-o", dir.str(), (dir / "a.min").string(), (dir / "b.min").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string want = (dir / "tst2001.wdc").string() +
                             ": warning: the data is not definitive (Data Type " + type + " at " +
                             (dir / "a.min").string() + ":7): its values may not be absolute";
    const bool definitive = type[0] == 'd' || type[0] == 'D';
    EXPECT_EQ(r.err.find(want) != std::string::npos, !definitive) << r.err;
    EXPECT_EQ(r.err.find("not definitive"), r.err.rfind("not definitive"));
  }
}

TEST(ToviraWdc, OneTabularBasePerElementUnlessTheYearDoesNotFit) {
  scratch_dir dir;
  // X spans 12000 nT over two days: each day gets its own base. Y is negative.
  std::string text = iaga_header(layout("XY"));
  for (int d = 1; d <= 2; ++d) {
    for (int m = 0; m < 1440; ++m) {
      text += iaga_line(2001, 1, d, d, 60 * m, {d == 1 ? 1000000 : 2200000, -123456});
    }
  }
  write_file(dir / "a.min", text);
  const run_result r = run_wdc({"-o", dir.str(), (dir / "a.min").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = split(read_file(dir / "tst2001.wdc"));
  EXPECT_EQ(lines[0].substr(16, 8), " 100   0");
  EXPECT_EQ(lines[1].substr(16, 8), " 220   0");
  EXPECT_EQ(lines[2].substr(16, 8), "   09999") << "a day without means takes the base 0";
  EXPECT_EQ(lines[31].substr(7, 17), "Y01    20 -13  65");  // -1234.56 nT: -1300 + 65
  EXPECT_EQ(lines[32].substr(16, 4), " -13");
}

// An hourly file of X of TST 2001: day d of January (from 1) holds the
// values of days[d - 1] (nT, by hour); every other hour is missing.
std::string hourly_january(const std::vector<std::map<int, int64_t>>& days) {
  std::string text = iaga_header(layout("X"));
  for (size_t d = 0; d < days.size(); ++d) {
    const int day = static_cast<int>(d) + 1;
    for (int h = 0; h < 24; ++h) {
      const auto at = days[d].find(h);
      text += iaga_line(2001, 1, day, day, 3600 * h,
                        {at == days[d].end() ? iaga_missing : 100 * at->second});
    }
  }
  return text;
}

// A WDC field holds 0 to 9998 above its base (9999 is the missing marker):
// the year takes one base while its means span at most 9998 units from it,
// else each day its own, and a day that spans more is an error.
// Pins: each boundary could move by one unit and every test still passed.
TEST(ToviraWdc, TabularBasesAtTheEdgeOfWhatAFieldHolds) {
  struct {
    const char* what;
    std::vector<std::map<int, int64_t>> days;
    std::vector<std::string> bases;  // of January's days 1, 2, ... as the records write them
  } cases[] = {
      {"a year spanning 9998 units: one base", {{{0, 10000}}, {{0, 19998}}}, {" 100", " 100"}},
      {"a year spanning 9999 units: a base per day",
       {{{0, 10000}}, {{0, 19999}}},
       {" 100", " 199"}},
      {"a negative year spanning 9998 units: one base",
       {{{0, -10000}}, {{5, -2}}},
       {"-100", "-100"}},
      {"a day spanning 9998 units in a year of bases per day",
       {{{0, 10000}}, {{0, 30000}, {23, 39998}}},
       {" 100", " 300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file(dir / "a.hor", hourly_january(c.days));
    const run_result r = run_wdc({"-o", dir.str(), (dir / "a.hor").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(dir / "tst2001.wdc");
    const std::vector<std::string> lines = split(text);
    const decoded_year y = decode_units(text);
    for (size_t d = 0; d < c.days.size(); ++d) {
      EXPECT_EQ(lines[d].substr(16, 4), c.bases[d]) << "day " << d + 1;
      for (const auto& [hour, value] : c.days[d]) {
        EXPECT_EQ(y.hours.at('X')[24 * d + static_cast<size_t>(hour)], value)
            << "day " << d + 1 << " hour " << hour;
      }
    }
  }
  // One unit more than a field holds within a day has no base at all.
  scratch_dir dir;
  write_file(dir / "a.hor", hourly_january({{{0, 10000}}, {{0, 30000}, {23, 39999}}}));
  const run_result r = run_wdc({"-o", dir.str(), (dir / "a.hor").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(": error: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "tst2001.wdc"));
}

// Pins: a run whose station-year could not be written could exit 0.
TEST(ToviraWdc, AStationYearThatCannotBeWrittenFailsTheRun) {
  for (const char* taken : {"abc2001.wdc", "tst2001.wdc"}) {
    SCOPED_TRACE(taken);
    scratch_dir dir;
    write_file(dir / "in" / "a.hor", hourly_january({{{0, 10000}}}));
    std::string other = hourly_january({{{0, 10000}}});
    other.replace(other.find("IAGA CODE              TST"), 26, "IAGA CODE              ABC");
    while (other.find("TSTX") != std::string::npos) other.replace(other.find("TSTX"), 4, "ABCX");
    write_file(dir / "in" / "b.hor", other);
    fs::create_directories(dir / "out" / taken / "inner");
    const run_result r = run_wdc({"-o", (dir / "out").string(), (dir / "in").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find((dir / "out" / taken).string() + ": error: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "out" / taken / "inner"));
  }
}

TEST(ToviraWdc, EarlierFileIsReplacedWholeOrLeftAsItWasOnAnError) {
  scratch_dir dir;
  write_file(dir / "tst2001.wdc", std::string(200000, 'x'));
  write_file(dir / "a.min", flat_day());
  ASSERT_EQ(run_wdc({"-o", dir.str(), (dir / "a.min").string()}).status, 0);
  const std::string written = read_file(dir / "tst2001.wdc");
  EXPECT_EQ(written.size(), 4u * 365 * 121);
  EXPECT_EQ(written.find('x'), std::string::npos);
  // An hourly file of the same station-year: an error, and the file stays.
  write_file(dir / "b.hor", with_lines("2001-02-01 00:00:00.000 032 1 2 3 4\n"
                                       "2001-02-01 01:00:00.000 032 1 2 3 4\n"));
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.min").string(), (dir / "b.hor").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("b.hor:9: error: one-hour values, but the earlier files of TST 2001 hold "
                       "one-minute values"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir / "tst2001.wdc"), written);
}

// Pins: a station-year that could not be written left the others written
// or replaced, and the run said "nothing written".
TEST(ToviraWdc, AStationYearThatCannotBeWrittenReplacesNone) {
  struct write_case {
    const char* what;
    std::string shell_prefix;
    const char* fails;    // the station-year that cannot be written
    std::string message;  // after "OUT/FAILS: error: "
  };
  // ulimit -f counts blocks of 512 bytes in sh, of 1024 in bash: either way
  // more than the one-element year (44,165 bytes), less than the other.
  const write_case cases[] = {
      {"a folder in its place", "", "zzz2001.wdc", "cannot replace the file: Is a directory"},
      {"the disk full", "ulimit -f 150", "bbb2001.wdc", "cannot write: File too large"},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const fs::path out = dir / "out";
    write_file(out / "aaa2001.wdc", "earlier\n");
    if (c.shell_prefix.empty()) fs::create_directories(out / "zzz2001.wdc");
    // AAA is written first, then BBB or ZZZ fails.
    write_file(dir / "a.min", minute_day(layout("X", "AAA"), 2001, 1, 1,
                                         [](size_t, int) { return int64_t(100); }));
    write_file(dir / "b.min", minute_day(layout("XYZF", "BBB"), 2001, 1, 1,
                                         [](size_t, int) { return int64_t(100); }));
    write_file(dir / "z.min", flat_day(layout("XYZF", "ZZZ")));
    const run_result r = run_program(TOVIRA_WDC_BIN,
                                     {"-o", out.string(), (dir / "a.min").string(),
                                      (dir / "z.min").string(), (dir / "b.min").string()},
                                     c.shell_prefix);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((out / c.fails).string() + ": error: " + c.message + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tovira-wdc: 3 files read, 1 error, nothing written\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(out / "aaa2001.wdc"), "earlier\n");
    std::vector<std::string> left = {"aaa2001.wdc"};
    if (c.shell_prefix.empty()) left.push_back("zzz2001.wdc");
    EXPECT_EQ(names_in(out), left);
  }
}

TEST(ToviraWdc, AFileThatRunsIntoTheNextYearGivesBothYears) {
  scratch_dir dir;
  // Hourly values from 31 December 2000 12:00 to 1 January 2001 11:00, and
  // a file of 2001 before it in the order of reading.
  std::string across = iaga_header(layout("Z", "HRS"));
  for (int h = 12; h < 36; ++h) {
    const bool next = h >= 24;
    across += iaga_line(next ? 2001 : 2000, next ? 1 : 12, next ? 1 : 31, next ? 1 : 366,
                        3600 * (h % 24), {4000000 + 100 * h});
  }
  write_file(dir / "b.hor", across);
  std::string later = iaga_header(layout("Z", "HRS"));
  for (int h = 0; h < 24; ++h) later += iaga_line(2001, 1, 2, 2, 3600 * h, {4100000});
  write_file(dir / "a.hor", later);
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.hor").string(), (dir / "b.hor").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 files read, 2 station-years written"), std::string::npos) << r.err;
  const std::vector<int> z2000 = decode_units(read_file(dir / "hrs2000.wdc")).hours.at('Z');
  EXPECT_EQ(z2000[365 * 24 + 12], 40012);
  EXPECT_EQ(z2000[365 * 24 + 11], no_hour);
  const std::vector<int> z2001 = decode_units(read_file(dir / "hrs2001.wdc")).hours.at('Z');
  EXPECT_EQ(z2001[0], 40024);
  EXPECT_EQ(z2001[11], 40035);
  EXPECT_EQ(z2001[12], no_hour);
  EXPECT_EQ(z2001[24], 41000);
}

// Pins: the values of an hour are held while the hour is read and added to
// its sums when it ends; a line of the next year in the middle of an hour
// must not lose what was held of it.
TEST(ToviraWdc, AnHourCutByALineOfTheNextYearKeepsAllItsValues) {
  scratch_dir dir;
  std::string text = iaga_header(layout("Z", "HRS"));
  for (int m = 0; m < 60; ++m) {
    if (m == 30) text += iaga_line(2001, 1, 1, 1, 0, {4100000});
    text += iaga_line(2000, 12, 31, 366, 23 * 3600 + 60 * m, {4000000 + 100 * (m % 2)});
  }
  write_file(dir / "a.min", text);
  const run_result r = run_wdc({"-o", dir.str(), (dir / "a.min").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // 30 values of 40000 nT and 30 of 40001: the mean is 40000.5, away from zero.
  EXPECT_EQ(decode_units(read_file(dir / "hrs2000.wdc")).hours.at('Z')[365 * 24 + 23], 40001);
}

TEST(ToviraWdc, AFileWhoseYearsGoBackIsAnError) {
  scratch_dir dir;
  write_file(dir / "a.hor", with_lines("2001-01-01 00:00:00.000 001 1 2 3 4\n"
                                       "2001-01-01 01:00:00.000 001 1 2 3 4\n"
                                       "2000-12-31 23:00:00.000 366 1 2 3 4\n"
                                       "2000-12-31 22:00:00.000 366 1 2 3 4\n"));
  const run_result r = run_wdc({"-o", dir.str(), (dir / "a.hor").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, (dir / "a.hor").string() +
                       ":11: error: a time stamp of 2000 after those of 2001: the years of a "
                       "file must not go back\n"
                       "tovira-wdc: 1 file read, 1 error, nothing written\n");
}

TEST(ToviraWdc, ElementsFollowTheStationsFirstFilesWhateverTheYear) {
  scratch_dir dir;
  auto day = [](const std::string& elements, int year) {
    return minute_day(layout(elements), year, 1, 1, [](size_t, int) { return int64_t(100); });
  };
  write_file(dir / "a.min", day("HZF", 2016));
  write_file(dir / "b.min", day("HDZF", 2014));
  const run_result r =
      run_wdc({"-o", dir.str(), (dir / "a.min").string(), (dir / "b.min").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode_units(read_file(dir / "tst2014.wdc")).elements, "HZFD");
  EXPECT_EQ(decode_units(read_file(dir / "tst2016.wdc")).elements, "HZF");
}

// Not a measurement (the benchmark has those): an address-space limit of
// 64 MB, the bound the manual states, that a run holding a bitmap of the
// year per element of one-second data, or the sums of every station-year at
// once, ran out of (std::bad_alloc, status 134). One file at a time, so that
// the threads' stacks of a machine's many cores do not count against it.
TEST(ToviraWdc, ManyStationYearsAndSecondsFitInto64MB) {
#ifdef TOVIRA_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#else
  struct memory_case {
    const char* what;
    int stations, years;
    bool seconds;
  };
  const memory_case cases[] = {
      {"ten one-hour .sec files of ten stations", 10, 1, true},
      {"200 station-years of hourly values", 20, 10, false},
  };
  for (const memory_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    for (int s = 0; s < c.stations; ++s) {
      const std::string code = "S" + std::to_string(10 + s);
      for (int y = 2001; y < 2001 + c.years; ++y) {
        std::string text = iaga_header(layout("XYZF", code));
        for (int t = 0; t < (c.seconds ? 3600 : 2); ++t) {
          text += iaga_line(y, 1, 1, 1, c.seconds ? t : 3600 * t, {100, 200, 300, 400});
        }
        write_file(dir / "in" / (code + std::to_string(y) + (c.seconds ? ".sec" : ".hor")), text);
      }
    }
    const run_result r = run_program(
        TOVIRA_WDC_BIN, {"-j", "1", "-o", (dir / "out").string(), (dir / "in").string()},
        "ulimit -v 65536");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(dir / "out").size(), static_cast<size_t>(c.stations * c.years));
  }
#endif
}

// Under a limit of address space -j takes no more threads than fit: a
// thread's failed allocation ended the run with std::terminate, and one
// that could not be given its thread-local buffers made the C library abort
// (status 134 either way).
TEST(ToviraWdc, ALimitOfAddressSpaceTakesTheThreadsThatFit) {
#ifdef TOVIRA_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#else
  scratch_dir dir;
  for (int day = 1; day <= 40; ++day) {
    const int month = day <= 31 ? 1 : 2, in_month = day <= 31 ? day : day - 31;
    write_file(dir / "in" / ("bou2001" + std::to_string(100 + day) + "vmin.min"),
               minute_day(layout("XYZF", "BOU"), 2001, month, in_month,
                          [](size_t c, int m) { return 2000000 + 100000 * int64_t(c) + m; }));
  }
  const std::string in = (dir / "in").string();
  const run_result one = run_wdc({"-j", "1", "-o", (dir / "one").string(), in});
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string written = read_file(dir / "one" / "bou2001.wdc");
  for (const char* limit : {"65536", "122880", "307200"}) {
    for (const char* jobs : {"", "64"}) {
      SCOPED_TRACE(std::string("ulimit -v ") + limit + ", -j " + (*jobs ? jobs : "default"));
      const fs::path out = dir / (std::string("out") + limit + jobs);
      std::vector<std::string> args = {"-o", out.string(), in};
      if (*jobs) args.insert(args.begin(), {"-j", jobs});
      const run_result r = run_program(TOVIRA_WDC_BIN, args, std::string("ulimit -v ") + limit);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, one.err);
      EXPECT_EQ(read_file(out / "bou2001.wdc"), written);
    }
  }
#endif
}

TEST(ToviraWdc, FolderWithoutIagaFilesWritesNothing) {
  scratch_dir dir;
  write_file(dir / "in" / "notes.txt", "nothing here\n");
  const run_result r = run_wdc({"-o", (dir / "out").string(), (dir / "in").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tovira-wdc: 0 files read, 0 station-years written, 0 hours without a mean\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ToviraWdc, CommandLine) {
  const run_result none = run_wdc({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err.rfind("tovira-wdc: error: no PATH given\nusage: tovira-wdc", 0), 0u);
  const run_result no_dir = run_wdc({"-o"});
  EXPECT_EQ(no_dir.status, 2);
  EXPECT_EQ(no_dir.err.rfind("tovira-wdc: error: -o needs an OUT_DIR\n", 0), 0u) << no_dir.err;
  // -j takes the companions' one rule of job counts.
  for (const std::string n : {"0", "-1", "x", "257", "18446744073709551617"}) {
    const run_result jobs = run_wdc({"-j", n, "/nonexistent/a.min"});
    EXPECT_EQ(jobs.status, 2) << n;
    EXPECT_EQ(jobs.err.rfind("tovira-wdc: error: -j takes a whole number from 1 to 256, not '" + n +
                                 "'\nusage: tovira-wdc",
                             0),
              0u)
        << jobs.err;
  }
  const run_result missing = run_wdc({"/nonexistent/a.min"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("/nonexistent/a.min: error: cannot open: No such file", 0), 0u);
}

// The values of a one-element day of minutes: `value` at every minute.
std::string one_column_day(char element, const std::function<int64_t(int)>& value,
                           int minutes = 1440) {
  return minute_day(
      layout(std::string(1, element)), 2001, 1, 1, [&value](size_t, int m) { return value(m); },
      minutes);
}

struct range_case {
  const char* what;
  char element;
  int64_t value;        // at every minute, in hundredths
  std::string message;  // after "FILE:"; "" when the day is written
  std::string record;   // its base and first field, when written
};

TEST(ToviraWdc, ValuesBelowWhatARecordCanHoldAreErrorsAtTheirLine) {
  const range_case cases[] = {
      {"past 32 bits, which once became 20000 nT", 'H', -429494729600,
       "9: error: the value \"-4294947296.00\" of TSTH is below -99900.00, the least that a WDC "
       "record can hold\n",
       ""},
      {"just below, in the format's own columns", 'H', -9990001,
       "9: error: the value \"-99900.01\" of TSTH is below -99900.00, the least", ""},
      {"D just below, in minutes of arc", 'D', -5994001,
       "9: error: the value \"-59940.01\" of TSTD is below -59940.00, the least", ""},
      {"the least H, on the lowest base", 'H', -9990000, "", "-999   0"},
      {"the least D, on the lowest base", 'D', -5994000, "", "-999   0"},
      {"a column that is not written", 'G', -9990001, "", ""},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const std::string text = c.element == 'G'
                                 ? minute_day(layout("XG"), 2001, 1, 1,
                                              [&c](size_t k, int) { return k == 0 ? 0 : c.value; })
                                 : one_column_day(c.element, [&c](int) { return c.value; });
    write_file(dir / "in.min", text);
    const run_result r = run_wdc({"-o", dir.str(), (dir / "in.min").string()});
    if (!c.message.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find((dir / "in.min").string() + ":" + c.message), std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(dir / "tst2001.wdc"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    if (!c.record.empty()) {
      EXPECT_EQ(split(read_file(dir / "tst2001.wdc"))[0].substr(16, 8), c.record);
    }
  }
}

struct marker_case {
  const char* what;
  int64_t value;        // minutes 54 to 59 of hour 0 and minute 0 of hour 1
  std::string warning;  // "" for none
};

TEST(ToviraWdc, ValuesThatLookLikeMarkersCountAsOneWarnedAtTheFirst) {
  const marker_case cases[] = {
      {"above 88888", 9087639,
       "63: warning: the value \"90876.39\" of TSTX is neither 88888.00 nor 99999.00 but counts as "
       "not observed, as every value from 88888 on (later ones of this file are not told)\n"},
      {"above 99999", 12345678,
       "63: warning: the value \"123456.78\" of TSTX is neither 88888.00 nor 99999.00 but counts "
       "as missing, as every value from 99999 on"},
      {"88888.00 itself", iaga_not_observed, ""},
      {"99999.00 itself", iaga_missing, ""},
  };
  for (const marker_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file(dir / "in.min", one_column_day('X', [&c](int m) {
                 return (m >= 54 && m < 60) || m == 60 ? c.value : 10000;
               }));
    const run_result r = run_wdc({"-o", dir.str(), (dir / "in.min").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.warning.empty()) {
      EXPECT_EQ(r.err.find("counts as"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find((dir / "in.min").string() + ":" + c.warning), std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("counts as"), r.err.rfind("counts as")) << "once per file";
    }
    const std::vector<int> x = decode_units(read_file(dir / "tst2001.wdc")).hours.at('X');
    EXPECT_EQ(x[0], 100);  // the 54 present minutes
    EXPECT_EQ(x[1], 100);
  }
}

// Lines of four values stamped `stamps` on `date`, of day `doy`.
std::string stamped(const std::string& date, const std::string& doy,
                    const std::vector<std::string>& stamps) {
  std::string text;
  for (const std::string& s : stamps) text += date + " " + s + ".000 " + doy + " 1 2 3 4\n";
  return with_lines(text);
}

TEST(ToviraWdc, SecondSixtyOnlyEndsADayOfALeapSecond) {
  const error_case cases[] = {
      {"a day without one", stamped("2016-12-30", "365", {"23:59:59", "23:59:60"}),
       "10: error: the time 23:59:60.000 does not exist: 2016-12-30 does not end in a leap "
       "second\n"},
      {"a year without one", stamped("2017-12-31", "365", {"23:59:59", "23:59:60"}),
       "10: error: the time 23:59:60.000 does not exist: 2017-12-31 does not"},
      {"another minute", stamped("2016-12-31", "366", {"12:00:59", "12:00:60"}),
       "10: error: the time 12:00:60.000 does not exist\n"},
      {"one-minute values", stamped("2016-12-31", "366", {"23:58:00", "23:59:00", "23:59:60"}),
       "11: error: the time stamp 23:59:60 is off the grid of one-minute values\n"},
      {"hourly values", stamped("2016-12-31", "366", {"22:00:00", "23:00:00", "23:59:60"}),
       "11: error: the time stamp 23:59:60 is off the grid of one-hour values\n"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file(dir / "in.sec", c.text);
    const run_result r = run_wdc({"-o", dir.str(), (dir / "in.sec").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((dir / "in.sec").string() + ":" + c.message), std::string::npos) << r.err;
  }
}

// Hour 23 of a day of seconds: its first `ordinary` seconds at 100.00 nT,
// then its leap second at `leap` hundredths.
std::string leap_hour(int year, int month, int day, int doy, int ordinary, int64_t leap) {
  std::string text = iaga_header(layout("X"));
  for (int s = 0; s < ordinary; ++s) text += iaga_line(year, month, day, doy, 82800 + s, {10000});
  std::string last = iaga_line(year, month, day, doy, 86399, {leap});
  return text + last.replace(last.find("23:59:59"), 8, "23:59:60");
}

TEST(ToviraWdc, LeapSecondIsOneMoreValueOfHour23) {
  scratch_dir dir;
  // 3239 seconds and the leap second: the 3240 values an hour needs. With the
  // leap second at 3700 nT the mean is 101 nT, not the 100 of the others.
  write_file(dir / "a.sec", leap_hour(2016, 12, 31, 366, 3239, 370000));
  write_file(dir / "b.sec", leap_hour(2015, 6, 30, 181, 3239, 370000));
  write_file(dir / "c.sec", leap_hour(2016, 12, 31, 366, 3239, 370000));  // the same again
  const run_result r = run_wdc({"-o", dir.str(), (dir / "a.sec").string(), (dir / "b.sec").string(),
                                (dir / "c.sec").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode_units(read_file(dir / "tst2016.wdc")).hours.at('X')[365 * 24 + 23], 101);
  EXPECT_EQ(decode_units(read_file(dir / "tst2015.wdc")).hours.at('X')[180 * 24 + 23], 101);
  // Given again with another value: both places named, at 23:59:60.
  write_file(dir / "c.sec", leap_hour(2016, 12, 31, 366, 3239, 380000));
  const run_result other =
      run_wdc({"-o", dir.str(), (dir / "a.sec").string(), (dir / "c.sec").string()});
  EXPECT_EQ(other.status, 1);
  const std::string at = ":" + std::to_string(8 + 3239 + 1);
  EXPECT_NE(other.err.find((dir / "c.sec").string() + at +
                           ": error: TST X at 2016-12-31 23:59:60 is 3800.00 here but 3700.00 at " +
                           (dir / "a.sec").string() + at + "\n"),
            std::string::npos)
      << other.err;
}

struct left_missing_case {
  const char* what;
  std::function<int64_t(int)> value;  // per minute of 1 January
  int minutes;                        // given, from 00:00
  std::string warning;                // after "tst2001.wdc: warning: "; "" for none
};

TEST(ToviraWdc, HoursLeftMissingAreEveryGivenHourWithoutAMean) {
  const auto hours = [](std::vector<int> missing, std::vector<int> short_) {
    return [missing, short_](int m) -> int64_t {
      for (int h : missing) {
        if (m / 60 == h) return h % 2 == 0 ? iaga_missing : iaga_not_observed;
      }
      for (int h : short_) {
        if (m / 60 == h && m % 60 >= 53) return iaga_missing;
      }
      return 10000;
    };
  };
  const left_missing_case cases[] = {
      {"every value missing", hours({0}, {}), 1440, "1 hour of X left missing: no value present\n"},
      {"every value not observed", hours({1}, {}), 1440,
       "1 hour of X left missing: no value present\n"},
      {"too few values", hours({}, {3, 4}), 1440,
       "2 hours of X left missing: fewer than 90 % of their values present\n"},
      {"both", hours({0, 1}, {3}), 1440,
       "3 hours of X left missing: 1 with fewer than 90 % of its values present, 2 with no values "
       "present\n"},
      {"hours no line gives", hours({}, {}), 720, ""},
  };
  for (const left_missing_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file(dir / "in.min", one_column_day('X', c.value, c.minutes));
    const run_result r = run_wdc({"-o", dir.str(), (dir / "in.min").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.warning.empty()) {
      EXPECT_EQ(r.err.find("left missing"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find((dir / "tst2001.wdc").string() + ": warning: " + c.warning),
                std::string::npos)
          << r.err;
    }
  }
}

TEST(ToviraWdc, GzipFaultsAreToldInWords) {
  scratch_dir dir;
  write_gzip(dir / "day1.gz", flat_day());
  // A second member of day 2's data lines, as `cat a.gz b.gz` makes.
  write_gzip(dir / "day2.gz", minute_day({}, 2001, 1, 2, [](size_t, int) {
                                return 100;
                              }).substr(iaga_header({}).size()));
  const std::string one = read_file(dir / "day1.gz"), two = read_file(dir / "day2.gz");
  std::string bad_check = one, bad_length = one;
  bad_check[one.size() - 8] = static_cast<char>(bad_check[one.size() - 8] ^ 1);
  bad_length[one.size() - 1] = static_cast<char>(bad_length[one.size() - 1] ^ 1);
  struct gzip_case {
    const char* what;
    std::string bytes;
    int status;
    std::string message;  // after "FILE: "
  };
  const gzip_case cases[] = {
      {"a wrong check sum", bad_check, 1, "error: the gzip data is corrupt\n"},
      {"a wrong length", bad_length, 1, "error: the gzip data is corrupt\n"},
      {"zeros after the member", one + std::string(512, '\0'), 0,
       "warning: bytes after the end of the gzip data are not read\n"},
      {"text after the member", one + "2001-01-01 00:00:00.000 001 1 2 3 4\n", 0,
       "warning: bytes after the end of the gzip data are not read\n"},
      {"two members", one + two, 0, ""},
  };
  for (const gzip_case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path in = dir / "in.min.gz";
    write_file(in, c.bytes);
    const run_result r = run_wdc({"-o", (dir / "out").string(), in.string()});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.message.empty()) {
      EXPECT_EQ(r.err.find(in.string() + ": "), std::string::npos) << r.err;
      const decoded_year y = decode_units(read_file(dir / "out" / "tst2001.wdc"));
      EXPECT_EQ(y.hours.at('X')[0], 20000);
      EXPECT_EQ(y.hours.at('X')[24], 1);
    } else {
      EXPECT_NE(r.err.find(in.string() + ": " + c.message), std::string::npos) << r.err;
    }
  }
}

TEST(ToviraWdc, DayTooWideForItsBaseNamesStationElementAndDay) {
  struct wide_case {
    char element;
    int64_t low, high;  // hour 0, then the other hours
    std::string message;
  };
  const wide_case cases[] = {
      {'X', 1000000, 2200000,
       "TST 2001: error: the hourly means of X on 2001-01-01 reach 12000 nT above the day's "
       "tabular base, more than the 9998 a field can hold\n"},
      {'D', 0, 100000,
       "TST 2001: error: the hourly means of D on 2001-01-01 reach 10000 tenths of a minute above "
       "the day's tabular base, more than the 9998 a field can hold\n"},
  };
  for (const wide_case& c : cases) {
    SCOPED_TRACE(c.element);
    scratch_dir dir;
    write_file(dir / "in.min",
               one_column_day(c.element, [&c](int m) { return m < 60 ? c.low : c.high; }));
    const run_result r = run_wdc({"-o", dir.str(), (dir / "in.min").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tst2001.wdc"), std::string::npos) << r.err;
  }
}

TEST(ToviraWdc, OutDirIsMadeOnlyInAFolderThatExists) {
  scratch_dir dir;
  write_file(dir / "in.min", flat_day());
  write_file(dir / "file", "x");
  struct out_case {
    std::string out_dir;
    std::string message;
  };
  const out_case cases[] = {
      {(dir / "a" / "b" / "c").string(),
       (dir / "a" / "b").string() +
           ": error: no such folder (-o makes the last folder of OUT_DIR only)\n"},
      {(dir / "a" / "b" / "c").string() + "/",
       (dir / "a" / "b").string() + ": error: no such folder"},
      {(dir / "file" / "c").string(), (dir / "file").string() + ": error: not a folder\n"},
      {(dir / "file").string(), (dir / "file").string() + ": error: not a folder\n"},
  };
  for (const out_case& c : cases) {
    SCOPED_TRACE(c.out_dir);
    const run_result r = run_wdc({"-o", c.out_dir, (dir / "in.min").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "a"));
  const run_result made = run_wdc({"-o", (dir / "new").string(), (dir / "in.min").string()});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::exists(dir / "new" / "tst2001.wdc"));
}

}  // namespace

// Day files of one station: days `first` to `last` of January 2001, with
// `minutes` values each that drift by the day, a few missing; file names
// in day order.
void january_days(const fs::path& in, const iaga_layout& l, int first, int last,
                  int minutes = 180) {
  std::string lower = l.code;
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  for (int d = first; d <= last; ++d) {
    const std::string text = minute_day(
        l, 2001, 1, d,
        [d](size_t c, int m) {
          if ((m * 7 + d) % 41 == 0) return iaga_missing;
          return int64_t{2000000} + 1000 * int64_t(c) + 37 * d + m % 13;
        },
        minutes);
    char name[32];
    std::snprintf(name, sizeof name, "%s200101%02ddmin.min", lower.c_str(), d);
    write_file(in / name, text);
  }
}

// What a run leaves: its status, its messages and every file of OUT_DIR.
std::string run_outcome(const fs::path& dir, const std::string& jobs) {
  const run_result r = run_wdc({"-j", jobs, "-o", (dir / "out").string(), (dir / "in").string()});
  std::string all = "status " + std::to_string(r.status) + "\n" + r.err;
  if (fs::is_directory(dir / "out")) {
    for (const std::string& name : names_in(dir / "out")) {
      const fs::path p = dir / "out" / name;
      all += "== " + name + "\n" + (fs::is_regular_file(p) ? read_file(p) : "(folder)\n");
    }
  }
  return all;
}

TEST(ToviraWdc, FilesReadAtOnceGiveWhatOneAtATimeGives) {
  const iaga_layout tst = layout("XYZF"), abc = layout("HDZF", "ABC");
  struct jobs_case {
    const char* what;
    std::function<void(const fs::path&)> make;  // the inputs in DIR/in, OUT_DIR's state
    int status;
    std::string message;  // that the run must say
  };
  const jobs_case cases[] = {
      {"good data, two stations, a gzipped file, a year's end",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 20);
         january_days(d / "in", abc, 3, 14);
         write_gzip(d / "in" / "abc20010115dmin.min.gz", flat_day(abc));
         // The last minutes of 2001 and the first of 2002.
         std::string text = iaga_header(tst);
         for (int m = 0; m < 4; ++m) {
           text += iaga_line(m < 2 ? 2001 : 2002, m < 2 ? 12 : 1, m < 2 ? 31 : 1, m < 2 ? 365 : 1,
                             m < 2 ? 86280 + 60 * m : 60 * (m - 2), {1, 2, 3, 4});
         }
         write_file(d / "in" / "tst20011231dmin.min", text);
       },
       0, "tst2002.wdc: warning: 1 hour of X left missing"},
      {"elements that later files bring",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 9);
         january_days(d / "in", layout("FZH", "TST"), 10, 18);
         january_days(d / "in", layout("XG", "TST"), 19, 24);
       },
       0, "column TSTG is not written"},
      // The first looks, taken at once, are planned and said in order: the
      // reader's messages before the column heads, the heads' own, the
      // reader's after them, a file without a value.
      {"messages of the first looks",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 12);
         std::string text = iaga_header(layout("XYG", "TST", "XYZ"));
         text += "2001-01-13 00:00:00.000 013 1 x 3\n";
         text += iaga_line(2001, 1, 13, 13, 0, {1, 2, 3});
         text += iaga_line(2001, 1, 13, 13, 60, {1, 2, 3});
         write_file(d / "in" / "tst20010113dmin.min", text);
         write_file(d / "in" / "tst20010114dmin.min", iaga_header(layout("XYG", "TST", "XYZ")));
       },
       1, "tst20010113dmin.min:9: error: the value \"x\" of TSTY is not a number of hundredths"},
      {"a time given twice, equal and different",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 20);
         // Day 3 again in a later file: its first hour the same, then other values.
         std::string again = read_file(d / "in" / "tst20010103dmin.min");
         write_file(d / "in" / "tst20010103emin.min",
                    again.substr(0, again.find("2001-01-03 01:00:00")));
         const size_t at = again.find("22", again.find("02:00:00.000"));
         again[at] = '3';
         write_file(d / "in" / "tst20010112emin.min", again);
       },
       1,
       "tst20010112emin.min:137: error: TST X at 2001-01-03 02:08:00 is 20001.32 here but 20001.22 "
       "at "},
      {"errors in the middle, and another interval",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 20);
         std::string bad = read_file(d / "in" / "tst20010107dmin.min");
         bad.replace(bad.find("00:05:00.000 007") + 20, 3, "1x2");
         write_file(d / "in" / "tst20010107dmin.min", bad);
         std::string text = iaga_header(tst);
         for (int s = 0; s < 3; ++s) text += iaga_line(2001, 1, 9, 9, 7200 + s, {1, 2, 3, 4});
         write_file(d / "in" / "tst20010109dsec.sec", text);
       },
       1, "one-second values, but the earlier files of TST 2001 hold one-minute values"},
      // Files read by different threads: the station-year takes the Data
      // Type of the first file in order, whichever thread read it and when.
      {"Data Types not definitive in later files",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 24);
         january_days(d / "in", layout("XYZF", "TST", "", "variation"), 9, 9);
         january_days(d / "in", layout("XYZF", "TST", "", "provisional"), 17, 17);
         january_days(d / "in", layout("XYZF", "TST", "", "quasi-definitive"), 22, 22);
       },
       0, "tst2001.wdc: warning: the data is not definitive (Data Type variation at "},
      // A day given again far from its first file, with the same values: it
      // counts once, as read in order (its hour of 30 values, counted
      // twice, would have a mean). The copy comes early in the last third of
      // the files, which -j 3 gives to a thread of its own.
      {"a day given again, equal, files apart",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 24);
         january_days(d / "in", tst, 2, 2, 150);
         fs::copy_file(d / "in" / "tst20010102dmin.min", d / "in" / "tst20010117emin.min",
                       fs::copy_options::overwrite_existing);
       },
       0, "tovira-wdc: 25 files read, 1 station-year written"},
      {"the first file of another interval",
       [&](const fs::path& d) {
         std::string text = iaga_header(tst);
         for (int s = 0; s < 3; ++s) text += iaga_line(2001, 1, 1, 1, s, {1, 2, 3, 4});
         write_file(d / "in" / "tst20010101dsec.sec", text);
         january_days(d / "in", tst, 2, 24);
       },
       1, "one-minute values, but the earlier files of TST 2001 hold one-second values"},
      {"a station-year that cannot be written",
       [&](const fs::path& d) {
         january_days(d / "in", tst, 1, 20);
         january_days(d / "in", abc, 1, 12);
         fs::create_directories(d / "out" / "tst2001.wdc" / "inner");
       },
       1, "tst2001.wdc: error: "},
  };
  for (const jobs_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    c.make(dir.path());
    const std::string one = run_outcome(dir.path(), "1");
    EXPECT_EQ(one.substr(0, 9), "status " + std::to_string(c.status) + "\n") << one;
    EXPECT_NE(one.find(c.message), std::string::npos) << one;
    for (const char* jobs : {"8", "3"}) {
      fs::remove_all(dir / "out");
      c.make(dir.path());
      EXPECT_EQ(run_outcome(dir.path(), jobs), one) << "-j " << jobs;
    }
  }
}

// `text` with the blanks of each data line run together: the general reading
// takes such lines one at a time, where lines in the format's own columns
// come to the sums as runs.
std::string loosened(const std::string& text) {
  const size_t data = text.find('\n', text.find("DATE       TIME")) + 1;
  std::string out = text.substr(0, data);
  for (size_t i = data; i < text.size(); ++i) {
    if (text[i] != ' ' || out.back() != ' ') out += text[i];
  }
  return out;
}

TEST(ToviraWdc, RunsOfLinesInColumnsGiveWhatLinesOneAtATimeGive) {
  // Per second `s` of the file: the line's values, or none for a line left out.
  using second_lines = std::function<std::vector<int64_t>(int s)>;
  struct run_case {
    const char* what;
    iaga_layout l;
    int first, last;  // seconds of the day, in steps of `step`
    int step;
    second_lines values;
    std::string extra;  // lines after them, in columns
    int status;
  };
  const auto v4 = [](int s) {
    return std::vector<int64_t>{2000000 + s % 97 * 1000, -150476 + s % 13, 4500238, 4900476};
  };
  // Lines `first` to `last` (seconds) of v4 again, with X one more at
  // `other`; after a line of loose fields, so that they begin a run.
  const auto again = [&](int first, int last, int step, int other) {
    std::string text = loosened("DATE       TIME\n" + iaga_line(2001, 1, 1, 1, 3701, v4(3701)));
    text.erase(0, text.find('\n') + 1);
    for (int s = first; s <= last; s += step) {
      std::vector<int64_t> v = v4(s);
      v[0] += s == other;
      text += iaga_line(2001, 1, 1, 1, s, v);
    }
    return text;
  };
  const auto same_x = [&](int s) {
    std::vector<int64_t> v = v4(s);
    v[1] = s % 300 == 0 ? iaga_missing : v[0];
    return v;
  };
  const auto but_200_to_205 = [&](int s) {
    return s >= 200 && s <= 205 ? std::vector<int64_t>{} : v4(s);
  };
  // 204 of loose fields, then 200, 201, 205 (of `at205`) and 203 in columns,
  // then 202 of loose fields.
  const auto out_of_order = [&](const std::vector<int64_t>& at205) {
    const auto loose = [](const std::string& line) {
      return loosened("DATE       TIME\n" + line).substr(std::string("DATE       TIME\n").size());
    };
    return loose(iaga_line(2001, 1, 1, 1, 204, v4(204))) + iaga_line(2001, 1, 1, 1, 200, v4(200)) +
           iaga_line(2001, 1, 1, 1, 201, v4(201)) + iaga_line(2001, 1, 1, 1, 205, at205) +
           iaga_line(2001, 1, 1, 1, 203, v4(203)) +
           loose(iaga_line(2001, 1, 1, 1, 202, {8000000, -150476, 4500238, 4900476}));
  };
  const run_case cases[] = {
      {"seconds over two hours, some left out",
       {},
       3000,
       10500,
       1,
       [&](int s) {
         return s % 61 == 0 || (s > 7000 && s < 7400) ? std::vector<int64_t>{} : v4(s);
       },
       "",
       0},
      {"seconds with blanks of one column and of all",
       {},
       0,
       7199,
       1,
       [&](int s) {
         std::vector<int64_t> v = v4(s);
         if (s % 17 == 3) v[1] = iaga_missing;
         if (s % 23 == 5) v[2] = iaga_not_observed;
         if (s > 4000 && s < 4100) v = {iaga_missing, iaga_missing, iaga_missing, iaga_missing};
         return v;
       },
       "",
       0},
      {"seconds given twice, in step, one of them with another value",
       {},
       0,
       3700,
       1,
       v4,
       again(100, 300, 1, 250),
       1},
      {"seconds given twice, in step, with the same values",
       {},
       0,
       3700,
       1,
       v4,
       again(100, 300, 1, -1),
       0},
      {"minutes, two columns of one element", layout("XXZF"), 0, 86340, 60, same_x, "", 0},
      // The second X is counted at 00:10 line by line, the first column by column.
      {"minutes, two columns of one element, a time given twice", layout("XXZF"), 0, 86340, 60,
       same_x,
       iaga_line(2001, 1, 1, 1, 600, {iaga_missing, 2000000, 4500238, 4900476}) +
           iaga_line(2001, 1, 1, 1, 600, {2060000, 2000000, 4500238, 4900476}),
       1},
      {"a leap second", {}, 86000, 86400, 1, v4, "", 0},
      // A run of 200, 201, 205, 203: its first and last slots as far apart
      // as four in step, but 202 is not among them and 205 is; 205 of the
      // shape of the line before, or of another.
      {"seconds out of order in a run, as far apart as in step",
       {},
       0,
       3599,
       1,
       but_200_to_205,
       out_of_order(v4(205)),
       0},
      {"seconds out of order in a run, one of another width",
       {},
       0,
       3599,
       1,
       but_200_to_205,
       out_of_order({999999, -150476, 4500238, 4900476}),
       0},
  };

  for (const run_case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool leap = c.last == 86400;
    const int year = leap ? 2016 : 2001, month = leap ? 12 : 1, dd = leap ? 31 : 1;
    std::string text = iaga_header(c.l);
    for (int s = c.first; s <= c.last; s += c.step) {
      const std::vector<int64_t> v = c.values(s);
      if (v.empty()) continue;
      // iaga_line has no 23:59:60.
      std::string line = iaga_line(year, month, dd, leap ? 366 : 1, std::min(s, 86399), v);
      if (s == 86400) line.replace(line.find("23:59:59"), 8, "23:59:60");
      text += line;
    }
    text += c.extra;
    const char* name = c.step == 1 ? "tst.sec" : "tst.min";
    std::string outcomes[2];
    for (int loose = 0; loose < 2; ++loose) {
      scratch_dir dir;
      fs::create_directories(dir / "in");
      write_file(dir / "in" / name, loose != 0 ? loosened(text) : text);
      outcomes[loose] = run_outcome(dir.path(), "1");
      const std::string here = dir.str();
      for (size_t at; (at = outcomes[loose].find(here)) != std::string::npos;)
        outcomes[loose].replace(at, here.size(), "DIR");
    }
    EXPECT_EQ(outcomes[0].rfind("status " + std::to_string(c.status) + "\n", 0), 0u) << outcomes[0];
    EXPECT_EQ(outcomes[0], outcomes[1]);
  }
}
