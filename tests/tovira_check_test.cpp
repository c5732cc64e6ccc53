// The built tovira-check: its command line, its output as text and as JSON
// Lines, the summary, the exit status, that it writes nothing, and its
// findings on the real observatory years.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/quality_options.h"
#include "input/files.h"
#include "plot_fixtures.h"
#include "support/fatal_texts.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

run_result run_check(const std::vector<std::string>& args, const std::string& shell_prefix = "") {
  return run_program(TOVIRA_CHECK_BIN, args, shell_prefix);
}

// The program's own --help: the usage text a wrong command line ends with
// (manual_test holds it to the manual page).
const std::string& usage() {
  static const std::string text = run_program(TOVIRA_CHECK_BIN, {"--help"}).out;
  return text;
}

// January 2001 of element X, days `first` to 31.
std::string january(int first = 1, const std::string& station = "TST") {
  std::string text;
  for (int day = first; day <= 31; ++day)
    text += wdc_record(station, 2001, 1, 'X', day, 200, flat_hours(day)) + "\n";
  return text;
}

// tovira-check on a file of one warning, its standard output redirected to
// `output` (a shell word after ">": "&-" closes it); its status and
// standard error.
run_result run_on_one_file(const std::string& output) {
  scratch_dir dir;
  write_file(dir / "tst2001.wdc", january(3));
  const std::string command = shell_quoted(TOVIRA_CHECK_BIN) + " " +
                              shell_quoted(dir.str() + "/tst2001.wdc") + " >" + output + " 2>" +
                              shell_quoted(dir.str() + "/err");
  run_result r;
  r.status = shell_status(command);
  r.err = read_file(dir / "err");
  return r;
}

// Every entry under `dir` with its type, size and modification time.
std::string listing(const fs::path& dir) {
  std::string out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat info;
    lstat(e.path().c_str(), &info);
    out += e.path().string() + " " + std::to_string(info.st_mode) + " " +
           std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + "\n";
  }
  return out;
}

// The one usage-error form of the companions: "tovira-check: error: PROBLEM"
// and the usage text.
TEST(ToviraCheck, AWrongCommandLineShowsTheUsageText) {
  scratch_dir dir;
  struct row {
    std::vector<std::string> args;
    std::string problem;
  };
  const row rows[] = {
      {{}, "no PATH to check"},
      {{"--json"}, "no PATH to check"},
      {{"--qdd", "q.txt"}, "no PATH to check"},
      {{dir.str(), "--qdd"}, "--qdd needs a QDD_FILE"},
      {{"--qdd", "a", "--qdd=b", dir.str()}, "--qdd given twice"},
      // The judge's thresholds: a value out of its range, not a number of its
      // grain, or not a number at all names the option and what it takes.
      {{"--step-min", "0", dir.str()}, "--step-min takes a whole number from 1 to 2000, not '0'"},
      {{"--step-days=31", dir.str()}, "--step-days takes a whole number from 1 to 30, not '31'"},
      {{"--spike-noise", "1.5", dir.str()},
       "--spike-noise takes a whole number from 0 to 100, not '1.5'"},
      {{"--step-noise", "15.25", dir.str()},
       "--step-noise takes a number from 0 to 15 in steps of 0.25, not '15.25'"},
      {{"--step-activity", "2.1", dir.str()},
       "--step-activity takes a number from 0 to 15 in steps of 0.25, not '2.1'"},
      {{"--qday-shift", "0.05", dir.str()},
       "--qday-shift takes a number from 0.1 to 99999.9 in steps of 0.1, not '0.05'"},
      {{"--field-slack", "-5", dir.str()},
       "--field-slack takes a whole number from 0 to 1000, not '-5'"},
      {{"--stuck-min", "1e3", dir.str()},
       "--stuck-min takes a whole number from 2 to 8784, not '1e3'"},
      {{"--spike-min", "6\x1b", dir.str()},
       "--spike-min takes a whole number from 1 to 100000, not '6\\x1b'"},
      {{dir.str(), "--restless-parts"}, "--restless-parts needs a PARTS"},
      {{"--field-share", "5", "--field-share=6", dir.str()}, "--field-share given twice"},
      // A bad threshold is the command line's fault before a missing PATH.
      {{"--stuck-unlikely", "x"}, "--stuck-unlikely takes a whole number from 0 to 8784, not 'x'"},
      {{"--frob", dir.str()}, "unknown option --frob"},
      {{"--json=yes", dir.str()}, "unknown option --json=yes"},
      {{"-x", dir.str()}, "unknown option -x"},
  };
  for (const row& r : rows) {
    const run_result got = run_check(r.args);
    EXPECT_EQ(got.status, 2) << r.problem;
    EXPECT_EQ(got.out, "") << r.problem;
    EXPECT_EQ(got.err, "tovira-check: error: " + r.problem + "\n" + usage()) << r.problem;
  }
}

// Pins the empty QDD path refused as a usage error, where tovira reads it
// and stops with "Error opening QDD file": the check reports that, status 1.
TEST(ToviraCheck, AnEmptyQddPathIsTheQddFileToviraCannotOpen) {
  scratch_dir dir;
  write_file(dir / "wdc" / "tst2001.wdc", january());
  const std::string wdc = dir.str() + "/wdc";
  const run_result t = run_tovira({wdc, dir.str(), ""});
  EXPECT_NE(t.err.find(tovira::fatal_text::framed(tovira::fatal_text::qdd_open)), std::string::npos)
      << t.err;
  const std::string said = ": error: No such file or directory: tovira stops with \"" +
                           std::string(tovira::fatal_text::qdd_open) + "\"\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--qdd", "", wdc}, {"--qdd=", wdc}}) {
    const run_result r = run_check(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), said);
    EXPECT_EQ(r.err,
              "tovira-check: 2 files checked, 1 with errors; 1 error, 1 warning; QDD checks "
              "skipped (the QDD file cannot be read)\n");
  }
}

