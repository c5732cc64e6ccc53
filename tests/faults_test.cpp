// Fault injection on the built tool: paths that are not what they should be,
// reports that cannot be created or written, entries that cannot be read, and
// a bad file in the middle of a folder. Every case checks both streams whole,
// the exit status, and that the run lost nothing that was there before it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>

#include "test_support.h"

namespace {

using namespace tovira_test;

// Everything under `dir`, by relative path: "dir", "link:" + target, or
// "file:" + bytes. Symbolic links are not followed.
using listing = std::map<std::string, std::string>;

listing contents(const fs::path& dir) {
  listing all;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    std::string name = e.path().lexically_relative(dir).string();
    if (e.is_symlink()) {
      all[name] = "link:" + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      all[name] = "dir";
    } else if (e.is_fifo()) {
      all[name] = "fifo";
    } else {
      all[name] = "file:" + read_file(e.path());
    }
  }
  return all;
}

// A run's tree (qdd.txt for 2000 to 2002) with one unrelated file in out/.
struct fixture : run_tree {
  fixture() : run_tree(2000, 2002) { write_file(out / "other.txt", "not a report\n"); }
  std::string reading_qdd() const { return tovira_test::reading_qdd(qdd.string()); }
  std::string reading(const std::string& name) const {
    return tovira_test::reading(wdc.string() + "/" + name);
  }
  std::string output(const std::string& report) const {
    return output_file(out.string() + "/" + report);
  }
};

struct report_pair {
  std::string summary, daily;
};

// The reports of full_x_year(station, 2001) from a run that nothing disturbs.
const report_pair& complete_reports(const std::string& station) {
  static std::map<std::string, report_pair> made;
  auto found = made.find(station);
  if (found != made.end()) return found->second;
  fixture f;
  write_file(f.wdc / "one.wdc", full_x_year(station, 2001));
  run_result r = f.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  report_pair reports{read_file(f.out / (station + "_2001.txt")),
                      read_file(f.out / (station + "_2001_dh.txt"))};
  EXPECT_FALSE(reports.daily.empty());
  return made.emplace(station, reports).first->second;
}

// Paths that are missing or of the wrong kind end the run before any report
// is written, and leave every file as it was.
// Pins: a FIFO named like a WDC file was opened, and the run hung waiting for a writer.
TEST(Faults, UnusablePathsEndTheRunAndChangeNothing) {
  fixture f;
  write_file(f.wdc / "tst2001.wdc", full_x_year("TST", 2001));
  write_file(f.dir / "plain", "a file, not a folder\n");
  // Listed entries that open as no file: a link whose target is gone (an
  // entry removed between listing and reading looks the same) and a folder.
  fs::create_directories(f.dir / "vanished");
  fs::create_symlink(f.dir / "gone.wdc", f.dir / "vanished" / "x.wdc");
  write_file(f.dir / "nested" / "sub.wdc" / "inner.wdc", full_x_year("TST", 2001));
  // A listed FIFO is no regular file; waiting for a writer would hang the run.
  fs::create_directories(f.dir / "piped");
  ASSERT_EQ(mkfifo((f.dir / "piped" / "fifo.wdc").c_str(), 0600), 0);

  const std::string wdc = f.wdc.string(), out = f.out.string(), qdd = f.qdd.string();
  const std::string none = (f.dir / "none").string(), plain = (f.dir / "plain").string();
  struct {
    const char* what;
    std::string wdc, out, qdd;
    std::string read;  // the "Reading: " path of the one file turn, if any
    std::string err;
  } cases[] = {
      {"input folder absent", none, out, qdd, "", folder_open_error},
      {"input folder is a file", plain, out, qdd, "", folder_open_error},
      {"QDD file absent", wdc, out, none, "", qdd_open_error},
      {"QDD path is a folder", wdc, out, wdc, "", qdd_open_error},
      {"output folder absent", wdc, none, qdd, wdc + "/tst2001.wdc", summary_open_error},
      {"output folder is a file", wdc, plain, qdd, wdc + "/tst2001.wdc", summary_open_error},
      {"entry is a dangling link", (f.dir / "vanished").string(), out, qdd,
       (f.dir / "vanished" / "x.wdc").string(), file_open_error},
      {"entry is a folder", (f.dir / "nested").string(), out, qdd,
       (f.dir / "nested" / "sub.wdc").string(), file_open_error},
      {"entry is a FIFO", (f.dir / "piped").string(), out, qdd,
       (f.dir / "piped" / "fifo.wdc").string(), file_open_error},
  };
  const listing before = contents(f.dir.path());
  for (const auto& c : cases) {
    run_result r = run_tovira({c.wdc, c.out, c.qdd});
    EXPECT_EQ(r.status, 1) << c.what;
    std::string turn = c.read.empty() ? "" : reading(c.read);
    EXPECT_EQ(r.out, reading_qdd(c.qdd) + turn) << c.what;
    EXPECT_EQ(r.err, banner + c.err) << c.what;
    EXPECT_TRUE(contents(f.dir.path()) == before) << c.what;
  }
}

