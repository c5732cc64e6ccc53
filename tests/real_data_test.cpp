// The tool on real observatory years, and on the odd real files that must end
// in the tool's own messages (skipped when the shared data is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
  TOVIRA_NEEDS_REAL_DATA();
  std::string real = shared_data();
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
        const size_t month_at = w.find(", month ");
        err += filled_warning(name, w.substr(0, month_at), w.substr(month_at + 8, 3),
                              w.substr(month_at + 13));
      }
    }
    if (name == "kak2011.wdc") err += no_data_warning(name, "F");
  }
  EXPECT_EQ(turns, 12u);
  EXPECT_EQ(r.err, err);
  int reports = 0;
  for (const std::string& name : listed_names(out.path())) {
    ++reports;
    std::vector<std::string> lines = read_lines(out / name);
    bool daily = name.ends_with("_dh.txt");
    // 12 months or 365 days per element (no leap year among them), plus the header.
    size_t per_element = daily ? 365 : 12;
    EXPECT_EQ((lines.size() - 1) % per_element, 0u) << name;
    EXPECT_GE(lines.size(), 1 + 3 * per_element) << name;
  }
  EXPECT_EQ(reports, 24);
}

// January 1994 of NGK's X, recomputed here from the records: hours as
// base * 100 + field (the file has no gaps), Q-days 10, 9, 24, 5, 7 and
// D-days 12, 17, 13, 14, 1 from the QDD list, float sums in the stated order.
TEST(RealData, OneMonthAgreesWithAnIndependentComputation) {
  TOVIRA_NEEDS_REAL_DATA();
  std::string real = shared_data();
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

// --- odd real files, through the whole program ---------------------------------

// A run over a folder that holds a copy of the odd file `name` alone, into an
// empty output folder.
struct odd_run {
  scratch_dir dir;
  std::string wdc = (dir / "wdc").string();
  std::string out = (dir / "out").string();
  std::string qdd = shared_data() + "/qdd.txt";
  run_result r;
  explicit odd_run(const std::string& name) {
    fs::create_directories(wdc);
    fs::create_directories(out);
    fs::copy_file(fs::path(shared_data()) / "odd" / name, fs::path(wdc) / name);
    r = run_tovira({wdc, out, qdd});
  }
};

// Each odd file has a test of its exact outcome below.
TEST(OddWdc, TheOddFilesAreThoseTestedHere) {
  TOVIRA_NEEDS_REAL_DATA();
  std::vector<std::string> names = listed_names(shared_data() + "/odd");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ngk1945.wdc", "psm1883.wdc"}));
}

// ngk1945.wdc: X, Y and Z, every hour 9999, five January days absent per
// element, and 121-character records (the tabular base takes five columns,
// shifting every field after it by one). Nothing can be computed: every
// average is the missing marker, every deviation from the (missing) quiet
// level is 0; January, which lacks days, is warned about, and each element
// for holding no value at all.
// Pins: an element without one value wrote zero deviations without a warning.
TEST(OddWdc, Ngk1945WithEveryHourMissingGivesReportsOfMissingFigures) {
  TOVIRA_NEEDS_REAL_DATA();
  const odd_run run("ngk1945.wdc");
  const std::string summary = run.out + "/NGK_1945.txt";
  EXPECT_EQ(run.r.status, 0);
  EXPECT_EQ(run.r.out,
            reading_qdd(run.qdd) + reading(run.wdc + "/ngk1945.wdc") + output_file(summary));
  const std::string name = "ngk1945.wdc";
  EXPECT_EQ(run.r.err, banner + incomplete_warning(name, "X", "JAN") + no_data_warning(name, "X") +
                           incomplete_warning(name, "Y", "JAN") + no_data_warning(name, "Y") +
                           incomplete_warning(name, "Z", "JAN") + no_data_warning(name, "Z"));
  std::vector<std::string> reports = listed_names(run.out);
  std::sort(reports.begin(), reports.end());
  ASSERT_EQ(reports, (std::vector<std::string>{"NGK_1945.txt", "NGK_1945_dh.txt"}));

  static constexpr std::array<const char*, 12> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string want_summary = summary_header + "\n";
  std::string want_daily = daily_header + "\n";
  for (const char* element : {"X", "Y", "Z"}) {
    for (int m = 1; m <= 12; ++m) {
      char line[128];
      std::snprintf(line, sizeof line,
                    " 1945   %s         %s          0.00       9999.00"
                    "       9999.00       9999.00\n",
                    months[m - 1], element);
      want_summary += line;
      for (int d = 1; d <= month_days(1945, m); ++d) {
        std::snprintf(line, sizeof line, " 1945   %s%6d         %s", months[m - 1], d, element);
        want_daily += line;
        for (int h = 0; h < 24; ++h) want_daily += "          0.00";
        want_daily += "  D:          0.00\n";
      }
    }
  }
  const std::string got_summary = read_file(summary);
  const std::string got_daily = read_file(run.out + "/NGK_1945_dh.txt");
  EXPECT_EQ(std::count(got_summary.begin(), got_summary.end(), '\n'), 1 + 3 * 12);
  EXPECT_EQ(std::count(got_daily.begin(), got_daily.end(), '\n'), 1 + 3 * 365);
  EXPECT_TRUE(got_summary == want_summary) << got_summary.substr(0, 400);
  EXPECT_TRUE(got_daily == want_daily) << got_daily.substr(0, 800);
}

// psm1883.wdc: no quiet and disturbed days of 1883 are listed.
TEST(OddWdc, Psm1883EndsWithTheQddMessageForItsYear) {
  TOVIRA_NEEDS_REAL_DATA();
  const odd_run run("psm1883.wdc");
  EXPECT_EQ(run.r.status, 1);
  EXPECT_EQ(run.r.out, reading_qdd(run.qdd) + reading(run.wdc + "/psm1883.wdc"));
  EXPECT_EQ(run.r.err, banner + no_qd_days("JAN", 1883));
  EXPECT_TRUE(fs::is_empty(run.out));
}

// Every test that reads the real data, by suite; each begins with
// TOVIRA_NEEDS_REAL_DATA().
constexpr const char* real_data_tests =
    "ConvertReal.*:*ConvertRoundTrip*:RealQdd.*:RealData.*:OddWdc.*:CheckRealData.*:"
    "ToviraPlot.RealData*:QddToolRealData.*:RealWdc.*";

size_t lines_starting(const std::string& text, const std::string& start) {
  size_t n = 0;
  for (const std::string& line : split(text)) n += line.starts_with(start);
  return n;
}

// Pins: without ../shared every real-data test skipped, on CI too, so that
// they could stop running there with the suite still green.
TEST(RealDataGate, AbsentDataSkipsButFailsOnCi) {
  scratch_dir nowhere;
  const std::string shared = "export TOVIRA_SHARED_DIR=" + shell_quoted(nowhere.str());
  const std::vector<std::string> args = {std::string("--gtest_filter=") + real_data_tests};
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  struct {
    const char* ci;  // the value of CI, or nullptr for none
    int status;
    const char* outcome;  // what every test of the filter ends in
  } cases[] = {
      {nullptr, 0, "[  SKIPPED ] "},
      {"false", 0, "[  SKIPPED ] "},
      {"true", 1, "[  FAILED  ] "},
  };
  for (const auto& c : cases) {
    const std::string ci = c.ci ? "export CI=" + std::string(c.ci) : std::string("unset CI");
    const run_result r = run_program(self, args, shared + "; " + ci);
    const std::string label = c.ci ? c.ci : "unset";
    EXPECT_EQ(r.status, c.status) << label << r.out;
    const size_t ran = lines_starting(r.out, "[ RUN      ] ");
    EXPECT_GE(ran, 20u) << label;
    const std::string all = c.outcome + std::to_string(ran) + " tests, listed below:";
    EXPECT_EQ(lines_starting(r.out, all), 1u) << label << r.out;
    EXPECT_EQ(lines_starting(r.out, "[       OK ] "), 0u) << label;
  }
}

}  // namespace