// Pins the empty PATH called unreadable: tovira reads "" as "/" (a "/"
// appended) and runs through, so the check lists "/" as tovira would.
TEST(ToviraCheck, AnEmptyPathIsTheRootFolderAsForTovira) {
  const run_result empty = run_check({""});
  const run_result root = run_check({"/"});
  EXPECT_EQ(empty.status, root.status);
  EXPECT_EQ(empty.out, root.out);
  EXPECT_EQ(empty.err, root.err);
  const std::optional<std::vector<std::string>> names = tovira::list_wdc_names("/");
  ASSERT_TRUE(names.has_value());
  if (!names->empty()) GTEST_SKIP() << "the root folder holds WDC names";
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err,
            "tovira-check: 0 files checked, 0 with errors; 0 errors, 0 warnings; QDD checks "
            "skipped (no QDD file)\n");
  scratch_dir out;
  write_file(out / "qdd.txt", qdd_years(2001, 2001));
  EXPECT_EQ(run_tovira({"", out.str(), out.str() + "/qdd.txt"}).status, 0);
}

// Pins a missing PATH whose hint named the error of a WDC file: tovira
// opens a PATH as its folder, and stops with "Error opening WDC folder".
TEST(ToviraCheck, AMissingPathIsTheFolderToviraCannotOpen) {
  scratch_dir dir;
  const std::string gone = dir.str() + "/gone";
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  const run_result t = run_tovira({gone, dir.str(), dir.str() + "/qdd.txt"});
  EXPECT_NE(t.err.find(tovira::fatal_text::framed(tovira::fatal_text::folder_open)),
            std::string::npos)
      << t.err;
  const run_result r = run_check({gone});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, gone + ": error: No such file or directory: tovira stops with \"" +
                       std::string(tovira::fatal_text::folder_open) + "\"\n");
  const run_result j = run_check({"--json", gone});
  EXPECT_NE(j.out.find("\"code\":\"unreadable-folder\""), std::string::npos) << j.out;
}

