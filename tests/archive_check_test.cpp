// The archive check: one small fixture per finding, what tovira-check says of
// it, and the text and JSON forms of a finding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/archive.h"
#include "check/output.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using tovira::finding;
using tovira_test::flat_hours;
using tovira_test::qdd_line;
using tovira_test::qdd_years;
using tovira_test::scratch_dir;
using tovira_test::with_hour;

// The expected texts below are built from this name, but the same-station-year row in
// WarningsOnTheSeries spells out "wdc/tst2001.wdc" by hand, so a change here must be made there
// too.
const std::string name = "wdc/tst2001.wdc";

// A record of station TST; hours all 5 unless given.
std::string rec(char element, int month, int day, int year = 2001,
                const std::array<int, 24>& hours = flat_hours(5),
                const std::string& station = "TST") {
  // The dates go through unchecked, which the tests rely on to write records of month 13, month 0
  // or 30 February. The argument order differs from that of rec(): year and month stand before the
  // element here.
  return tovira_test::wdc_record(station, year, month, element, day, 100, hours);
}

// Records of `element` for days `first` to `last` of `month`.
std::vector<std::string> days(char element, int month, int first, int last, int year = 2001) {
  // A range whose `last` is below `first` gives an empty vector. With `first` 1, day d stands at
  // index d - 1 and, as the first block of a file, on line d, which is how the tests below pick
  // the lines they damage.
  std::vector<std::string> out;
  for (int d = first; d <= last; ++d) out.push_back(rec(element, month, d, year));
  return out;
}

// Joins two blocks of lines, so that a fixture reads as a sum of day ranges. The left side is a
// copy, so a shared block such as `jan` stays as it was. A braced list cannot be an operand of +,
// so fixtures that start with one name its vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The text of a file of these lines, each with its line end.
std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// What one run of check() leaves behind: the findings in the order the sink received them, and the
// totals as they stood after finish_check.
struct result {
  std::vector<finding> found;
  tovira::check_totals totals;
};

// Checks the WDC texts in order, each named `name` (then name + "2", ...),
// against QDD text `qdd` when it is not empty, then finishes the run.
result check(const std::vector<std::string>& texts, const std::string& qdd = "") {
  // The sink writes into `r` by reference. That holds because `run` is local and ends with this
  // function, so no finding can arrive after `r` has been returned.
  result r;
  tovira::archive_check run;
  run.sink = [&r](const finding& f) { r.found.push_back(f); };
  // The QDD text goes in before the WDC texts, so that it is there when their years are looked up
  // in it. An empty `qdd` means a run without a QDD file, not a run with an empty one.
  if (!qdd.empty()) tovira::use_qdd_text(run, "qdd.txt", qdd);
  for (size_t i = 0; i < texts.size(); ++i) {
    // The suffix follows the real name, so the second text is "wdc/tst2001.wdc2" and its findings
    // begin with name + "2" in the fixtures.
    tovira::check_wdc_text(run, i == 0 ? name : name + std::to_string(i + 1), texts[i]);
  }
  // The totals are copied after this call, so that whatever it still reports is both in `found`
  // and in the counts.
  tovira::finish_check(run);
  r.totals = run.totals;
  return r;
}

// QDD text of one year: a header line and then twelve month rows. Each of these lines takes 41
// characters with its line end, so the tests cut by multiples of 41: substr(41) drops the header,
// and substr(41 * 2) drops the header and January.
const std::string year_2001 = qdd_years(2001, 2001);

// One input and what is expected of it. Findings of `code` must match `want` in full text and
// order; the rest are given by code alone in `others`. An empty `want` says that this input gives
// no finding of `code`, and an empty `qdd` that the run has no QDD file.
struct fixture {
  const char* what;
  std::vector<std::string> texts;
  std::string qdd;
  std::string code;
  std::vector<std::string> want;      // every finding of `code`, as text
  std::set<std::string> others = {};  // the codes of the other findings
};

// Splits the findings of a run by code and compares both halves, so a finding that a row does not
// foresee fails the row even when its code is not the one under test.
void expect_findings(const fixture& f) {
  const result r = check(f.texts, f.qdd);
  std::vector<std::string> got;
  // A set, so neither the order nor the number of these findings is checked, just which codes
  // occur.
  std::set<std::string> others;
  for (const finding& x : r.found) {
    const std::string_view code = tovira::kind_row(x.kind).code;
    if (code == f.code) {
      got.push_back(tovira::finding_text(x));
    } else {
      others.insert(std::string(code));
    }
  }
  std::vector<std::string> want;
  // finding_text ends its line, while the rows are written without the line end, so it is added
  // here before comparing.
  for (const std::string& w : f.want) want.push_back(w + "\n");
  EXPECT_EQ(got, want) << f.what;
  EXPECT_EQ(others, f.others) << f.what;
}

// --- errors: what makes tovira stop on the file ---------------------------------------

