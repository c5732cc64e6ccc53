// Fault injection on the built tool: paths that are not what they should be,
// reports that cannot be created or written, entries that cannot be read, and
// a bad file in the middle of a folder. Every case checks both streams whole,
// the exit status, and that the run lost nothing that was there before it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "test_support.h"

namespace {

using namespace tovira_test;

// Every day of the year for X: no figure is missing, so a clean run writes
// nothing but the banner to standard error. Its daily report is some 140 kB.
std::string full_year(const std::string& station, int year) {
  wdc_days spec;
  spec.station = station;
  spec.year = year;
  spec.field = [](char, int m, int d, int h) { return std::to_string(10 * h + (d % 7) * m); };
  return wdc_text(spec);
}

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

// A scratch tree: wdc/ (input), out/ (reports, with one unrelated file in it)
// and a QDD file for 2000 to 2002.
struct fixture {
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::path out = dir / "out";
  fs::path qdd = dir / "qdd.txt";
  fixture() {
    fs::create_directories(wdc);
    write_file(out / "other.txt", "not a report\n");
    write_file(qdd, qdd_years(2000, 2002));
  }
  run_result run(const std::string& shell_prefix = "") const {
    return run_tovira({wdc.string(), out.string(), qdd.string()}, shell_prefix);
  }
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

// The reports of full_year(station, 2001) from a run that nothing disturbs.
const report_pair& complete_reports(const std::string& station) {
  static std::map<std::string, report_pair> made;
  auto found = made.find(station);
  if (found != made.end()) return found->second;
  fixture f;
  write_file(f.wdc / "one.wdc", full_year(station, 2001));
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
TEST(Faults, UnusablePathsEndTheRunAndChangeNothing) {
  fixture f;
  write_file(f.wdc / "tst2001.wdc", full_year("TST", 2001));
  write_file(f.dir / "plain", "a file, not a folder\n");
  // Listed entries that open as no file: a link whose target is gone (an
  // entry removed between listing and reading looks the same) and a folder.
  fs::create_directories(f.dir / "vanished");
  fs::create_symlink(f.dir / "gone.wdc", f.dir / "vanished" / "x.wdc");
  write_file(f.dir / "nested" / "sub.wdc" / "inner.wdc", full_year("TST", 2001));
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
    write_file(f.wdc / "tst2001.wdc", full_year("TST", 2001));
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
      // 140 kB, reaches the limit; both reports are left cut short.
      {"file size limit", "", "trap '' XFSZ; ulimit -f 64", cut, cut},
      {"summary report on a full disk", "TST_2001.txt", "", full, {report_state::exact, ""}},
      {"daily report on a full disk",
       "TST_2001_dh.txt",
       "",
       {report_state::exact, summary_header},
       full},
  };
  for (const auto& c : cases) {
    fixture f;
    write_file(f.wdc / "tst2001.wdc", full_year("TST", 2001));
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
  const std::string good = full_year("BBB", 2001);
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
      {"year not in the QDD file", [](const fs::path& t) { write_file(t, full_year("BBB", 2005)); },
       nothing, no_qd_days("JAN", 2005)},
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
    for (int i = 0; i < 3; ++i) write_file(f.dir / "data" / order[i], full_year(stations[i], 2001));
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

}  // namespace