// Pins file names that forged findings: a name with line ends, ESC or bytes
// that are not UTF-8 reached standard output raw, so one finding could read
// as several, for a clean file among them.
TEST(ToviraCheck, AFileNameCannotForgeAFinding) {
  const std::string names[] = {"x\nesk1994.wdc:7: error: forged\nz.wdc",
                               "\x1b[2J\x1b]0;title\x07\rback.wdc", "bad\xff\xfe\\.wdc"};
  const std::string shown[] = {"x\\nesk1994.wdc:7: error: forged\\nz.wdc",
                               "\\x1b[2J\\x1b]0;title\\x07\\rback.wdc", "bad\\xff\\xfe\\\\.wdc"};
  for (size_t i = 0; i < std::size(names); ++i) {
    scratch_dir dir;
    write_file(dir / "wdc" / names[i], january(2));
    const run_result r = run_check({dir.str() + "/wdc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.str() + "/wdc/" + shown[i] +
                         ": warning: element X: no record for 335 days: JAN 1, FEB 1-DEC 31\n");
    const run_result j = run_check({"--json", dir.str() + "/wdc"});
    EXPECT_EQ(std::count(j.out.begin(), j.out.end(), '\n'), 1) << j.out;
  }
}

// The hour of 2001 (from 0 at 00 UT on 1 January) of month `m`, day `d`,
// hour `h`.
int hour_of_2001(int m, int d, int h) {
  int day = d;
  for (int k = 1; k < m; ++k) day += month_days(2001, k);
  return (day - 1) * 24 + h;
}

// A scatter of 0 to `size` - 1 units that every hour draws alike.
int scatter(int hour, int size) {
  return static_cast<int>((static_cast<uint32_t>(hour) * 2654435761u >> 16) %
                          static_cast<uint32_t>(size));
}

const int daily_curve[24] = {0,  0,  1, 1, 2, 4, 7, 11, 15, 18, 20, 19,
                             16, 12, 8, 5, 3, 2, 1, 1,  0,  0,  0,  0};

bool after_the_step(int m, int d, int h) {
  return m == 2 && (d > 5 || (d == 5 && h >= 10));
}

// The bases of the judge's years, in hundreds of the element's unit.
int base_of(char e) {
  return e == 'X' ? 200 : e == 'Y' ? 10 : e == 'Z' ? 450 : e == 'F' ? 490 : 5;
}

using hour_field = std::function<std::string(char element, int month, int day, int hour)>;

// January to `last_month` 2001 of `elements` on the bases of base_of, each
// hour's field from `field`.
std::string months_of_2001(const std::string& elements, int last_month, hour_field field) {
  wdc_days layout;
  layout.elements = elements;
  layout.last_month = last_month;
  layout.base = base_of;
  layout.field = std::move(field);
  return wdc_text(layout);
}

// January and February 2001 of X, Y, Z and F, each hour's field from the
// value in nT that `value` gives, to the nT.
std::string vector_months_of_2001(const std::function<double(char, int, int, int)>& value) {
  return months_of_2001("XYZF", 2, [value](char e, int m, int d, int h) {
    return std::to_string(std::lround(value(e, m, d, h)) - 100 * base_of(e));
  });
}

// January and February 2001 of element Z: a daily curve with a small
// scatter, the level 40 nT higher from 10 UT on 5 February (line 36) on.
std::string stepping_year() {
  return months_of_2001("Z", 2, [](char, int m, int d, int h) {
    const int up = after_the_step(m, d, h) ? 40 : 0;
    return std::to_string(100 + daily_curve[h] + scatter(hour_of_2001(m, d, h), 5) + up);
  });
}

TEST(ToviraCheck, AStepIsAWarningAtItsRecordUnlessLeftOut) {
  scratch_dir dir;
  const std::string file = dir.str() + "/tst2001.wdc";
  write_file(file, stepping_year());
  const run_result r = run_check({file});
  EXPECT_EQ(r.status, 0);
  const std::string step = file + ":36: warning: element Z: step of +40 nT at 10 UT on 5 FEB\n";
  EXPECT_NE(r.out.find(step), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("spike"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("stuck"), std::string::npos) << r.out;
  const run_result j = run_check({"--json", file});
  EXPECT_NE(j.out.find("\"line\":36,\"severity\":\"warning\",\"code\":\"step\""), std::string::npos)
      << j.out;
  const run_result quiet = run_check({"--no-quality", file});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("step"), std::string::npos) << quiet.out;
  EXPECT_LT(quiet.out.size(), r.out.size());
}

// January and February 2001 of D with a scatter of 15 units and Z with one
// of 30, D 20 and Z 80 units higher from 10 UT on 5 FEB (D's line 36, Z's
// line 95) on: D's step is found, Z's not, whose level a storm could move
// as much.
std::string noisy_steps() {
  return months_of_2001("DZ", 2, [](char e, int m, int d, int h) {
    const int i = hour_of_2001(m, d, h);
    const int up = after_the_step(m, d, h) ? 1 : 0;
    if (e == 'D') return std::to_string(100 + daily_curve[h] + scatter(i, 15) + 20 * up);
    return std::to_string(100 + daily_curve[h] + scatter(i + 7, 30) + 80 * up);
  });
}

// A scatter of 0 to `size` - 1 units with no pattern that repeats from day
// to day, so that the hours' surprises have a spread.
int mixed_scatter(int hour, int size) {
  uint32_t x = static_cast<uint32_t>(hour) * 0x9e3779b1u;
  x ^= x >> 15;
  x *= 0x85ebca77u;
  x ^= x >> 13;
  return static_cast<int>(x % static_cast<uint32_t>(size));
}

// January and February 2001 of D and Z with scatters of 15 and 30 units
// that differ from day to day: D 20 units higher from 11 UT on 5 FEB on,
// 10 of them at 10 UT (line 36), a change of level that no hour's surprise
// makes stand out; Z 120 units higher from 10 UT on 15 FEB on (line 105),
// while D is calm.
std::string ramped_and_lone_steps() {
  return months_of_2001("DZ", 2, [](char e, int m, int d, int h) {
    const int i = hour_of_2001(m, d, h);
    if (e == 'D') {
      const bool after = m == 2 && (d > 5 || (d == 5 && h >= 11));
      const int ramp = after ? 20 : m == 2 && d == 5 && h == 10 ? 10 : 0;
      return std::to_string(100 + daily_curve[h] + mixed_scatter(i, 15) + ramp);
    }
    const bool up = m == 2 && (d > 15 || (d == 15 && h >= 10));
    return std::to_string(100 + daily_curve[h] + mixed_scatter(i + 7, 30) + (up ? 120 : 0));
  });
}

// January and February 2001 of D whose hours 00 to 14 UT scatter by 300
// units from day to day and the others by 3, 30 units higher from 19 UT on
// 5 FEB on (line 36); Z calm. Over all 24 hours the spread of the level
// change hides the step; over the 16 that change least from day to day, it
// does not.
std::string noisy_mornings() {
  return months_of_2001("DZ", 2, [](char e, int m, int d, int h) {
    const int i = hour_of_2001(m, d, h);
    if (e == 'Z') return std::to_string(100 + daily_curve[h] + mixed_scatter(i + 7, 5));
    const bool up = m == 2 && (d > 5 || (d == 5 && h >= 19));
    const int spread = h < 15 ? mixed_scatter(i, 300) : mixed_scatter(i, 3);
    return std::to_string(100 + daily_curve[h] + spread + (up ? 30 : 0));
  });
}

// January 2001 of X and Z with a scatter of 5 units: Z 80 up at 05 UT on
// 10 JAN (line 41), a spike; Z 80 up at 05 UT on 20 JAN (line 51) while X
// jumps 20 up, a disturbance; Z equal from 04 to 17 UT on 25 JAN, stuck.
std::string spikes_and_a_stuck_run() {
  return months_of_2001("XZ", 1, [](char e, int m, int d, int h) {
    int v = 100 + daily_curve[h] + scatter(hour_of_2001(m, d, h) + (e == 'Z' ? 7 : 0), 5);
    if (e == 'Z' && h == 5 && (d == 10 || d == 20)) v += 80;
    if (e == 'X' && h == 5 && d == 20) v += 20;
    if (e == 'Z' && d == 25 && h >= 4 && h <= 17) v = 130;
    return std::to_string(v);
  });
}

// January 2001 of Z alone, a daily curve of 320 nT whose hour-to-hour
// changes hide a spike of 150 nT at 10 UT on 10 JAN (line 10) from them,
// not from the line between its neighbours.
std::string a_spike_the_day_hides() {
  return months_of_2001("Z", 1, [](char, int m, int d, int h) {
    const int v = 100 + 16 * daily_curve[h] + scatter(hour_of_2001(m, d, h), 5);
    return std::to_string(v + (d == 10 && h == 10 ? 150 : 0));
  });
}

// January and February 2001 of X, Y, Z and F, F being |B| to the nT: Z (not
// the field) 80 up at 05 UT on 10 JAN (line 128) while X jumps 20 (and F
// with it), and 40 up from 10 UT on 5 FEB (line 154) on.
std::string vector_and_total_field() {
  return vector_months_of_2001([](char e, int m, int d, int h) {
    const int i = hour_of_2001(m, d, h);
    const bool jump = m == 1 && d == 10 && h == 5;
    const double x = 20100 + daily_curve[h] + scatter(i, 5) + (jump ? 20 : 0);
    const double y = 1100 + daily_curve[h] / 2 + scatter(i + 3, 5);
    const double z = 45100 + daily_curve[h] + scatter(i + 7, 5);
    return e == 'X'   ? x
           : e == 'Y' ? y
           : e == 'Z' ? z + (jump ? 80 : 0) + (after_the_step(m, d, h) ? 40 : 0)
                      : std::sqrt(x * x + y * y + z * z);
  });
}

// January and February 2001 of X, Y, Z and F, F being |B| to the nT but for
// two instruments' steps: X's of 24 nT made 6 nT an hour over 10 to 13 UT
// on 20 JAN as the field takes X down 60 nT over that day (F follows the
// field), so that X's levels, its day and each of its hours' surprises
// (under the least step) miss it and only F - |B|, made within hours, and
// X's hours, which explain it better than Y's, Z's or F's, show it; and
// Z's of 43 nT made over a day from 10 UT on 5 FEB (F takes 3 nT of it),
// which F - |B| shows too slowly to be placed by the hour but Z's own levels
// show.
std::string field_steps_fast_and_slow() {
  return vector_months_of_2001([](char e, int m, int d, int h) {
    const int i = hour_of_2001(m, d, h), x_at = hour_of_2001(1, 20, 10);
    const int z_at = hour_of_2001(2, 5, 10);
    const double drift = i < x_at ? 0 : -60.0 * std::min(i - x_at, 24) / 24;
    const double x = 20100 + daily_curve[h] + scatter(i, 5) + drift;
    const double y = 1100 + daily_curve[h] / 2 + scatter(i + 3, 5);
    const double z = 45100 + daily_curve[h] + scatter(i + 7, 5);
    const double x_step = i < x_at ? 0 : 6.0 * std::min(i - x_at + 1, 4);
    const double z_step = i < z_at ? 0 : 43.0 * std::min(i - z_at + 1, 24) / 24;
    return e == 'X'   ? x + x_step
           : e == 'Y' ? y
           : e == 'Z' ? z + z_step
                      : std::hypot(x, y, z + z_step * 3 / 43);
  });
}

// Pins each threshold to its option: the finding that the default gives (or
// does not) goes (or comes) with the option's value; and every threshold of
// the judge has its row here.
// A step is told once, whichever of the judge's ways finds it: where the
// hour-first way does not (its spread test raised), the change held over
// days stays in runs either side of the step's day, and each run must not
// tell the same step again.
TEST(ToviraCheck, AStepIsToldOnce) {
  scratch_dir dir;
  const std::string file = dir.str() + "/tst2001.wdc";
  write_file(file, noisy_steps());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{file}, std::vector<std::string>{"--step-noise", "15", file}}) {
    const run_result r = run_check(args);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t told = 0;
    for (size_t at = r.out.find("element D: step of"); at != std::string::npos;
         at = r.out.find("element D: step of", at + 1))
      ++told;
    EXPECT_EQ(told, 1u) << args.front() << "\n" << r.out;
  }
}

