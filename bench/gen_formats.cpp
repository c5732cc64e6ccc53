// The formats benchmark's input: `gen_formats DIR` writes, the same bytes
// every time,
//   DIR/sec-iaga   March 2021 of one-second X Y Z F values of BNC, a day file each (.sec);
//   DIR/sec-cdf    the same values as ImagCDF, a file per day;
//   DIR/sec-cdfz   the same values as one ImagCDF file, compressed by variable;
//   DIR/sec-cdfm   the same as one ImagCDF file, not compressed;
//   DIR/sec-cdfw   the same as one ImagCDF file, the whole file compressed;
//   DIR/min-iaga   2021 of one-minute values, a day file each (.min);
//   DIR/min-iaf    the same minutes as IAF, a file per month.
// Minute values are whole tenths, so that both forms hold the same numbers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "iaf_writer.h"
#include "iaga_text.h"
#include "imagcdf_writer.h"
#include "wdc_text.h"

namespace fs = std::filesystem;
using namespace tovira_test;

namespace {

unsigned state = 12345;

// Four values in hundredths: a drift, a swing, now and then one missing.
std::vector<int64_t> next_values(int64_t t) {
  state = state * 1103515245u + 12345u;
  const int64_t swing = (static_cast<int64_t>(state >> 16 & 0x3ff) - 512) * 10;
  std::vector<int64_t> v = {2000000 + t % 5000 * 10 + swing, -150000 - swing,
                            4500000 + swing / 20 * 10, 4900000 + swing};
  if ((state >> 8) % 500 == 0) v[static_cast<size_t>(t % 4)] = iaga_missing;
  return v;
}

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

imagcdf_data cdf_of(const std::vector<int64_t>& stamps,
                    const std::vector<std::vector<int64_t>>& v) {
  imagcdf_data d;
  d.code = "BNC";
  d.elements = "XYZF";
  d.stamps = stamps;
  d.values.resize(4);
  for (size_t c = 0; c < 4; ++c) {
    for (const std::vector<int64_t>& row : v) {
      d.values[c].push_back(row[c] >= iaga_missing ? 99999.0 : static_cast<double>(row[c]) / 100);
    }
  }
  return d;
}

void seconds(const fs::path& dir) {
  const iaga_layout layout = tovira_test::layout("XYZF", "BNC");
  std::vector<int64_t> month_stamps;
  std::vector<std::vector<int64_t>> month_values;
  for (int day = 1; day <= 31; ++day) {
    std::string text = iaga_header(layout);
    std::vector<int64_t> stamps;
    std::vector<std::vector<int64_t>> values;
    for (int s = 0; s < 86400; ++s) {
      const std::vector<int64_t> v = next_values(s);
      text += iaga_line(2021, 3, day, 59 + day, s, v);
      stamps.push_back(test_tt2000(2021, 3, day, s));
      values.push_back(v);
    }
    char name[64];
    std::snprintf(name, sizeof name, "bnc202103%02dvsec.sec", day);
    put(dir / "sec-iaga" / name, text);
    std::snprintf(name, sizeof name, "bnc_202103%02d_PT1S_4.cdf", day);
    put(dir / "sec-cdf" / name, imagcdf_bytes(cdf_of(stamps, values)));
    month_stamps.insert(month_stamps.end(), stamps.begin(), stamps.end());
    month_values.insert(month_values.end(), values.begin(), values.end());
  }
  imagcdf_data month = cdf_of(month_stamps, month_values);
  put(dir / "sec-cdfm" / "bnc_202103_PT1S_4.cdf", imagcdf_bytes(month));
  month.whole_file_gzip = true;
  put(dir / "sec-cdfw" / "bnc_202103_PT1S_4.cdf", imagcdf_bytes(month));
  month.whole_file_gzip = false;
  month.compressed = true;
  month.blocking = 8192;
  put(dir / "sec-cdfz" / "bnc_202103_PT1S_4.cdf", imagcdf_bytes(month));
}

void minutes(const fs::path& dir) {
  const iaga_layout layout = tovira_test::layout("XYZF", "BNC");
  static const char* const names[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  int doy = 0;
  for (int month = 1; month <= 12; ++month) {
    std::vector<std::vector<int64_t>> tenths;  // per day, 4 x 1440
    for (int day = 1; day <= month_days(2021, month); ++day) {
      ++doy;
      std::string text = iaga_header(layout);
      std::vector<int64_t> words(4 * 1440);
      for (int m = 0; m < 1440; ++m) {
        const std::vector<int64_t> v = next_values(m);
        text += iaga_line(2021, month, day, doy, 60 * m, v);
        for (size_t c = 0; c < 4; ++c) {
          words[c * 1440 + static_cast<size_t>(m)] = v[c] >= iaga_missing ? 999999 : v[c] / 10;
        }
      }
      tenths.push_back(words);
      char name[64];
      std::snprintf(name, sizeof name, "bnc2021%02d%02dvmin.min", month, day);
      put(dir / "min-iaga" / name, text);
    }
    iaf_layout l;
    l.station = " BNC";
    l.orientation = "XYZF";
    l.year = 2021;
    const int first = doy - static_cast<int>(tenths.size()) + 1;
    const auto minute = [&](int d, int e, int m) {
      return static_cast<int32_t>(tenths[static_cast<size_t>(d - first)]
                                        [static_cast<size_t>(e) * 1440 + static_cast<size_t>(m)]);
    };
    const auto hour = [](int, int, int) { return 999999; };
    put(dir / "min-iaf" / (std::string("bnc21") + names[month - 1] + ".bin"),
        iaf_file(l, first, doy, minute, hour));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_formats DIR\n");
    return 2;
  }
  seconds(argv[1]);
  minutes(argv[1]);
  return 0;
}
