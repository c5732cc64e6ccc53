// tovira-plot as a user runs it: usage, exit statuses, skipped files,
// replaced pages, the index, well-formed pages, and its figures beside
// tovira's reports of the same folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include "markup_check.h"
#include "plot_fixtures.h"
#include "support/text.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

// The program's own --help: the usage text a wrong command line ends with
// (manual_test holds it to the manual page).
const std::string& usage() {
  static const std::string text = run_program(TOVIRA_PLOT_BIN, {"--help"}).out;
  return text;
}

run_result run_plot(const std::vector<std::string>& args, const std::string& prefix = "") {
  return run_program(TOVIRA_PLOT_BIN, args, prefix);
}

std::string january(const std::string& station, int year, char element = 'X') {
  std::string text;
  for (int day = 1; day <= 31; ++day)
    text += wdc_record(station, year, 1, element, day, 200, flat_hours(day)) + "\n";
  return text;
}

std::set<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v = split(text);
  return {v.begin(), v.end()};
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string qday_shift_problem(const std::string& value) {
  return "--qday-shift takes a number from 0.1 to 99999.9 in steps of 0.1, not '" + value + "'";
}

TEST(ToviraPlot, UsageErrorsExitTwoWithTheUsageText) {
  scratch_dir dir;
  struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "expected WDC_DIR OUT_DIR QDD_FILE, got 0 arguments"},
      {{"a"}, "expected WDC_DIR OUT_DIR QDD_FILE, got 1 argument"},
      {{"a", "b", "c", "d"}, "expected WDC_DIR OUT_DIR QDD_FILE, got 4 arguments"},
      {{"--frob", "a", "b", "c"}, "unknown option --frob"},
      {{"a", "-x", "b", "c"}, "unknown option -x"},
      // The option's name is escaped like every name from outside.
      {{"--\x1b[2J"}, "unknown option --\\x1b[2J"},
      {{"--qday-shift", "0", "a", "b", "c"}, qday_shift_problem("0")},
      {{"--qday-shift=1.25", "a", "b", "c"}, qday_shift_problem("1.25")},
      {{"--qday-shift", "-3", "a", "b", "c"}, qday_shift_problem("-3")},
      {{"--qday-shift", "ten", "a", "b", "c"}, qday_shift_problem("ten")},
      {{"--qday-shift", "100000", "a", "b", "c"}, qday_shift_problem("100000")},
      // The judge's other thresholds are tovira-check's, from the same table.
      {{"--stuck-min", "1", "a", "b", "c"},
       "--stuck-min takes a whole number from 2 to 8784, not '1'"},
      {{"--step-noise=2.1", "a", "b", "c"},
       "--step-noise takes a number from 0 to 15 in steps of 0.25, not '2.1'"},
      {{"-j", "0", "a", "b", "c"}, "-j takes a whole number from 1 to 256, not '0'"},
      {{"-j", "-1", "a", "b", "c"}, "-j takes a whole number from 1 to 256, not '-1'"},
      {{"--jobs=x", "a", "b", "c"}, "-j takes a whole number from 1 to 256, not 'x'"},
      {{"-j257", "a", "b", "c"}, "-j takes a whole number from 1 to 256, not '257'"},
      {{"-j", "18446744073709551617", "a", "b", "c"},
       "-j takes a whole number from 1 to 256, not '18446744073709551617'"},
  };
  for (const auto& c : cases) {
    run_result r = run_plot(c.args);
    EXPECT_EQ(r.status, 2) << c.problem;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tovira-plot: error: " + c.problem + "\n" + usage());
  }
}

// Every entry of `dir` and its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : entries(dir)) files[name] = read_file(dir / name);
  return files;
}