TEST(ToviraCheck, EveryThresholdOfTheJudgeIsItsOption) {
  struct row {
    std::string option, value;
    std::string (*year)();
    std::string finding;    // a pattern of the finding's line after its file
    bool by_default;        // found without the option
    bool with_qdd = false;  // checked with a QDD table of Q-days 1 to 5
    // Both runs with the band of calm hours closed (--step-calm-percent
    // 100): at a calm hour it passes a step from 62 per cent of whatever
    // --step-activity asks.
    bool band_closed = false;
  };
  const std::string d_step = R"(:36: warning: element D: step of \+2\.0' at 10 UT on 5 FEB)";
  const std::string d_ramp = R"(:36: warning: element D: step of \+\d\.\d' at 1\d UT on 5 FEB)";
  const std::string d_quiet = R"(:36: warning: element D: step of \+\d\.\d' at 19 UT on 5 FEB)";
  const std::string z_lone = R"(:105: warning: element Z: step of \+\d+ nT at 10 UT on 15 FEB)";
  const std::string z_step = R"(:95: warning: element Z: step of \+\d+ nT at 10 UT on 5 FEB)";
  const std::string spike = R"(:41: warning: element Z: spike of \+\d+ nT at 05 UT on 10 JAN)";
  const std::string hidden = R"(:10: warning: element Z: spike of \+\d+ nT at 10 UT on 10 JAN)";
  const std::string calm = R"(:51: warning: element Z: spike of \+\d+ nT at 05 UT on 20 JAN)";
  const std::string stuck = R"(: warning: element Z: stuck at 45130 nT for 14 hours from 04 UT)";
  const std::string x_fast = R"(: warning: element X: step of \+\d+ nT at 1[0-3] UT on 20 JAN)";
  const std::string z_slow = R"(: warning: element Z: step of \+\d+ nT at \d\d UT on [56] FEB)";
  const std::string f_spike = R"(:128: warning: element Z: spike of \+\d+ nT at 05 UT on 10 JAN)";
  const std::string qday = R"(: warning: element Z: 3 MAR moves the quiet level of Z by up to 1)";
  const row rows[] = {
      {"--step-days", "30", noisy_steps, d_step, true},
      {"--step-min", "21", noisy_steps, d_step, true},
      {"--step-activity", "15", ramped_and_lone_steps, z_lone, true, false, true},
      {"--step-quiet-hours", "24", noisy_mornings, d_quiet, true},
      {"--step-activity-level", "4", noisy_steps, z_step, false},
      {"--field-share", "10000", vector_and_total_field, f_spike, true},
      {"--field-slack", "0", field_steps_fast_and_slow, z_slow, true},
      {"--field-jump-hours", "1", field_steps_fast_and_slow, x_fast, true},
      {"--field-spike-slack", "0", vector_and_total_field, f_spike, true},
      {"--spike-min", "90", spikes_and_a_stuck_run, spike, true},
      {"--spike-noise", "100", spikes_and_a_stuck_run, spike, true},
      {"--spike-line-min", "100000", a_spike_the_day_hides, hidden, true},
      {"--spike-line-noise", "100", a_spike_the_day_hides, hidden, true},
      {"--spike-line-parts", "100", a_spike_the_day_hides, hidden, true},
      {"--restless-parts", "1", spikes_and_a_stuck_run, calm, false},
      {"--restless-noise", "100", spikes_and_a_stuck_run, calm, false},
      {"--stuck-min", "15", spikes_and_a_stuck_run, stuck, true},
      {"--stuck-unlikely", "14", spikes_and_a_stuck_run, stuck, true},
      {"--qday-shift", "13", quiet_z_with_a_bay_on_a_qday, qday, true, true},
  };
  std::set<std::string> tested;
  for (const row& r : rows) {
    scratch_dir dir;
    const std::string file = dir.str() + "/tst2001.wdc", qdd = dir.str() + "/qdd.txt";
    write_file(file, r.year());
    write_file(qdd, qdd_years(2001, 2001));
    std::vector<std::string> args = {file};
    if (r.with_qdd) args = {"--qdd", qdd, file};
    if (r.band_closed) args.insert(args.begin(), {"--step-calm-percent", "100"});
    const run_result plain = run_check(args);
    args.insert(args.begin(), {r.option, r.value});
    const run_result set = run_check(args);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(set.status, 0) << set.err;
    const std::regex finding(r.finding);
    EXPECT_EQ(std::regex_search(plain.out, finding), r.by_default) << r.option << "\n" << plain.out;
    EXPECT_EQ(std::regex_search(set.out, finding), !r.by_default)
        << r.option << " " << r.value << "\n"
        << set.out;
    tested.insert(r.option);
  }
  tested.insert("--step-surprise-days");  // on a real year: the test below
  // On made-up series of their own (quality_test): no fixture here holds a
  // step that only the quiet days see, and the quiet days' levels find D's
  // ramp of ramped_and_lone_steps (and the held pass the step of noisy_steps)
  // by far more than 15 times their spread.
  for (const char* o : {"--step-noise", "--step-level", "--step-quiet-days", "--step-quiet-window",
                        "--step-quiet-level", "--step-quiet-disturbed"})
    tested.insert(o);
  // On a made-up D series: Quality.LevelHeldOverDaysIsFoundBeforeItsHour.
  tested.insert("--step-held-min");
  // On a made-up D series: Quality.StepIsPlacedWhereTheLevelStaysMoved.
  tested.insert("--step-move-hours");
  // On a step of D that only the sum of its measures finds, which no year
  // here holds: Quality.AStepThatOnlyTheSumOfItsMeasuresFinds.
  for (const char* o : {"--step-score", "--step-score-cap", "--step-score-floor"}) tested.insert(o);
  // On made-up H and Z series:
  // Quality.AStepUnderTheSharpGateIsFoundWhereTheOtherElementsStayCalm.
  for (const char* o : {"--step-calm-percent", "--step-calm-parts"}) tested.insert(o);
  // On a made-up D series: Quality.LevelsOfTwoWindowsThatAgreePassAStepOfD.
  tested.insert("--step-agree-noise");
  tested.insert("--step-agree-level");
  for (const tovira::quality_option& o : tovira::quality_options())
    EXPECT_EQ(tested.count("--" + std::string(o.name)), 1u) << o.name << " has no row";
}

