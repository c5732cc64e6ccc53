// The run as a whole: command line, banner, usage, the QDD line, the folder
// listing and the order of the file turns.
#include <gtest/gtest.h>

#include <cctype>

#include "test_support.h"

namespace {

using namespace tovira_test;

// The names of `dir` that tovira takes for WDC files, in its turn order.
std::vector<std::string> listed_order(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : listed_names(dir)) {
    std::string tail = name.size() > 4 ? name.substr(name.size() - 3) : "";
    if (tail == "wdc" || tail == "WDC") names.push_back(name);
  }
  return names;
}

TEST(Tovira, WrongArgumentCountShowsTheUsageText) {
  scratch_dir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {dir.str(), dir.str()}, {dir.str(), dir.str(), "q", "x"}}) {
    run_result r = run_tovira(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_EQ(r.err, banner + usage) << args.size();
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Tovira, EmptyFolderIsAnEmptyRun) {
  run_tree t;
  write_file(t.wdc / "notes.txt", "not a WDC file\n");
  run_result r = t.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  EXPECT_EQ(r.out, reading_qdd(t.qdd.string()));
  EXPECT_TRUE(fs::is_empty(t.out));
}

// Pins: a mistyped WDC folder was reported as a successful, empty run.
TEST(Tovira, UnusableQddOrFolderEndsTheRun) {
  run_tree t;
  write_file(t.wdc / "tst2001.wdc", january_x("TST", 2001));
  const std::string none = (t.dir / "none.txt").string();
  const std::string nowhere = (t.dir / "nowhere").string();
  struct {
    std::string wdc, qdd, message;
  } cases[] = {
      // The QDD file is loaded before the folder is listed.
      {t.wdc.string(), none, qdd_open_error},
      {nowhere, none, qdd_open_error},
      {nowhere, t.qdd.string(), folder_open_error},
  };
  for (const auto& c : cases) {
    run_result r = run_tovira({c.wdc, t.out.string(), c.qdd});
    EXPECT_EQ(r.status, 1) << c.wdc << " " << c.qdd;
    EXPECT_EQ(r.out, reading_qdd(c.qdd));
    EXPECT_EQ(r.err, banner + c.message);
  }
  EXPECT_TRUE(fs::is_empty(t.out));
}

TEST(Tovira, FilesAreTreatedOneAfterTheOtherInDirectoryOrder) {
  run_tree t;
  write_file(t.wdc / "aaa2001.wdc", january_x("AAA", 2001));
  write_file(t.wdc / "BBB2001.WDC", january_x("BBB", 2001));
  write_file(t.wdc / "ccc2001wdc", january_x("CCC", 2001));
  write_file(t.wdc / "ddd2001.wdc.bak", january_x("DDD", 2001));
  std::string qdd = t.qdd.string();
  std::string expected = reading_qdd(qdd);
  for (const std::string& name : listed_order(t.wdc)) {
    std::string station = name.substr(0, 3);
    for (char& c : station) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected += reading(t.wdc.string() + "/" + name);
    expected += output_file(t.out.string() + "/" + station + "_2001.txt");
  }
  for (const std::string& wdc : {t.wdc.string(), t.wdc.string() + "/"}) {
    for (const std::string& out : {t.out.string(), t.out.string() + "/"}) {
      run_result r = run_tovira({wdc, out, qdd});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, expected) << wdc << " " << out;
      EXPECT_EQ(r.err.rfind(banner, 0), 0u);
    }
  }
  for (const char* report :
       {"AAA_2001.txt", "AAA_2001_dh.txt", "BBB_2001.txt", "CCC_2001_dh.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(t.out / report)) << report;
  }
  EXPECT_FALSE(fs::exists(t.out / "DDD_2001.txt"));
}

TEST(Tovira, QddPathIsEchoedAsTyped) {
  scratch_dir dir;
  fs::create_directories(dir / "wdc");
  write_file(dir / "q" / "qdd.txt", qdd_years(2001, 2001));
  std::string typed = dir.str() + "//q/./qdd.txt";
  run_result r = run_tovira({(dir / "wdc").string(), dir.str(), typed});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, reading_qdd(typed));
}

// In one log (2>&1 into a file) every message follows the "Reading: " line
// of the file it is about, though the progress lines are buffered.
// Pins: in one log a message came before the buffered "Reading: " line of its file.
TEST(Tovira, MessagesFollowTheirFileInOneLog) {
  run_tree t;
  write_file(t.dir / "warn" / "tst2001.wdc", january_x("TST", 2001));
  write_file(t.dir / "bad" / "tst2002.wdc", january_x("TST", 2002));
  std::string qdd = t.qdd.string();
  struct {
    std::string folder, file, after_reading;
    int status;
  } cases[] = {
      {"warn", "tst2001.wdc", incomplete_warning("tst2001.wdc", "X", "FEB"), 0},
      {"bad", "tst2002.wdc", no_qd_days("JAN", 2002), 1},
  };
  for (const auto& c : cases) {
    const std::string turn = reading((t.dir / c.folder / c.file).string());
    run_result r = run_tovira({(t.dir / c.folder).string(), t.out.string(), qdd}, "", true);
    EXPECT_EQ(r.status, c.status) << c.folder;
    EXPECT_EQ(r.out.rfind(banner + reading_qdd(qdd) + turn + c.after_reading, 0), 0u) << r.out;
  }
}

}  // namespace