// The pages are drawn on worker threads and written in the files' order:
// whatever the threads, the same pages, index, messages and status, with
// refused files, judged data and a page that a later file replaces.
TEST(ToviraPlot, ThePagesAreTheSameForEveryNumberOfJobs) {
  run_tree run;
  write_file(run.wdc / "aaa2001.wdc", signed_year());
  write_file(run.wdc / "bbb2001.wdc",
             january("BBB", 2001).substr(0, 121 * 2) + "\n" + january("BBB", 2001));
  write_file(run.wdc / "ccc2001.wdc", quiet_z_with_a_bay_on_a_qday());
  write_file(run.wdc / "ddd2001.wdc", "");
  write_file(run.wdc / "eee2001.wdc", year_with_ties_at_the_clip());
  write_file(run.wdc / "fff2001.wdc", quiet_z());
  write_file(run.wdc / "ggg2001.wdc", filled_january());
  write_file(run.wdc / "hhh2001.wdc", january("HHH", 2001));
  std::vector<std::string> args = {"-j", "1"};
  const std::vector<std::string> operands = run.operands();
  args.insert(args.end(), operands.begin(), operands.end());
  const run_result alone = run_plot(args);
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("replaced: written before for"), std::string::npos) << alone.err;
  const std::map<std::string, std::string> pages = contents(run.out);
  ASSERT_TRUE(pages.count("index.html"));
  EXPECT_GE(pages.size(), 3u);
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"-j", "4"}, std::vector<std::string>{"--jobs=2"},
        std::vector<std::string>{}}) {
    fs::remove_all(run.out);
    fs::create_directories(run.out);
    args = jobs;
    args.insert(args.end(), operands.begin(), operands.end());
    const run_result r = run_plot(args);
    const std::string given = jobs.empty() ? "the default" : jobs.front();
    EXPECT_EQ(r.status, alone.status) << given;
    EXPECT_EQ(r.out, alone.out) << given;
    EXPECT_EQ(r.err, alone.err) << given;
    EXPECT_TRUE(contents(run.out) == pages) << given;
  }
}

