// Every real WDC year (skipped without ../shared) written as IAGA-2002
// files, hourly month files and minute day files whose hours average back to
// it, must come back from tovira-wdc with the same decoded hours, element by
// element; tovira must run on the result and tovira-check find no error.
#include <zlib.h>

#include "iaga_text.h"
#include "test_support.h"
#include "wdc_decoded.h"

namespace {

using namespace tovira_test;

struct year_source {
  std::string code;
  int year = 0;
  decoded_year hours;
  std::string columns;  // the elements, and a column never observed when fewer than 4
};

year_source load_year(const fs::path& path) {
  year_source y;
  const std::string text = read_file(path);
  y.code = text.substr(0, 3);
  y.year = tovira::record_fields(text.substr(0, 120)).year;
  y.hours = decode_units(text);
  y.columns = y.hours.elements;
  for (char spare : std::string("FX")) {
    if (y.columns.size() < 4 && y.columns.find(spare) == std::string::npos) y.columns += spare;
  }
  return y;
}

int64_t scale(char element) {
  return element == 'D' || element == 'I' ? 10 : 100;  // units to hundredths
}

// Column c of hour `hour` of the year: the hour's value, or not observed.
int64_t hour_value(const year_source& y, size_t c, int hour) {
  const char e = y.columns[c];
  if (!y.hours.hours.count(e)) return iaga_not_observed;
  const int u = y.hours.hours.at(e)[static_cast<size_t>(hour)];
  return u == no_hour ? iaga_missing : u * scale(e);
}

// Minute m of an hour: its value and a swing that sums to nothing over any
// pair of minutes; minutes 0 to k - 1 are missing, k = hour % 7 (up to 6),
// or 7 to 11 when the hour has no mean, whose other minutes hold anything.
int64_t minute_value(const year_source& y, size_t c, int hour, int m) {
  const int64_t v = hour_value(y, c, hour);
  if (v == iaga_not_observed) return v;
  if (v == iaga_missing) return m < 7 + hour % 5 ? iaga_missing : 1234567 + 1000 * m;
  if (m < hour % 7) return iaga_missing;
  const int64_t swing = scale(y.columns[c]) == 10 ? 20 : 250;
  return v + (m % 2 == 0 ? -swing : swing);
}

std::string dated(const year_source& y, int month, int day) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04d%02d%02d", y.code.c_str(), y.year, month, day);
  return name;
}

void write_hour_files(const year_source& y, const fs::path& dir) {
  int doy = 0;
  for (int month = 1; month <= 12; ++month) {
    // All three stamps of an hourly value, by month.
    const int at = month % 3 == 0 ? 0 : month % 3 == 1 ? 1770 : 1800;
    std::string text = iaga_header(layout(y.columns, y.code, "", "definitive"));
    for (int day = 1; day <= month_days(y.year, month); ++day) {
      ++doy;
      for (int h = 0; h < 24; ++h) {
        std::vector<int64_t> v;
        for (size_t c = 0; c < y.columns.size(); ++c)
          v.push_back(hour_value(y, c, (doy - 1) * 24 + h));
        text += iaga_line(y.year, month, day, doy, 3600 * h + at, v);
      }
    }
    write_file(dir / (dated(y, month, 1).substr(0, 9) + "dhor.hor"), text);
  }
}

void write_minute_files(const year_source& y, const fs::path& dir) {
  fs::create_directories(dir);
  int doy = 0;
  std::vector<int64_t> v(y.columns.size());
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= month_days(y.year, month); ++day) {
      ++doy;
      std::string text = iaga_header(layout(y.columns, y.code, "", "definitive", "\r\n"));
      for (int minute = 0; minute < 1440; ++minute) {
        const int hour = (doy - 1) * 24 + minute / 60;
        for (size_t c = 0; c < v.size(); ++c) v[c] = minute_value(y, c, hour, minute % 60);
        text += iaga_line(y.year, month, day, doy, 60 * minute, v, "\r\n");
      }
      const fs::path path = dir / (dated(y, month, day) + "dmin.min");
      if (day != 1) {
        write_file(path, text);
        continue;
      }
      gzFile z = gzopen((path.string() + ".gz").c_str(), "wb1");
      ASSERT_NE(z, nullptr);
      gzwrite(z, text.data(), static_cast<unsigned>(text.size()));
      gzclose(z);
    }
  }
}

void expect_same_hours(const year_source& y, const fs::path& out) {
  std::string name = y.code;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const decoded_year back = decode_units(read_file(out / (name + std::to_string(y.year) + ".wdc")));
  EXPECT_EQ(back.elements, y.hours.elements);
  for (char e : y.hours.elements) {
    SCOPED_TRACE(std::string("element ") + e);
    ASSERT_TRUE(back.hours.count(e));
    const std::vector<int>& want = y.hours.hours.at(e);
    const std::vector<int>& got = back.hours.at(e);
    size_t differ = 0, first = 0;
    for (size_t h = 0; h < want.size(); ++h) {
      if (want[h] != got[h] && differ++ == 0) first = h;
    }
    EXPECT_EQ(differ, 0u) << "first at day " << first / 24 + 1 << " hour " << first % 24 << ": "
                          << want[first] << " became " << got[first];
  }
}

void expect_tovira_runs(const fs::path& out, const fs::path& scratch) {
  const std::string qdd = (fs::path(shared_data()) / "qdd.txt").string();
  fs::create_directories(scratch / "reports");
  const run_result t = run_tovira({out.string() + "/", (scratch / "reports").string() + "/", qdd});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out.find("Not correct"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("Output file: "), std::string::npos) << t.out << t.err;
  const run_result c = run_program(TOVIRA_CHECK_BIN, {"--qdd", qdd, out.string()});
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  // The WDC file and the QDD file.
  EXPECT_NE(c.err.find("2 files checked, 0 with errors; 0 errors"), std::string::npos) << c.err;
}

class ConvertRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(ConvertRoundTrip, HourlyAndMinuteFilesGiveTheYearBack) {
  TOVIRA_NEEDS_REAL_DATA();
  const year_source y = load_year(fs::path(shared_data()) / "wdc" / GetParam());
  ASSERT_GT(y.hours.records, 0);
  scratch_dir dir;
  write_hour_files(y, dir / "hor");
  write_minute_files(y, dir / "min");
  for (const char* kind : {"hor", "min"}) {
    SCOPED_TRACE(kind);
    const fs::path out = dir / (std::string("out-") + kind);
    const run_result r = run_program(TOVIRA_WDC_BIN, {"-o", out.string(), (dir / kind).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    expect_same_hours(y, out);
    expect_tovira_runs(out, dir / kind);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRealYear, ConvertRoundTrip,
                         testing::Values("esk1970.wdc", "esk1994.wdc", "esk2005.wdc", "frd1994.wdc",
                                         "frd2005.wdc", "had2005.wdc", "hon1982.wdc", "kak2010.wdc",
                                         "kak2011.wdc", "ler1994.wdc", "ler2005.wdc",
                                         "ngk1994.wdc"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param).substr(0, 7);
                         });

TEST(ConvertRoundTripList, CoversEveryRealYear) {
  TOVIRA_NEEDS_REAL_DATA();
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(shared_data()) / "wdc")) {
    files += e.path().extension() == ".wdc";
  }
  EXPECT_EQ(files, 12u) << "a new real year: add it to EveryRealYear";
}

}  // namespace