// The days an hour's expected change is taken over decide what counts as a
// surprise: on HON 1982, H's step of 25 APR stands out of three days each
// side of it, but not out of one day each side (with the band of calm hours
// closed: from 62 per cent of --step-activity, where D and Z stay calm, it
// still passes).
TEST(ToviraCheck, TheDaysOfAnHoursExpectedChangeAreAnOption) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string file = tovira_test::shared_data() + "/wdc/hon1982.wdc";
  const std::regex step(
      R"(hon1982\.wdc:325: warning: element H: step of -\d+ nT at 02 UT on 25 APR)");
  const run_result plain = run_check({"--step-calm-percent", "100", file});
  const run_result set =
      run_check({"--step-calm-percent", "100", "--step-surprise-days", "1", file});
  EXPECT_TRUE(std::regex_search(plain.out, step)) << plain.out;
  EXPECT_FALSE(std::regex_search(set.out, step)) << set.out;
}

// A year of X, Y, Z and F as wild as the records allow: every hour one of
// -999, 0, 5000 and 9999 on bases of 9999, -999 and 0 (F far from |B|).
std::string wild_year() {
  wdc_days layout;
  layout.elements = "XYZF";
  layout.base = [](char e) { return e == 'Y' ? -999 : e == 'F' ? 0 : 9999; };
  layout.field = [](char e, int m, int d, int h) {
    static const int values[] = {9999, -999, 0, 5000};
    return std::to_string(values[scatter(hour_of_2001(m, d, h) + e, 4)]);
  };
  return wdc_text(layout);
}

// Pins a product of a threshold and the data that left 32 bits (--step-min
// times F - |B|'s share of an element, where F is far too small for it),
// which the sanitizers' build stops on: every threshold at the least and at
// the greatest value its option takes, on a wild year, ends cleanly.
TEST(ToviraCheck, TheThresholdsAtTheEndsOfTheirRangesOnAWildYear) {
  scratch_dir dir;
  const std::string file = dir.str() + "/tst2001.wdc";
  write_file(file, wild_year());
  for (const bool greatest : {false, true}) {
    std::vector<std::string> args;
    for (const tovira::quality_option& o : tovira::quality_options()) {
      char value[32];
      std::snprintf(value, sizeof value, "%.6f",
                    static_cast<double>(greatest ? o.greatest : o.least) / o.scale);
      args.insert(args.end(), {"--" + std::string(o.name), value});
    }
    args.push_back(file);
    const run_result r = run_check(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("tovira-check: 1 file checked", 0), 0u) << r.err;
  }
}