// The threshold of the month tables' Q-day notes is the option's, in the
// file's units, 10 nT by default; the index counts the notes.
TEST(ToviraPlot, QDayShiftSetsTheThresholdOfTheMonthNotes) {
  struct {
    std::vector<std::string> option;
    bool named;
  } cases[] = {{{}, true},
               {{"--qday-shift", "11.5"}, true},
               {{"--qday-shift=13"}, false},
               {{"--qday-shift", "5"}, true}};
  for (const auto& c : cases) {
    run_tree run;
    write_file(run.wdc / "tst2001.wdc", quiet_z_with_a_bay_on_a_qday());
    std::vector<std::string> args = c.option;
    for (const std::string& o : run.operands()) args.push_back(o);
    run_result r = run_plot(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = read_file(run.out / "TST_2001.html");
    std::string index = read_file(run.out / "index.html");
    bool named = page.find("<td>3 MAR moves the quiet level of Z by up to 1") != std::string::npos;
    EXPECT_EQ(named, c.named) << args[0];
    EXPECT_EQ(index.find(">q1</span>") != std::string::npos, c.named) << args[0];
  }
}

// The judge's other thresholds are options as well, tovira-check's: a spike
// of 300 nT is marked and flagged in the index by default and with a
// --spike-min it passes, not with one above it.
TEST(ToviraPlot, TheJudgesThresholdsAreOptions) {
  struct {
    std::vector<std::string> option;
    bool marked;
  } cases[] = {{{}, true}, {{"--spike-min", "290"}, true}, {{"--spike-min=310"}, false}};
  for (const auto& c : cases) {
    run_tree run;
    write_file(run.wdc / "tst2001.wdc", quiet_z([](int m, int d, int h, int v) {
                 return m == 5 && d == 15 && h == 7 ? v + 300 : v;
               }));
    std::vector<std::string> args = c.option;
    for (const std::string& o : run.operands()) args.push_back(o);
    run_result r = run_plot(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = read_file(run.out / "TST_2001.html");
    std::string index = read_file(run.out / "index.html");
    const std::string what = c.option.empty() ? "default" : c.option[0];
    EXPECT_EQ(page.find("Z: spike of +") != std::string::npos, c.marked) << what;
    EXPECT_EQ(index.find(">s1</span>") != std::string::npos, c.marked) << what;
  }
}

TEST(ToviraPlot, OperandsAfterDoubleDashAreNoOptions) {
  scratch_dir dir;
  fs::create_directories(dir / "-w");
  fs::create_directories(dir / "out");
  write_file(dir / "-w" / "tst2001.wdc", january("TST", 2001));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::string cwd = "cd " + shell_quoted(dir.str());
  run_result r = run_plot({"--", "-w", "out", "qdd.txt"}, cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "TST_2001.html"));
}

TEST(ToviraPlot, RunWideFailuresExitOne) {
  run_tree run;
  std::string none = (run.dir / "none.txt").string(), nowhere = (run.dir / "nowhere").string();
  run_result r = run_plot({run.wdc.string(), run.out.string(), none});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, none + ": error: Error opening QDD file\n");
  r = run_plot({nowhere, run.out.string(), run.qdd.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, nowhere + ": error: Error opening WDC folder\n");
  EXPECT_TRUE(fs::is_empty(run.out));
  // A folder that cannot take the pages: the page is named, with the reason.
  write_file(run.wdc / "tst2001.wdc", january("TST", 2001));
  std::string lost = (run.dir / "lost").string();
  r = run_plot({run.wdc.string(), lost, run.qdd.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(lost + "/TST_2001.html: error: cannot ", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with(": No such file or directory\n")) << r.err;
  EXPECT_EQ(split(r.err).size(), 1u);
}

// Pins: a file name with a line end and ESC forged a message line and
// reached the terminal raw.
TEST(ToviraPlot, NamesInMessagesAreEscaped) {
  run_tree run;
  const std::string forged = "x\nesk1994.wdc:7: error: forged\nz.wdc";
  write_file(run.wdc / forged, "");
  write_file(run.wdc / "\x1b[31mred.wdc", "");
  run_result r = run_plot(run.operands());
  EXPECT_EQ(r.status, 1);
  const std::string w = run.wdc.string() + "/";
  EXPECT_EQ(lines_of(r.err),
            (std::set<std::string>{
                w + "x\\nesk1994.wdc:7: error: forged\\nz.wdc: error: Not correct WDC file: "
                    "x\\nesk1994.wdc:7: error: forged\\nz.wdc !",
                w + "\\x1b[31mred.wdc: error: Not correct WDC file: \\x1b[31mred.wdc !",
            }));
  EXPECT_EQ(split(r.err).size(), 2u);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

// Pins: pages were written through what OUT_DIR held under their names, so
// a link sent HTML into a file outside OUT_DIR, a dangling link created one
// there, and a FIFO hung the run.
TEST(ToviraPlot, PagesReplaceTheEntriesOfOutDirNeverWhatTheyPointTo) {
  enum class entry { link_to_file, dangling_link, fifo };
  for (entry kind : {entry::link_to_file, entry::dangling_link, entry::fifo}) {
    for (const std::string page : {"TST_2001.html", "index.html"}) {
      run_tree run;
      write_file(run.wdc / "tst2001.wdc", january("TST", 2001));
      const fs::path elsewhere = run.dir / "elsewhere";
      write_file(elsewhere / "precious.txt", "precious\n");
      const fs::path entry_path = run.out / page;
      if (kind == entry::link_to_file) {
        fs::create_symlink("../elsewhere/precious.txt", entry_path);
      } else if (kind == entry::dangling_link) {
        fs::create_symlink("../elsewhere/none.html", entry_path);
      } else {
        ASSERT_EQ(mkfifo(entry_path.c_str(), 0644), 0);
      }
      run_result r = run_plot(run.operands());
      const std::string what = page + " " + std::to_string(static_cast<int>(kind));
      EXPECT_EQ(r.status, 0) << what << r.err;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(read_file(elsewhere / "precious.txt"), "precious\n") << what;
      EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"precious.txt"}) << what;
      // A FIFO left by a run that stopped early would block the reading
      // open for ever: only a regular file is read.
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(entry_path))) << what;
      EXPECT_TRUE(read_file(entry_path).ends_with("</html>")) << what;
      EXPECT_EQ(entries(run.out), (std::vector<std::string>{"TST_2001.html", "index.html"}));
    }
  }
}