// Both reports are created before either is tested, so the one that could be
// created is left empty; an earlier report of that name is emptied with it.
TEST(Faults, ReportThatCannotBeCreatedEndsTheRun) {
  struct {
    const char* what;
    std::vector<std::string> folders;  // report names taken by folders
    std::string err;
    listing emptied;  // the reports created (and left empty) by the run
  } cases[] = {
      {"summary name is a folder",
       {"TST_2001.txt"},
       summary_open_error,
       {{"TST_2001_dh.txt", "file:"}}},
      {"daily name is a folder",
       {"TST_2001_dh.txt"},
       daily_open_error,
       {{"TST_2001.txt", "file:"}}},
      {"both names are folders", {"TST_2001.txt", "TST_2001_dh.txt"}, summary_open_error, {}},
  };
  for (const auto& c : cases) {
    fixture f;
    write_file(f.wdc / "tst2001.wdc", full_x_year("TST", 2001));
    for (const char* name : {"TST_2001.txt", "TST_2001_dh.txt"})
      write_file(f.out / name, "earlier report\n");
    for (const std::string& name : c.folders) {
      fs::remove(f.out / name);
      write_file(f.out / name / "kept.txt", "inside the folder\n");
    }
    listing expected = contents(f.out);
    for (const auto& [name, state] : c.emptied) expected[name] = state;

    run_result r = f.run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, f.reading_qdd() + f.reading("tst2001.wdc")) << c.what;
    EXPECT_EQ(r.err, banner + c.err) << c.what;
    EXPECT_TRUE(contents(f.out) == expected) << c.what;
  }
}

// What a report holds after a run that failed while writing.
struct report_state {
  enum { exact, cut, full_disk } kind;
  std::string bytes;  // for `exact`
};

// `found` (an entry of `contents`) against `state`; `whole` is the report of
// a run that nothing disturbs. A cut report is a shorter beginning of it.
void expect_report(const std::string& found, const report_state& state, const std::string& whole,
                   const std::string& label) {
  switch (state.kind) {
    case report_state::exact:
      EXPECT_EQ(found, "file:" + state.bytes) << label;
      return;
    case report_state::full_disk:
      EXPECT_EQ(found, "link:/dev/full") << label;
      return;
    case report_state::cut:
      ASSERT_EQ(found.rfind("file:", 0), 0u) << label;
      std::string bytes = found.substr(5);
      EXPECT_FALSE(bytes.empty()) << label;
      EXPECT_LT(bytes.size(), whole.size()) << label;
      EXPECT_TRUE(whole.compare(0, bytes.size(), bytes) == 0)
          << label << " is not the beginning of the complete report";
  }
}