TEST(ArchiveCheck, ErrorsOnEveryCauseOfARefusal) {
  const std::string x1 = rec('X', 1, 1);
  const std::vector<std::string> jan = days('X', 1, 1, 31);
  std::vector<std::string> two_short = jan;
  two_short[2] = two_short[2].substr(0, 119);
  two_short[5] = "";
  std::vector<std::string> short_first = jan;
  short_first[0].resize(57);
  short_first[3].resize(100);
  const fixture rows[] = {
      {"empty file", {""}, "", "no-first-record", {name + ": error: empty file: no first record"}},
      {"first line short, and a later one",
       {text_of(short_first)},
       "",
       "no-first-record",
       {name + ":1: error: first line has 57 characters: a first record needs 120"},
       {"short-line"}},
      {"the later short line of that file",
       {text_of(short_first)},
       "",
       "short-line",
       {name + ":4: error: line has 100 characters: a record needs 120"},
       {"no-first-record"}},
      {"first line empty",
       {"\n" + x1 + "\n"},
       "",
       "no-first-record",
       {name + ":1: error: first line is empty: a first record needs 120 characters"}},
      {"one record without a line end",
       {x1},
       "",
       "no-first-record",
       {name + ":1: error: no line end after the first record: a file of one line holds no record "
               "that is read"}},
      {"slash in the station code",
       {text_of(std::vector<std::string>{rec('X', 1, 1, 2001, flat_hours(5), "T/T")} +
                days('X', 1, 2, 31))},
       "",
       "station-code",
       {name +
        ":1: error: station code \"T/T\" holds a \"/\": it would be part of the report names"},
       {"other-station", "missing-days"}},
      {"NUL in the station code",
       {text_of({rec('X', 1, 1).replace(0, 3, "T\0T"s)})},
       "",
       "station-code",
       {name +
        ":1: error: station code \"T\\x00T\" holds a NUL byte: it would be part of the report "
        "names"},
       {"missing-days"}},
      {"every short decoded line, not only the first",
       {text_of(two_short)},
       "",
       "short-line",
       {name + ":3: error: line has 119 characters: a record needs 120",
        name + ":6: error: empty line among the records: a record needs 120 characters"},
       {"missing-days"}},
      {"a run of short lines is one finding",
       {text_of(std::vector<std::string>{x1, "short", "", "also short"} + days('X', 1, 2, 5))},
       "",
       "short-line",
       {name + ":2: error: line has 5 characters: a record needs 120 (lines 2-4: 3 short lines)"},
       {"missing-days"}},
      {"a carriage return counts in the length",
       {text_of({x1, x1.substr(0, 119) + "\r", rec('X', 1, 3)})},
       "",
       "short-line",
       {},
       {"missing-days", "repeated-day"}},
      {"a second line end at the end",
       {text_of(jan) + "\n"},
       "",
       "short-line",
       {name + ":32: error: empty line among the records: a record needs 120 characters"},
       {"missing-days"}},
      {"the year is not in the QDD file",
       {text_of(jan)},
       qdd_years(2000, 2000),
       "qdd-year",
       {name +
        ": error: no valid Q-days and D-days for JAN 2001 in QDD file: qdd.txt: no row for JAN "
        "2001"},
       {"missing-days"}},
      {"the year's rows begin with February",
       {text_of(jan)},
       qdd_years(2001, 2001, "\n", 1),
       "qdd-year",
       {name +
        ": error: no valid Q-days and D-days for JAN 2001 in QDD file: qdd.txt:2: the rows of "
        "2001 begin with month 2, not with JAN"},
       {"missing-days"}},
      {"June missing",
       {text_of(jan)},
       qdd_years(2001, 2001, "\n", 6) + qdd_years(2002, 2002).substr(41),
       "qdd-year",
       {name +
        ": error: no valid Q-days and D-days for JUN 2001 in QDD file: qdd.txt:7: month 7 of "
        "2001 where JUN 2001 should follow"},
       {"missing-days"}},
      {"the rows end with November",
       {text_of(jan)},
       qdd_years(2001, 2001, "\n", 12) + qdd_years(2002, 2002).substr(41),
       "qdd-year",
       {name +
        ": error: no valid Q-days and D-days for DEC 2001 in QDD file: qdd.txt:12: the rows of "
        "2001 end with NOV 2001, before DEC"},
       {"missing-days"}},
      {"a D-day that does not exist",
       {text_of(jan)},
       qdd_years(2001, 2001).substr(0, 41 * 4) +
           qdd_line(2001, 4, {1, 2, 3, 4, 5}, {10, 31, 12, 13, 14}) + "\n" +
           qdd_years(2001, 2001).substr(41 * 5),
       "qdd-year",
       {name +
        ": error: no valid Q-days and D-days for APR 2001 in QDD file: qdd.txt:5: D-day 2 is "
        "31, no day of APR 2001"},
       {"missing-days"}},
  };
  // Each row gets its own archive_check inside check(), so no station, year or QDD text carries
  // over from one row to the next.
  for (const fixture& f : rows) expect_findings(f);
}

// A PATH that does not exist is a folder tovira cannot open. Pins the hint
// of a missing PATH, which named the error of a file tovira never opens.
TEST(ArchiveCheck, AFileOrFolderThatCannotBeReadIsAnError) {
  scratch_dir dir;
  // A folder whose name ends like a WDC file: it is picked up from the listing and then fails as a
  // file, whereas notes.txt is passed over and does not count.
  tovira_test::fs::create_directories(dir / "wdc" / "sub.wdc");
  tovira_test::write_file(dir / "wdc" / "notes.txt", "not listed\n");
  tovira::archive_check run;
  std::vector<std::string> said;
  run.sink = [&](const finding& f) { said.push_back(tovira::finding_text(f)); };
  // The QDD file counts among the files checked, so the three files and three errors below are
  // none.txt, sub.wdc and gone.wdc.
  tovira::use_qdd(run, (dir / "none.txt").string());
  tovira::check_path(run, (dir / "wdc").string());
  tovira::check_path(run, (dir / "gone.wdc").string());
  const std::string d = dir.str();
  // The findings come in the order of the three calls above. Each one names the system's reason
  // first and then the message with which tovira itself would stop.
  EXPECT_EQ(said, (std::vector<std::string>{
                      d + "/none.txt: error: No such file or directory: tovira stops with \"Error "
                          "opening QDD file\"\n",
                      d + "/wdc/sub.wdc: error: a folder, not a file: tovira stops with \"Error "
                          "opening WDC hourly mean file for one year\"\n",
                      d + "/gone.wdc: error: No such file or directory: tovira stops with "
                          "\"Error opening WDC folder\"\n"}));
  EXPECT_EQ(run.totals.files, 3u);
  EXPECT_EQ(run.totals.files_with_errors, 3u);
  EXPECT_EQ(run.totals.errors, 3u);
  // The QDD note distinguishes a QDD file that was given but could not be read from none given at
  // all, which CheckSummary below expects as "(no QDD file)".
  EXPECT_EQ(tovira::check_summary(run),
            "tovira-check: 3 files checked, 3 with errors; 3 errors, 0 warnings; QDD checks "
            "skipped (the QDD file cannot be read)\n");
}