// Pins: on a full disk a good earlier page became a truncated one. A file
// size limit makes the write fail as a full disk does.
TEST(ToviraPlot, AFailedWriteLeavesTheEarlierPageWhole) {
  run_tree run;
  write_file(run.wdc / "tst2001.wdc", january("TST", 2001));
  ASSERT_EQ(run_plot(run.operands()).status, 0);
  const std::string earlier = read_file(run.out / "TST_2001.html");
  ASSERT_GT(earlier.size(), 16u * 1024u);
  write_file(run.wdc / "tst2001.wdc", january("TST", 2001, 'Z'));
  // ulimit -f counts blocks of 512 bytes in sh, of 1024 in bash: either way
  // under the page's size.
  run_result r = run_plot(run.operands(), "ulimit -f 16");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(run.out.string() + "/TST_2001.html: error: cannot write: ", 0), 0u)
      << r.err;
  EXPECT_EQ(read_file(run.out / "TST_2001.html"), earlier);
  EXPECT_EQ(entries(run.out), (std::vector<std::string>{"TST_2001.html", "index.html"}));
}

TEST(ToviraPlot, BadFilesAreNamedAndSkippedAndTheOthersDrawn) {
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::create_directories(dir / "out");
  write_file(wdc / "good2001.wdc", january("GOO", 2001));
  write_file(wdc / "short.wdc", wdc_record("SHO", 2001, 1, 'X', 1, 0, flat_hours(1)) + "\nX\n\n");
  write_file(wdc / "empty.wdc", "");
  write_file(wdc / "slash.wdc", january("a/b", 2001));
  write_file(wdc / "late1999.wdc", january("LAT", 1999));
  fs::create_directories(wdc / "folder.wdc");
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::string w = wdc.string() + "/";
  run_result r = run_plot({wdc.string(), (dir / "out").string(), (dir / "qdd.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lines_of(r.err),
            (std::set<std::string>{
                w + "short.wdc:2: error: Not correct WDC file: short.wdc, line 2 !",
                w + "empty.wdc: error: Not correct WDC file: empty.wdc !",
                w + "slash.wdc: error: Not correct WDC file: slash.wdc !",
                w + "late1999.wdc: error: No valid Q-days and D-days for JAN 1999 in QDD file",
                w + "folder.wdc: error: Error opening WDC hourly mean file for one year",
            }));
  EXPECT_EQ(split(r.err).size(), 5u);
  EXPECT_EQ(entries(dir / "out"), (std::vector<std::string>{"GOO_2001.html", "index.html"}));
  std::string index = read_file(dir / "out" / "index.html");
  EXPECT_NE(index.find("<a href=\"GOO_2001.html\" title=\"GOO 2001 (good2001.wdc): elements X;"),
            std::string::npos);
  EXPECT_EQ(index.find("SHO"), std::string::npos);
  // The skipped files, each with its reason.
  EXPECT_NE(index.find("<h2>Skipped files (5)</h2>"), std::string::npos);
  EXPECT_NE(index.find("<li>short.wdc: Not correct WDC file: short.wdc, line 2 !</li>"),
            std::string::npos);
  EXPECT_NE(
      index.find("<li>late1999.wdc: No valid Q-days and D-days for JAN 1999 in QDD file</li>"),
      std::string::npos);
}

TEST(ToviraPlot, ASecondFileOfTheSameStationAndYearReplacesThePage) {
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::create_directories(dir / "out");
  write_file(wdc / "one.wdc", january("TWO", 2001, 'X'));
  write_file(wdc / "two.wdc", january("TWO", 2001, 'Z'));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::vector<std::string> order;
  for (const auto& e : fs::directory_iterator(wdc)) order.push_back(e.path().filename().string());
  std::string out = (dir / "out").string();
  run_result r = run_plot({wdc.string(), out, (dir / "qdd.txt").string()});
  EXPECT_EQ(r.status, 0);
  std::string later = order.size() == 2 ? order[0] == "one.wdc" ? "two.wdc" : "one.wdc" : "";
  std::string earlier = later == "one.wdc" ? "two.wdc" : "one.wdc";
  EXPECT_EQ(r.err, wdc.string() + "/" + later + ": warning: " + out +
                       "/TWO_2001.html replaced: " + "written before for " + earlier + "\n");
  std::string page = read_file(dir / "out" / "TWO_2001.html");
  EXPECT_NE(page.find("From " + later + "."), std::string::npos);
  std::string index = read_file(dir / "out" / "index.html");
  std::regex cell("<td><a href=");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(index.begin(), index.end(), cell), std::sregex_iterator()),
      1);
  EXPECT_NE(index.find("title=\"TWO 2001 (" + later + ")"), std::string::npos);
  EXPECT_EQ(index.find("(" + earlier + ")"), std::string::npos);
}