// A disk that fills up while a report is written: a file size limit, or a
// report name that leads to /dev/full. The run ends at the first write that
// fails, says so, and never claims the report as written.
// Pins: a size limit killed the run by SIGXFSZ (status 153, no message, progress lost),
// and a report cut short by a failed write was reported as a success.
TEST(Faults, DiskThatFillsUpEndsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const report_pair& complete = complete_reports("TST");
  const std::string summary_header = complete.summary.substr(0, complete.summary.find('\n') + 1);
  const report_state cut{report_state::cut, ""}, full{report_state::full_disk, ""};
  struct {
    const char* what;
    std::string full_report;  // the report name that leads to /dev/full, if any
    std::string shell_prefix;
    report_state summary, daily;
  } cases[] = {
      // 64 blocks (32 kB in dash, 64 kB in bash): the daily report, some
      // 140 kB, reaches the limit; both reports are left cut short. The
      // shell leaves SIGXFSZ as it is: the tool itself must not die of it.
      {"file size limit", "", "ulimit -f 64", cut, cut},
      {"summary report on a full disk", "TST_2001.txt", "", full, {report_state::exact, ""}},
      {"daily report on a full disk",
       "TST_2001_dh.txt",
       "",
       {report_state::exact, summary_header},
       full},
  };
  for (const auto& c : cases) {
    fixture f;
    write_file(f.wdc / "tst2001.wdc", full_x_year("TST", 2001));
    if (!c.full_report.empty()) fs::create_symlink("/dev/full", f.out / c.full_report);

    run_result r = f.run(c.shell_prefix);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, f.reading_qdd() + f.reading("tst2001.wdc")) << c.what;
    EXPECT_EQ(r.err, banner + write_error) << c.what;

    listing after = contents(f.out);
    EXPECT_EQ(after.size(), 3u) << c.what;
    EXPECT_EQ(after["other.txt"], "file:not a report\n") << c.what;
    expect_report(after["TST_2001.txt"], c.summary, complete.summary,
                  std::string(c.what) + ": summary report");
    expect_report(after["TST_2001_dh.txt"], c.daily, complete.daily,
                  std::string(c.what) + ": daily report");
  }
}

// A folder of three files whose second is bad: the first file's reports are
// complete, the second leaves no report (its inputs are all checked before
// its reports are opened, so earlier reports of its names stay as they were),
// and the third is never read. The folder holds links to the files, so the
// turn order is fixed by the link names before any file is made bad.
TEST(Faults, BadSecondFileEndsTheRunAfterTheFirst) {
  const report_pair& first_reports = complete_reports("AAA");
  const std::string good = full_x_year("BBB", 2001);
  std::string short_line = good;
  short_line.erase(3 * 121 - 2, 1);
  const auto nothing = [](const std::string&) { return std::string(); };
  struct {
    const char* what;
    std::function<void(const fs::path& target)> spoil;
    // After the second "Reading: " line, for the listed name of the file.
    std::function<std::string(const std::string& name)> out_tail;
    std::string err;
  } cases[] = {
      {"first record too short", [&](const fs::path& t) { write_file(t, good.substr(1)); },
       [](const std::string& name) { return not_correct_wdc(name); }, ""},
      {"record line too short", [&](const fs::path& t) { write_file(t, short_line); },
       [](const std::string& name) { return not_correct_wdc(name, 3); }, ""},
      {"year not in the QDD file",
       [](const fs::path& t) { write_file(t, full_x_year("BBB", 2005)); }, nothing,
       no_qd_days("JAN", 2005)},
      {"file removed", [](const fs::path& t) { fs::remove(t); }, nothing, file_open_error},
      {"file replaced by a folder",
       [](const fs::path& t) {
         fs::remove(t);
         fs::create_directories(t);
       },
       nothing, file_open_error},
  };
  for (const auto& c : cases) {
    fixture f;
    for (const char* name : {"one.wdc", "two.wdc", "three.wdc"}) {
      fs::create_symlink(f.dir / "data" / name, f.wdc / name);
    }
    const std::vector<std::string> order = listed_names(f.wdc);
    ASSERT_EQ(order.size(), 3u);
    const char* stations[] = {"AAA", "BBB", "CCC"};
    for (int i = 0; i < 3; ++i)
      write_file(f.dir / "data" / order[i], full_x_year(stations[i], 2001));
    c.spoil(f.dir / "data" / order[1]);
    write_file(f.out / "BBB_2001.txt", "earlier summary\n");
    write_file(f.out / "BBB_2001_dh.txt", "earlier daily\n");
    listing expected = contents(f.out);
    expected["AAA_2001.txt"] = "file:" + first_reports.summary;
    expected["AAA_2001_dh.txt"] = "file:" + first_reports.daily;

    run_result r = f.run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, f.reading_qdd() + f.reading(order[0]) + f.output("AAA_2001.txt") +
                         f.reading(order[1]) + c.out_tail(order[1]))
        << c.what;
    EXPECT_EQ(r.err, banner + c.err) << c.what;
    EXPECT_TRUE(contents(f.out) == expected) << c.what;
  }
}