// Pins the size limit named as an unreadable file: a QDD file past 64 MiB,
// sparse or a device that never ends, was "cannot be read".
TEST(ArchiveCheck, AQddFileOverTheLimitIsNamedSo) {
  scratch_dir dir;
  const std::string just = (dir / "just.txt").string(), over = (dir / "over.txt").string(),
                    huge = (dir / "huge.txt").string();
  // Three sizes: exactly the limit, one byte more, and 1 GiB. The shift starts from size_t{1} so
  // that the three pairs have one type, which the braced list needs to be deduced.
  for (const auto& [path, size] :
       {std::pair{just, tovira::qdd_size_limit}, std::pair{over, tovira::qdd_size_limit + 1},
        std::pair{huge, size_t{1} << 30}}) {
    tovira_test::write_file(path, "");
    // Growing an empty file writes no data, so on a file system with sparse files the 1 GiB one
    // takes hardly any room or time.
    tovira_test::fs::resize_file(path, size);
  }
  const std::string stops = ": tovira stops with \"Error opening QDD file\"\n";
  // An empty second member means no finding: a file of exactly the limit is accepted. /dev/zero
  // has no size to ask for and never ends, so its row passes only if the limit is applied to the
  // bytes as they are read.
  const std::pair<std::string, std::string> rows[] = {
      {just, ""},
      {over, over + ": error: larger than 64 MiB" + stops},
      {huge, huge + ": error: larger than 64 MiB" + stops},
      {"/dev/zero", "/dev/zero: error: larger than 64 MiB" + stops},
  };
  for (const auto& [path, first] : rows) {
    tovira::archive_check run;
    std::vector<std::string> said;
    run.sink = [&](const finding& f) { said.push_back(tovira::finding_text(f)); };
    tovira::use_qdd(run, path);
    // Just the first finding is compared, as the size is what this test is about. With no finding
    // at all the empty string stands in, which is what the row at the limit expects.
    EXPECT_EQ(said.empty() ? "" : said[0], first) << path;
  }
}

// Pins the empty PATH and QDD path: tovira reads "" as the folder "/" (which
// a "/" appended makes of it) and fails to open "" as its QDD file, where the
// check called the one unreadable and refused the other as a usage error.
TEST(ArchiveCheck, EmptyPathsAreReadAsToviraReadsThem) {
  // One whole run over a path, kept with its findings. The sink holds `this`, so an object must
  // stay where it was built: a copy or a move would leave the sink writing to the old one. The
  // test builds its three in place as locals.
  struct said {
    std::vector<std::string> lines;
    tovira::archive_check run;
    // The QDD path is a pointer because an empty path is itself a case here: nullptr means no QDD
    // file, while a pointer to "" is passed on to use_qdd.
    explicit said(const std::string& path, const std::string* qdd = nullptr) {
      run.sink = [this](const finding& f) { lines.push_back(tovira::finding_text(f)); };
      if (qdd != nullptr) tovira::use_qdd(run, *qdd);
      tovira::check_path(run, path);
      tovira::finish_check(run);
    }
  };
  // What lies in "/" depends on the machine, so no text is spelled out; the run on "" has to give
  // the same lines and the same summary as the run on "/".
  const said empty(""), root("/");
  EXPECT_EQ(empty.lines, root.lines);
  EXPECT_EQ(tovira::check_summary(empty.run), tovira::check_summary(root.run));

  const std::string no_name;
  const said qdd("/", &no_name);
  // An assertion that stops the test, since the next check reads lines[0].
  ASSERT_FALSE(qdd.lines.empty());
  // The finding begins with ": error" because the file name in front of the colon is the empty
  // path itself.
  EXPECT_EQ(qdd.lines[0],
            ": error: No such file or directory: tovira stops with \"Error opening QDD file\"\n");
  // One error more than the plain run on "/", so the empty QDD path adds its own error and changes
  // nothing in how the folder is checked.
  EXPECT_EQ(qdd.run.totals.errors, root.run.totals.errors + 1);
  EXPECT_NE(tovira::check_summary(qdd.run).find("QDD checks skipped (the QDD file cannot be read)"),
            std::string::npos);
}

// A file of one of the formats tovira-wdc converts is named as such, where it
// was a flood of short lines and unknown elements alone.
TEST(ArchiveCheck, AFileOfAnotherFormatIsNamedWithItsConverter) {
  // The first header words of an IAF day block: station, then YYYYDDD.
  const auto iaf_head = [](const std::string& station, uint32_t yyyyddd, size_t size) {
    std::string b = station;
    // Writes the number as four bytes, lowest first: 2015060 is 0x1EBF54 and becomes 54 BF 1E 00.
    for (int i = 0; i < 4; ++i) b += static_cast<char>((yyyyddd >> (8 * i)) & 0xff);
    // Station and date take 8 bytes, and zeros fill the block up to `size`. The station must
    // therefore have four characters, padding included, and `size` must be at least 8, or the
    // unsigned subtraction wraps.
    return b + std::string(size - 8, '\0');
  };
  const std::string converts = ", not WDC records: tovira-wdc makes WDC files of it";
  // The near misses matter as much as the hits. 2016366 is a day because 2016 is a leap year,
  // while 2015366 is none, so that block is not taken for IAF; nor is one of 40 bytes. The last
  // row has the format's name after column 120 of a good record, which must not turn the file into
  // an IAGA-2002 one. The CDF and gzip strings give their length because they hold NUL bytes, at
  // which a plain literal would end.
  const struct {
    const char* what;
    std::string text;
    std::string want;  // "" for no such finding
  } rows[] = {
      {"IAGA-2002 header",
       " Format                 IAGA-2002                                    |\n"
       " Source of Data         United States Geological Survey (USGS)       |\n",
       "an IAGA-2002 file" + converts},
      {"IAGA-2002, any case", "FORMAT IAGA-2002\n", "an IAGA-2002 file" + converts},
      {"IAF", iaf_head("WIC ", 2015060, 200),
       "an IAF file (INTERMAGNET's binary month file)" + converts},
      {"IAF 2.x, padded in front", iaf_head(" WIC", 2016366, 200),
       "an IAF file (INTERMAGNET's binary month file)" + converts},
      {"IAF cut before its header ends", iaf_head("WIC ", 2015060, 40), ""},
      {"IAF-like, no such day", iaf_head("WIC ", 2015366, 200), ""},
      {"CDF", std::string("\xcd\xf3\x00\x01\x00\x00\xff\xff", 8),
       "a CDF file (INTERMAGNET's ImagCDF)" + converts},
      {"gzip", std::string("\x1f\x8b\x08\x00", 4),
       "gzip data, not WDC records: tovira reads WDC files unpacked; tovira-wdc reads gzipped "
       "IAGA-2002, IAF and ImagCDF files"},
      {"WDC records", text_of(days('X', 1, 1, 31)), ""},
      {"WDC records naming the format",
       text_of(std::vector<std::string>{rec('X', 1, 1) + " Format IAGA-2002"} +
               days('X', 1, 2, 31)),
       ""},
  };
  for (const auto& row : rows) {
    std::vector<std::string> said;
    // The loop runs over a member of a temporary result, which is kept alive to the end of the
    // loop because the range reference binds to that member. Other findings, such as the short
    // lines of a binary file, are passed over.
    for (const finding& f : check({row.text}).found) {
      if (f.kind == tovira::finding_kind::other_format) said.push_back(tovira::finding_text(f));
    }
    EXPECT_EQ(said, row.want.empty()
                        ? std::vector<std::string>{}
                        : std::vector<std::string>{name + ":1: warning: " + row.want + "\n"})
        << row.what;
  }
}