// Pages are drawn by several threads: of many files of one station and
// year, the last in the folder's order keeps the page, and the warnings
// follow that order.
TEST(ToviraPlot, TheLastOfManyFilesOfOneStationAndYearKeepsThePage) {
  run_tree run;
  for (int k = 0; k < 12; ++k) {
    write_file(run.wdc / ("f" + std::to_string(k) + ".wdc"),
               january("TWO", 2001, "XYZFHDI"[k % 7]));
  }
  write_file(run.wdc / "other.wdc", january("ONE", 2001));
  std::vector<std::string> order;
  for (const std::string& name : listed_names(run.wdc)) {
    if (name != "other.wdc") order.push_back(name);
  }
  ASSERT_EQ(order.size(), 12u);
  run_result r = run_plot(run.operands());
  EXPECT_EQ(r.status, 0);
  std::string expected;
  for (size_t k = 1; k < order.size(); ++k) {
    expected += run.wdc.string() + "/" + order[k] + ": warning: " + run.out.string() +
                "/TWO_2001.html replaced: written before for " + order[k - 1] + "\n";
  }
  EXPECT_EQ(r.err, expected);
  std::string page = read_file(run.out / "TWO_2001.html");
  EXPECT_NE(page.find("From " + order.back() + "."), std::string::npos);
  EXPECT_TRUE(fs::exists(run.out / "ONE_2001.html"));
}

// Pins: the workers wrote their pages as they drew them, so after a page
// that could not be written 3 or 4 later pages were already replaced, a
// different set from run to run. Pages are written in the folder's order and
// the run stops at the first that fails, as one thread would.
TEST(ToviraPlot, AFailedPageLeavesEveryLaterPageAsItWas) {
  run_tree run;
  constexpr int files = 30, failing = 4;  // the 5th page of 30 cannot be written
  for (int k = 0; k < files; ++k) {
    const std::string station{'P', static_cast<char>('A' + k / 10),
                              static_cast<char>('A' + k % 10)};
    std::string name = station + "2001.wdc";
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    write_file(run.wdc / name, january(station, 2001));
  }
  std::vector<std::string> pages;  // in the folder's order
  for (const std::string& name : listed_names(run.wdc)) {
    std::string station = name.substr(0, 3);
    std::transform(station.begin(), station.end(), station.begin(), ::toupper);
    pages.push_back(station + "_2001.html");
  }
  ASSERT_EQ(pages.size(), static_cast<size_t>(files));
  const std::string& blocked = pages[failing];
  write_file(run.out / blocked / "inside", "inside\n");  // a folder of the page's name
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (const std::string& page : pages) {
      if (page != blocked) write_file(run.out / page, "earlier " + page + "\n");
    }
    write_file(run.out / "index.html", "earlier index\n");
    const run_result r = run_plot(run.operands());
    EXPECT_EQ(r.status, 1) << attempt;
    EXPECT_EQ(
        r.err.rfind(run.out.string() + "/" + blocked + ": error: cannot replace the file: ", 0), 0u)
        << r.err;
    EXPECT_EQ(split(r.err).size(), 1u) << r.err;
    for (int k = 0; k < files; ++k) {
      if (k == failing) continue;
      const std::string text = read_file(run.out / pages[k]);
      const bool replaced = text.ends_with("</html>");
      EXPECT_EQ(replaced, k < failing) << attempt << " " << pages[k];
      if (!replaced) {
        EXPECT_EQ(text, "earlier " + pages[k] + "\n") << attempt << " " << pages[k];
      }
    }
    EXPECT_EQ(read_file(run.out / blocked / "inside"), "inside\n");
    EXPECT_EQ(read_file(run.out / "index.html"), "earlier index\n");
    EXPECT_EQ(entries(run.out).size(), pages.size() + 1) << "a temporary file was left";
  }
}

