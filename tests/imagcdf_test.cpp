// The CDF and ImagCDF readers on files written here by a writer of their own
// (tests/cdf_writer.h, checked once against libjcdf-java's cdfdump): time
// stamps, samples to hundredths, fill values and valid ranges, the three
// storage forms giving the same samples, and the refusals of bad files, cut
// ones at every length among them.
#include "convert/imagcdf.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/cdf.h"
#include "convert/formats.h"
#include "convert/inflate.h"
#include "imagcdf_writer.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

std::string time_text(const tovira::utc_time& t) {
  char s[64];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d/%03d %05d.%09d", t.year, t.month, t.day, t.doy,
                t.second, t.nanos);
  return s;
}

std::string tt(int64_t stamp) {
  tovira::utc_time t;
  return tovira::tt2000_utc(stamp, t) ? time_text(t) : "none";
}

TEST(ImagCdfTime, Tt2000ToUtc) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {64184000000, "2000-01-01/001 43200.000000000"},
      {0, "2000-01-01/001 43135.816000000"},
      {test_tt2000(2016, 12, 31, 86399), "2016-12-31/366 86399.000000000"},
      {test_tt2000(2016, 12, 31, 86400), "2016-12-31/366 86400.000000000"},  // 23:59:60
      {test_tt2000(2016, 12, 31, 86400, 999999999), "2016-12-31/366 86400.999999999"},
      {test_tt2000(2017, 1, 1, 0), "2017-01-01/001 00000.000000000"},
      {test_tt2000(2015, 6, 30, 86400, 5), "2015-06-30/181 86400.000000005"},
      {test_tt2000(2015, 7, 1, 60), "2015-07-01/182 00060.000000000"},
      {test_tt2000(2014, 11, 7, 86340), "2014-11-07/311 86340.000000000"},
      {test_tt2000(2003, 3, 1, 3600) - 1, "2003-03-01/060 03599.999999999"},
      // 1970-01-01 00:00:00 UTC, TAI - UTC 8.001378 s by CDF's drift table.
      {-946727959814622000, "1970-01-01/001 00000.000000000"},
      {INT64_MIN, "none"},
      {INT64_MIN + 1, "none"},
  };
  for (const auto& [stamp, text] : cases) EXPECT_EQ(tt(stamp), text) << stamp;
}

TEST(ImagCdfTime, EpochToUtc) {
  tovira::utc_time t;
  ASSERT_TRUE(tovira::epoch_utc(63113904000000.0, t));
  EXPECT_EQ(time_text(t), "2000-01-01/001 00000.000000000");
  ASSERT_TRUE(tovira::epoch_utc(63113904000000.0 + 366 * 86400000.0 + 1500, t));
  EXPECT_EQ(time_text(t), "2001-01-01/001 00001.500000000");
  EXPECT_FALSE(tovira::epoch_utc(NAN, t));
  EXPECT_FALSE(tovira::epoch_utc(-1.0, t));
}

// What the reader hands over, as text.
struct recording_sink : tovira::imagcdf_sink {
  std::string events;
  void header(const tovira::imagcdf_header& h) override {
    events += "H " + h.code + " " + h.elements + " level " + h.publication_level + " skipped '" +
              h.skipped + "'\n";
    for (const tovira::imagcdf_series& s : h.series) {
      events += "S " + std::string(1, s.element) + " " + s.variable + " " + s.times + " " +
                std::to_string(s.records) + " " + std::string(tovira::sampling_name(s.step)) + "\n";
    }
  }
  void samples(size_t s, int64_t first, const tovira::utc_time* times, const int64_t* v,
               size_t n) override {
    for (size_t i = 0; i < n; ++i) {
      events += std::to_string(s) + ":" + std::to_string(first + static_cast<int64_t>(i)) + " " +
                time_text(times[i]) + " " +
                (v[i] == tovira::imagcdf_no_value ? "-" : std::to_string(v[i])) + "\n";
    }
  }
};

std::string read(const std::string& bytes, const std::string& name = "tst.cdf") {
  recording_sink sink;
  std::vector<tovira::diagnostic> messages;
  const size_t errors = tovira::read_imagcdf(bytes, name, sink, messages);
  std::string out = sink.events;
  for (const tovira::diagnostic& d : messages) out += tovira::diagnostic_line(d);
  EXPECT_EQ(errors, messages.size());
  return out;
}

std::vector<int64_t> minutes_from(int year, int month, int day, int count, int step = 60) {
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(test_tt2000(year, month, day, int64_t{step} * i));
  return out;
}

// Three minutes of H D Z F with every kind of value.
imagcdf_data three_minutes() {
  imagcdf_data d;
  d.stamps = minutes_from(2016, 1, 1, 3);
  d.values = {{20000.01, 99999.0, NAN},   // H: a value, the fill value, NaN
              {-6.205, 0.5 / 60, 400.0},  // D in degrees: -372.30', 0.50', out of range
              {0.125, -0.125, -88881.0},  // Z: halves away from zero, below VALIDMIN
              // F: just below a half; a half; 47000.005, whose double lies below the half.
              {47000.004999, 47000.125, 47000.005}};
  return d;
}

const std::string three_minutes_read =
    "H TST HDZF level 4 skipped ''\n"
    "S H GeomagneticFieldH GeomagneticVectorTimes 3 one-minute\n"
    "S D GeomagneticFieldD GeomagneticVectorTimes 3 one-minute\n"
    "S Z GeomagneticFieldZ GeomagneticVectorTimes 3 one-minute\n"
    "S F GeomagneticFieldF GeomagneticScalarTimes 3 one-minute\n"
    "0:0 2016-01-01/001 00000.000000000 2000001\n"
    "0:1 2016-01-01/001 00060.000000000 -\n"
    "0:2 2016-01-01/001 00120.000000000 -\n"
    "1:0 2016-01-01/001 00000.000000000 -37230\n"
    "1:1 2016-01-01/001 00060.000000000 50\n"
    "1:2 2016-01-01/001 00120.000000000 -\n"
    "2:0 2016-01-01/001 00000.000000000 13\n"
    "2:1 2016-01-01/001 00060.000000000 -13\n"
    "2:2 2016-01-01/001 00120.000000000 -\n"
    "3:0 2016-01-01/001 00000.000000000 4700000\n"
    "3:1 2016-01-01/001 00060.000000000 4700013\n"
    "3:2 2016-01-01/001 00120.000000000 4700000\n";

