// tovira-wdc on IAF and ImagCDF files written here: the IAF hourly words as
// the WDC values, --from-minutes by the 90 % rule, the kinds known by the
// content, folders, times given twice across formats naming both places,
// the not-definitive warnings, bad files refused with nothing written, and an
// ImagCDF file giving the same WDC file as the IAGA-2002 file of its values.
#include <zlib.h>

#include <array>
#include <cmath>

#include "iaf_writer.h"
#include "iaga_text.h"
#include "imagcdf_writer.h"
#include "test_support.h"
#include "wdc_decoded.h"

namespace {

using namespace tovira_test;

run_result wdc(const std::vector<std::string>& args) {
  return run_program(TOVIRA_WDC_BIN, args);
}

// Hour words of March 2015: halves of both signs, 999999 at hour 5 of
// element 0, 888888 in the 4th element.
int32_t hour_word(int doy, int e, int h) {
  if (e == 0 && h == 5) return 999999;
  if (e == 3) return 888888;
  // On day 60, Y at hour 5 is -213055, or -21305.5 nT, expected as -21306. Z starts at 45.5 nT
  // (expected 46) and falls by half a nT an hour, which gives a positive half at each even hour.
  const int32_t w = 213050 + 10 * (doy - 60) + h;  // 21305.0 .. 21305.9 + ...
  return e == 1 ? -w : e == 2 ? 455 - h * 5 : w;
}
// For tests that read the hourly words. 100 is 10 nT, far from the hourly values there, so a
// converter that took the minutes by mistake would show.
int32_t flat_minute(int, int, int) {
  return 100;
}

// The WDC value of a word, counted here: tenths to nT, halves away from zero.
int expected_nt(int32_t w) {
  return static_cast<int>(std::lround(w / 10.0));
}

TEST(ConvertFormats, IafHourlyWordsAreTheWdcValues) {
  scratch_dir dir;
  // Days 60 to 90 of 2015 are 1 to 31 March, a whole month, so no warning about missing day blocks
  // is due.
  write_file(dir / "tst15mar.bin", iaf_file({}, 60, 90, flat_minute, hour_word));
  const run_result r = wdc({"-o", dir.str(), (dir / "tst15mar.bin").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("tst15mar.bin: warning: column TSTG is not written: G is not one of the"),
            std::string::npos)
      << r.err;
  const decoded_year y = decode_units(read_file(dir / "tst2015.wdc"));
  ASSERT_EQ(y.elements, "XYZ");
  for (int doy = 60; doy <= 90; ++doy) {
    for (int h = 0; h < 24; ++h) {
      // Days count from 1 and the index from 0: hour 0 of day 60 is at 59 * 24 = 1416.
      const size_t at = static_cast<size_t>((doy - 1) * 24 + h);
      const int x = h == 5 ? no_hour : expected_nt(hour_word(doy, 0, h));
      ASSERT_EQ(y.hours.at('X')[at], x) << doy << " " << h;
      ASSERT_EQ(y.hours.at('Y')[at], expected_nt(hour_word(doy, 1, h))) << doy << " " << h;
      ASSERT_EQ(y.hours.at('Z')[at], expected_nt(hour_word(doy, 2, h))) << doy << " " << h;
    }
  }
  // Index 58 * 24 is hour 0 of 28 February, the day before the file starts. It shows that days
  // outside the file are filled with missing hours and that the month is not shifted by a day.
  EXPECT_EQ(y.hours.at('X')[58 * 24], no_hour);  // February: no file
}

TEST(ConvertFormats, IafDAndFOfVersionOne) {
  scratch_dir dir;
  iaf_layout l;
  l.orientation = "HDZF";
  l.version = 0;
  // By element this gives H 213055, D from -5275 up by one an hour, Z 213075 and F 213085.
  const auto hours = [](int, int e, int h) { return e == 1 ? -5275 + h : 213055 + 10 * e; };
  write_file(dir / "a.bin", iaf_file(l, 60, 60, flat_minute, hours));
  const run_result r = wdc({"-o", dir.str(), (dir / "a.bin").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const decoded_year y = decode_units(read_file(dir / "tst2015.wdc"));
  EXPECT_EQ(y.elements, "HDZF");
  // D is not divided by 10 as the field components are: hour 3 is -5275 + 3 = -5272, the same
  // number in both formats.
  EXPECT_EQ(y.hours.at('D')[59 * 24 + 3], -5272);  // tenths of minutes, as stored
  EXPECT_EQ(y.hours.at('H')[59 * 24], 21306);
  // 213055 + 30 is 21308.5 nT, a half that rounds up to 21309.
  EXPECT_EQ(y.hours.at('F')[59 * 24], 21309);
  // One day of March is enough to be converted; the gap in the month is a warning and the status
  // stays 0.
  EXPECT_NE(r.err.find("a.bin: warning: 1 day blocks, from day 1 to 1, of a month of 31 days"),
            std::string::npos);
}

TEST(ConvertFormats, FromMinutesByTheNinetyPercentRule) {
  scratch_dir dir;
  // Hour h of element 0 misses h % 10 of its minutes (0 to 9): 54 present
  // make a mean, 53 do not. The minutes' tenths give odd sums.
  const auto minute = [](int, int e, int m) {
    const int h = m / 60, in_hour = m % 60;
    // The gaps are the first minutes of the hour. Hour 6 keeps 54 minutes and has a mean, hour 7
    // keeps 53 and has none; of the 24 hours of X, those numbered 7, 8, 9, 17, 18 and 19 are left
    // missing.
    if (e == 0 && in_hour < h % 10) return 999999;
    return -12345 + 7 * in_hour + 13 * h + e;
  };
  write_file(dir / "tst15mar.bin", iaf_file({}, 60, 60, minute, hour_word));
  const run_result r = wdc({"-o", dir.str(), "--from-minutes", (dir / "tst15mar.bin").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const decoded_year y = decode_units(read_file(dir / "tst2015.wdc"));
  for (int e = 0; e < 3; ++e) {
    for (int h = 0; h < 24; ++h) {
      int64_t sum = 0, n = 0;
      for (int m = 60 * h; m < 60 * h + 60; ++m) {
        if (minute(60, e, m) == 999999) continue;
        sum += minute(60, e, m);
        ++n;
      }
      // For X at hour 0 the sum is -728310 over 60 minutes, so the mean is -728310 / 600 =
      // -1213.85 nT and the value -1214. Dividing by 10 here and not minute by minute avoids a
      // rounding at each step.
      const int want = n < 54 ? no_hour
                              : static_cast<int>(std::lround(static_cast<double>(sum) /
                                                             (10.0 * static_cast<double>(n))));
      EXPECT_EQ(y.hours.at("XYZ"[e])[59 * 24 + static_cast<size_t>(h)], want) << e << " " << h;
    }
  }
  // The status stays 0 when hours are left out, so this warning is what tells the user of them.
  EXPECT_NE(r.err.find("hours of X left missing: fewer than 90 % of their values present"),
            std::string::npos);
}

TEST(ConvertFormats, QuasiDefinitiveIafAndImagCdfBelowLevelFourWarn) {
  scratch_dir dir;
  iaf_layout l;
  // The message below reads these two numbers as IAF 2.11 with data type 1, and also names the
  // file in which the data is not definitive.
  l.version = 4;
  l.data_type = 1;
  write_file(dir / "tst15mar.bin", iaf_file(l, 60, 90, flat_minute, hour_word));
  run_result r = wdc({"-o", dir.str(), (dir / "tst15mar.bin").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("tst2015.wdc: warning: the data is not definitive (Data Type "
                       "quasi-definitive (IAF 2.11 data type 1) at " +
                       (dir / "tst15mar.bin").string() + "): its values may not be absolute"),
            std::string::npos)
      << r.err;
  imagcdf_data d;
  // Level 3 is below 4, the level of definitive data. The same warning is expected as for IAF,
  // with the level as its ground.
  d.level = "3";
  d.elements = "H";
  d.stamps = {test_tt2000(2016, 1, 1, 0), test_tt2000(2016, 1, 1, 3600)};
  d.values = {{20000.0, 20001.0}};
  write_file(dir / "c.cdf", imagcdf_bytes(d));
  r = wdc({"-o", dir.str(), (dir / "c.cdf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("(Data Type quasi-definitive (PublicationLevel 3) at "), std::string::npos)
      << r.err;
}

TEST(ConvertFormats, BadFilesEndInStatusOneWithNothingWritten) {
  scratch_dir dir;
  // A file without fault among the bad ones: its station-year must not be written either, since
  // one error holds back the whole run.
  write_file(dir / "in" / "good.bin", iaf_file({}, 60, 90, flat_minute, hour_word));
  // 30000 bytes are one block of 23552 and 6448 more. Day 1 is thus whole and the message must
  // name day 2 with these 6448 bytes.
  write_file(dir / "in" / "cut.bin", iaf_file({}, 60, 61, flat_minute, hour_word).substr(0, 30000));
  imagcdf_data d = {};
  d.elements = "D";
  d.stamps = {test_tt2000(2016, 1, 1, 0), test_tt2000(2016, 1, 1, 60)};
  d.values = {{1.0, 2.0}};
  // The plan is the file's layout before it becomes bytes. Changing an attribute here spoils one
  // thing and leaves the rest of the file valid.
  cdf_plan plan = imagcdf_plan(d);
  plan.vars[0].attributes["UNITS"] = cdf_text("minutes");
  write_file(dir / "in" / "minutes.cdf", cdf_file_bytes(plan).bytes);
  // Below the least a WDC record holds: -99900 nT.
  const auto low = [](int, int e, int h) { return e == 1 && h == 2 ? -999010 : 100; };
  iaf_layout other;
  other.station = " LOW";  // of its own: no times given twice
  write_file(dir / "in" / "low.bin", iaf_file(other, 60, 60, flat_minute, low));
  imagcdf_data x = d;
  x.elements = "X";
  x.code = "LOX";
  // Record 0 lies exactly on the limit and must pass; record 1, a hundredth below, must be the one
  // named. Records count from 0.
  x.values = {{-99900.0, -99900.01}};
  plan = imagcdf_plan(x);
  // Without VALIDMIN the file sets no lower bound of its own, so the value reaches the check
  // against the WDC limit and is not first judged by the file's range.
  plan.vars[0].attributes.erase("VALIDMIN");
  write_file(dir / "in" / "low.cdf", cdf_file_bytes(plan).bytes);
  const run_result r = wdc({"-o", (dir / "out").string(), (dir / "in").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cut.bin: error: day 2: cut short: 6448 bytes of a day block"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("minutes.cdf: error: the UNITS of GeomagneticFieldD are \"minutes\", not "
                       "degrees"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("low.bin: error: day 1: the hourly value -99901.00 of Y at minute 120 is "
                       "below -99900.00, the least that a WDC record can hold"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("low.cdf: error: GeomagneticFieldX record 1: the value -99900.01 (nT) is "
                       "below -99900.00, the least that a WDC record can hold"),
            std::string::npos)
      << r.err;
  // Four of the five files are at fault and each is reported in the same run: the reading goes on
  // after an error, and the count comes at the end.
  EXPECT_NE(r.err.find("tovira-wdc: 5 files read, 4 errors, nothing written"), std::string::npos)
      << r.err;
  // Even the output folder is not made when there are errors.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ConvertFormats, TheContentTellsTheKindAndAFolderHoldsAll) {
  scratch_dir dir;
  // Hides the function of the same name for this test: each hour of each element is 21305.5 nT, so
  // the days can be told apart only by whether they are there.
  const auto hour_word = [](int, int, int) { return 213055; };
  // An IAF file named as IAGA-2002, and an IAGA-2002 one named as ImagCDF.
  write_file(dir / "in" / "a.min", iaf_file({}, 60, 60, flat_minute, hour_word));
  // The four days 60 to 63 come from four files: IAF, IAGA-2002, gzipped ImagCDF and IAF again. A
  // file that was skipped or read as the wrong kind would leave its day missing.
  std::string text = iaga_header(layout("XYZF"));
  for (int m = 0; m < 1440; ++m) {
    // The IAGA builder takes hundredths: 2130550 is 21305.50 nT, the same X as the 213055 tenths
    // of the IAF words.
    text += iaga_line(2015, 3, 2, 61, 60 * m, {2130550, -2130550, 4550, 5000000});
  }
  write_file(dir / "in" / "b.CDF", text);
  // A gzipped ImagCDF and an IAF file in upper case, and an entry not read.
  imagcdf_data d;
  d.elements = "XYZ";
  for (int m = 0; m < 1440; ++m) d.stamps.push_back(test_tt2000(2015, 3, 3, 60 * m));
  d.values.assign(3, std::vector<double>(1440, 21305.5));
  const std::string cdf = imagcdf_bytes(d);
  // zlib writes the gzip wrapper here, so the converter must unpack the file before its content
  // can show the kind.
  gzFile z = gzopen((dir / "in" / "c.cdf.gz").c_str(), "wb");
  ASSERT_NE(z, nullptr);
  gzwrite(z, cdf.data(), static_cast<unsigned>(cdf.size()));
  gzclose(z);
  write_file(dir / "in" / "TST15MAR.BIN", iaf_file({}, 63, 63, flat_minute, hour_word));
  // Neither refused nor counted: the summary below says 4 files.
  write_file(dir / "in" / "readme.tst", "not read");
  const run_result r = wdc({"-o", dir.str(), (dir / "in").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("a.min: warning: named as IAGA-2002 but IAF by its content: read as IAF"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("b.CDF: warning: named as ImagCDF but IAGA-2002 by its content: read as "
                       "IAGA-2002"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tovira-wdc: 4 files read, 1 station-year written"), std::string::npos)
      << r.err;
  const decoded_year y = decode_units(read_file(dir / "tst2015.wdc"));
  // 21305.5 rounds to 21306 on each of the four days, whichever format it came from.
  for (int doy = 60; doy <= 63; ++doy) {
    EXPECT_EQ(y.hours.at('X')[static_cast<size_t>((doy - 1) * 24)], 21306) << doy;
  }
}

// An IAF day's minutes all lie at its day block: a time given twice names the
// block, wherever in the day the time is, as the first place and as the later.
TEST(ConvertFormats, TimesGivenTwiceInAnIafFileNameItsDayBlock) {
  scratch_dir dir;
  // In tenths, Y and Z are 1.0 and 2.0 nT, equal to the 100 and 200 hundredths of the IAGA file. X
  // is thus the sole element in which the two files can disagree.
  const auto words = [](int, int e, int) { return e == 0 ? 213055 : e == 1 ? 10 : 20; };
  const std::string bin = (dir / "tst15mar.bin").string(), min = (dir / "b.min").string();
  // The same function serves for minutes and hours. Days 60 and 61 are both written so that the
  // clash falls on the second block and "day 2" is not just the default.
  write_file(bin, iaf_file({}, 60, 61, words, words));
  // 2015-03-02 as IAGA-2002 minutes: X as in the IAF file but at 00:07.
  std::string text = iaga_header(layout("XYZF"));
  for (int m = 0; m < 1440; ++m) {
    // Minute 7 alone is 21305.60 against 21305.50; the 1439 others are equal and must not be
    // reported.
    text += iaga_line(2015, 3, 2, 61, 60 * m, {m == 7 ? 2130560 : 2130550, 100, 200, 4700000});
  }
  write_file(min, text);
  const std::string at = " TST X at 2015-03-02 00:07:00 is ";
  run_result r = wdc({"--from-minutes", "-o", dir.str(), bin, min});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find(min + ":16: error:" + at + "21305.60 here but 21305.50 at " + bin + " day 2\n"),
      std::string::npos)
      << r.err;
  // With the inputs swapped, the values and places in the message change sides. The IAF file has
  // no lines, so its block stands for the place in both roles.
  r = wdc({"--from-minutes", "-o", dir.str(), min, bin});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find(bin + " day 2: error:" + at + "21305.50 here but 21305.60 at " + min + ":16\n"),
      std::string::npos)
      << r.err;
}

// A day of IAGA-2002 minutes of TST X Y Z F on 2015-03-01, all equal.
std::string iaga_day(int64_t x) {
  std::string text = iaga_header(layout("XYZF"));
  // `x` is in hundredths of nT. Y and Z are held at 1.00 and 2.00 so that they agree with the IAF
  // hours used beside this text.
  for (int m = 0; m < 1440; ++m) text += iaga_line(2015, 3, 1, 60, 60 * m, {x, 100, 200, 4700000});
  return text;
}

TEST(ConvertFormats, TimesGivenTwiceAcrossFormatsNameBothPlaces) {
  scratch_dir dir;
  const auto hours = [](int, int e, int) { return e == 0 ? 213055 : e == 1 ? 10 : 20; };
  write_file(dir / "tst15mar.bin", iaf_file({}, 60, 60, flat_minute, hours));
  // The same values count once: X 21305.50 in both.
  write_file(dir / "same.min", iaga_day(2130550));
  // Runs without --from-minutes, so the IAF side brings one value an hour. It is compared with the
  // IAGA minute at the same time, and equal values are no error.
  run_result r =
      wdc({"-o", dir.str(), (dir / "same.min").string(), (dir / "tst15mar.bin").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  write_file(dir / "other.min", iaga_day(2130560));
  // Results go to "out" from here on, as the run before has already written a file into `dir`;
  // otherwise the last check could not tell that the failed runs wrote nothing.
  r = wdc({"-o", (dir / "out").string(), (dir / "other.min").string(),
           (dir / "tst15mar.bin").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find((dir / "tst15mar.bin").string() +
                       " day 1: error: TST X at 2015-03-01 00:00:00 is 21305.50 here but "
                       "21305.60 at " +
                       (dir / "other.min").string() + ":9\n"),  // its first data line
            std::string::npos)
      << r.err;
  imagcdf_data d;
  d.elements = "X";
  d.stamps = {test_tt2000(2015, 3, 1, 0), test_tt2000(2015, 3, 1, 60)};
  d.values = {{21305.5, 21305.7}};
  write_file(dir / "c.cdf", imagcdf_bytes(d));
  r = wdc({"-o", (dir / "out").string(), (dir / "same.min").string(), (dir / "c.cdf").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find((dir / "c.cdf").string() +
                       " GeomagneticFieldX record 1: error: TST X at 2015-03-01 00:01:00 is "
                       "21305.70 here but 21305.50 at " +
                       (dir / "same.min").string() + ":10\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ConvertFormats, ImagCdfGivesTheWdcFileOfTheSameIagaValues) {
  scratch_dir dir;
  // Two days of H D Z F minutes with gaps; D in minutes of arc with odd hundredths.
  std::string text = iaga_header(layout("HDZF"));
  imagcdf_data d;
  d.elements = "HDZF";
  d.values.resize(4);
  for (int day = 1; day <= 2; ++day) {
    for (int m = 0; m < 1440; ++m) {
      const int k = (day - 1) * 1440 + m;
      // Both are hundredths: H from 20000.00 nT up, D between -12.47 and -12.19 minutes of arc.
      // They change from minute to minute, so a value put at the wrong time would change a mean.
      const int64_t h = 2000000 + 37 * (k % 101), dd = -1234 + (k % 29) - 13;
      // Hour n of the two days lacks its first n % 9 minutes of Z. With 6 gaps 54 minutes remain
      // and the mean stands; with 7 or 8, as in hours 7 and 8, the hour is left missing.
      const int64_t z = k % 60 < (k / 60) % 9 ? iaga_missing : 4500003 - k;
      text += iaga_line(2016, 1, day, day, 60 * m, {h, dd, z, 4800000 + k % 7});
      d.stamps.push_back(test_tt2000(2016, 1, day, 60 * m));
      d.values[0].push_back(static_cast<double>(h) / 100);
      // -1234 becomes -0.205666... degrees, which has no exact form in binary. The converter must
      // come back to -12.34 minutes for the files to be equal.
      d.values[1].push_back(static_cast<double>(dd) / 6000);  // minutes of arc to degrees
      d.values[2].push_back(z == iaga_missing ? 99999.0 : static_cast<double>(z) / 100);
      d.values[3].push_back(static_cast<double>(4800000 + k % 7) / 100);
    }
  }
  write_file(dir / "a" / "tst.min", text);
  // The whole file and its variables are compressed here at once, and 1000 does not divide the
  // 2880 records, so the last block is not full.
  d.whole_file_gzip = true;
  d.compressed = true;
  d.blocking = 1000;
  write_file(dir / "b" / "tst_201601_PT1M_4.cdf", imagcdf_bytes(d));
  ASSERT_EQ(wdc({"-o", (dir / "a").string(), (dir / "a" / "tst.min").string()}).status, 0);
  const run_result r =
      wdc({"-o", (dir / "b").string(), (dir / "b" / "tst_201601_PT1M_4.cdf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "b" / "tst2016.wdc"), read_file(dir / "a" / "tst2016.wdc"));
  // Makes sure that missing values came through to the file: two equal files without gaps would
  // not show that the markers are treated alike.
  EXPECT_NE(read_file(dir / "a" / "tst2016.wdc").find("9999"), std::string::npos);
}

TEST(ConvertFormats, ALeapSecondCountsInHourTwentyThreeAsInIaga) {
  scratch_dir dir;
  imagcdf_data d;
  d.elements = "X";
  std::string text = iaga_header(layout("X"));
  // From 23:00:00 (82800) to the leap second takes 3601 records, as the bound is included. The
  // last is second 86400 of the day, which in TT2000 is a time of its own before midnight of 1
  // January.
  for (int s = 0; s <= 3600; ++s) {
    d.stamps.push_back(test_tt2000(2016, 12, 31, 82800 + s));
    std::string line = iaga_line(2016, 12, 31, 366, 82800 + s, {s == 3600 ? 5000000 : 10000});
    // Characters 11 to 18 are the time after the date and a blank. The same number of characters
    // is put back, so the columns behind it keep their places.
    if (s == 3600) line.replace(11, 8, "23:59:60");  // the builder counts on to 24:00:00
    text += line;
  }
  d.values = {std::vector<double>(3601, 100.0)};
  // The odd value makes the leap second visible: without it the mean would be 100 and not 114.
  d.values[0][3600] = 50000.0;  // 23:59:60
  write_file(dir / "c" / "s.cdf", imagcdf_bytes(d));
  write_file(dir / "i" / "s.sec", text);
  run_result r = wdc({"-o", (dir / "c").string(), (dir / "c" / "s.cdf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = wdc({"-o", (dir / "i").string(), (dir / "i" / "s.sec").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string from_cdf = read_file(dir / "c" / "tst2016.wdc");
  EXPECT_EQ(from_cdf, read_file(dir / "i" / "tst2016.wdc"));
  // (3600 x 100 + 50000) / 3601 = 113.86 nT.
  EXPECT_EQ(decode_units(from_cdf).hours.at('X')[365 * 24 + 23], 114);
}

// A day of the calendar, stepped on day by day.
struct civil_day {
  int year, month, day, doy;
  void next() {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    ++doy;
    // Compares the day before stepping it and returns while the month goes on. On 28 February 2020
    // the test is 28 < 29 and gives the 29th; on the 29th it fails and the code goes on to 1
    // March.
    if (day++ < lengths[month - 1] + (month == 2 && leap ? 1 : 0)) return;
    day = 1;
    // Works the same way: December is not below 12, so the code falls through to January, where
    // the year steps and `doy`, already raised, goes back to 1.
    if (month++ < 12) return;
    month = 1;
    ++year;
    doy = 1;
  }
};

struct window_case {
  const char* name;
  civil_day start;
  int first_second;  // of the first day
  // 1 gives files of seconds; any other step is named as minutes in the test.
  int step;          // seconds
  int records;
  // 0 also means that the variables are not compressed.
  int64_t blocking;
  // The range takes in twice_from but not twice_to, counted in records; equal numbers mean that
  // there is no second file.
  int twice_from, twice_to;  // records given again in an IAGA-2002 file of their own
  int64_t twice_shift;       // added to X there (0: the same values)
};

// X Y Z F of record k, in hundredths: markers of both kinds, gaps (NaN in
// the ImagCDF file, 99999 in IAGA-2002), and hours whose X falls short of
// nine tenths.
std::array<int64_t, 4> window_values(int k) {
  int64_t x = 2000000 + (k * 37) % 1001, y = -1234 + k % 50, z = 4500000 - k % 77;
  const int64_t f = 4800000 + k % 7;
  // The block of 360 is a tenth of an hour in seconds, and with the single gaps at k % 97 == 5 it
  // takes a full hour below nine tenths. In minutes the same block is six hours without X, from
  // record 1080 to 1439.
  if (k % 97 == 5 || (k / 360) % 10 == 3) x = iaga_missing;
  if (k % 131 == 7 || (k / 500) % 13 == 6) y = iaga_not_observed;
  // -1 can stand for a gap because no real value here equals it: Y stays between -1234 and -1185,
  // and the others are large and positive.
  if (k % 211 == 3) z = -1;  // a gap
  return {x, y, z, f};
}

double cdf_value(int64_t v) {
  if (v == -1) return NAN;
  // The two markers keep their plain form and are not divided by 100; anything else goes from
  // hundredths to nT.
  return v == iaga_missing        ? 99999.0
         : v == iaga_not_observed ? 88888.0
                                  : static_cast<double>(v) / 100;
}

// The file of `d`, its bounds wide enough for 88888.0 and 99999.0 to come
// as the markers, not as no value (NaN stays the gap).
cdf_plan marker_plan(imagcdf_data d) {
  // `d` is a copy, so the caller's data keeps its fill value. The new one is far from both
  // markers, so that neither is taken for the fill.
  d.fill = -1e31;
  cdf_plan plan = imagcdf_plan(d);
  for (cdf_var& v : plan.vars) {
    // Variables without a VALIDMAX are left alone. 1e5 is above 99999.0, the larger of the two
    // markers.
    if (v.attributes.count("VALIDMAX") != 0) v.attributes["VALIDMAX"] = cdf_number(1e5);
  }
  return plan;
}

TEST(ConvertFormats, WindowsOfImagCdfSumAsIagaLinesDo) {
  // The repeated ranges lie across an edge: records 86000 to 87999 span midnight at 86400, and
  // records 1000 to 1999 of the last case span the new year at 1439, as it starts at 00:01. Blocks
  // of 7 fit neither hours nor days.
  const window_case cases[] = {
      {"seconds over two days", {2021, 3, 1, 60}, 80000, 1, 100000, 0, 0, 0, 0},
      {"seconds, blocks of 1000, a day given twice",
       {2021, 3, 1, 60},
       0,
       1,
       90000,
       1000,
       86000,
       88000,
       0},
      {"seconds given twice with other values", {2021, 3, 1, 60}, 0, 1, 10000, 0, 5400, 5410, 100},
      {"minutes over the year's end", {2020, 12, 30, 365}, 0, 60, 6000, 0, 0, 0, 0},
      {"minutes, blocks of 7, given twice over the year's end",
       {2020, 12, 31, 366},
       60,
       60,
       3000,
       7,
       1000,
       2000,
       0},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    imagcdf_data d;
    d.elements = "XYZF";
    d.values.resize(4);
    d.blocking = c.blocking;
    d.compressed = c.blocking != 0;
    std::string text = iaga_header(layout("XYZF")), twice = text;
    civil_day day = c.start;
    int second = c.first_second;
    for (int k = 0; k < c.records; ++k) {
      // Moves on to the next date when the seconds pass the end of the day, before the record is
      // stamped. A loop and not a test, so that a start beyond one day would also come out right.
      for (; second >= 86400; second -= 86400) day.next();
      std::array<int64_t, 4> v = window_values(k);
      d.stamps.push_back(test_tt2000(day.year, day.month, day.day, second));
      // Must come before the next line: the ImagCDF file needs the -1 to write NaN, while
      // IAGA-2002 has no such gap and gets the missing marker.
      for (size_t e = 0; e < 4; ++e) d.values[e].push_back(cdf_value(v[e]));
      for (int64_t& x : v) x = x == -1 ? iaga_missing : x;
      text += iaga_line(day.year, day.month, day.day, day.doy, second, {v[0], v[1], v[2], v[3]});
      if (k >= c.twice_from && k < c.twice_to) {
        // Markers are left as they are. Shifting one would turn it into a number that is neither a
        // marker nor a value of the series.
        if (v[0] < iaga_not_observed) v[0] += c.twice_shift;
        twice += iaga_line(day.year, day.month, day.day, day.doy, second, {v[0], v[1], v[2], v[3]});
      }
      second += c.step;
    }
    const std::string suffix = c.step == 1 ? "sec" : "min";
    write_file(dir / "i" / ("a." + suffix), text);
    write_file(dir / "c" / ("a_PT1" + std::string(c.step == 1 ? "S" : "M") + ".cdf"),
               cdf_file_bytes(marker_plan(d)).bytes);
    // The repeated records are IAGA-2002 text on both sides, so the second run compares ImagCDF
    // windows with lines, and the first compares lines with lines.
    if (c.twice_to > c.twice_from) {
      write_file(dir / "i" / ("b." + suffix), twice);
      write_file(dir / "c" / ("b." + suffix), twice);
    }
    // Input and output are the same folder, which holds no WDC file before the run.
    const run_result by_lines = wdc({"-o", (dir / "i").string(), (dir / "i").string()});
    const run_result by_windows = wdc({"-o", (dir / "c").string(), (dir / "c").string()});
    EXPECT_EQ(by_windows.status, by_lines.status) << by_windows.err << by_lines.err;
    EXPECT_EQ(by_windows.status, c.twice_shift == 0 ? 0 : 1) << by_windows.err;
    if (c.twice_shift == 0) {  // what is said of the WDC files, the same
      std::string said = by_windows.err;
      const std::string from = (dir / "c").string(), to = (dir / "i").string();
      // The messages hold the folder's path, which differs between the runs. Going on from `at` is
      // enough, since the text put in ends in another letter and can't match again.
      for (size_t at = said.find(from); at != std::string::npos; at = said.find(from, at)) {
        said.replace(at, from.size(), to);
      }
      EXPECT_EQ(said, by_lines.err);
    }
    // After the loop over the records `day` holds the date of the last one, so this covers each
    // year the case touches, two when it crosses the new year.
    for (int year = c.start.year; year <= day.year; ++year) {
      const std::string wdc_name = "tst" + std::to_string(year) + ".wdc";
      // With a shift the second values clash and nothing may be written, so the absence of the
      // file is checked and there is no content to compare.
      ASSERT_EQ(fs::exists(dir / "c" / wdc_name), c.twice_shift == 0) << wdc_name;
      if (c.twice_shift != 0) continue;
      const std::string from_cdf = read_file(dir / "c" / wdc_name);
      EXPECT_EQ(from_cdf, read_file(dir / "i" / wdc_name)) << wdc_name;
      EXPECT_NE(from_cdf.find("9999"), std::string::npos);  // hours short of nine tenths
    }
  }
}

}  // namespace