// Whether this machine can give a program a terminal: a build container
// may have no /dev/pts.
bool pseudo_terminal_available() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  bool ok = grantpt(master) == 0 && unlockpt(master) == 0;
  const char* name = ok ? ptsname(master) : nullptr;
  int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave >= 0) close(slave);
  close(master);
  return slave >= 0;
}

// Pins: the test failed (status 256 from script) where no pseudo-terminal
// could be had, instead of skipping.
TEST(ToviraPlot, ProgressCountsOnATerminalOnly) {
  SKIP_WITHOUT_TOOL("script");
  if (!pseudo_terminal_available()) GTEST_SKIP() << "no pseudo-terminal can be opened";
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::create_directories(dir / "out");
  write_file(wdc / "aaa2001.wdc", january("AAA", 2001));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::string command = shell_quoted(TOVIRA_PLOT_BIN) + " " + shell_quoted(wdc.string()) + " " +
                        shell_quoted((dir / "out").string()) + " " +
                        shell_quoted((dir / "qdd.txt").string());
  // script(1) gives the program a terminal and copies what it shows.
  std::string shown = (dir / "shown").string();
  std::string run =
      "script -q -e -c " + shell_quoted(command) + " /dev/null >" + shell_quoted(shown) + " 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(read_file(shown), "\r\033[K1/1 aaa2001.wdc\r\033[K");
  // Not a terminal: nothing.
  run_result quiet = run_plot({wdc.string(), (dir / "out").string(), (dir / "qdd.txt").string()});
  EXPECT_EQ(quiet.err, "");
}

// The examples, drawn and reported in one run: the page's figures are the
// reports'.
class PlotExamples : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new scratch_dir;
    fs::create_directories((*dir) / "pages");
    fs::create_directories((*dir) / "reports");
    std::string examples = std::string(TOVIRA_SOURCE_DIR) + "/examples/";
    plot = new run_result(
        run_plot({examples + "wdc", ((*dir) / "pages").string(), examples + "qdd.txt"}));
    tovira = new run_result(
        run_tovira({examples + "wdc", ((*dir) / "reports").string(), examples + "qdd.txt"}));
  }
  static void TearDownTestSuite() {
    delete plot;
    delete tovira;
    delete dir;
  }
  static scratch_dir* dir;
  static run_result* plot;
  static run_result* tovira;
};
scratch_dir* PlotExamples::dir = nullptr;
run_result* PlotExamples::plot = nullptr;
run_result* PlotExamples::tovira = nullptr;

TEST_F(PlotExamples, EveryFileGetsAWellFormedPageInTheIndex) {
  EXPECT_EQ(plot->status, 0);
  EXPECT_EQ(plot->err, "");
  EXPECT_EQ(entries((*dir) / "pages"),
            (std::vector<std::string>{"GEF_2005.html", "GOA_2019.html", "index.html"}));
  std::string index = read_file((*dir) / "pages" / "index.html");
  size_t gef = index.find("<a href=\"GEF_2005.html\" title=\"GEF 2005 (gef2005.wdc): elements HDI");
  size_t goa = index.find("<a href=\"GOA_2019.html\"");
  EXPECT_NE(gef, std::string::npos);
  EXPECT_NE(goa, std::string::npos);
  EXPECT_LT(gef, goa);
  SKIP_WITHOUT_TOOL("xmllint");
  for (const std::string& name : entries((*dir) / "pages")) {
    EXPECT_EQ(xmllint_problems((*dir) / "pages" / name), "") << name;
  }
}