TEST(ImagCdf, SamplesToHundredths) {
  EXPECT_EQ(read(imagcdf_bytes(three_minutes())), three_minutes_read);
}

// Hundredths of a sample as exact integers, independently of the reader's
// floating point: the double's integer mantissa times the scale, shifted
// down with halves away from zero. No value for what the reader refuses:
// outside the bounds, the fill value, NaN, 1e15 hundredths or more.
int64_t hundredths_by_integers(double v, int64_t scale, double low, double high, double fill) {
  if (!(v >= low && v <= high) || v == fill || !(std::fabs(v * static_cast<double>(scale)) < 1e15))
    return tovira::imagcdf_no_value;
  int e = 0;
  const double f = std::frexp(std::fabs(v), &e);  // |v| = f x 2^e, f in [0.5, 1)
  const auto mantissa = static_cast<uint64_t>(std::ldexp(f, 53));
  const unsigned __int128 q =
      static_cast<unsigned __int128>(mantissa) * static_cast<uint64_t>(scale);
  const int shift = 53 - e;  // |v| x scale = q / 2^shift
  unsigned __int128 whole = 0;
  if (shift <= 0) {
    whole = q << -shift;
  } else if (shift < 127) {
    const unsigned __int128 one = 1;
    whole = q >> shift;
    whole += (q - (whole << shift)) >= (one << (shift - 1));
  }
  const auto magnitude = static_cast<int64_t>(whole);
  return v < 0 ? -magnitude : magnitude;
}

// Many doubles: the decimal halves of hundredths and their neighbours, the
// doubles next to halves of the products, values with few decimals as real
// data has, any bit pattern, and the extremes.
std::vector<double> many_doubles() {
  std::vector<double> out;
  const auto with_neighbours = [&out](double x) {
    out.push_back(x);
    out.push_back(std::nextafter(x, INFINITY));
    out.push_back(std::nextafter(x, -INFINITY));
  };
  for (int64_t k = -40000; k <= 40000; k += 7) {
    with_neighbours(static_cast<double>(k) / 200);           // a half of a hundredth of nT
    with_neighbours(static_cast<double>(k) / 12000);         // a half of a hundredth of a minute
    with_neighbours(static_cast<double>(k) * 1.25 + 0.005);  // a decimal half
    out.push_back(static_cast<double>(k) * 2.5 + 0.01 * static_cast<double>(k % 100));
  }
  uint64_t state = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 60000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const uint64_t bits = state ^ (state >> 29);
    out.push_back(std::bit_cast<double>(bits));  // any pattern: NaNs, infinities, tiny, huge
    // A value of the range of real data with up to 4 decimals.
    out.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000000000) - 1000000000) /
                  std::pow(10.0, static_cast<double>(bits >> 60 & 3) + 1));
    // Near a half of the product, of a larger magnitude.
    out.push_back((static_cast<double>(bits % 20000000000000u) + 0.5) / 100);
  }
  for (double x :
       {0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1e13, 1e15 / 6000, 2.251799813685248e13, 1e10,
        1.7976931348623157e308, 88880.0, 360.0, 99999.0, 0.5, 0.005, 0.015}) {
    with_neighbours(x);
    with_neighbours(-x);
  }
  for (double x : {INFINITY, -INFINITY, NAN, -NAN}) out.push_back(x);
  return out;
}