// Pins a closed standard output reported as success: the findings, which
// are the product, went nowhere and the status was 0.
TEST(ToviraCheck, AStandardOutputClosedAtStartIsAFailure) {
  const run_result r = run_on_one_file("&-");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tovira-check: error: standard output is closed\n");
}

// Files given one by one are checked in that order; a folder's entries are
// named FOLDER/NAME, its files that tovira does not read are left alone.
TEST(ToviraCheck, FindingsAsTextThenTheSummary) {
  scratch_dir dir;
  write_file(dir / "wdc" / "tst2001.wdc", january(2));
  write_file(dir / "wdc" / "notes.txt", "not a WDC file\n");
  write_file(dir / "bad.wdc", january(1, "BAD").substr(0, 121 * 3 + 120));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  const std::string d = dir.str();
  const std::string qdd = d + "/qdd.txt";

  const run_result r = run_check({"--qdd", qdd, d + "/wdc", d + "/bad.wdc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, d + "/wdc/tst2001.wdc: warning: element X: no record for 335 days: JAN 1, " +
                       "FEB 1-DEC 31\n" + d +
                       "/bad.wdc:4: warning: the last line is a record without a line end "
                       "(element \"X\", month 1, day 4): it is never read\n" +
                       d + "/bad.wdc: warning: element X: no record for 362 days: JAN 4-DEC 31\n");
  EXPECT_EQ(r.err, "tovira-check: 3 files checked, 0 with errors; 0 errors, 3 warnings\n");

  write_file(dir / "bad.wdc", january(1, "BAD").substr(0, 121 * 3 + 50) + "\n");
  const run_result e = run_check({d + "/bad.wdc", "--qdd=" + qdd, "--", d + "/wdc/"});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.out, d + "/bad.wdc:4: error: line has 50 characters: a record needs 120\n" + d +
                       "/bad.wdc: warning: element X: no record for 362 days: JAN 4-DEC 31\n" + d +
                       "/wdc/tst2001.wdc: warning: element X: no record for 335 days: JAN 1, " +
                       "FEB 1-DEC 31\n");
  EXPECT_EQ(e.err, "tovira-check: 3 files checked, 1 with errors; 1 error, 2 warnings\n");

  // Without --qdd the year's checks are skipped, and the summary says so.
  const run_result n = run_check({d + "/wdc"});
  EXPECT_EQ(n.status, 0);
  EXPECT_EQ(n.err,
            "tovira-check: 1 file checked, 0 with errors; 0 errors, 1 warning; QDD checks "
            "skipped (no QDD file)\n");
}

TEST(ToviraCheck, FindingsAsJsonLines) {
  scratch_dir dir;
  const std::string name = "we\"ird\\n\xe9me.wdc";
  write_file(dir / name, january().substr(0, 121 * 2) + "\n" + january(4));
  write_file(dir / "empty.wdc", "");
  const std::string d = dir.str();
  const run_result r = run_check({"--json", d + "/" + name, d + "/empty.wdc"});
  EXPECT_EQ(r.status, 1);
  const std::string file = d + "/we\\\"ird\\\\n\\ufffdme.wdc";
  EXPECT_EQ(r.out,
            "{\"file\":\"" + file +
                "\",\"line\":3,\"severity\":\"error\",\"code\":\"short-line\",\"message\":\"empty "
                "line among the records: a record needs 120 characters\"}\n"
                "{\"file\":\"" +
                file +
                "\",\"line\":null,\"severity\":\"warning\",\"code\":\"missing-days\",\"message\":"
                "\"element X: no record for 335 days: JAN 3, FEB 1-DEC 31\"}\n"
                "{\"file\":\"" +
                d +
                "/empty.wdc\",\"line\":null,\"severity\":\"error\",\"code\":\"no-first-record\","
                "\"message\":\"empty file: no first record\"}\n");
  EXPECT_EQ(r.err,
            "tovira-check: 2 files checked, 2 with errors; 2 errors, 1 warning; QDD checks "
            "skipped (no QDD file)\n");
}

// An archive whose files have findings of every sort: the judge's (steps,
// spikes, stuck runs, Q-days), errors (an empty line, an empty file, an
// entry that is a folder), and files of one station and year, whose warning
// names the first of them; then a file given alone and a missing PATH.
std::vector<std::string> mixed_archive(const scratch_dir& dir) {
  const fs::path wdc = dir / "wdc";
  write_file(wdc / "a2001.wdc", stepping_year());
  write_file(wdc / "b2001.wdc", spikes_and_a_stuck_run());
  fs::create_directories(wdc / "c2001.wdc");
  write_file(wdc / "d2001.wdc", noisy_steps());
  write_file(wdc / "e2001.wdc", january().substr(0, 121 * 2) + "\n" + january(4));
  write_file(wdc / "f2001.wdc", "");
  write_file(wdc / "g2001.wdc", vector_and_total_field());
  write_file(wdc / "h2001.wdc", a_spike_the_day_hides());
  write_file(wdc / "i2001.wdc", ramped_and_lone_steps());
  write_file(dir / "alone.wdc", field_steps_fast_and_slow());
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  return {"--qdd", dir.str() + "/qdd.txt", wdc.string(), dir.str() + "/alone.wdc",
          dir.str() + "/gone"};
}

// The codes of JSON Lines findings.
std::set<std::string> codes_of(const std::string& json) {
  std::set<std::string> codes;
  const std::regex code("\"code\":\"([a-z-]+)\"");
  for (std::sregex_iterator m(json.begin(), json.end(), code), end; m != end; ++m)
    codes.insert((*m)[1]);
  return codes;
}