TEST_F(PlotExamples, MonthTablesHoldTheSummaryReportsFigures) {
  ASSERT_EQ(tovira->status, 0);
  for (const std::string stem : {"GEF_2005", "GOA_2019"}) {
    std::string page = read_file((*dir) / "pages" / (stem + ".html"));
    std::vector<std::string> summary = read_lines((*dir) / "reports" / (stem + ".txt"));
    ASSERT_GT(summary.size(), 1u);
    size_t compared = 0;
    for (size_t i = 1; i < summary.size(); ++i) {
      std::vector<std::string> f = tovira::spliter(summary[i]);
      ASSERT_EQ(f.size(), 7u);
      // The month's row of the element's table.
      size_t section = page.find("id=\"e-" + f[2] + "\"");
      ASSERT_NE(section, std::string::npos) << f[2];
      size_t row = page.find("<th>" + f[1] + "</th>", page.find("<tbody>", section));
      std::string expected = "<th>" + f[1] + "</th><td class=\"num\">" + f[3] +
                             "</td><td class=\"num\">" + f[4] + "</td><td class=\"num\">" + f[5] +
                             "</td><td class=\"num\">" + f[6] + "</td>";
      EXPECT_EQ(page.substr(row, expected.size()), expected) << stem << " " << summary[i];
      ++compared;
    }
    EXPECT_EQ(compared, 36u);  // three elements, twelve months
  }
}

TEST_F(PlotExamples, LargestDaySumsAreTheDailyReportsFigures) {
  std::string page = read_file((*dir) / "pages" / "GEF_2005.html");
  std::vector<std::string> daily = read_lines((*dir) / "reports" / "GEF_2005_dh.txt");
  // Angles also give the sum in minutes of arc, after the report's figure.
  std::regex note(
      "Largest day sums: 1\\. ([0-9]+) ([A-Z]{3}): ([0-9.]+) (nT|degrees)( \\([0-9.]+\u2032\\))?;");
  std::set<std::string> letters;
  for (std::sregex_iterator it(page.begin(), page.end(), note), stop; it != stop; ++it) {
    std::string day = (*it)[1], month = (*it)[2], sum = (*it)[3];
    // Which element: the section the note stands in.
    size_t at = static_cast<size_t>(it->position());
    size_t section = page.rfind("id=\"e-", at);
    std::string letter = page.substr(section + 6, 1);
    std::string found;
    float largest = -1;
    for (const std::string& line : daily) {
      std::vector<std::string> f = tovira::spliter(line);
      if (f.size() != 30 || f[3] != letter) continue;
      if (std::stof(f[29]) > largest) largest = std::stof(f[29]);
      if (f[1] == month && f[2] == day) found = f[29];
    }
    EXPECT_EQ(sum, found) << letter << " " << day << " " << month;
    EXPECT_EQ(std::stof(sum), largest) << letter;
    letters.insert(letter);
  }
  EXPECT_EQ(letters, (std::set<std::string>{"H", "D", "I"}));
}