// A folder's entries named as tovira-wdc's inputs, which tovira never lists,
// are named once for the folder, which is not a file checked.
TEST(ArchiveCheck, AFoldersEntriesOfOtherFormatsAreNamedOnce) {
  scratch_dir dir;
  tovira_test::fs::create_directories(dir / "wdc");
  tovira_test::write_file(dir / "wdc" / "tst2001.wdc", text_of(days('X', 1, 1, 31)));
  // Two of the four names count, and letter case does not matter to them. The files are empty, so
  // the names alone decide. "x.cdfs" shows that an ending has to match whole, not just begin like
  // a known one.
  for (const char* other : {"bou20141101vmin.min", "WIC15MAR.BIN.GZ", "notes.txt", "x.cdfs"}) {
    tovira_test::write_file(dir / "wdc" / other, "");
  }
  tovira::archive_check run;
  std::vector<std::string> said;
  // Keeps one kind only, since the WDC file in this folder holds January alone and brings a
  // missing-days finding of its own.
  run.sink = [&](const finding& f) {
    if (f.kind == tovira::finding_kind::other_format) said.push_back(tovira::finding_text(f));
  };
  const std::string folder = (dir / "wdc").string();
  tovira::check_path(run, folder);
  // The example named is WIC15MAR.BIN.GZ although the other file was written first: in byte order
  // "W" comes before "b".
  EXPECT_EQ(said,
            std::vector<std::string>{
                folder + ": warning: 2 entries are named as IAGA-2002, IAF or ImagCDF files "
                         "(WIC15MAR.BIN.GZ, ...), which tovira does not read: tovira-wdc makes WDC "
                         "files of them\n"});
  // The one file counted is tst2001.wdc; the two entries named in the warning are not opened as
  // files to check.
  EXPECT_EQ(run.totals.files, 1u);
}

TEST(ArchiveCheck, AFolderThatCannotBeListedIsAnError) {
  // Permission bits do not hold root back, so the listing would succeed and the expected error
  // would never come.
  if (geteuid() == 0) GTEST_SKIP() << "root may list any folder";
  scratch_dir dir;
  tovira_test::fs::create_directories(dir / "locked");
  tovira_test::fs::permissions(dir / "locked", tovira_test::fs::perms::none);
  tovira::archive_check run;
  std::vector<std::string> said;
  run.sink = [&](const finding& f) { said.push_back(tovira::finding_text(f)); };
  tovira::check_path(run, (dir / "locked").string());
  EXPECT_EQ(said, (std::vector<std::string>{
                      (dir / "locked").string() +
                      ": error: the folder cannot be listed (Permission denied): tovira stops "
                      "with \"Error opening WDC folder\"\n"}));
}

// --- warnings: what lets tovira run but bends its figures or its output -----------------

