// The run as a whole: command line, banner, usage, the QDD line, the folder
// listing and the order of the file turns.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cctype>

#include "test_support.h"

namespace {

using namespace tovira_test;

// Compared as a whole behind the banner, so each blank counts, the ones before the line ends
// included.
const std::string usage =
    "\nExample:tovira /home/tuvel/kapo/wdc/ /home/tuvel/kapo/results/ /home/tuvel/qdd.txt\n"
    "where:\n"
    " /home/tuvel/kapo/wdc/     - WDC folder (hourly files) \n"
    " /home/tuvel/kapo/results/ - Output directory \n"
    " /home/tuvel/qdd.txt - qdd.txt includes q-days and d-days \n";

// One January-only X file: enough for a complete turn.
std::string small_file(const std::string& station, int year) {
  // 31 records of element X, one for each day of January, and nothing for the other months.
  // MessagesFollowTheirFileInOneLog relies on that gap for its February warning.
  std::string text;
  for (int day = 1; day <= 31; ++day)
    text += wdc_record(station, year, 1, 'X', day, 200, flat_hours(day)) + "\n";
  return text;
}

// Reads the folder with readdir and leaves the names unsorted, because the expected output has to
// follow the same order as the run. Sorting here would break the comparison on file systems that
// list in another order.
std::vector<std::string> listed_order(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Takes the last three characters without asking for a dot, so "ccc2001wdc" is listed and
    // "ddd2001.wdc.bak" is not. A name needs at least five characters, and a mixed-case ending
    // such as "Wdc" does not match.
    std::string tail = name.size() > 4 ? name.substr(name.size() - 3) : "";
    if (tail == "wdc" || tail == "WDC") names.push_back(name);
  }
  closedir(d);
  return names;
}