TEST(ToviraPlot, HostileNamesGiveWellFormedPagesAndLinks) {
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::create_directories(dir / "out");
  const std::string code = "<&\"";
  const std::string name = "h<&'\"x.wdc";
  write_file(wdc / name, january(code, 2001));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  run_result r = run_plot({wdc.string(), (dir / "out").string(), (dir / "qdd.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(entries(dir / "out"), (std::vector<std::string>{code + "_2001.html", "index.html"}));
  std::string index = read_file(dir / "out" / "index.html");
  EXPECT_NE(index.find("<a href=\"%3C%26%22_2001.html\" title=\"&lt;&amp;&quot; 2001 "
                       "(h&lt;&amp;&#39;&quot;x.wdc)"),
            std::string::npos);
  SKIP_WITHOUT_TOOL("xmllint");
  EXPECT_EQ(xmllint_problems(dir / "out" / (code + "_2001.html")), "");
  EXPECT_EQ(xmllint_problems(dir / "out" / "index.html"), "");
}

// Full years of all seven elements, as the benchmark draws them.
TEST(ToviraPlot, SevenElementYearsStayUnderTheSizeLimit) {
  scratch_dir dir;
  std::string command = shell_quoted(GEN_ARCHIVE_BIN) + " " + shell_quoted((dir / "wdc").string()) +
                        " " + shell_quoted((dir / "qdd.txt").string()) + " 3 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::create_directories(dir / "out");
  run_result r =
      run_plot({(dir / "wdc").string(), (dir / "out").string(), (dir / "qdd.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t pages = 0;
  for (const std::string& name : entries(dir / "out")) {
    if (name == "index.html") continue;
    std::string page = read_file(dir / "out" / name);
    EXPECT_LT(page.size(), 1500u * 1000u) << name;
    EXPECT_NE(page.find("<nav><a href=\"#e-X\">element X</a>"), std::string::npos);
    EXPECT_NE(page.find("id=\"map-I\""), std::string::npos);
    ++pages;
  }
  EXPECT_EQ(pages, 3u);
}

// The real observatory years, all in one run.
TEST(ToviraPlot, RealDataGivesAPageForEveryFile) {
  TOVIRA_NEEDS_REAL_DATA();
  std::string real = shared_data();
  scratch_dir dir;
  fs::create_directories(dir / "out");
  run_result r = run_plot({real + "/wdc", (dir / "out").string(), real + "/qdd.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected;
  for (const auto& e : fs::directory_iterator(real + "/wdc")) {
    std::string n = e.path().filename().string();
    std::string stem = n.substr(0, 3);
    std::transform(stem.begin(), stem.end(), stem.begin(), ::toupper);
    expected.push_back(stem + "_" + n.substr(3, 4) + ".html");
  }
  expected.push_back("index.html");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir / "out"), expected);
  for (const std::string& name : expected) {
    EXPECT_LT(fs::file_size(dir / "out" / name), 1500u * 1000u) << name;
  }
  std::string kak = read_file(dir / "out" / "KAK_2011.html");
  EXPECT_NE(kak.find("No data: every hour of element F is missing in the file."),
            std::string::npos);
  EXPECT_EQ(kak.find("No data: every hour of element X"), std::string::npos);
  // frd2005: Z lacks two whole days of March, both among its Q-days or D-days.
  std::string frd = read_file(dir / "out" / "FRD_2005.html");
  size_t z = frd.find("id=\"e-Z\"");
  size_t mar = frd.find("<th>MAR</th>", frd.find("<tbody>", z));
  std::string row = frd.substr(mar, frd.find("</tr>", mar) - mar);
  EXPECT_NE(row.find("<td>22 25</td>"), std::string::npos) << row;
  // hon1982: Z and D step at 21 UT on 1 DEC, a Q-day; the step is marked on
  // the magnetogram and ringed on Z's map, and December's notes name the day.
  std::string hon = read_file(dir / "out" / "HON_1982.html");
  for (const std::string letter : {"Z", "D"}) {
    size_t section = hon.find("id=\"e-" + letter + "\"");
    size_t dec = hon.find("<th>DEC</th>", hon.find("<tbody>", section));
    std::string december = hon.substr(dec, hon.find("</tr>", dec) - dec);
    EXPECT_NE(december.find("1 DEC moves the quiet level of " + letter + " by up to "),
              std::string::npos)
        << december;
    EXPECT_NE(hon.find("<title>" + letter + ": step of +"), std::string::npos) << letter;
  }
  size_t z_map = hon.find("id=\"map-Z\"");
  std::string z_figure = hon.substr(z_map, hon.find("</svg>", z_map) - z_map);
  EXPECT_NE(z_figure.find("at 21 UT on 1 DEC</title>"), std::string::npos);
  SKIP_WITHOUT_TOOL("xmllint");
  for (const std::string& name : expected) {
    EXPECT_EQ(xmllint_problems(dir / "out" / name), "") << name;
  }
}

}  // namespace