TEST(ArchiveCheck, WarningsOnTheRecords) {
  const std::vector<std::string> jan = days('X', 1, 1, 31);
  std::vector<std::string> other_year = jan;
  other_year[1] = rec('X', 1, 2, 2002);
  other_year[2] = rec('X', 1, 3, 2002);
  other_year[4] = rec('X', 1, 5, 1901);
  std::vector<std::string> other_station = jan;
  other_station[9] = rec('X', 1, 10, 2001, flat_hours(5), "ABC");
  std::vector<std::string> letters = jan;
  letters.insert(letters.begin() + 3, {rec('G', 1, 4), rec('G', 1, 5), rec(' ', 1, 6)});
  std::vector<std::string> bad_dates = jan;
  bad_dates.push_back(rec('X', 13, 1));
  bad_dates.push_back(rec('X', 0, 5));
  bad_dates.push_back(rec('X', 0, 5));
  bad_dates.push_back(rec('X', 2, 29));
  bad_dates.push_back(rec('X', 2, 30));
  bad_dates.push_back(rec('X', 4, 0));
  std::vector<std::string> fields = jan;
  // Hours count from 1 and are four columns wide, the first at column 21, so hour 5 takes columns
  // 37 to 40. This record has three bad fields: the first is quoted and the other two are counted
  // as "2 more fields".
  fields[3] = with_hour(with_hour(with_hour(jan[3], 5, "12ab"), 6, "abcd"), 24, "1 2 ");
  fields[4] = with_hour(jan[4], 1, "   -");
  fields[7] = with_hour(jan[7], 2, "1.5 ");
  std::vector<std::string> angles = days('D', 1, 1, 31);
  angles[0] = with_hour(angles[0], 3, "12.5");
  angles[1] = with_hour(angles[1], 3, "1.2.");
  const fixture rows[] = {
      {"records of another year",
       {text_of(other_year)},
       "",
       "other-year",
       {name + ":2: warning: record of year 2002 in a file of 2001: read as a record of 2001 "
               "(lines 2-3: 2 records)",
        name + ":5: warning: record of year 1901 in a file of 2001: read as a record of 2001"},
       {"missing-days"}},
      {"a record of another station",
       {text_of(other_station)},
       "",
       "other-station",
       {name + ":10: warning: record of station \"ABC\" in a file of \"TST\": read as a record of "
               "\"TST\""},
       {"missing-days"}},
      {"letters outside the seven",
       {text_of(letters)},
       "",
       "unknown-element",
       {name +
            ":4: warning: element letter \"G\" is none of X, Y, Z, F, H, D, I (either case): the "
            "record is skipped (lines 4-5: 2 records)",
        name +
            ":6: warning: element letter \" \" is none of X, Y, Z, F, H, D, I (either case): the "
            "record is skipped"},
       {"missing-days"}},
      {"a month out of range",
       {text_of(bad_dates)},
       "",
       "bad-month",
       {name + ":32: warning: month 13 is no month: the record counts as day 366 of the year",
        name + ":33: warning: month 0 is no month: the record counts as day -25 of the year (lines "
               "33-34: 2 records)"},
       {"bad-day", "missing-days"}},
      {"days that are none of their month",
       {text_of(bad_dates)},
       "",
       "bad-day",
       {name + ":35: warning: day 29 is no day of FEB 2001: the record counts as MAR 1",
        name + ":36: warning: day 30 is no day of FEB 2001: the record counts as MAR 2",
        name + ":37: warning: day 0 is no day of APR 2001: the record counts as MAR 31"},
       {"bad-month", "missing-days"}},
      {"a day that has two records",
       {text_of(jan + days('X', 1, 3, 4) + days('Z', 1, 1, 2) + days('Z', 1, 1, 1))},
       "",
       "repeated-day",
       {name + ":32: warning: element X: another record for JAN 3 (the first is on line 3) "
               "(lines 32-33: 2 repeated records)",
        name + ":36: warning: element Z: another record for JAN 1 (the first is on line 34)"},
       {"missing-days"}},
      {"hourly fields that are not numbers",
       {text_of(fields)},
       "",
       "bad-hour-field",
       {name + ":4: warning: hour 5 (columns 37-40) \"12ab\" is not an integer: read as 12, and 2 "
               "more fields of the record (lines 4-5: 2 records with such fields)",
        name + ":8: warning: hour 2 (columns 25-28) \"1.5 \" is not an integer: read as 1"},
       {"missing-days"}},
      {"an angle takes a decimal number",
       {text_of(angles)},
       "",
       "bad-hour-field",
       {name + ":2: warning: hour 3 (columns 29-32) \"1.2.\" is not a number: read as 1.2"},
       {"missing-days"}},
      {"the last line is a record without a line end",
       {text_of(jan) + rec('X', 2, 1)},
       "",
       "last-line-record",
       {name + ":32: warning: the last line is a record without a line end (element \"X\", "
               "month 2, day 1): it is never read"},
       {"missing-days"}},
      {"a last line that is no record is no warning",
       {text_of(jan) + "\x1a"},
       "",
       "last-line-record",
       {},
       {"missing-days"}},
  };
  for (const fixture& f : rows) expect_findings(f);
}

// Every day of `year` for X but 31 December.
std::vector<std::string> all_but_the_last(int year) {
  std::vector<std::string> out;
  for (int m = 1; m <= 12; ++m) {
    // month_days takes the year, so 29 February is there in 2000, and the day left out is 31
    // December in leap and common years alike.
    out = out + days('X', m, 1, tovira_test::month_days(year, m) - (m == 12 ? 1 : 0), year);
  }
  return out;
}

