// tovira-wdc on real data in the other formats (skipped without ../shared,
// failed without it when CI=true): the real IAF file's hourly words become
// the WDC values word by word, --from-minutes follows the 90 % rule on its
// minute words, and the real BOU minutes written as ImagCDF (a file per day,
// plain; the week in one file, compressed whole and by variable; the month of
// January 2016 compressed by variable) give the same WDC files as the
// IAGA-2002 files.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "imagcdf_writer.h"
#include "test_support.h"
#include "wdc_decoded.h"

namespace {

using namespace tovira_test;

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, and from a
// helper they would not end the test. With CI=true the FAIL returns first, so missing data can't
// pass there as a skip. The do-while makes it one statement that takes a semicolon.
#define NEED_REAL_DATA()                                                              \
  do {                                                                                \
    if (shared_data().empty()) {                                                      \
      const char* ci = std::getenv("CI");                                             \
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "no ../shared in CI"; \
      GTEST_SKIP() << "no ../shared/data/real";                                       \
    }                                                                                 \
  } while (false)

int32_t le_word(const std::string& b, size_t at) {
  uint32_t u = 0;
  // Builds the word from its bytes, lowest first, so the result does not depend on the byte order
  // of the machine. The bytes 3F 42 0F 00 give 999999. The cast to unsigned char keeps bytes from
  // 80 up from being widened with their sign.
  for (size_t i = 0; i < 4; ++i) u |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return static_cast<int32_t>(u);
}

// Word n (from 1) of day block `block` (from 0).
int32_t word(const std::string& b, size_t block, size_t n) {
  // A day block has 23552 bytes, or 5888 words. Word 5777, the first hourly one, lies 4 * 5776 =
  // 23104 bytes into its block. Neither `block` nor `n` is checked against the size of `b`.
  return le_word(b, block * 23552 + 4 * (n - 1));
}

// Both markers count as no value; the WDC record has one mark for the two.
bool no_value(int32_t w) {
  return w == 999999 || w == 888888;
}

TEST(ConvertFormatsReal, IafHourlyWordsWordByWord) {
  NEED_REAL_DATA();
  scratch_dir out;
  const fs::path in = fs::path(shared_data()) / "iaf" / "wic15mar.bin";
  const std::string bytes = read_file(in);
  // One block for each day of March. The reads by `word` below rely on this size.
  ASSERT_EQ(bytes.size(), 31u * 23552);
  const run_result r = run_program(TOVIRA_WDC_BIN, {"-o", out.str(), in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("column WICG is not written"), std::string::npos) << r.err;
  // decode_units gives the hours of an element as one row over the year, 24 to a day.
  const decoded_year y = decode_units(read_file(out / "wic2015.wdc"));
  ASSERT_EQ(y.elements, "XYZ");
  size_t checked = 0;
  for (size_t b = 0; b < 31; ++b) {
    for (size_t e = 0; e < 3; ++e) {
      for (size_t h = 0; h < 24; ++h) {
        // The hourly words lie element after element, 24 each: hour 23 of the third element is
        // word 5777 + 48 + 23 = 5848.
        const int32_t w = word(bytes, b, 5777 + 24 * e + h);
        // The words are tenths of nT; lround rounds halves away from zero, so 213055 becomes 21306
        // and -213055 becomes -21306.
        const int want = no_value(w) ? no_hour : static_cast<int>(std::lround(w / 10.0));
        // 59 days of 2015 come before 1 March (31 + 28), so block 0 starts at index 59 * 24 =
        // 1416.
        ASSERT_EQ(y.hours.at("XYZ"[e])[(59 + b) * 24 + h], want) << b << " " << e << " " << h;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2232u);
}

TEST(ConvertFormatsReal, IafFromMinutesByTheNinetyPercentRule) {
  NEED_REAL_DATA();
  scratch_dir out;
  const fs::path in = fs::path(shared_data()) / "iaf" / "wic15mar.bin";
  const std::string bytes = read_file(in);
  const run_result r =
      run_program(TOVIRA_WDC_BIN, {"-o", out.str(), "--from-minutes", in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const decoded_year y = decode_units(read_file(out / "wic2015.wdc"));
  size_t differ_from_words = 0;
  for (size_t b = 0; b < 31; ++b) {
    for (size_t e = 0; e < 3; ++e) {
      for (size_t h = 0; h < 24; ++h) {
        int64_t sum = 0, n = 0;
        for (size_t m = 60 * h; m < 60 * h + 60; ++m) {
          // The minutes start at word 17, after 16 words of heading, with 1440 for each element.
          // Four elements end at word 5776, right before the hourly words at 5777.
          const int32_t w = word(bytes, b, 17 + 1440 * e + m);
          if (no_value(w)) continue;
          sum += w;
          ++n;
        }
        // 54 is 90 % of 60 minutes. This test also keeps an hour without values from dividing by
        // zero. The sum stays in whole tenths and is divided by 10 * n in one step, so the mean is
        // rounded once.
        const int want = n < 54 ? no_hour
                                : static_cast<int>(std::lround(static_cast<double>(sum) /
                                                               (10.0 * static_cast<double>(n))));
        ASSERT_EQ(y.hours.at("XYZ"[e])[(59 + b) * 24 + h], want) << b << " " << e << " " << h;
        const int32_t hw = word(bytes, b, 5777 + 24 * e + h);
        // Counts the hours where the observatory's own word, rounded, is not the mean of the
        // minutes. The comparison takes in hours where just one of the two is missing.
        differ_from_words += (no_value(hw) ? no_hour : std::lround(hw / 10.0)) != want;
      }
    }
  }
  // The observatory's hourly words are not all means of its minutes.
  EXPECT_GT(differ_from_words, 0u);
}

// An IAGA-2002 file's data lines: TT2000 stamps and values in hundredths.
struct iaga_values {
  std::string elements;
  // One stamp for each data line; entry i of each column in `values` belongs to stamp i.
  std::vector<int64_t> stamps;
  std::vector<std::vector<int64_t>> values;  // per column
};

int64_t hundredths(const std::string& field) {
  // The sign is taken from the first character and not from the number, so "-0.05" gives -5 and
  // keeps its sign though its whole part is 0. The point is skipped: "-12.34" gives -1234. The
  // field must not be empty.
  const bool negative = field[0] == '-';
  int64_t n = 0;
  for (char c : field) {
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  }
  return negative ? -n : n;  // every field has two decimals
}

// Appends to `out`, so calls in order of time join several files into one series. Lines up to and
// including the one that starts with DATE are passed over.
void add_values(const fs::path& path, iaga_values& out) {
  bool data = false;
  for (const std::string& line : split(read_file(path))) {
    std::istringstream in(line);
    std::string date, time, doy;
    in >> date >> time >> doy;
    if (!data) {
      data = date == "DATE";
      // The elements are taken from the first file alone. Later files are read column by column
      // into the same places, so they must have the same elements in the same order.
      if (data && out.elements.empty()) {
        // The fourth character of a column name is the element, after a station code of three:
        // BOUH gives H. The "|" that closes the heading line ends the loop.
        for (std::string head; in >> head && head != "|";) out.elements += head[3];
        out.values.resize(out.elements.size());
      }
      continue;
    }
    // Takes hours, minutes and seconds by their places in the time; a fraction of a second is left
    // out, which loses nothing for minute values.
    const int second = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
                       std::stoi(time.substr(6, 2));
    out.stamps.push_back(test_tt2000(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)),
                                     std::stoi(date.substr(8, 2)), second));
    for (auto& column : out.values) {
      std::string v;
      in >> v;
      column.push_back(hundredths(v));
    }
  }
}

// `whole` compresses the finished file and `by_variable` the variables inside it; the two are
// independent and the week below uses both together.
std::string as_imagcdf(const iaga_values& v, bool whole, bool by_variable) {
  imagcdf_data d;
  d.code = "BOU";
  d.elements = v.elements;
  d.stamps = v.stamps;
  d.whole_file_gzip = whole;
  d.compressed = by_variable;
  d.blocking = by_variable ? 8192 : 0;
  for (size_t c = 0; c < v.elements.size(); ++c) {
    // ImagCDF holds angles in degrees, while the IAGA-2002 file has minutes of arc. Hundredths of
    // a minute are divided by 100 * 60 = 6000, so 6000 (60.00 minutes) becomes 1.0 degree.
    const bool angle = v.elements[c] == 'D' || v.elements[c] == 'I';
    std::vector<double>& out = d.values.emplace_back();
    for (int64_t x : v.values[c]) {
      // 99999.00 in the file has become 9999900 here. It is written as the marker 99999.0 and must
      // not be scaled, which for an angle would turn it into a plausible number.
      out.push_back(x >= 9999900 ? 99999.0 : static_cast<double>(x) / (angle ? 6000.0 : 100.0));
    }
  }
  return imagcdf_bytes(d);
}

// Checks the status with EXPECT because ASSERT needs a function that returns nothing. After a
// failed run the file is still read, and the comparison in the caller comes on top.
std::string wdc_of(const std::vector<fs::path>& inputs, const fs::path& out,
                   const std::string& name) {
  std::vector<std::string> args = {"-o", out.string()};
  for (const fs::path& p : inputs) args.push_back(p.string());
  const run_result r = run_program(TOVIRA_WDC_BIN, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(out / name);
}

TEST(ConvertFormatsReal, BoulderMinutesAsImagCdfGiveTheSameWdcFiles) {
  NEED_REAL_DATA();
  scratch_dir dir;
  const fs::path iaga = fs::path(shared_data()) / "iaga";
  std::vector<fs::path> days, per_day;
  iaga_values week;
  // Each day is read twice, into `one` for its own file and into `week`, which grows over the
  // loop.
  for (int d = 1; d <= 7; ++d) {
    days.push_back(iaga / ("bou2014110" + std::to_string(d) + "vmin.min"));
    iaga_values one;
    add_values(days.back(), one);
    add_values(days.back(), week);
    per_day.push_back(dir / "day" / ("bou_2014110" + std::to_string(d) + "_PT1M_4.cdf"));
    write_file(per_day.back(), as_imagcdf(one, false, false));
  }
  ASSERT_EQ(week.elements, "HDZF");
  ASSERT_EQ(week.stamps.size(), 7u * 1440);
  write_file(dir / "week" / "bou_201411_PT1M_4.cdf", as_imagcdf(week, true, true));
  const std::string from_iaga = wdc_of(days, dir / "iaga", "bou2014.wdc");
  // Each run writes to a folder of its own, as the results have the same name and one would
  // replace the other.
  EXPECT_EQ(wdc_of(per_day, dir / "o1", "bou2014.wdc"), from_iaga);
  EXPECT_EQ(wdc_of({dir / "week" / "bou_201411_PT1M_4.cdf"}, dir / "o2", "bou2014.wdc"), from_iaga);

  iaga_values month;
  const fs::path january = iaga / "BOU201601vmin.min";
  add_values(january, month);
  ASSERT_EQ(month.elements, "HEZF");
  // A full January has 44640 minutes, so this file is 3048 short: the comparison also covers times
  // that have no line at all.
  ASSERT_EQ(month.stamps.size(), 41592u);
  write_file(dir / "month" / "bou_201601_PT1M_4.cdf", as_imagcdf(month, false, true));
  // The order in which the two runs happen is open, and does not matter as they write to different
  // folders.
  EXPECT_EQ(wdc_of({dir / "month" / "bou_201601_PT1M_4.cdf"}, dir / "o3", "bou2016.wdc"),
            wdc_of({january}, dir / "iaga", "bou2016.wdc"));
}

}  // namespace