// --- the edges of the process --------------------------------------------

// A year whose first Q-day has a filled hour: its warning flushes standard
// output in the middle of the run, while both reports are open.
std::string year_with_a_filled_hour() {
  std::string text = full_x_year("TST", 2001);
  text.replace(20, 4, "9999");  // hour 0 of 1 January
  return text;
}

// Closed standard descriptors take no report's place, and standard output
// that cannot be written (a full device, a pipe whose reader is gone) loses
// no report: the run goes on, says so at its end and fails.
// Pins: with 1 or 2 closed, the reports took the progress lines and warnings; on a
// full device the run said 0; a closed pipe's SIGPIPE killed it inside a report.
TEST(Faults, StandardStreamsClosedOrFailing) {
  const std::string tool = shell_quoted(TOVIRA_BIN);
  const std::string warning = filled_warning("tst2001.wdc", "X", "JAN", "1");
  struct {
    const char* what;
    std::string redirections;  // %s is the tool's command line
    bool out_kept, err_kept;   // whether the stream is captured in a file
    int status;
    std::string err_tail;  // standard error after the banner and the warning
  } cases[] = {
      {"all open", "%s >OUT 2>ERR", true, true, 0, ""},
      {"standard input closed", "%s <&- >OUT 2>ERR", true, true, 0, ""},
      {"standard output closed", "%s >&- 2>ERR", false, true, 0, ""},
      {"standard error closed", "%s >OUT 2>&-", true, false, 0, ""},
      {"all three closed", "%s <&- >&- 2>&-", false, false, 0, ""},
      {"standard output on a full device", "%s >/dev/full 2>ERR", false, true, 1, stdout_error},
      // The writer starts only once the reader has closed its end.
      {"standard output into a closed pipe",
       "{ while [ ! -e READER_GONE ]; do sleep 0.01; done; %s; echo $? >STATUS; } 2>ERR | "
       "{ exec 0<&-; touch READER_GONE; }; exit $(cat STATUS)",
       false, true, 1, stdout_error},
  };
  listing normal;
  for (const auto& c : cases) {
    fixture f;
    write_file(f.wdc / "tst2001.wdc", year_with_a_filled_hour());
    std::string run = tool + " " + shell_quoted(f.wdc.string()) + " " +
                      shell_quoted(f.out.string()) + " " + shell_quoted(f.qdd.string());
    std::string command = c.redirections;
    auto put = [&command](const std::string& key, const std::string& value) {
      for (size_t at; (at = command.find(key)) != std::string::npos;)
        command.replace(at, key.size(), value);
    };
    put("%s", run);
    put("OUT", shell_quoted((f.dir / "out.log").string()));
    put("ERR", shell_quoted((f.dir / "err.log").string()));
    put("READER_GONE", shell_quoted((f.dir / "reader-gone").string()));
    put("STATUS", shell_quoted((f.dir / "status").string()));
    if (command.find("/dev/full") != std::string::npos && !fs::exists("/dev/full")) continue;
    EXPECT_EQ(shell_status(command), c.status) << c.what;
    if (c.out_kept) {
      EXPECT_EQ(read_file(f.dir / "out.log"),
                f.reading_qdd() + f.reading("tst2001.wdc") + f.output("TST_2001.txt"))
          << c.what;
    }
    if (c.err_kept) {
      EXPECT_EQ(read_file(f.dir / "err.log"), banner + warning + c.err_tail) << c.what;
    }
    listing after = contents(f.out);
    if (normal.empty()) normal = after;
    EXPECT_EQ(after.size(), 3u) << c.what;
    EXPECT_TRUE(after == normal) << c.what;
  }
  EXPECT_NE(normal["TST_2001_dh.txt"].find("2001   JAN     1         X"), std::string::npos);
}

