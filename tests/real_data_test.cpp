// The tool on real observatory years (skipped when the shared data is absent).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace tovira_test;

// What each real year says on standard error: its filled Q-days and D-days
// (checked against the records and the QDD list by hand for frd2005 Z in
// March, ler1994 Z in April, ler2005 F in April, esk2005 F in June and
// had2005 F in July), and kak2011's F, which is 9999 in every record.
const std::map<std::string, std::vector<std::string>> real_warnings = {
    {"ler1994.wdc",
     {"Z, month MAR: 31", "Z, month APR: 4 2", "F, month MAR: 31", "F, month APR: 4 2",
      "H, month MAR: 31", "H, month APR: 4 2", "D, month MAR: 31", "D, month APR: 4 2"}},
    {"frd1994.wdc",
     {"Z, month JAN: 1", "Z, month FEB: 22", "Z, month JUL: 26 1", "Z, month AUG: 8",
      "F, month JAN: 1", "F, month FEB: 18 22", "F, month JUL: 26 1", "F, month AUG: 8",
      "H, month JAN: 1", "H, month FEB: 22", "H, month JUL: 26 1", "H, month AUG: 8",
      "D, month JAN: 1", "D, month FEB: 22", "D, month JUL: 26 1", "D, month AUG: 8"}},
    {"frd2005.wdc",
     {"Z, month FEB: 18", "Z, month MAR: 22 25", "F, month MAR: 22", "F, month NOV: 16"}},
    {"had2005.wdc", {"F, month APR: 26", "F, month MAY: 26", "F, month JUL: 6"}},
    {"esk2005.wdc", {"F, month APR: 12", "F, month JUN: 23", "F, month JUL: 25"}},
    {"ler2005.wdc", {"F, month APR: 28"}},
};

TEST(RealData, EveryYearGivesItsReportsAndItsWarnings) {
  std::string real = shared_data();
  if (real.empty()) GTEST_SKIP() << "no shared data";
  scratch_dir out;
  run_result r = run_tovira({real + "/wdc", out.str(), real + "/qdd.txt"});
  EXPECT_EQ(r.status, 0);
  // The warnings come file by file, in the order of the turns.
  std::string err = banner;
  size_t turns = 0;
  for (const std::string& line : tovira_test::split(r.out)) {
    const std::string reading = "Reading: " + real + "/wdc/";
    if (line.rfind(reading, 0) != 0) continue;
    ++turns;
    const std::string name = line.substr(reading.size());
    auto found = real_warnings.find(name);
    if (found != real_warnings.end()) {
      for (const std::string& w : found->second) {
        err += "Warning: filled hours on Q-days or D-days in " + name + ", element " + w + "\n";
      }
    }
    if (name == "kak2011.wdc") err += "Warning: no data in kak2011.wdc, element F\n";
  }
  EXPECT_EQ(turns, 12u);
  EXPECT_EQ(r.err, err);
  int reports = 0;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    ++reports;
    std::vector<std::string> lines = read_lines(entry.path());
    bool daily = entry.path().filename().string().ends_with("_dh.txt");
    // 12 months or 365 days per element (no leap year among them), plus the header.
    size_t per_element = daily ? 365 : 12;
    EXPECT_EQ((lines.size() - 1) % per_element, 0u) << entry.path();
    EXPECT_GE(lines.size(), 1 + 3 * per_element) << entry.path();
  }
  EXPECT_EQ(reports, 24);
}

// January 1994 of NGK's X, recomputed here from the records: hours as
// base * 100 + field (the file has no gaps), Q-days 10, 9, 24, 5, 7 and
// D-days 12, 17, 13, 14, 1 from the QDD list, float sums in the stated order.
TEST(RealData, OneMonthAgreesWithAnIndependentComputation) {
  std::string real = shared_data();
  if (real.empty()) GTEST_SKIP() << "no shared data";
  std::map<int, std::vector<float>> january;  // day of month -> 24 hours
  for (const std::string& line : read_lines(real + "/wdc/ngk1994.wdc")) {
    if (line.substr(5, 3) != "01X") continue;
    int day = std::stoi(line.substr(8, 2));
    int base = std::stoi(line.substr(16, 4));
    for (int h = 0; h < 24; ++h) {
      int field = std::stoi(line.substr(20 + 4 * h, 4));
      ASSERT_NE(field, 9999);
      january[day].push_back(static_cast<float>(base * 100 + field));
    }
  }
  ASSERT_EQ(january.size(), 31u);

  auto five_day_mean = [&](std::initializer_list<int> days) {
    float sum = 0;
    for (int d : days) {
      for (float v : january[d]) sum += v;
    }
    return sum / 120;
  };
  float q = five_day_mean({10, 9, 24, 5, 7});
  float dist = five_day_mean({12, 17, 13, 14, 1});
  float all = 0, delta = 0;
  float level[24];
  for (int h = 0; h < 24; ++h) {
    level[h] =
        (january[10][h] + january[9][h] + january[24][h] + january[5][h] + january[7][h]) / 5;
  }
  for (int d = 1; d <= 31; ++d) {
    float day_sum = 0;
    for (int h = 0; h < 24; ++h) {
      all += january[d][h];
      day_sum += std::fabs(january[d][h] - level[h]);
    }
    delta += day_sum;
  }
  char expected[128];
  std::snprintf(expected, sizeof expected, "%5d%6s%10s%14.2f%14.2f%14.2f%14.2f", 1994, "JAN", "X",
                delta, q, dist, all / 744);

  scratch_dir dir;
  fs::create_directories(dir / "wdc");
  fs::copy_file(real + "/wdc/ngk1994.wdc", dir / "wdc" / "ngk1994.wdc");
  run_result r = run_tovira({(dir / "wdc").string(), dir.str(), real + "/qdd.txt"});
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> summary = read_lines(dir / "NGK_1994.txt");
  ASSERT_GT(summary.size(), 1u);
  EXPECT_EQ(summary[1], expected);
}

}  // namespace