TEST(ArchiveCheck, WarningsOnTheSeries) {
  const std::vector<std::string> jan = days('X', 1, 1, 31);
  std::vector<std::string> gaps = jan;
  std::array<int, 24> some = flat_hours(5);
  // Indexes 3 and 4 are hours 4 and 5, as the array counts from 0 while with_hour counts from 1.
  // The value 9999 marks a missing hour. Days 3 and 20 lose two hours each and day 12 one, which
  // gives the 5 hours in the expected text.
  some[3] = some[4] = 9999;
  gaps[2] = rec('X', 1, 3, 2001, some);        // a Q-day
  gaps[19] = rec('X', 1, 20, 2001, some);      // neither
  gaps[11] = with_hour(gaps[11], 24, "    ");  // a D-day, a blank hour
  std::vector<std::string> silent;
  // Thirty-one records of Y without one real value: the days are present, so the element counts as
  // having no data rather than as absent.
  for (int d = 1; d <= 31; ++d) silent.push_back(rec('Y', 1, d, 2001, flat_hours(9999)));
  // The January row names day 3 twice among the Q-days and again among the D-days, and day 12
  // twice, yet the warning must read "3 12". The rest of the year follows from February on, as the
  // cut drops the header and the January row.
  const std::string qdd_twice = tovira_test::qdd_header + "\n" +
                                qdd_line(2001, 1, {3, 3, 1, 2, 4}, {12, 12, 10, 11, 3}) + "\n" +
                                year_2001.substr(41 * 2);
  // In the first row X lacks 1 day in January, 2 days from FEB 28 to MAR 1 and 246 days from APR
  // 30 on, together 249; a range may cross the end of a month. In the last row the third text has
  // the same station but year 2002, so the second alone is reported as replacing the first one's
  // reports.
  const fixture rows[] = {
      {"days absent from a series, as ranges",
       {text_of(days('X', 1, 2, 31) + days('X', 2, 1, 27) + days('X', 3, 2, 31) +
                days('X', 4, 1, 29) + days('H', 1, 1, 1))},
       "",
       "missing-days",
       {name + ": warning: element X: no record for 249 days: JAN 1, FEB 28-MAR 1, APR 30-DEC 31",
        name + ": warning: element H: no record for 364 days: JAN 2-DEC 31"}},
      // Pins: the last day of the year was never looked for.
      {"a year whose only absent day is 31 December",
       {text_of(all_but_the_last(2001)), text_of(all_but_the_last(2000))},
       "",
       "missing-days",
       {name + ": warning: element X: no record for 1 day: DEC 31",
        name + "2: warning: element X: no record for 1 day: DEC 31"}},
      {"filled hours per element and month",
       {text_of(gaps)},
       "",
       "filled-hours",
       {name + ": warning: element X, month JAN: 5 hours missing and filled (first on line 3)"},
       {"missing-days"}},
      {"filled Q-days and D-days, as tovira warns of them",
       {text_of(gaps)},
       year_2001,
       "filled-qd-days",
       {name + ": warning: element X, month JAN: filled hours on Q-days or D-days: 3 12"},
       {"missing-days", "filled-hours"}},
      // Pins: a day given twice in one row, side by side, was named twice.
      {"filled Q-days and D-days given twice in the row, named once",
       {text_of(gaps)},
       qdd_twice,
       "filled-qd-days",
       {name + ": warning: element X, month JAN: filled hours on Q-days or D-days: 3 12"},
       {"missing-days", "filled-hours"}},
      {"an element without a value",
       {text_of(jan + silent)},
       year_2001,
       "no-data",
       {name + ": warning: element Y: every hour is missing (9999 or blank): its averages are the "
               "missing marker and its deviations zero"},
       {"missing-days"}},
      {"two files of one station and year",
       {text_of(jan), text_of(jan), text_of(days('X', 1, 1, 31, 2002))},
       "",
       "same-station-year",
       {name + "2:1: warning: station \"TST\" and year 2001, as in wdc/tst2001.wdc: its reports "
               "replace that file's (TST_2001.txt and its daily report)"},
       {"missing-days"}},
  };
  for (const fixture& f : rows) expect_findings(f);
}

// QDD rows that no checked file needs, but that would stop tovira on a file
// of their year; and rows that no year uses.
TEST(ArchiveCheck, WarningsOnTheQddFile) {
  const std::string jan_2001 = text_of(days('X', 1, 1, 31));
  const std::string good = qdd_years(2001, 2001);
  // Without its header, so that it can follow the rows of another year directly. The row on
  // out-of-order months keeps the second header in the middle of the text, where it takes up a
  // line number but gives no finding.
  const std::string rows_2002 = qdd_years(2002, 2002).substr(41);
  const std::string bad_day_2003 = qdd_line(2003, 1, {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}) + "\n" +
                                   qdd_line(2003, 2, {1, 2, 3, 4, 5}, {10, 29, 12, 13, 14}) + "\n" +
                                   qdd_years(2003, 2003).substr(41 * 3);
  const fixture rows[] = {
      {"a day that does not exist",
       {jan_2001},
       good + bad_day_2003,
       "qdd-bad-day",
       {"qdd.txt:15: warning: D-day 2 is 29, no day of FEB 2003: tovira would stop on a file of "
        "2003 (no valid Q-days and D-days for FEB 2003)"},
       {"missing-days"}},
      {"months out of order",
       {jan_2001},
       good + qdd_years(2002, 2002, "\n", 3) +
           qdd_line(2002, 3, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}) + "\n",
       "qdd-months",
       {"qdd.txt:17: warning: month 4 of 2002 where MAR 2002 should follow: tovira would stop on "
        "a file of 2002 (no valid Q-days and D-days for MAR 2002)"},
       {"missing-days"}},
      {"a year without January, and one that ends early",
       {},
       qdd_years(2001, 2001, "\n", 1) + qdd_years(2002, 2002, "\n", 12),
       "qdd-months",
       {"qdd.txt:2: warning: the rows of 2001 begin with month 2, not with JAN: tovira would stop "
        "on a file of 2001 (no valid Q-days and D-days for JAN 2001)",
        "qdd.txt:24: warning: the rows of 2002 end with NOV 2002, before DEC: tovira would stop "
        "on a file of 2002 (no valid Q-days and D-days for DEC 2002)"}},
      {"a year's rows twice",
       {jan_2001},
       good + rows_2002 + good.substr(41 * 5, 41),
       "qdd-unused-row",
       {"qdd.txt:26: warning: row of month 5 of 2001 is never used: the months of 2001 are "
        "lines 2-13"},
       {"missing-days"}},
      {"a year a file needs has its error there, not here",
       {jan_2001},
       qdd_years(2001, 2001, "\n", 6),
       "qdd-months",
       {},
       {"missing-days", "qdd-year"}},
  };
  for (const fixture& f : rows) expect_findings(f);
}

// A clean year of seven elements gives nothing to say, and neither does a
// QDD file that covers it.
TEST(ArchiveCheck, ACompleteYearGivesNoFinding) {
  // Month lengths of a common year, which fits 2001, the default year of rec().
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<std::string> lines;
  for (char e : std::string("XYZFHDI")) {
    // Seven elements with 365 records each; a single day left out would already give a
    // missing-days finding.
    for (int m = 1; m <= 12; ++m) lines = lines + days(e, m, 1, month_days[m - 1]);
  }
  // The QDD text also covers 2000 and 2002, so this run shows too that complete years no file
  // needs are not reported.
  const result r = check({text_of(lines)}, qdd_years(2000, 2002));
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(r.found.empty()) << tovira::finding_text(r.found.front());
  // The WDC text and the QDD text, which counts as a file as well.
  EXPECT_EQ(r.totals.files, 2u);
  // The counts are unsigned, so a sum of zero means that each of the three is zero.
  EXPECT_EQ(r.totals.warnings + r.totals.errors + r.totals.files_with_errors, 0u);
}

