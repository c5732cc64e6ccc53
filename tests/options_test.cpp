// The companions' command lines, read against their option tables.
#include "support/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gfz_text.h"
#include "test_support.h"

namespace {

using tovira::option;

// The order of the entries matters: given(k) and value(k) are asked by index below, 0 for --qdd, 1
// for --json and 2 for -o.
constexpr option table[] = {
    {"qdd", 0, "QDD_FILE", true},
    {"json", 0, ""},
    {"", 'o', "OUT_FILE"},
};
constexpr tovira::program_text program{"prog", "9.9", "usage: prog [-o OUT_FILE] PATH...\n"};

// Puts the program's name at argv[0], so the words start at index 1. The pointers in argv point
// into `words`, which lives until the call returns; no null pointer ends the array, so the count
// alone bounds it.
tovira::command_line read(std::vector<std::string> words) {
  std::vector<const char*> argv{"prog"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return tovira::read_command_line(program, table, static_cast<int>(argv.size()), argv.data());
}

TEST(Options, ReadsLongShortAttachedAndOperands) {
  struct row {
    std::vector<std::string> words;
    std::vector<std::string> qdd_json_o;  // "-" when not given
    std::vector<std::string> operands;
  };
  // Options are still read after an operand, "--" turns all that follows into operands, a lone "-"
  // is an operand, and --json may be repeated.
  const row rows[] = {
      {{"a", "b"}, {"-", "-", "-"}, {"a", "b"}},
      {{"--qdd", "q.txt", "a"}, {"q.txt", "-", "-"}, {"a"}},
      {{"--qdd=q.txt", "a"}, {"q.txt", "-", "-"}, {"a"}},
      {{"--qdd", "", "a"}, {"", "-", "-"}, {"a"}},  // an empty value may be passed on
      {{"--json", "--json", "a"}, {"-", "", "-"}, {"a"}},
      {{"-o", "out", "a"}, {"-", "-", "out"}, {"a"}},
      {{"-oout", "a"}, {"-", "-", "out"}, {"a"}},
      {{"", "-", "a"}, {"-", "-", "-"}, {"", "-", "a"}},
      {{"--", "--json", "-o"}, {"-", "-", "-"}, {"--json", "-o"}},
      {{"a", "--json", "b"}, {"-", "", "-"}, {"a", "b"}},
  };
  for (const row& r : rows) {
    const tovira::command_line c = read(r.words);
    // The bound 3 is the size of `table` and of each row's qdd_json_o; a new option has to change
    // all three.
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(c.given(k) ? c.value(k) : "-", r.qdd_json_o[k])
          << testing::PrintToString(r.words) << " option " << k;
    }
    EXPECT_EQ(c.operands, r.operands) << testing::PrintToString(r.words);
  }
}

TEST(Options, AWrongCommandLineIsOneUsageErrorWithStatus2) {
  // Repeats the usage text of `program`; the two must change together.
  const std::string usage = "usage: prog [-o OUT_FILE] PATH...\n";
  struct row {
    std::vector<std::string> words;
    std::string problem;
  };
  // --qddx shows that a longer word does not match by its prefix, and "-ob" counts as a second -o
  // with its value attached. The escape byte of the last row must come out as the four visible
  // characters \x1b.
  const row rows[] = {
      {{"--nope"}, "prog: error: unknown option --nope\n"},
      {{"-x"}, "prog: error: unknown option -x\n"},
      {{"--json=1"}, "prog: error: unknown option --json=1\n"},
      {{"--qddx"}, "prog: error: unknown option --qddx\n"},
      {{"-o"}, "prog: error: -o needs an OUT_FILE\n"},
      {{"-o", ""}, "prog: error: -o needs an OUT_FILE\n"},
      {{"--qdd"}, "prog: error: --qdd needs a QDD_FILE\n"},
      {{"-o", "a", "-ob"}, "prog: error: -o given twice\n"},
      {{"--qdd=a", "--qdd", "b"}, "prog: error: --qdd given twice\n"},
      {{"--\x1b[2J"}, "prog: error: unknown option --\\x1b[2J\n"},
  };
  for (const row& r : rows) {
    const tovira_test::outcome o = tovira_test::capture([&] { read(r.words); });
    EXPECT_EQ(o.status, 2) << testing::PrintToString(r.words);
    EXPECT_EQ(o.out, "");
    // Comparing the whole text means one problem line, then the usage, and nothing after it.
    EXPECT_EQ(o.err, r.problem + usage);
  }
}

TEST(Options, HelpAndVersionGoToStandardOutputWithStatus0) {
  struct row {
    std::vector<std::string> words;
    std::string out;
  };
  // In the second row -h comes first, so help is printed and --nope is never reported.
  const row rows[] = {
      {{"--help"}, "usage: prog [-o OUT_FILE] PATH...\n"},
      {{"-h", "--nope"}, "usage: prog [-o OUT_FILE] PATH...\n"},
      {{"--version"}, "prog 9.9\n"},
  };
  for (const row& r : rows) {
    const tovira_test::outcome o = tovira_test::capture([&] { read(r.words); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, r.out);
    EXPECT_EQ(o.err, "");
  }
}

// Pins: tovira-check into a full device ended with tovira's own indented
// "Can't write standard output", and so did --help and --version of
// tovira-check, tovira-plot and tovira-wdc; tovira-qdd gave no reason.
TEST(Options, EveryCompanionNamesAStandardOutputThatCannotBeWritten) {
  using namespace tovira_test;
  // Every write to this Linux device fails with ENOSPC, which is where the expected "No space left
  // on device" comes from.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  scratch_dir dir;
  std::string wdc;
  for (int day = 1; day <= 31; ++day)
    wdc += wdc_record("TST", 2001, 1, 'X', day, 200, flat_hours(day)) + "\n";
  write_file(dir / "wdc" / "tst2001.wdc", wdc);
  write_file(dir / "gfz.txt", gfz_months(2001, 1, 2001, 12));
  const std::string folder = (dir / "wdc").string(), gfz = (dir / "gfz.txt").string();
  struct row {
    std::string program;
    std::vector<std::string> args;
    size_t lines_before;  // tovira-check's summary
  };
  // "-o -" is expected to fail just as no -o does, since "-" there names standard output.
  std::vector<row> rows = {
      {"tovira-check", {folder}, 1},
      {"tovira-check", {"--json", folder}, 1},
      {"tovira-qdd", {gfz}, 0},
      {"tovira-qdd", {"-o", "-", gfz}, 0},
  };
  // Adds 4 programs times 3 modes, 12 rows, none with a line ahead of the error.
  for (const char* name : {"tovira-check", "tovira-qdd", "tovira-plot", "tovira-wdc"}) {
    for (const char* mode : {"--help", "-h", "--version"}) rows.push_back({name, {mode}, 0});
  }
  const std::map<std::string, std::string> binaries = {{"tovira-check", TOVIRA_CHECK_BIN},
                                                       {"tovira-qdd", TOVIRA_QDD_BIN},
                                                       {"tovira-plot", TOVIRA_PLOT_BIN},
                                                       {"tovira-wdc", TOVIRA_WDC_BIN}};
  for (const row& r : rows) {
    std::string command = shell_quoted(binaries.at(r.program)), label = r.program;
    for (const std::string& a : r.args) {
      command += " " + shell_quoted(a);
      label += " " + a;
    }
    // Only standard output goes to the full device. The shell truncates the err file on each run,
    // so no row sees an earlier row's messages.
    command += " >/dev/full 2>" + shell_quoted((dir / "err").string());
    // A failed write ends with 1, apart from the 2 of a wrong command line.
    EXPECT_EQ(shell_status(command), 1) << label;
    const std::vector<std::string> err = split(read_file(dir / "err"));
    // Has to be an ASSERT: it guarantees at least one line before err.back() is read. For
    // tovira-check with a folder it wants 1 + 1 = 2 lines, so a second wording of the reason would
    // fail here.
    ASSERT_EQ(err.size(), r.lines_before + 1) << label << ": " << read_file(dir / "err");
    EXPECT_EQ(err.back(),
              r.program + ": error: cannot write to standard output: No space left on device")
        << label;
  }
}

}  // namespace