// Tries zero, two and four operands; the smoke test covers one. The usage text belongs on standard
// error, with standard output left empty.
TEST(Run, WrongArgumentCountShowsTheUsageText) {
  scratch_dir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {dir.str(), dir.str()}, {dir.str(), dir.str(), "q", "x"}}) {
    run_result r = run_tovira(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_EQ(r.err, banner + usage) << args.size();
  }
  // Two of the cases pass this folder as operands, so it would show anything the run created
  // before it gave up.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Run, EmptyFolderIsAnEmptyRun) {
  scratch_dir dir;
  fs::create_directories(dir / "wdc");
  fs::create_directories(dir / "out");
  // A file whose name does not end in wdc gets no turn, so the folder counts as empty although it
  // holds something.
  write_file(dir / "wdc" / "notes.txt", "not a WDC file\n");
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::string qdd = (dir / "qdd.txt").string();
  run_result r = run_tovira({(dir / "wdc").string(), (dir / "out").string(), qdd});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  // The line about the QDD file is the whole of standard output, as no file turn adds to it.
  EXPECT_EQ(r.out, "\nReading: " + qdd + "\n");
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// Each case ends with status 1 and one message. In the second case both paths are unusable, and
// the QDD message has to win.
TEST(Run, UnusableQddOrFolderEndsTheRun) {
  scratch_dir dir;
  fs::create_directories(dir / "wdc");
  fs::create_directories(dir / "out");
  // A usable file, so that in the first case only the missing QDD file can keep reports from being
  // written.
  write_file(dir / "wdc" / "tst2001.wdc", small_file("TST", 2001));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  struct {
    std::string wdc, qdd, message;
  } cases[] = {
      // The QDD file is loaded before the folder is listed.
      {(dir / "wdc").string(), (dir / "none.txt").string(), "\n  Error opening QDD file\n\n"},
      {(dir / "nowhere").string(), (dir / "none.txt").string(), "\n  Error opening QDD file\n\n"},
      {(dir / "nowhere").string(), (dir / "qdd.txt").string(), "\n  Error opening WDC folder\n\n"},
  };
  for (const auto& c : cases) {
    run_result r = run_tovira({c.wdc, (dir / "out").string(), c.qdd});
    EXPECT_EQ(r.status, 1) << c.wdc << " " << c.qdd;
    // The path is announced before the file is opened, so the line appears even when the opening
    // fails.
    EXPECT_EQ(r.out, "\nReading: " + c.qdd + "\n");
    EXPECT_EQ(r.err, banner + c.message);
  }
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// Builds the expected output from the folder's own listing, then compares it with four runs that
// differ only in the slashes ending their operands.
TEST(Run, FilesAreTreatedOneAfterTheOtherInDirectoryOrder) {
  scratch_dir dir;
  fs::create_directories(dir / "out");
  // The folder wdc needs no create_directories of its own, since write_file makes the parent
  // folders.
  write_file(dir / "wdc" / "aaa2001.wdc", small_file("AAA", 2001));
  write_file(dir / "wdc" / "BBB2001.WDC", small_file("BBB", 2001));
  write_file(dir / "wdc" / "ccc2001wdc", small_file("CCC", 2001));
  // Holds valid records but ends in "bak", so only its name can keep it from being treated.
  write_file(dir / "wdc" / "ddd2001.wdc.bak", small_file("DDD", 2001));
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::string qdd = (dir / "qdd.txt").string();
  std::string expected = "\nReading: " + qdd + "\n";
  // The listing is taken once and serves all four runs, so nothing may be added to or removed from
  // wdc after this point. The reports go to the separate folder out.
  for (const std::string& name : listed_order(dir / "wdc")) {
    // The file names here start with their station code, so "aaa2001.wdc" leads to the report
    // "AAA_2001.txt".
    std::string station = name.substr(0, 3);
    for (char& c : station) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected += "Reading: " + (dir / "wdc").string() + "/" + name + "\n";
    expected += "Output file: " + (dir / "out").string() + "/" + station + "_2001.txt\n";
  }
  // With or without a slash at the end of an operand, the printed paths must hold exactly one
  // slash before the file name.
  for (const std::string& wdc : {(dir / "wdc").string(), (dir / "wdc").string() + "/"}) {
    for (const std::string& out : {(dir / "out").string(), (dir / "out").string() + "/"}) {
      run_result r = run_tovira({wdc, out, qdd});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, expected) << wdc << " " << out;
      // Only the start is compared, since the January-only files leave room for warnings after the
      // banner.
      EXPECT_EQ(r.err.rfind(banner, 0), 0u);
    }
  }
  for (const char* report :
       {"AAA_2001.txt", "AAA_2001_dh.txt", "BBB_2001.txt", "CCC_2001_dh.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / report)) << report;
  }
  // Checked after all four runs, which share the folder out.
  EXPECT_FALSE(fs::exists(dir / "out" / "DDD_2001.txt"));
}

TEST(Run, QddPathIsEchoedAsTyped) {
  scratch_dir dir;
  fs::create_directories(dir / "wdc");
  write_file(dir / "q" / "qdd.txt", qdd_years(2001, 2001));
  // The doubled slash and the "./" would vanish if the path were normalised before printing, and
  // the comparison below would fail.
  std::string typed = dir.str() + "//q/./qdd.txt";
  run_result r = run_tovira({(dir / "wdc").string(), dir.str(), typed});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nReading: " + typed + "\n");
}

// In one log (2>&1 into a file) every message follows the "Reading: " line
// of the file it is about, though the progress lines are buffered.
TEST(Run, MessagesFollowTheirFileInOneLog) {
  scratch_dir dir;
  fs::create_directories(dir / "out");
  std::string text = small_file("TST", 2001);
  // Each folder holds a single file, so the directory order cannot affect the expected log.
  write_file(dir / "warn" / "tst2001.wdc", text);
  write_file(dir / "bad" / "tst2002.wdc", small_file("TST", 2002));
  // Covers 2001 only: the 2001 file gets through with a warning, while the 2002 file finds no days
  // for January and ends the run with status 1.
  write_file(dir / "qdd.txt", qdd_years(2001, 2001));
  std::string qdd = (dir / "qdd.txt").string();
  struct {
    std::string folder, file, after_reading;
    int status;
  } cases[] = {
      {"warn", "tst2001.wdc", "Warning: incomplete data in tst2001.wdc, element X, month FEB\n", 0},
      {"bad", "tst2002.wdc", "\n  No valid Q-days and D-days for JAN 2002 in QDD file\n\n", 1},
  };
  for (const auto& c : cases) {
    std::string reading = "Reading: " + (dir / c.folder / c.file).string() + "\n";
    // The last argument sends both streams to one file, so r.out holds the whole log and r.err
    // stays empty.
    run_result r = run_tovira({(dir / c.folder).string(), (dir / "out").string(), qdd}, "", true);
    EXPECT_EQ(r.status, c.status) << c.folder;
    // A prefix comparison: it fixes the order from the banner to the first message and leaves the
    // rest of the log open.
    EXPECT_EQ(r.out.rfind(banner + "\nReading: " + qdd + "\n" + reading + c.after_reading, 0), 0u)
        << r.out;
  }
}

}  // namespace