// The findings of a file come in the order of their lines, those without a
// line after them, and each file counts once.
TEST(ArchiveCheck, FindingsOfAFileComeInLineOrder) {
  std::vector<std::string> lines = days('X', 1, 1, 10);
  // The lines are damaged in the order 8, 3, 5, and with three different kinds of finding, so the
  // order expected below has to come from the line numbers.
  lines[7] = lines[7].substr(0, 50);
  lines[2] = rec('X', 1, 3, 2002);
  lines[4] = with_hour(lines[4], 1, "ab  ");
  const result r = check({text_of(lines), ""}, year_2001);
  std::vector<std::string> where;
  for (const finding& f : r.found) where.push_back(f.file + ":" + std::to_string(f.line));
  EXPECT_EQ(where, (std::vector<std::string>{name + ":3", name + ":5", name + ":8", name + ":0",
                                             name + "2:0"}));
  EXPECT_EQ(r.totals.files, 3u);
  EXPECT_EQ(r.totals.files_with_errors, 2u);
  EXPECT_EQ(r.totals.errors, 2u);
  EXPECT_EQ(r.totals.warnings, 3u);
}

// --- the forms of a finding ---------------------------------------------------------------

tovira::finding make(std::string file, size_t line, tovira::finding_kind kind, std::string text) {
  // No severity is passed: the words "error" and "warning" in the tests below follow from the kind
  // alone.
  return tovira::make_finding(std::move(file), line, kind, std::move(text));
}

TEST(FindingText, LikeACompiler) {
  tovira::finding f =
      make("a/b.wdc", 12, tovira::finding_kind::short_line, "line has 3 characters");
  EXPECT_EQ(tovira::finding_text(f), "a/b.wdc:12: error: line has 3 characters\n");
  f = make("a/b.wdc", 0, tovira::finding_kind::missing_days, "line has 3 characters");
  EXPECT_EQ(tovira::finding_text(f), "a/b.wdc: warning: line has 3 characters\n");
}

// Pins a name forging a finding: names and quoted bytes reached the terminal raw.
TEST(FindingText, IsOneLineWhateverTheNameOrTheQuotedBytes) {
  struct row {
    std::string file, text, want;
  };
  // Control bytes, DEL and bytes that are not UTF-8 are written as escapes, while a valid "é"
  // stays as it is. A backslash is doubled, so an escape in the output cannot be mistaken for the
  // same characters standing in the name.
  const row rows[] = {
      {"x\nesk1994.wdc:7: error: forged\nz.wdc", "station \"A\rB\"",
       "x\\nesk1994.wdc:7: error: forged\\nz.wdc:3: warning: station \"A\\rB\"\n"},
      {"\x1b[2J\x07.wdc", "hour 1 \"\x1b]0;x\"",
       "\\x1b[2J\\x07.wdc:3: warning: hour 1 \"\\x1b]0;x\"\n"},
      {"caf\xc3\xa9\xff.wdc", "back\\slash \x7f",
       "caf\xc3\xa9\\xff.wdc:3: warning: back\\\\slash \\x7f\n"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::finding_text(make(r.file, 3, tovira::finding_kind::other_station, r.text)),
              r.want);
  }
}

TEST(FindingJson, EscapesEveryStringItWrites) {
  struct row {
    std::string file;
    size_t line;
    std::string want_file;
  };
  const row rows[] = {
      {"plain.wdc", 3, "\"plain.wdc\""},
      {"quote\"back\\slash.wdc", 3, "\"quote\\\"back\\\\slash.wdc\""},
      {"tab\tnew\nline\rcr.wdc", 3, "\"tab\\tnew\\nline\\rcr.wdc\""},
      {"nul\0ctl\x01\x1f\x7f.wdc"s, 3, "\"nul\\u0000ctl\\u0001\\u001f\\u007f.wdc\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.wdc", 3,
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.wdc\""},
      // Not UTF-8: a stray continuation byte, a Latin-1 byte, a cut sequence,
      // an overlong "/", a surrogate and a code point past U+10FFFF.
      {"\x80 \xe9 \xe2\x82 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", 3,
       "\"\\ufffd \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd "
       "\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"end\xe2", 0, "\"end\\ufffd\""},
  };
  for (const row& r : rows) {
    const tovira::finding f = make(r.file, r.line, tovira::finding_kind::bad_day, "say \"x\"");
    const std::string line = r.line > 0 ? std::to_string(r.line) : "null";
    EXPECT_EQ(tovira::finding_json(f), "{\"file\":" + r.want_file + ",\"line\":" + line +
                                           ",\"severity\":\"warning\",\"code\":\"bad-day\","
                                           "\"message\":\"say \\\"x\\\"\"}\n")
        << r.want_file;
  }
}

// The message of a JSON line is the text as the text form shows it: bytes
// quoted from a file stay C-style escapes, as readable as on the terminal.
TEST(FindingJson, TheMessageIsTheTextAsTheTextFormShowsIt) {
  // Two layers of escapes meet here: the NUL byte becomes \x00 in the text form, and JSON then
  // doubles that backslash. The "s" suffix keeps the bytes after the NUL in the message.
  const tovira::finding f =
      make("f.wdc", 0, tovira::finding_kind::station_code, "code \"T\0\\\n\xff\xc3\xa9\""s);
  EXPECT_EQ(tovira::finding_text(f), "f.wdc: error: code \"T\\x00\\\\\\n\\xff\xc3\xa9\"\n");
  EXPECT_EQ(tovira::finding_json(f),
            "{\"file\":\"f.wdc\",\"line\":null,\"severity\":\"error\",\"code\":\"station-code\","
            "\"message\":\"code \\\"T\\\\x00\\\\\\\\\\\\n\\\\xff\xc3\xa9\\\"\"}\n");
}