// The judge runs on worker threads, the files' order-dependent checks on
// one: whatever the threads, the same findings in the same order, the same
// summary and status, as text and as JSON.
TEST(ToviraCheck, TheOutputIsTheSameForEveryNumberOfJobs) {
  scratch_dir dir;
  const std::vector<std::string> paths = mixed_archive(dir);
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    std::vector<std::string> one = form;
    one.insert(one.end(), {"-j", "1"});
    one.insert(one.end(), paths.begin(), paths.end());
    const run_result alone = run_check(one);
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find(" files checked, 4 with errors;"), std::string::npos) << alone.err;
    if (!form.empty()) {
      const std::set<std::string> expected = {"step",         "spike",
                                              "stuck",        "qday-shift",
                                              "short-line",   "no-first-record",
                                              "unreadable",   "unreadable-folder",
                                              "missing-days", "same-station-year"};
      const std::set<std::string> codes = codes_of(alone.out);
      for (const std::string& c : expected) EXPECT_EQ(codes.count(c), 1u) << c;
    }
    for (const std::vector<std::string>& jobs :
         {std::vector<std::string>{"-j", "4"}, std::vector<std::string>{"--jobs=2"},
          std::vector<std::string>{"-j16"}, std::vector<std::string>{}}) {
      std::vector<std::string> args = form;
      args.insert(args.end(), jobs.begin(), jobs.end());
      args.insert(args.end(), paths.begin(), paths.end());
      const run_result r = run_check(args);
      const std::string given = jobs.empty() ? "the default" : jobs.front();
      EXPECT_EQ(r.status, alone.status) << given;
      EXPECT_EQ(r.out, alone.out) << given;
      EXPECT_EQ(r.err, alone.err) << given;
    }
  }
}

// A number of jobs that is not a whole number from 1 to 256 is a usage
// error that says so.
TEST(ToviraCheck, AWrongNumberOfJobsIsAUsageError) {
  scratch_dir dir;
  write_file(dir / "tst2001.wdc", january());
  const std::string file = dir.str() + "/tst2001.wdc";
  for (const std::string n : {"0", "-1", "x", "4x", "257", "99999999999999999999"}) {
    const run_result r = run_check({"-j", n, file});
    EXPECT_EQ(r.status, 2) << n;
    EXPECT_EQ(r.out, "") << n;
    EXPECT_EQ(r.err, "tovira-check: error: -j takes a whole number from 1 to 256, not '" + n +
                         "'\n" + usage())
        << n;
  }
  // No value at all is the option table's own usage error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{file, "-j"}, std::vector<std::string>{"-j", "", file}}) {
    const run_result none = run_check(args);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tovira-check: error: --jobs needs a N\n" + usage());
  }
}

// Warnings alone leave the status at 0; an error anywhere makes it 1.
TEST(ToviraCheck, ExitStatusFollowsTheErrors) {
  scratch_dir dir;
  write_file(dir / "clean" / "tst2001.wdc", january());
  write_file(dir / "warned" / "tst2001.wdc", january(3));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  write_file(dir / "qdd2000.txt", qdd_years(2000, 2000));
  fs::create_directories(dir / "folder.wdc");
  const std::string d = dir.str();
  struct row {
    std::vector<std::string> args;
    int status;
  };
  const row rows[] = {
      {{d + "/clean"}, 0},
      {{"--qdd", d + "/qdd.txt", d + "/clean"}, 0},
      {{"--qdd", d + "/qdd.txt", d + "/warned"}, 0},
      {{"--qdd", d + "/qdd2000.txt", d + "/clean"}, 1},
      {{"--qdd", d + "/missing.txt", d + "/clean"}, 1},
      {{d + "/clean", d + "/missing.wdc"}, 1},
      {{d + "/folder.wdc/"}, 0},  // a folder without WDC entries
      {{d}, 1},                   // ... whose entry folder.wdc is no file
  };
  for (const row& r : rows) {
    const run_result got = run_check(r.args);
    EXPECT_EQ(got.status, r.status) << r.args.back() << "\n" << got.out << got.err;
  }
}

// Neither a report nor anything else: the folders it reads, the folder it
// runs in and the QDD file's are as they were.
TEST(ToviraCheck, WritesNoFile) {
  scratch_dir dir;
  write_file(dir / "wdc" / "tst2001.wdc", january(3));
  write_file(dir / "wdc" / "bad2001.wdc", january(1, "BAD").substr(0, 500) + "\n");
  write_file(dir / "qdd" / "qdd.txt", qdd_years(2001, 2001));
  fs::create_directories(dir / "run");
  const std::string before = listing(dir.path());
  const std::string d = dir.str();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--qdd", d + "/qdd/qdd.txt", d + "/wdc"},
        {"--json", "--qdd", d + "/qdd/qdd.txt", d + "/wdc", d + "/wdc/tst2001.wdc"},
        {"--qdd", d + "/qdd/none.txt", d + "/wdc"}}) {
    const run_result r = run_check(args, "cd " + shell_quoted(d + "/run"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out, "");
  }
  EXPECT_EQ(listing(dir.path()), before);
}

TEST(ToviraCheck, StandardOutputThatFailsEndsWithStatusOne) {
  const run_result r = run_on_one_file("/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tovira-check: 1 file checked, 0 with errors; 0 errors, 1 warning; QDD checks "
            "skipped (no QDD file)\ntovira-check: error: cannot write to standard output: No space "
            "left on device\n");
}

// --- the real observatory years (skipped without the shared data) -----------------------

// The "filled hours on Q-days or D-days" warnings of a tovira run, keyed
// "NAME, element E, month MON", with their days.
std::map<std::string, std::string> tovira_filled_days(const std::string& err) {
  std::map<std::string, std::string> out;
  const std::string prefix = "Warning: filled hours on Q-days or D-days in ";
  for (const std::string& line : split(err)) {
    // The first warning follows the banner, which has no line end.
    const size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    const size_t colon = line.rfind(':');
    const size_t key = at + prefix.size();
    out[line.substr(key, colon - key)] = line.substr(colon + 1);
  }
  return out;
}

