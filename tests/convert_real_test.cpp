// tovira-wdc on real IAGA-2002 files of Boulder (skipped without
// ../shared): its hours against a computation of the test's own, a plain
// sum of each hour's hundredths.
#include <zlib.h>

#include <cstdlib>
#include <map>

#include "test_support.h"
#include "wdc_decoded.h"

namespace {

using namespace tovira_test;

// Per element letter, the mean of each hour of the year in WDC units (nT;
// tenths of minutes for D), from the data lines of `files`: hours with fewer
// than `needed` values have none.
std::map<char, std::vector<int>> hours_by_hand(const std::vector<fs::path>& files, int needed) {
  // Sums and counts are keyed by element letter and outlive the loop over files, so day files of
  // one year add into the same hour slots.
  std::map<char, std::vector<long long>> sum;
  std::map<char, std::vector<int>> count;
  std::string elements;
  for (const fs::path& file : files) {
    bool data = false;
    for (const std::string& line : split(read_file(file))) {
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      // Every line up to the DATE line counts as header. The DATE line names the columns from its
      // fourth field to the bar, and the fourth character of each name is the element: BOUH gives
      // H.
      if (!data) {
        data = !f.empty() && f[0] == "DATE";
        elements.clear();
        for (size_t i = 3; data && i < f.size() && f[i] != "|"; ++i) elements += f[i][3];
        continue;
      }
      // Day of year counts from 1 and only the HH of the time is used: day 244 at 00:29:30 is slot
      // 243 * 24 = 5832.
      const int hour = (std::stoi(f[2]) - 1) * 24 + std::stoi(f[1].substr(0, 2));
      for (size_t i = 0; i < elements.size(); ++i) {
        std::string digits = f[3 + i];
        // 20778.61 becomes 2077861, so the sums stay exact integers. A field without a point would
        // make erase throw std::out_of_range.
        digits.erase(digits.find('.'), 1);  // two decimals: hundredths
        const long long v = std::atoll(digits.c_str());
        // Drops both IAGA markers, 88888.00 (not observed) and 99999.00 (missing). An element with
        // nothing else gets no entry in the maps at all.
        if (v >= 8888800) continue;
        // Room for a leap year; in a common year the last 24 slots stay empty and become no_hour.
        sum[elements[i]].resize(24 * 366);
        count[elements[i]].resize(24 * 366);
        sum[elements[i]][static_cast<size_t>(hour)] += v;
        ++count[elements[i]][static_cast<size_t>(hour)];
      }
    }
  }
  std::map<char, std::vector<int>> means;
  for (const auto& [e, s] : sum) {
    const long long unit = e == 'D' ? 10 : 100;  // hundredths of nT, of minutes
    std::vector<int>& m = means[e];
    for (size_t h = 0; h < s.size(); ++h) {
      // `needed` must be at least 1: an hour without values would otherwise reach the division
      // below with d = 0.
      if (count[e][h] < needed) {
        m.push_back(no_hour);
        continue;
      }
      // Mean and change of unit are one division, so the value is rounded only once.
      const long long d = unit * count[e][h];
      const long long q = s[h] / d, r = s[h] % d;  // r takes the sign of the sum
      // Halves round away from zero: with d = 100, -150 gives q = -1 and r = -50, hence -2.
      m.push_back(static_cast<int>(2 * r >= d ? q + 1 : 2 * r <= -d ? q - 1 : q));
    }
  }
  return means;
}

void expect_hours(const decoded_year& got, const std::map<char, std::vector<int>>& want,
                  const std::string& elements) {
  for (char e : elements) {
    SCOPED_TRACE(std::string("element ") + e);
    ASSERT_TRUE(got.hours.count(e));
    const std::vector<int>& g = got.hours.at(e);
    // Throws when the files hold no value of e, so ask only for elements that were observed.
    const std::vector<int>& w = want.at(e);
    int differ = 0, present = 0;
    for (size_t h = 0; h < w.size(); ++h) {
      differ += g[h] != w[h];
      present += w[h] != no_hour;
    }
    EXPECT_EQ(differ, 0);
    // Without this, two years made of nothing but no_hour would agree and pass.
    EXPECT_GT(present, 0);
  }
}

fs::path iaga_dir() {
  return fs::path(shared_data()) / "iaga";
}

TEST(ConvertReal, MonthOfMinutesGivesItsYear) {
  TOVIRA_NEEDS_REAL_DATA();
  scratch_dir out;
  const fs::path in = iaga_dir() / "BOU201601vmin.min";
  const run_result r = run_program(TOVIRA_WDC_BIN, {"-o", out.str(), in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(in.string() + ":22: warning: column BOUE is not written"),
            std::string::npos);
  const std::string text = read_file(out / "bou2016.wdc");
  const decoded_year y = decode_units(text);
  EXPECT_EQ(y.elements, "HZF");
  // One month of input still gives a record for each element and day of the whole leap year, 1098
  // in all.
  EXPECT_EQ(y.records, 3 * 366);
  EXPECT_EQ(split(text).back().substr(0, 10), "BOU1612F31");
  expect_hours(y, hours_by_hand({in}, 54), "HZF");
  // 29 January ends at 21:11: hour 21 has 12 minutes, and no mean.
  EXPECT_EQ(y.hours.at('H')[28 * 24 + 20] != no_hour, true);
  EXPECT_EQ(y.hours.at('H')[28 * 24 + 21], no_hour);
}

TEST(ConvertReal, FolderOfDayFilesOneGzipped) {
  TOVIRA_NEEDS_REAL_DATA();
  scratch_dir dir;
  std::vector<fs::path> originals;
  for (int d = 1; d <= 7; ++d) {
    const std::string name = "bou2014110" + std::to_string(d) + "vmin.min";
    originals.push_back(iaga_dir() / name);
    const std::string bytes = read_file(originals.back());
    if (d != 4) {
      write_file(dir / "in" / name, bytes);
      continue;
    }
    // gzopen creates no folder; the plain files of days 1 to 3 come first, so "in" exists by now.
    gzFile z = gzopen((dir / "in" / (name + ".gz")).c_str(), "wb");
    ASSERT_NE(z, nullptr);
    gzwrite(z, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(z);
  }
  const run_result r = run_program(TOVIRA_WDC_BIN, {"-o", dir.str(), (dir / "in").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("tovira-wdc: 7 files read, 1 station-year written"), std::string::npos);
  const decoded_year y = decode_units(read_file(dir / "bou2014.wdc"));
  EXPECT_EQ(y.elements, "HDZF");
  expect_hours(y, hours_by_hand(originals, 54), "HDZF");
}

TEST(ConvertReal, HourlyValuesAreTakenAsTheyAre) {
  TOVIRA_NEEDS_REAL_DATA();
  scratch_dir out;
  const fs::path in = iaga_dir() / "BOU20200831vhor.hor";
  const run_result r = run_program(TOVIRA_WDC_BIN, {"-o", out.str(), in.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const decoded_year y = decode_units(read_file(out / "bou2020.wdc"));
  EXPECT_EQ(y.elements, "HZF");
  // An hourly file has one value per hour, so a single value is enough for a mean.
  expect_hours(y, hours_by_hand({in}, 1), "HZF");
  EXPECT_EQ(y.hours.at('H')[243 * 24], 20779);  // 20778.61 at 00:29:30
}

}  // namespace