TEST(CheckSummary, CountsAndSaysWhenTheQddChecksAreSkipped) {
  tovira::archive_check run;
  // Set by hand in the order files, files with errors, errors, warnings, as the summary prints
  // them. The ones and zeros check singular and plural: "1 file" and "1 warning", but "0 errors".
  run.totals = {1, 0, 0, 1};
  EXPECT_EQ(tovira::check_summary(run),
            "tovira-check: 1 file checked, 0 with errors; 0 errors, 1 warning; QDD checks skipped "
            "(no QDD file)\n");
  // This comes before the totals are set a second time, so that anything it counts is overwritten
  // and the summary shows exactly the numbers given.
  tovira::use_qdd_text(run, "q.txt", year_2001);
  run.totals = {5, 2, 3, 7};
  EXPECT_EQ(tovira::check_summary(run),
            "tovira-check: 5 files checked, 2 with errors; 3 errors, 7 warnings\n");
}

// Every kind has one code, unique and short and stable in form, and the
// errors come first.
TEST(FindingKinds, CodesAreUniqueAndErrorsComeFirst) {
  std::set<std::string_view> seen;
  bool warnings = false;
  for (const tovira::finding_kind_row& k : tovira::finding_kinds) {
    // The insertion reports false when the code is already in the set, that is, when two rows
    // share it.
    EXPECT_TRUE(seen.insert(k.code).second) << k.code;
    EXPECT_EQ(k.code.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string_view::npos);
    // Stays true from the first warning row on, so an error row anywhere after it fails the next
    // check.
    if (k.level == tovira::severity::warning) warnings = true;
    EXPECT_FALSE(warnings && k.level == tovira::severity::error) << k.code;
    // Compares addresses, not contents: looking a kind up must lead back to this very row. If two
    // rows had the same kind, one of them would fail here.
    EXPECT_EQ(&tovira::kind_row(k.kind), &k) << k.code;
  }
}

// The words of a roff line as the manual shows them: the arguments of a
// font macro (.B, .I: separated by spaces; .BR, .IR, ...: alternating fonts,
// joined), quotes removed; "\-" is "-".
std::string deroff(const std::string& line) {
  std::string text = line;
  // Erasing the backslash leaves the "-" at the same place, so the search can go on from there
  // without skipping anything.
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    text.erase(at, 1);
  }
  // Lines that do not begin with a dot are plain text and need no further work.
  if (text.empty() || text[0] != '.') return text;
  const size_t space = text.find(' ');
  // A macro without arguments shows no words of its own.
  if (space == std::string::npos) return "";
  const std::string macro = text.substr(1, space - 1);
  std::vector<std::string> args;
  // The loop has no step of its own, because the three branches each move `i` on: past a blank,
  // past a closing quote, or to the end of a word.
  for (size_t i = space + 1; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      args.push_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      // At the last word there is no further blank and find() returns npos, which min() turns into
      // the end of the text.
      const size_t end = std::min(text.find(' ', i), text.size());
      args.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  std::string out;
  // The length of the macro name decides: ".B one two" gives "one two", while ".BR name (1)" gives
  // "name(1)".
  for (const std::string& a : args) out += (macro.size() == 1 && !out.empty() ? " " : "") + a;
  return out;
}

// The FINDINGS section of the manual page: per code (a ".TP" and ".B CODE"),
// its text as shown, and whether it is listed under "Errors:".
std::map<std::string, std::pair<std::string, bool>> manual_findings(const std::string& page) {
  std::map<std::string, std::pair<std::string, bool>> out;
  // The page is read line by line with three pieces of state: whether the section is open, which
  // of the two headings came last, and the entry that text is being added to.
  const std::vector<std::string> lines = tovira_test::split(page);
  bool in_section = false, errors = false;
  // Points into a value of `out`. It stays valid while further codes are added, because a std::map
  // does not move its elements.
  std::string* entry = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // The section that counts is headed DIAGNOSTICS. Any other .SH line closes it, and the lines
    // outside it are passed over.
    if (l.rfind(".SH", 0) == 0) in_section = l == ".SH DIAGNOSTICS";
    if (!in_section) continue;
    if (l == "Errors:" || l == "Warnings:") errors = l == "Errors:";
    // These macros end the current entry, so a paragraph or heading after a .PP is not added to
    // the text of the last code.
    if (l.rfind(".SH", 0) == 0 || l == ".PP" || l == ".TP") entry = nullptr;
    if (l == ".TP" && i + 1 < lines.size() && lines[i + 1].rfind(".B ", 0) == 0) {
      // Moves on to the tag line, so that it is not read again as text. The code is taken as it
      // stands after ".B ", without deroff, so it must be written with a plain "-" on the page to
      // match the table.
      auto& e = out[lines[++i].substr(3)];
      e.second = errors;
      entry = &e.first;
    } else if (entry != nullptr) {
      *entry += (entry->empty() ? "" : " ") + deroff(l);
    }
  }
  return out;
}

// The manual page lists each kind of the table, with its severity and the few
// words of its row, and no other: a new kind cannot go undocumented.
TEST(FindingKinds, TheManualPageListsEveryKindAsTheTableDoes) {
  // TOVIRA_SOURCE_DIR has to be a string literal set by the build, as it is joined to the path at
  // compile time. The page is therefore read from the source tree, wherever the test is run.
  const auto manual =
      manual_findings(tovira_test::read_file(TOVIRA_SOURCE_DIR "/man/tovira-check.1"));
  std::set<std::string> codes;
  for (const tovira::finding_kind_row& k : tovira::finding_kinds) {
    const std::string code(k.code);
    codes.insert(code);
    // Stops the test when a code is not on the page, since at() in the next checks would throw.
    ASSERT_EQ(manual.count(code), 1u) << code;
    // The lines of an entry were joined with single spaces and stripped of font macros, so the
    // words of the row are found even where the page breaks them over two lines.
    EXPECT_NE(manual.at(code).first.find(k.about), std::string::npos)
        << code << ": " << manual.at(code).first;
    EXPECT_EQ(manual.at(code).second, k.level == tovira::severity::error) << code;
  }
  // The other direction: a code that was removed from the table or renamed but still stands on the
  // page fails here.
  for (const auto& [code, entry] : manual) EXPECT_EQ(codes.count(code), 1u) << code;
}

}  // namespace