// The findings of the data judge (steps, spikes, stuck runs, Q-day shifts),
// by their texts.
bool is_data_judgement(const std::string& line) {
  for (const char* words : {": step of ", ": spike of ", ": 2-hour spike of ", ": stuck at ",
                            " moves the quiet level of "}) {
    if (line.find(words) != std::string::npos) return true;
  }
  return false;
}

TEST(CheckRealData, TheRealYearsHaveNoErrorAndTheWarningsTheyDeserve) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string real = shared_data();
  const run_result r = run_check({"--qdd", real + "/qdd.txt", real + "/wdc"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::map<std::string, size_t> per_code;
  std::map<std::string, size_t> filled_hours;  // per file
  std::map<std::string, std::string> filled_days;
  std::vector<std::string> others, judged;
  const std::string folder = real + "/wdc/";
  for (const std::string& line : split(r.out)) {
    ASSERT_EQ(line.rfind(folder, 0) == 0 || line.rfind(real + "/qdd.txt:", 0) == 0, true) << line;
    const std::string rest = line.substr(line.rfind(folder, 0) == 0 ? folder.size() : 0);
    const std::string file = rest.substr(0, rest.find(':'));
    const std::string fh = ": warning: element ";
    const size_t at = rest.find(fh);
    if (rest.find("hours missing and filled") != std::string::npos ||
        rest.find("hour missing and filled") != std::string::npos) {
      filled_hours[file] += std::stoul(rest.substr(rest.find(": ", at + fh.size()) + 2));
    } else if (rest.find(": filled hours on Q-days or D-days:") != std::string::npos) {
      const std::string key = rest.substr(at + fh.size(), rest.find(": filled") - at - fh.size());
      filled_days[file + ", element " + key] = rest.substr(rest.rfind(':') + 1);
    } else if (is_data_judgement(rest)) {
      judged.push_back(rest);
    } else {
      others.push_back(line);
    }
  }
  // HON 1982's Z and D step at 21 UT on 1 December, a Q-day, found at the
  // day's records (lines 1003 and 1065: each month its D, H and Z records).
  for (const std::string want :
       {"hon1982.wdc:1065: warning: element Z: step of +71 nT at 21 UT on 1 DEC",
        "hon1982.wdc:1065: warning: element Z: 1 DEC moves the quiet level of Z by up to 12.2 nT "
        "(00-20 UT); it holds a step of +71 nT at 21 UT",
        "hon1982.wdc:1003: warning: element D: step of +12.7' at 21 UT on 1 DEC"}) {
    EXPECT_NE(std::find(judged.begin(), judged.end(), want), judged.end()) << want;
  }
  // Counted from the records by hand: every 9999 of the two Fürstenfeldbruck
  // years (README of the data).
  EXPECT_EQ(filled_hours["frd1994.wdc"], 306u);
  EXPECT_EQ(filled_hours["frd2005.wdc"], 110u);
  EXPECT_EQ(filled_hours.count("ngk1994.wdc"), 0u);
  EXPECT_EQ(filled_hours.count("kak2010.wdc"), 0u);
  // The filled Q-days and D-days are those tovira itself warns of.
  scratch_dir out;
  const run_result t = run_tovira({real + "/wdc", out.str(), real + "/qdd.txt"});
  ASSERT_EQ(t.status, 0);
  EXPECT_EQ(filled_days, tovira_filled_days(t.err));
  EXPECT_EQ(filled_days.size(), 35u);
  EXPECT_EQ(others,
            (std::vector<std::string>{
                folder + "kak2011.wdc: warning: element F: every hour is missing (9999 or "
                         "blank): its averages are the missing marker and its deviations zero",
                real + "/qdd.txt:1092: warning: the rows of 2022 end with NOV 2022, before "
                       "DEC: tovira would stop on a file of 2022 (no valid Q-days and D-days "
                       "for DEC 2022)"}));
  EXPECT_EQ(r.err, "tovira-check: 13 files checked, 0 with errors; 0 errors, " +
                       std::to_string(split(r.out).size()) + " warnings\n");
}

TEST(CheckRealData, TheOddYearsInOneRun) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string real = shared_data();
  const run_result r = run_check({"--qdd", real + "/qdd.txt", real + "/odd"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> psm, ngk;
  for (const std::string& line : split(r.out)) {
    // The judge of the data finds its steps and spikes in a real year as in
    // any other; the rest is what this file deserves.
    if (is_data_judgement(line)) continue;
    if (line.find("/odd/psm1883.wdc") != std::string::npos) psm.push_back(line);
    if (line.find("/odd/ngk1945.wdc") != std::string::npos) ngk.push_back(line);
  }
  const std::string p = real + "/odd/psm1883.wdc: ";
  ASSERT_FALSE(psm.empty());
  EXPECT_EQ(psm[0], p + "error: no valid Q-days and D-days for JAN 1883 in QDD file: " + real +
                        "/qdd.txt: no row for JAN 1883");
  for (size_t i = 1; i < psm.size(); ++i) {
    EXPECT_NE(psm[i].find(": warning: element "), std::string::npos) << psm[i];
    EXPECT_NE(psm[i].find("missing and filled"), std::string::npos) << psm[i];
  }
  const std::string n = real + "/odd/ngk1945.wdc: warning: element ";
  std::vector<std::string> want;
  for (const char* e : {"X", "Y", "Z"}) {
    want.push_back(n + e + ": no record for 5 days: JAN 6-10");
    want.push_back(n + e +
                   ": every hour is missing (9999 or blank): its averages are the missing marker "
                   "and its deviations zero");
  }
  EXPECT_EQ(ngk, want);
  EXPECT_EQ(r.err, "tovira-check: 3 files checked, 1 with errors; 1 error, " +
                       std::to_string(split(r.out).size() - 1) + " warnings\n");
}

}  // namespace