// A QDD path that never ends, or is too large for any QDD file, is refused
// after 64 MiB; a pipe under that size is read as before.
// Pins: /dev/zero as the QDD file grew the process without bound.
TEST(Faults, QddFileThatNeverEndsOrIsTooLarge) {
  fixture f;
  write_file(f.wdc / "tst2001.wdc", full_x_year("TST", 2001));
  const fs::path too_large = f.dir / "large.qdd";
  write_file(too_large, "");
  fs::resize_file(too_large, (std::uintmax_t{64} << 20) + 1);  // sparse
  const std::string args = shell_quoted(f.wdc.string()) + " " + shell_quoted(f.out.string());
  const std::string err = shell_quoted((f.dir / "err.log").string());
  struct {
    const char* what;
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {"/dev/zero", "timeout 120 " + shell_quoted(TOVIRA_BIN) + " " + args + " /dev/zero", 1,
       qdd_open_error},
      {"one byte over the limit",
       shell_quoted(TOVIRA_BIN) + " " + args + " " + shell_quoted(too_large.string()), 1,
       qdd_open_error},
      {"a pipe",
       "cat " + shell_quoted(f.qdd.string()) + " | " + shell_quoted(TOVIRA_BIN) + " " + args +
           " /dev/stdin",
       0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell_status(c.command + " >/dev/null 2>" + err), c.status) << c.what;
    EXPECT_EQ(read_file(f.dir / "err.log"), banner + c.err) << c.what;
  }
  EXPECT_EQ(read_file(f.out / "TST_2001.txt"), complete_reports("TST").summary);
}

// An allocation that fails ends the run with its message, after the progress
// lines; no report of the file is written. The address-space limit is below
// the size of the input, so that it fails however frugal the tool becomes.
// Pins: a failed allocation aborted the run (terminate, status 134, a core dump) and
// lost the "Reading: " line of its file.
TEST(Faults, MemoryThatRunsOutEndsTheRun) {
#ifdef TOVIRA_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#else
  fixture f;
  // Some 50 MB: the same year, again and again, and once more as the last
  // line that is never decoded.
  const std::string year = full_x_year("TST", 2001);
  {
    std::ofstream big(f.wdc / "tst2001.wdc", std::ios::binary);
    for (int i = 0; i < 1200; ++i) big << year;
  }
  const fs::path big_qdd = f.dir / "big.qdd";
  write_file(big_qdd, "");
  fs::resize_file(big_qdd, std::uintmax_t{40} << 20);
  struct {
    const char* what;
    std::string qdd;
    std::string out, err;
  } cases[] = {
      {"WDC file", f.qdd.string(), f.reading_qdd() + f.reading("tst2001.wdc"), file_memory_error},
      {"QDD file", big_qdd.string(), "\nReading: " + big_qdd.string() + "\n", qdd_memory_error},
  };
  for (const auto& c : cases) {
    run_result r = run_tovira({f.wdc.string(), f.out.string(), c.qdd}, "ulimit -v 40000");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, banner + c.err) << c.what;
    EXPECT_EQ(contents(f.out).size(), 1u) << c.what;
  }
#endif
}

}  // namespace