// Every sample of H (nT) and D (degrees) agrees with the exact integers,
// plain blocks and blocks with one sample out of the way alike; with wide
// bounds (up to 1e15 hundredths) and with the usual ones.
TEST(ImagCdf, SamplesToHundredthsAreExact) {
  const std::vector<double> values = many_doubles();
  struct bounds_case {
    double low, high;
  };
  for (const bounds_case b : {bounds_case{-1e14, 1e14}, bounds_case{-88880.0, 88880.0}}) {
    SCOPED_TRACE(b.high);
    imagcdf_data d;
    d.elements = "HD";
    d.stamps = minutes_from(2016, 1, 1, static_cast<int>(values.size()), 1);
    d.values = {values, values};
    cdf_plan plan = imagcdf_plan(d);
    for (size_t k = 0; k < 2; ++k) {
      plan.vars[k].attributes["VALIDMIN"] = cdf_number(b.low);
      plan.vars[k].attributes["VALIDMAX"] = cdf_number(b.high);
    }
    struct collecting_sink : tovira::imagcdf_sink {
      std::vector<std::vector<int64_t>> got{2};
      void header(const tovira::imagcdf_header&) override {}
      void samples(size_t s, int64_t, const tovira::utc_time*, const int64_t* v,
                   size_t n) override {
        got[s].insert(got[s].end(), v, v + n);
      }
    } sink;
    std::vector<tovira::diagnostic> messages;
    ASSERT_EQ(tovira::read_imagcdf(cdf_file_bytes(plan).bytes, "tst.cdf", sink, messages), 0u);
    for (size_t k = 0; k < 2; ++k) {
      ASSERT_EQ(sink.got[k].size(), values.size());
      size_t wrong = 0;
      for (size_t i = 0; i < values.size(); ++i) {
        const int64_t want =
            hundredths_by_integers(values[i], k == 0 ? 100 : 6000, b.low, b.high, d.fill);
        if (sink.got[k][i] != want && ++wrong <= 5) {
          ADD_FAILURE() << "element " << k << " sample " << i << ": "
                        << std::bit_cast<uint64_t>(values[i]) << " gave " << sink.got[k][i]
                        << ", not " << want;
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

TEST(ImagCdf, CompressedFilesAndVariablesReadAsPlainOnes) {
  for (bool whole : {false, true}) {
    for (bool per_variable : {false, true}) {
      for (int64_t blocking : {0, 1, 2}) {
        imagcdf_data d = three_minutes();
        d.whole_file_gzip = whole;
        d.compressed = per_variable;
        d.blocking = blocking;
        cdf_plan plan = imagcdf_plan(d);
        plan.vxr_entries = 1;  // every block its own VXR, chained
        EXPECT_EQ(read(cdf_file_bytes(plan).bytes), three_minutes_read)
            << whole << per_variable << blocking;
      }
    }
  }
}

TEST(ImagCdf, BigEndianFilesReadAsLittleEndianOnes) {
  for (bool whole : {false, true}) {
    imagcdf_data d = three_minutes();
    d.whole_file_gzip = whole;
    cdf_plan plan = imagcdf_plan(d);
    plan.big_endian = true;
    EXPECT_EQ(read(cdf_file_bytes(plan).bytes), three_minutes_read) << whole;
  }
}

TEST(ImagCdf, HeaderAndIntervals) {
  imagcdf_data d;
  d.elements = "XYZG";
  d.level = "2";
  d.code = "bou";
  d.stamps = minutes_from(2015, 6, 30, 3, 1);
  d.stamps[2] = test_tt2000(2015, 6, 30, 2);
  d.values = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
  const std::string out = read(imagcdf_bytes(d));
  EXPECT_EQ(out.substr(0, out.find("0:0")),
            "H BOU XYZG level 2 skipped 'G'\n"
            "S X GeomagneticFieldX GeomagneticVectorTimes 3 one-second\n"
            "S Y GeomagneticFieldY GeomagneticVectorTimes 3 one-second\n"
            "S Z GeomagneticFieldZ GeomagneticVectorTimes 3 one-second\n");
  // A leap second in a one-second series, and hours.
  d.stamps = {test_tt2000(2015, 6, 30, 86399), test_tt2000(2015, 6, 30, 86400),
              test_tt2000(2015, 7, 1, 0)};
  EXPECT_NE(read(imagcdf_bytes(d)).find("0:1 2015-06-30/181 86400.000000000 200\n"),
            std::string::npos);
  d.stamps = minutes_from(2015, 6, 30, 3, 3600);
  EXPECT_NE(read(imagcdf_bytes(d)).find("S X GeomagneticFieldX GeomagneticVectorTimes 3 one-hour"),
            std::string::npos);
}

// Stamps one step apart are taken a step at a time within a day only: the
// leap second ends its day, and a day's last stamp is followed by the next
// day's first, for every interval.
TEST(ImagCdf, StampsOneStepApartCrossTheDayAndTheLeapSecond) {
  struct day_end_case {
    int step;
    std::vector<int64_t> stamps;
    std::string times;  // of the records from the second on
  };
  const std::vector<day_end_case> cases = {
      {1,
       {test_tt2000(2015, 6, 30, 86398), test_tt2000(2015, 6, 30, 86399),
        test_tt2000(2015, 6, 30, 86400), test_tt2000(2015, 7, 1, 0), test_tt2000(2015, 7, 1, 1)},
       "2015-06-30/181 86399 2015-06-30/181 86400 2015-07-01/182 00000 2015-07-01/182 00001 "},
      {1,
       {test_tt2000(2016, 3, 1, 86398), test_tt2000(2016, 3, 1, 86399), test_tt2000(2016, 3, 2, 0),
        test_tt2000(2016, 3, 2, 1)},
       "2016-03-01/061 86399 2016-03-02/062 00000 2016-03-02/062 00001 "},
      {60,
       {test_tt2000(2016, 3, 1, 86280), test_tt2000(2016, 3, 1, 86340), test_tt2000(2016, 3, 2, 0),
        test_tt2000(2016, 3, 2, 60)},
       "2016-03-01/061 86340 2016-03-02/062 00000 2016-03-02/062 00060 "},
      {3600,
       {test_tt2000(2016, 3, 1, 79200), test_tt2000(2016, 3, 1, 82800), test_tt2000(2016, 3, 2, 0),
        test_tt2000(2016, 3, 2, 3600)},
       "2016-03-01/061 82800 2016-03-02/062 00000 2016-03-02/062 03600 "},
  };
  for (const day_end_case& c : cases) {
    SCOPED_TRACE(c.step);
    imagcdf_data d;
    d.elements = "X";
    d.stamps = c.stamps;
    d.values = {std::vector<double>(c.stamps.size(), 1.0)};
    struct time_sink : tovira::imagcdf_sink {
      std::string times;
      void header(const tovira::imagcdf_header&) override {}
      void samples(size_t, int64_t first, const tovira::utc_time* t, const int64_t*,
                   size_t n) override {
        for (size_t i = first == 0 ? 1 : 0; i < n; ++i) {
          times += time_text(t[i]).substr(0, 20) + " ";
        }
      }
    } sink;
    std::vector<tovira::diagnostic> messages;
    EXPECT_EQ(tovira::read_imagcdf(imagcdf_bytes(d), "tst.cdf", sink, messages), 0u);
    EXPECT_EQ(sink.times, c.times);
  }
}

TEST(ImagCdf, OneSampleTakesItsIntervalFromTheName) {
  imagcdf_data d;
  d.elements = "H";
  d.stamps = minutes_from(2016, 1, 1, 1);
  d.values = {{1.0}};
  const std::string bytes = imagcdf_bytes(d);
  EXPECT_NE(read(bytes, "tst_20160101_0000_PT1M_4.cdf").find("1 one-minute"), std::string::npos);
  EXPECT_EQ(read(bytes, "tst_20160101_0000_4.cdf"),
            "tst_20160101_0000_4.cdf: error: GeomagneticFieldH has one record only, and the "
            "file's name no cadence (_PT1S, _PT1M, _PT1H): the sampling interval cannot be told\n");
}

void put_be(std::string& b, int64_t at, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    b[static_cast<size_t>(at) + i] = static_cast<char>(v >> (8 * (n - 1 - i)) & 0xff);
  }
}

struct bad_case {
  const char* what;
  std::function<std::string()> bytes;
  std::string message;
};

cdf_layout three(int64_t blocking = 0, int sparse = 0) {
  imagcdf_data d = three_minutes();
  d.blocking = blocking;
  cdf_plan plan = imagcdf_plan(d);
  for (cdf_var& v : plan.vars) v.sparse = sparse;
  return cdf_file_bytes(plan);
}

std::string with_plan(const std::function<void(imagcdf_data&, cdf_plan&)>& change) {
  imagcdf_data d = three_minutes();
  cdf_plan plan = imagcdf_plan(d);
  change(d, plan);
  return cdf_file_bytes(plan).bytes;
}

const std::string h_var = "GeomagneticFieldH";

TEST(ImagCdf, BadFilesAreRefusedInWords) {
  const std::vector<bad_case> cases = {
      {"short", [] { return std::string("\xcd\xf3"); }, "too short for a CDF file (2 bytes)"},
      {"not CDF", [] { return std::string("IAGA-2002 text, not CDF at all"); },
       "not a CDF file: its first bytes are not CDF's magic number"},
      {"v2",
       [] { return std::string("\xcd\xf2\x60\x02\x00\x00\xff\xff", 8) + std::string(400, '\0'); },
       "a CDF file of version 2: only version 3 is read"},
      {"second magic",
       [] {
         std::string b = three().bytes;
         b[4] = 1;
         return b;
       },
       "a CDF file whose second magic number is neither 0000FFFF nor CCCC0001"},
      {"VAX",
       [] {
         std::string b = three().bytes;
         put_be(b, 8 + 28, 3, 4);
         return b;
       },
       "VAX floating point (encoding 3) is not read"},
      {"multi-file",
       [] {
         std::string b = three().bytes;
         put_be(b, 8 + 32, 1, 4);
         return b;
       },
       "a CDF of several files (only single-file CDFs are read)"},
      {"whole-file RLE",
       [] {
         imagcdf_data d = three_minutes();
         d.whole_file_gzip = true;
         std::string b = imagcdf_bytes(d);
         put_be(b, static_cast<int64_t>(b.size()) - 28 + 12, 1, 4);
         return b;
       },
       "the whole file is compressed with RLE, which is not read (only GZIP)"},
      {"variable Huffman",
       [] {
         imagcdf_data d = three_minutes();
         d.compressed = true;
         cdf_layout l = cdf_file_bytes(imagcdf_plan(d));
         put_be(l.bytes, l.vdr[h_var] + 344 + 12, 2, 4);
         return l.bytes;
       },
       "the variable GeomagneticFieldH is compressed with Huffman, which is not read (only GZIP)"},
      {"outside",
       [] {
         cdf_layout l = three();
         put_be(l.bytes, l.gdr + 20, uint64_t{1} << 40, 8);
         return l.bytes;
       },
       "the zVDR at offset 1099511627776 lies outside the file (of " +
           std::to_string(three().bytes.size()) + " bytes)"},
      {"wrong type",
       [] {
         cdf_layout l = three();
         put_be(l.bytes, l.gdr + 28, static_cast<uint64_t>(l.vdr[h_var]), 8);
         return l.bytes;
       },
       "the ADR at offset " + std::to_string(three().vdr[h_var]) + " is a record of zVDR instead"},
      {"first after last",
       [] {
         cdf_layout l = three();
         put_be(l.bytes, l.first_vxr[h_var] + 28, 5, 4);
         return l.bytes;
       },
       "a VXR slot of GeomagneticFieldH from record 5 to 2"},
      {"overlap",
       [] {
         cdf_layout l = three(2);
         // The second slot (of 8) from record 1 to 1, inside the first's 0 to 1.
         put_be(l.bytes, l.first_vxr[h_var] + 28 + 4, 1, 4);
         put_be(l.bytes, l.first_vxr[h_var] + 28 + 32 + 4, 1, 4);
         return l.bytes;
       },
       "the VXR slots of GeomagneticFieldH overlap or are out of record order"},
      {"VVR too small",
       [] {
         cdf_layout l = three();
         put_be(l.bytes, l.blocks[h_var][0], 12, 8);
         return l.bytes;
       },
       "the VVR at offset " + std::to_string(three().blocks[h_var][0]) +
           " has a size of 12 bytes, which is too small for its fields"},
      {"VXR loop",
       [] {
         cdf_layout l = three();
         put_be(l.bytes, l.first_vxr[h_var] + 12, static_cast<uint64_t>(l.first_vxr[h_var]), 8);
         return l.bytes;
       },
       "the record index of GeomagneticFieldH has more slots than records (a loop?)"},
      {"attribute loop",
       [] {
         cdf_layout l = three();
         put_be(l.bytes, l.adr["IagaCode"] + 12, static_cast<uint64_t>(l.adr["IagaCode"]), 8);
         return l.bytes;
       },
       "the chain of attributes is longer than the GDR's count says"},
      {"record in no slot",
       [] {
         cdf_layout l = three(1);
         put_be(l.bytes, l.first_vxr[h_var] + 24, 2, 4);  // 2 of its 3 slots used
         return l.bytes;
       },
       "record 2 of GeomagneticFieldH is in no slot of its index, and the variable does not "
       "say how to fill it"},
      {"D in minutes",
       [] {
         return with_plan([](imagcdf_data&, cdf_plan& s) {
           s.vars[1].attributes["UNITS"] = cdf_text("Minutes of arc");
         });
       },
       "the UNITS of GeomagneticFieldD are \"Minutes of arc\", not degrees"},
      {"DEPEND_0 missing",
       [] {
         return with_plan([](imagcdf_data&, cdf_plan& s) {
           s.vars[0].attributes["DEPEND_0"] = cdf_text("Times");
         });
       },
       "the DEPEND_0 of GeomagneticFieldH, Times, is no variable"},
      {"record counts",
       [] { return with_plan([](imagcdf_data&, cdf_plan& s) { s.vars[4].values.resize(16); }); },
       "the time variable GeomagneticVectorTimes has 2 records, GeomagneticFieldH 3"},
      {"no ElementsRecorded",
       [] {
         return with_plan(
             [](imagcdf_data&, cdf_plan& s) { s.globals.erase(s.globals.begin() + 4); });
       },
       "no ElementsRecorded attribute: not an ImagCDF file"},
      {"no IagaCode",
       [] {
         return with_plan(
             [](imagcdf_data&, cdf_plan& s) { s.globals.erase(s.globals.begin() + 3); });
       },
       "no IagaCode attribute"},
      {"names nothing",
       [] {
         return with_plan(
             [](imagcdf_data&, cdf_plan& s) { s.globals[4].second = cdf_text("XYE"); });
       },
       "ElementsRecorded (XYE) names no GeomagneticField variable of the elements X, Y, Z, F, "
       "H, D and I"},
      {"integers",
       [] {
         return with_plan([](imagcdf_data&, cdf_plan& s) {
           s.vars[0].type = cdf_t_int4;
           s.vars[0].values.resize(12);
         });
       },
       "the variable GeomagneticFieldH is of data type 4, not CDF_DOUBLE"},
      {"time not a time",
       [] { return with_plan([](imagcdf_data&, cdf_plan& s) { s.vars[4].type = cdf_t_double; }); },
       "the time variable GeomagneticVectorTimes is not of CDF_TIME_TT2000 or CDF_EPOCH values"},
      {"off the grid",
       [] {
         return with_plan([](imagcdf_data& d, cdf_plan& s) {
           d.stamps[2] = test_tt2000(2016, 1, 1, 150);
           s.vars[4].values = stamp_bytes(d.stamps);
         });
       },
       "GeomagneticVectorTimes record 2: the time stamp 2016-01-01 00:02:30 is off the grid of "
       "one-minute values"},
      {"repeated",
       [] {
         return with_plan([](imagcdf_data& d, cdf_plan& s) {
           d.stamps[2] = d.stamps[1];
           s.vars[4].values = stamp_bytes(d.stamps);
         });
       },
       "GeomagneticVectorTimes record 2: the time stamp 2016-01-01 00:01:00 is not after the one "
       "before"},
      {"two minutes apart",
       [] {
         return with_plan([](imagcdf_data& d, cdf_plan& s) {
           d.stamps = minutes_from(2016, 1, 1, 3, 120);
           s.vars[4].values = stamp_bytes(d.stamps);
         });
       },
       "GeomagneticVectorTimes: the first time stamps, 2016-01-01 00:00:00 and 2016-01-01 "
       "00:02:00, are not one second, one minute or one hour apart"},
      {"fill stamp",
       [] {
         return with_plan([](imagcdf_data& d, cdf_plan& s) {
           d.stamps[2] = INT64_MIN;
           s.vars[4].values = stamp_bytes(d.stamps);
         });
       },
       "GeomagneticVectorTimes record 2: not a time stamp of the years 1000 to 9999 (a fill "
       "value?)"},
  };
  for (const bad_case& c : cases) {
    const std::string out = read(c.bytes());
    const size_t at = out.find("tst.cdf:");
    EXPECT_EQ(at == std::string::npos ? out : out.substr(at), "tst.cdf: error: " + c.message + "\n")
        << c.what;
  }
}

TEST(ImagCdf, SparseRecordsTakeThePad) {
  cdf_layout l = three(1, 1);
  put_be(l.bytes, l.first_vxr[h_var] + 24, 2, 4);
  // The default pad of a double, -1e30, lies below VALIDMIN: no value.
  EXPECT_NE(read(l.bytes).find("0:1 2016-01-01/001 00060.000000000 -\n0:2 2016-01-01/001 "
                               "00120.000000000 -\n1:0"),
            std::string::npos);
  l = three(1, 2);  // previous-record mode: record 2 repeats record 1
  put_be(l.bytes, l.first_vxr["GeomagneticFieldZ"] + 24, 2, 4);
  EXPECT_NE(read(l.bytes).find("2:2 2016-01-01/001 00120.000000000 -13\n"), std::string::npos);
}

TEST(ImagCdf, EveryCutIsRefusedWithOneMessage) {
  for (bool whole : {false, true}) {
    imagcdf_data d = three_minutes();
    d.whole_file_gzip = whole;
    d.compressed = !whole;
    const std::string bytes = imagcdf_bytes(d);
    for (size_t n = 0; n < bytes.size(); ++n) {
      recording_sink sink;
      std::vector<tovira::diagnostic> messages;
      ASSERT_EQ(tovira::read_imagcdf(bytes.substr(0, n), "cut.cdf", sink, messages), 1u)
          << whole << " " << n;
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(tovira::diagnostic_line(messages[0]).find('\n'),
                tovira::diagnostic_line(messages[0]).size() - 1);
    }
  }
}

TEST(Cdf, GzipMembersMustGiveTheirSize) {
  const std::string data(1000, 'x');
  const std::string packed = gzip_member(data);
  std::string out;
  EXPECT_EQ(tovira::gunzip_exactly(packed, 1000, out), "");
  EXPECT_EQ(out, data);
  EXPECT_EQ(tovira::gunzip_exactly(packed, 999, out),
            "the compressed data inflates to more than the 999 bytes its record says");
  EXPECT_EQ(tovira::gunzip_exactly(packed, 1001, out),
            "the compressed data inflates to 1000 bytes, not the 1001 its record says");
  EXPECT_EQ(tovira::gunzip_exactly(packed.substr(0, packed.size() - 3), 1000, out),
            "the compressed data is cut short (no end of its gzip member)");
  EXPECT_EQ(tovira::gunzip_exactly("not gzip", 1000, out).substr(0, 41),
            "the compressed data is not a gzip member:");
}

// A source that counts what the reader asks of it.
struct counting_source : tovira::cdf_source {
  explicit counting_source(const std::string& bytes) : inner(tovira::cdf_memory_source(bytes)) {}
  std::unique_ptr<tovira::cdf_source> inner;
  size_t total = 0, largest = 0;
  uint64_t size() const override { return inner->size(); }
  std::string read(size_t channel, uint64_t at, size_t n, char* out) override {
    total += n;
    largest = std::max(largest, n);
    return inner->read(channel, at, n, out);
  }
};

imagcdf_data long_series(const std::string& elements, int records) {
  imagcdf_data d;
  d.elements = elements;
  d.stamps = minutes_from(2016, 1, 1, records, 1);
  d.values.assign(elements.size(), std::vector<double>());
  for (size_t k = 0; k < elements.size(); ++k) {
    for (int i = 0; i < records; ++i) d.values[k].push_back(100.0 * static_cast<double>(k) + i % 7);
  }
  return d;
}

// A plain file is read by offset, a window of records at a time, each byte
// once (but the heads of descriptors and the first stamps, a few kB): never
// held whole (20000 records of five variables, 970 kB).
TEST(ImagCdfByOffset, APlainFileIsReadAWindowAtATimeAndEachByteOnce) {
  const std::string bytes = tovira_test::imagcdf_bytes(long_series("HDZF", 20000));
  counting_source source(bytes);
  recording_sink sink;
  std::vector<tovira::diagnostic> messages;
  EXPECT_EQ(tovira::read_imagcdf(source, "tst.cdf", sink, messages), 0u);
  EXPECT_EQ(sink.events, read(bytes));
  EXPECT_LE(source.largest, size_t{4096} * 8);
  EXPECT_LE(source.total, bytes.size() + 8192);
}

// Compressed whole, a file's descriptors lie far out of the order of their
// chains (each VDR before its records, the next VDR behind them): they are
// kept in one pass instead of inflating the file again for each. The same
// through a .cdf.gz read from disk, the CDF inside compressed whole too.
TEST(ImagCdfByOffset, AFileCompressedWholeReadsAsThePlainOneWhateverItsOrder) {
  imagcdf_data d = long_series("XYZHDIF", 20000);
  const std::string expected = read(tovira_test::imagcdf_bytes(d));
  ASSERT_EQ(expected.find("error"), std::string::npos) << expected.substr(expected.size() - 200);
  d.whole_file_gzip = true;
  const std::string packed = tovira_test::imagcdf_bytes(d);
  EXPECT_EQ(read(packed), expected);
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("imagcdf_test_" + std::to_string(::getpid()) + ".cdf.gz");
  gzFile z = gzopen(path.c_str(), "wb");
  ASSERT_NE(z, nullptr);
  gzwrite(z, packed.data(), static_cast<unsigned>(packed.size()));
  gzclose(z);
  recording_sink sink;
  std::vector<tovira::diagnostic> messages;
  const size_t errors = tovira::read_imagcdf_file(path.string(), sink, messages);
  std::filesystem::remove(path);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(sink.events, expected.substr(0, sink.events.size()));
  EXPECT_EQ(sink.events.size(), expected.size());
}

// Compressed whole, a file is inflated about twice in its reading (once by
// the walk that keeps its descriptors, once by the variables' windows, each
// beginning at an access point near its records), not once for each
// variable up to its records (before: 3.9 times its compressed bytes read
// here, now 2.7).
TEST(ImagCdfByOffset, AFileCompressedWholeIsInflatedAboutTwice) {
  imagcdf_data d = long_series("XYZF", 150000);
  d.values[0][0] = 1.0;  // not one repeated pattern only: blocks of some size
  for (size_t k = 0; k < d.values.size(); ++k) {
    for (size_t i = 0; i < d.values[k].size(); ++i) d.values[k][i] += static_cast<double>(i % 1013);
  }
  const std::string expected = read(tovira_test::imagcdf_bytes(d));
  d.whole_file_gzip = true;
  const std::string packed = tovira_test::imagcdf_bytes(d);
  counting_source source(packed);
  recording_sink sink;
  std::vector<tovira::diagnostic> messages;
  EXPECT_EQ(tovira::read_imagcdf(source, "tst.cdf", sink, messages), 0u);
  EXPECT_EQ(sink.events, expected);
  EXPECT_LE(source.total, packed.size() * 3);
}

// A compressed variable's stream goes back by inflating again from its start
// (at most 8 times): reading its last records and then its first is not a
// stream out of order.
TEST(ImagCdfByOffset, ACompressedVariableIsReadBackFromItsStart) {
  imagcdf_data d = long_series("H", 200000);
  d.compressed = true;
  const std::string bytes = tovira_test::imagcdf_bytes(d);
  const std::unique_ptr<tovira::cdf_source> source = tovira::cdf_memory_source(bytes);
  tovira::cdf_file cdf;
  ASSERT_EQ(cdf.open(*source), "");
  const tovira::cdf_variable* h = cdf.variable("GeomagneticFieldH");
  ASSERT_NE(h, nullptr);
  std::string out;
  for (int pass = 0; pass < 8; ++pass) {
    ASSERT_EQ(cdf.read(*h, 199990, 10, out), "") << pass;
    EXPECT_EQ(cdf.to_double(out.data()), 199990 % 7);
    ASSERT_EQ(cdf.read(*h, 0, 10, out), "") << pass;
    EXPECT_EQ(cdf.to_double(out.data() + 8), 1);
  }
}

// A .cdf.gz cut short, and a whole-file compression cut inside, are refused in words.
TEST(ImagCdfByOffset, AGzipStreamCutShortIsRefused) {
  imagcdf_data d = long_series("HDZF", 3000);
  d.whole_file_gzip = true;
  const std::string packed = tovira_test::imagcdf_bytes(d);
  const std::string cut = packed.substr(0, packed.size() * 2 / 3);
  const std::string text = read(cut);
  EXPECT_NE(text.find("error: "), std::string::npos) << text.substr(text.size() - 300);
}

// The values handed to the sums, and what is said, when read_input reads a file.
struct value_sink : tovira::iaga_sink {
  std::vector<int64_t> first_column;
  void header(const tovira::iaga_header&) override {}
  void interval(tovira::sampling) override {}
  void values(const tovira::iaga_stamp&, const int64_t* v, size_t) override {
    first_column.push_back(v[0]);
  }
};

// The file of `plan`, written as tst.cdf in a scratch folder, for read_input.
struct plan_file {
  explicit plan_file(const cdf_plan& plan) { write_file(path, cdf_file_bytes(plan).bytes); }
  // What read_input says of the file.
  std::string read(tovira::iaga_sink& sink, std::vector<tovira::diagnostic>& messages) const {
    tovira::file_kind kind = tovira::file_kind::unknown;
    return tovira::read_input(
        path, sink, {}, messages, kind, [] { return true; }, 1 << 16, nullptr);
  }
  scratch_dir dir;
  const std::string path = (dir / "tst.cdf").string();
};

// A sample from 88888 on (in hundredths of nT or of a minute of arc) that is
// neither 88888.00 nor 99999.00 counts as the same value of an IAGA-2002
// file does, and is told once per file, as there. (No VALIDMAX here: the
// writer's would make them no value.)
TEST(ImagCdf, SamplesFromTheMarkersOnThatAreNoMarkersWarnOnce) {
  struct odd_case {
    char element;
    double value;
    int64_t handed;      // to the sums, in hundredths
    const char* counts;  // what the warning says it counts as; nullptr: no warning
    const char* shown;   // the value in the warning
  };
  const std::vector<odd_case> cases = {
      {'X', 88888.0, tovira::not_observed_at, nullptr, ""},
      {'X', 99999.0, tovira::missing_at, nullptr, ""},
      {'X', 88887.99, 8888799, nullptr, ""},
      {'X', 88888.01, 8888801, "not observed, as every value from 88888 on", "88888.01 (nT)"},
      {'Z', 99999.5, 9999950, "missing, as every value from 99999 on", "99999.50 (nT)"},
      {'D', 1481.48, 8888880, "not observed, as every value from 88888 on",
       "88888.80 (minutes of arc)"},
      {'D', 1481.48 + 1.0 / 6000, 8888881, "not observed, as every value from 88888 on",
       "88888.81 (minutes of arc)"},
  };
  for (const odd_case& c : cases) {
    SCOPED_TRACE(std::string(1, c.element) + " " + std::to_string(c.value));
    imagcdf_data d;
    d.elements = std::string(1, c.element);
    d.fill = -1.0e31;
    d.stamps = minutes_from(2016, 1, 1, 4);
    d.values = {{100.0, c.value, c.value, 100.0}};
    cdf_plan plan = imagcdf_plan(d);
    plan.vars[0].attributes.erase("VALIDMAX");
    value_sink sink;
    std::vector<tovira::diagnostic> messages;
    const plan_file file(plan);
    EXPECT_EQ(file.read(sink, messages), "");
    ASSERT_EQ(sink.first_column.size(), 4u);
    EXPECT_EQ(sink.first_column[1], c.handed);
    EXPECT_EQ(sink.first_column[2], c.handed);
    if (c.counts == nullptr) {
      EXPECT_TRUE(messages.empty()) << tovira::diagnostic_line(messages.front());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(tovira::diagnostic_line(messages[0]),
              file.path + ": warning: GeomagneticField" + c.element + " record 1: the value " +
                  c.shown + " is neither 88888.00 nor 99999.00 but counts as " + c.counts +
                  " (later ones of this file are not told)\n");
  }
}

// A sample below the least that a record holds is the error of the first
// such record of its group, whichever column it is in and wherever in the
// run of plain samples around it; the least itself is a value. (VALIDMIN is left out:
// the writer's would make them no value.)
TEST(ImagCdf, TheFirstSampleBelowTheLeastIsTheError) {
  struct low_case {
    std::vector<std::pair<size_t, int>>
        low;  // (column of HDZF, record) a hundredth below the least
    std::vector<std::pair<size_t, int>> least;  // the least itself
    const char* error;                          // "": none
  };
  const std::vector<low_case> cases = {
      {{}, {{0, 0}, {1, 255}, {2, 256}, {3, 999}}, ""},
      {{{0, 700}}, {{0, 3}}, "GeomagneticFieldH record 700: the value -99900.01 (nT)"},
      {{{1, 256}}, {}, "GeomagneticFieldD record 256: the value -59940.01 (minutes of arc)"},
      // Column Z before column H in record order, in one block and in two.
      {{{0, 300}, {2, 290}}, {}, "GeomagneticFieldZ record 290: the value -99900.01 (nT)"},
      {{{0, 600}, {2, 290}}, {}, "GeomagneticFieldZ record 290: the value -99900.01 (nT)"},
      // The vector elements' group is read before the scalar's.
      {{{0, 300}, {3, 290}}, {}, "GeomagneticFieldH record 300: the value -99900.01 (nT)"},
      {{{3, 999}}, {{3, 998}}, "GeomagneticFieldF record 999: the value -99900.01 (nT)"},
  };
  for (const low_case& c : cases) {
    SCOPED_TRACE(c.error);
    imagcdf_data d;
    d.fill = -1.0e31;
    d.stamps = minutes_from(2016, 1, 1, 1000, 1);
    d.values.assign(4, std::vector<double>(1000, 12.5));
    const double least[4] = {-99900.0, -59940.0 / 60, -99900.0, -99900.0};
    for (const auto& [k, i] : c.least) d.values[k][static_cast<size_t>(i)] = least[k];
    for (const auto& [k, i] : c.low) {
      d.values[k][static_cast<size_t>(i)] = k == 1 ? (-5994001.0 / 6000) : -99900.01;
    }
    cdf_plan plan = imagcdf_plan(d);
    for (cdf_var& v : plan.vars) v.attributes.erase("VALIDMIN");
    value_sink sink;
    std::vector<tovira::diagnostic> messages;
    const plan_file file(plan);
    EXPECT_EQ(file.read(sink, messages), "");
    if (*c.error == '\0') {
      EXPECT_TRUE(messages.empty()) << tovira::diagnostic_line(messages.front());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        tovira::diagnostic_line(messages[0]).substr(0, file.path.size() + 9 + strlen(c.error)),
        file.path + ": error: " + c.error);
  }
}

// A sink of read_input's values that takes the columns of one time together
// (or not): every value by its column and time, sorted, and the rows with
// both a vector and a scalar element.
struct column_sink : tovira::iaga_sink {
  explicit column_sink(bool joins) : together(joins) {}
  bool together;
  std::vector<std::string> seen;
  size_t joined_rows = 0;
  void header(const tovira::iaga_header&) override {}
  void interval(tovira::sampling) override {}
  bool any_column_order() const override { return together; }
  void values(const tovira::iaga_stamp& t, const int64_t* v, size_t line) override {
    bool vector = false, scalar = false;
    for (size_t c = 0; c < 4; ++c) {
      if (v[c] == tovira::not_observed_at) continue;
      (c == 3 ? scalar : vector) = true;
      seen.push_back(std::to_string(c) + " " + std::to_string(t.doy) + " " +
                     std::to_string(t.second) + " " + std::to_string(v[c]) + " " +
                     std::to_string(line));
    }
    joined_rows += vector && scalar;
  }
};

// Where the vector and the scalar stamps are equal, their windows come as
// one row per record; where they are not, or a scalar sample would be told
// of, the groups one after the other from that window on. Either way the
// same values at the same times, and the same words in the same order.
TEST(ImagCdf, GroupsOfEqualStampsComeTogetherSayingTheSame) {
  struct join_case {
    const char* what;
    int shifted_from;  // scalar stamps a minute later from this record on (-1: none)
    int odd_at;        // an F of 90000 nT here (-1: none)
    int low_x_at;      // an X below the least a record holds (-1: none)
    size_t joined;     // rows with vector and scalar values
  };
  const std::vector<join_case> cases = {
      {"equal stamps", -1, -1, -1, 10000},
      // Windows of records 0 to 255, 256 to 4351, 4352 to 8447, 8448 on.
      {"stamps apart from the 3rd window", 5000, -1, -1, 4352},
      {"an odd F in the 3rd window", -1, 6000, -1, 4352},
      {"an odd F in the 2nd window", -1, 300, -1, 256},
      {"an odd F in the 1st window", -1, 100, -1, 0},
      {"a low X after an odd F", -1, 6000, 7000, 4352},
  };
  for (const join_case& c : cases) {
    SCOPED_TRACE(c.what);
    imagcdf_data d = long_series("XYZF", 10000);
    d.stamps = minutes_from(2016, 1, 1, 10000);
    if (c.odd_at >= 0) d.values[3][static_cast<size_t>(c.odd_at)] = 90000.0;
    if (c.low_x_at >= 0) d.values[0][static_cast<size_t>(c.low_x_at)] = -100000.0;
    cdf_plan plan = imagcdf_plan(d);
    for (cdf_var& v : plan.vars) {
      if (v.name == "GeomagneticFieldF") v.attributes.erase("VALIDMAX");
      if (v.name == "GeomagneticFieldX") v.attributes.erase("VALIDMIN");
      if (v.name != "GeomagneticScalarTimes" || c.shifted_from < 0) continue;
      std::vector<int64_t> later = d.stamps;
      for (size_t i = static_cast<size_t>(c.shifted_from); i < later.size(); ++i) {
        later[i] += int64_t{60} * 1000000000;
      }
      v.values = stamp_bytes(later);
    }
    const plan_file file(plan);
    std::string said[2];
    std::vector<std::string> seen[2];
    for (const bool together : {false, true}) {
      column_sink sink(together);
      std::vector<tovira::diagnostic> messages;
      EXPECT_EQ(file.read(sink, messages), "");
      for (const tovira::diagnostic& m : messages) said[together] += tovira::diagnostic_line(m);
      std::sort(sink.seen.begin(), sink.seen.end());
      seen[together] = sink.seen;
      EXPECT_EQ(sink.joined_rows, together ? c.joined : 0u);
    }
    EXPECT_EQ(said[1], said[0]);
    // After an error nothing is written, whatever was handed before it; X's
    // comes first, its group being read first.
    EXPECT_EQ(said[0].find("error") != std::string::npos, c.low_x_at >= 0) << said[0];
    EXPECT_EQ(said[0].find("warning") != std::string::npos, c.odd_at >= 0 && c.low_x_at < 0)
        << said[0];
    if (c.low_x_at < 0) {
      EXPECT_EQ(seen[1], seen[0]);
      EXPECT_EQ(seen[0].size(), 40000u);
    }
  }
}

}  // namespace
