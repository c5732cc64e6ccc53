// The built tovira-qdd: command line, messages and exit statuses, the output
// file written whole or not at all, and the real GFZ lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "gfz_text.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

// The program's own --help: the usage text a wrong command line ends with
// (manual_test holds it to the manual page).
const std::string& usage() {
  // The static runs the program once, at the first call, and keeps its output, so later
  // comparisons use the same text without starting another process.
  static const std::string text = run_program(TOVIRA_QDD_BIN, {"--help"}).out;
  return text;
}

// The QDD file of whole years with the plain days.
std::string plain_qdd(int first, int last) {
  // Both years are included and the header comes once: 2001 to 2002 gives 1 + 24 lines in month
  // order. Tests compare whole files with this text, so a lost, repeated or misplaced month shows
  // up as a difference.
  std::string text = qdd_header + "\n";
  for (int y = first; y <= last; ++y) {
    for (int m = 1; m <= 12; ++m) text += plain_qdd_line(y, m) + "\n";
  }
  return text;
}

// A wrong command line must end with status 2, which sets it apart from the status 1 that bad
// input or a failed write gives. The last case puts an ESC byte in the option: the message must
// show it as the four characters \x1b, not send it raw.
TEST(ToviraQdd, UsageErrorsShowTheUsageText) {
  scratch_dir dir;
  write_file(dir / "a.txt", gfz_months(2001, 1, 2001, 12));
  const std::string a = (dir / "a.txt").string();
  struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "no GFZ_FILE given"},
      {{"-o", (dir / "q.txt").string()}, "no GFZ_FILE given"},
      {{a, "-o"}, "-o needs a QDD_FILE"},
      {{"-o", "", a}, "-o needs a QDD_FILE"},
      {{"-o", (dir / "q.txt").string(), "-o", (dir / "r.txt").string(), a}, "-o given twice"},
      {{"-q", a}, "unknown option -q"},
      {{a, "--output=x"}, "unknown option --output=x"},
      {{"--"}, "no GFZ_FILE given"},
      {{"-\x1b[2J", a}, "unknown option -\\x1b[2J"},
  };
  for (const auto& c : cases) {
    run_result r = run_tovira_qdd(c.args);
    EXPECT_EQ(r.status, 2) << c.problem;
    EXPECT_EQ(r.out, "") << c.problem;
    // The whole of standard error is compared: one line naming the problem, then the usage text,
    // and nothing else.
    EXPECT_EQ(r.err, "tovira-qdd: error: " + c.problem + "\n" + usage()) << c.problem;
  }
  // Some cases name q.txt or r.txt as output. That neither exists afterwards shows that a usage
  // error is found before an output file is made.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(ToviraQdd, WritesTheQddFileToStandardOutputOrToTheNamedFile) {
  scratch_dir dir;
  // Two files, each with months of both years, the second one's first.
  write_file(dir / "b.txt", gfz_months(2002, 7, 2002, 12) + gfz_months(2001, 1, 2001, 6));
  // The leading dash makes this name look like an option, so it has to follow "--" or be written
  // as "./-a.txt". The two files together hold all 24 months, but no order of reading them gives
  // the months in order: the program has to merge and sort.
  write_file(dir / "-a.txt", gfz_months(2001, 7, 2001, 12) + gfz_months(2002, 1, 2002, 6));
  const std::string b = (dir / "b.txt").string();
  // The second argument is shell code run ahead of the program. The cd allows the bare name
  // "-a.txt"; with its folder in front, the name would no longer begin with a dash.
  run_result r = run_tovira_qdd({b, "--", "-a.txt"}, "cd " + shell_quoted(dir.str()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, plain_qdd(2001, 2002));

  // The option is tried with its value apart and ahead of the lists, then joined to its value and
  // between two lists. args[1] differs between the rounds, so it labels a failure.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "q.txt", "b.txt", "./-a.txt"},
        std::vector<std::string>{"b.txt", "-oq.txt", "./-a.txt"}}) {
    // Without this, the second round could pass on the file the first round left. In the first
    // round there is nothing to remove, which fs::remove accepts.
    fs::remove(dir / "q.txt");
    r = run_tovira_qdd(args, "cd " + shell_quoted(dir.str()));
    EXPECT_EQ(r.status, 0) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_EQ(r.err, "") << args[1];
    EXPECT_EQ(read_file(dir / "q.txt"), plain_qdd(2001, 2002)) << args[1];
  }
  // The exact list of names also shows that no temporary file stays behind after a successful
  // write.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"-a.txt", "b.txt", "q.txt"}));
}

// A month may come twice if its days agree. If they differ, neither file is preferred and the run
// fails.
TEST(ToviraQdd, TheSameMonthInTwoFilesIsWrittenOnceOrIsAnError) {
  scratch_dir dir;
  write_file(dir / "a.txt", gfz_months(2001, 1, 2001, 12));
  write_file(dir / "same.txt", gfz_months(2001, 6, 2001, 12));
  std::vector<std::string> other = plain_days;
  // The 15 days are Q1 to Q10 at indexes 0 to 9 and D1 to D5 at 10 to 14, so this changes D5.
  // March has 31 days, so the line is valid by itself and can fail only through the comparison
  // with a.txt.
  other[14] = "31*";
  write_file(dir / "other.txt", gfz_head + gfz_line("Jan", "2001", plain_days) + "\n" +
                                    gfz_line("Mar", "2001", other) + "\n");
  const std::string a = (dir / "a.txt").string();

  // June to December are read first from same.txt and again from a.txt, yet the output has twelve
  // months, once each and in order.
  run_result same = run_tovira_qdd({(dir / "same.txt").string(), a});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.err, "");
  EXPECT_EQ(same.out, plain_qdd(2001, 2001));

  const std::string other_path = (dir / "other.txt").string();
  run_result differ = run_tovira_qdd({"-o", (dir / "q.txt").string(), a, other_path});
  EXPECT_EQ(differ.status, 1);
  EXPECT_EQ(differ.out, "");
  EXPECT_EQ(differ.err,
            other_path + ":6: error: Mar 2001 is given here with other days than at " + a + ":7\n");
  EXPECT_FALSE(fs::exists(dir / "q.txt"));
}

TEST(ToviraQdd, EachErrorEndsWithStatusOneAndWritesNothing) {
  scratch_dir dir;
  fs::create_directories(dir / "folder");
  // Index 2 is Q3, so Q3 becomes 3 with a flag letter. The case that sets Q10 to "3A" then shows
  // that days are compared by number: 3K and 3A count as the same day although their letters
  // differ.
  const std::vector<std::string> flagged = with(plain_days, 2, "3K");
  struct {
    const char* label;
    std::string text, messages;
  } cases[] = {
      {"a month line that does not parse", gfz_head + " Jan 2001  1  2  3\n",
       "in.txt:5: error: Jan 2001 has 3 days instead of 15 (Q1 to Q10, D1 to D5)\n"},
      {"a day its month lacks", gfz_line("Jun", "2001", with(flagged, 12, "31*")) + "\n",
       "in.txt:1: error: D3 of Jun 2001 is 31, but Jun 2001 has 30 days\n"},
      {"a Q-day twice", gfz_line("Jun", "2001", with(flagged, 9, "3A")) + "\n",
       "in.txt:1: error: Q10 of Jun 2001 is 3, as is Q3\n"},
      // Pins: a list cut inside its last day gave D5 = 2 and exit 0.
      {"a cut last line",
       [] {
         std::string text = gfz_months(2001, 1, 2001, 12);  // ends "24\n\n"
         text.resize(text.size() - 3);
         return text;
       }(),
       "in.txt:17: error: the last line has no line end: the file may be cut short\n"},
      // Pins: a file without month lines replaced the QDD file with its header.
      {"no month line", "Quiet and disturbed days: see the tables.\n",
       "in.txt: error: no month line (a month name, a year and 15 days) in the file\n"},
      {"errors in two lines, and the missing months not looked for",
       gfz_line("Jan", "2001", plain_days) + "\n Feb 01\n Mar\n",
       "in.txt:2: error: \"01\" after \"Feb\" is not a year of four digits\n"
       "in.txt:3: error: no year after \"Mar\"\n"},
  };
  for (const auto& c : cases) {
    write_file(dir / "in.txt", c.text);
    // The earlier file is written anew for each case, so a case that damaged it can't affect the
    // next one.
    write_file(dir / "qdd.txt", "earlier\n");
    run_result r = run_tovira_qdd({"-o", "qdd.txt", "in.txt"}, "cd " + shell_quoted(dir.str()));
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(r.err, c.messages) << c.label;
    EXPECT_EQ(read_file(dir / "qdd.txt"), "earlier\n") << c.label;
    // Neither a new output nor a temporary file may remain. The folder is listed because it was
    // made at the start, for the last run of this test.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "in.txt", "qdd.txt"}))
        << c.label;

    // The same input without -o must leave standard output empty too, so the checks have to be
    // finished before the first byte of the QDD text goes out.
    r = run_tovira_qdd({"in.txt"}, "cd " + shell_quoted(dir.str()));
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(r.err, c.messages) << c.label;
  }

  // Both unreadable names are reported in one run: the first failure doesn't stop the program from
  // trying the next list.
  run_result r = run_tovira_qdd({"none.txt", "folder"}, "cd " + shell_quoted(dir.str()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "none.txt: error: cannot be read (missing, unreadable or a folder)\n"
            "folder: error: cannot be read (missing, unreadable or a folder)\n");
}

TEST(ToviraQdd, WarningsStillWriteTheFile) {
  scratch_dir dir;
  // March 2001 to November 2002 leaves a gap at both ends, at the start of one year and the end of
  // the other. Each gap is reported at the month line next to it, and the months that are there
  // are still written.
  write_file(dir / "late.txt", gfz_months(2001, 3, 2002, 11));
  // A list without month lines is only a warning here because late.txt supplies months. When it is
  // the sole input, the same finding is an error, as the test before this one shows.
  write_file(dir / "notes.txt", "Quiet and disturbed days: see the tables.\n");
  run_result r =
      run_tovira_qdd({"-o", "qdd.txt", "notes.txt", "late.txt"}, "cd " + shell_quoted(dir.str()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "notes.txt: warning: no month line (a month name, a year and 15 days) in the file\n"
            "late.txt:5: warning: Jan 2001 to Feb 2001 are missing before Mar 2001 here; tovira "
            "will refuse the year 2001\n"
            "late.txt:28: warning: Dec 2002 is missing after Nov 2002 here; tovira will refuse "
            "the year 2002\n");
  std::vector<std::string> lines = read_lines(dir / "qdd.txt");
  // One header, ten months of 2001 and eleven of 2002. This is an ASSERT because the next lines
  // index into the vector and would read past its end if it were short.
  ASSERT_EQ(lines.size(), 1u + 10 + 11);
  EXPECT_EQ(lines[1], plain_qdd_line(2001, 3));
  EXPECT_EQ(lines.back(), plain_qdd_line(2002, 11));
}

TEST(ToviraQdd, AFailedWriteLeavesTheEarlierFileWhole) {
  scratch_dir dir;
  // 13 times 41 is 533 bytes, just over the 512 that the limit below allows, so the write fails
  // near its end, when most of the text is already out.
  write_file(dir / "in.txt", gfz_months(2001, 1, 2001, 12));  // 13 lines of 41 bytes
  fs::create_directories(dir / "taken.txt");
  struct {
    const char* label;
    std::string prefix, output, message;
  } cases[] = {
      // The file size limit is counted in blocks of 512 bytes.
      {"file size limit", "ulimit -f 1", "qdd.txt",
       "qdd.txt: error: cannot write: File too large\n"},
      {"name taken by a folder", "", "taken.txt",
       "taken.txt: error: cannot write: a folder, not a regular file\n"},
      {"folder missing", "", "none/qdd.txt",
       "none/qdd.txt: error: cannot create a temporary file in none: No such file or directory\n"},
  };
  // The earlier text must survive even when the failure comes partway through writing, so the new
  // text can't be written straight over the old file. For the size limit, status 1 with a message
  // also means that the signal SIGXFSZ, which by default ends the process, must not end this run.
  for (const auto& c : cases) {
    write_file(dir / "qdd.txt", "earlier\n");
    std::string prefix = "cd " + shell_quoted(dir.str());
    // The limit is set in the shell that starts the program, so the program inherits it.
    if (!c.prefix.empty()) prefix += "; " + c.prefix;
    run_result r = run_tovira_qdd({"-o", c.output, "in.txt"}, prefix);
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(r.err, c.message) << c.label;
    EXPECT_EQ(read_file(dir / "qdd.txt"), "earlier\n") << c.label;
    // This rules out a partial temporary file left after the failure, and a folder "none" made to
    // satisfy the third case.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "qdd.txt", "taken.txt"}))
        << c.label;
  }
}

TEST(ToviraQdd, KeepsTheEarlierFilesPermissionsOrGivesTheUmasks) {
  scratch_dir dir;
  write_file(dir / "in.txt", gfz_months(2001, 1, 2001, 12));
  write_file(dir / "old.txt", "earlier\n");
  // The mode is set by chmod because the umask would affect a mode given at creation. 0604 is
  // chosen so that umask 077 would change it, to 0600: if the others' read bit is still there
  // after the run, the old mode was carried over.
  ASSERT_EQ(::chmod((dir / "old.txt").c_str(), 0604), 0);
  const std::string prefix = "cd " + shell_quoted(dir.str()) + "; umask 077";
  EXPECT_EQ(run_tovira_qdd({"-o", "old.txt", "in.txt"}, prefix).status, 0);
  EXPECT_EQ(run_tovira_qdd({"-o", "new.txt", "in.txt"}, prefix).status, 0);
  struct stat info;
  ASSERT_EQ(::stat((dir / "old.txt").c_str(), &info), 0);
  // The mask 07777 drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  ASSERT_EQ(::stat((dir / "new.txt").c_str(), &info), 0);
  // A new file starts from 0666, and umask 077 takes away the bits of group and others, which
  // leaves 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(dir / "old.txt"), plain_qdd(2001, 2001));
}

TEST(ToviraQdd, AStandardOutputThatCannotBeWrittenIsAnError) {
  // On Linux each write to /dev/full fails with "No space left on device", which gives a full disk
  // without filling one. Systems that lack it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  scratch_dir dir;
  write_file(dir / "in.txt", gfz_months(2001, 1, 2001, 12));
  // The command is put together by hand because standard output has to go to the device, not to
  // where run_tovira_qdd collects it.
  const std::string command = shell_quoted(TOVIRA_QDD_BIN) + " " +
                              shell_quoted((dir / "in.txt").string()) + " >/dev/full 2>" +
                              shell_quoted((dir / "err").string());
  EXPECT_EQ(shell_status(command), 1);
  EXPECT_EQ(read_file(dir / "err"),
            "tovira-qdd: error: cannot write to standard output: No space left on device\n");
}

// Pins: with standard output closed, the QDD file was lost and the run said 0.
TEST(ToviraQdd, AStandardOutputClosedAtStartIsAnError) {
  scratch_dir dir;
  write_file(dir / "in.txt", gfz_months(2001, 1, 2001, 12));
  const std::string run = "cd " + shell_quoted(dir.str()) + "; " + shell_quoted(TOVIRA_QDD_BIN);
  // ">&-" closes descriptor 1 before the program starts. A newly opened file gets the lowest free
  // descriptor, so an input or output file could then become descriptor 1 and take what is meant
  // for standard output.
  EXPECT_EQ(shell_status(run + " in.txt >&- 2>err"), 1);
  EXPECT_EQ(read_file(dir / "err"), "tovira-qdd: error: standard output is closed\n");
  // With -o, standard output is not needed.
  EXPECT_EQ(shell_status(run + " -o q.txt in.txt >&- 2>err"), 0);
  EXPECT_EQ(read_file(dir / "err"), "");
  // The file must be complete even though descriptor 1 was free for the program's own files to
  // take.
  EXPECT_EQ(read_file(dir / "q.txt"), plain_qdd(2001, 2001));
}

// Pins: a GFZ list's ESC and BEL bytes and a file name's line end reached
// the terminal raw, and the name could forge a message line.
TEST(ToviraQdd, AHostileNameAndHostileBytesReachNoTerminalRaw) {
  scratch_dir dir;
  // Printed raw, the line end in this name would start a new terminal line that reads like a
  // message about another file. The ESC near the end would reach the terminal as a control byte.
  const std::string name = "x\nesk1994.wdc:7: error: forged\nz\x1b.txt";
  write_file(dir / name, gfz_line("Jan", "2001", with(plain_days, 0, "\x1b]0;owned\a")) + "\n" +
                             " Feb 20\a1\n");
  run_result r = run_tovira_qdd({name, "-o", "q\x1b.txt"}, "cd " + shell_quoted(dir.str()));
  // The name as messages must show it: the line end as \n and ESC as \x1b, each spelled out in
  // printable characters, so one message stays on one line.
  const std::string shown = "x\\nesk1994.wdc:7: error: forged\\nz\\x1b.txt";
  EXPECT_EQ(r.status, 1);
  // Bytes from inside the list are escaped as well, not just the name. BEL comes out as \x07. Both
  // bad lines are reported, each with the escaped name in front.
  EXPECT_EQ(r.err, shown +
                       ":1: error: Q1 of Jan 2001 is \"\\x1b]0;owned\\x07\", not a day (one or "
                       "two digits, then A, K or * at most)\n" +
                       shown +
                       ":2: error: \"20\\x071\" after \"Feb\" is not a year of four digits\n");
  // The list is now valid, so the run gets as far as writing. A folder already has the output
  // name, which brings that name, ESC included, into an error message.
  write_file(dir / name, gfz_months(2001, 1, 2001, 12));
  fs::create_directories(dir / "q\x1b.txt");
  r = run_tovira_qdd({name, "-o", "q\x1b.txt"}, "cd " + shell_quoted(dir.str()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "q\\x1b.txt: error: cannot write: a folder, not a regular file\n");
}

// Pins: a list over the size limit was "cannot be read".
TEST(ToviraQdd, AListOverTheLimitIsNamedSo) {
  scratch_dir dir;
  write_file(dir / "big.txt", "");
  // One byte over the limit: 64 times 1,048,576 is 67,108,864, plus 1. resize_file needs an
  // existing file, hence the empty one before it, and it extends the file without the test having
  // to write that much data.
  fs::resize_file(dir / "big.txt", (std::uintmax_t{64} << 20) + 1);
  run_result r = run_tovira_qdd({"big.txt"}, "cd " + shell_quoted(dir.str()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "big.txt: error: larger than 64 MiB\n");
}

// Pins: -o onto a FIFO or device made it a regular file, -o onto a link
// replaced the link, and a 250-byte name could not be written.
TEST(ToviraQdd, OutputOntoOtherKindsIsRefusedAndALinkIsFollowed) {
  scratch_dir dir;
  write_file(dir / "in.txt", gfz_months(2001, 1, 2001, 12));
  // Opening a FIFO for writing waits until a reader opens it, and there is none here. The program
  // has to look at the kind of file first, or this run would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Making a device node can fail, for example without the privilege for it. The device case and
  // its name in the expected listing are then left out.
  const bool device_made = make_null_device(dir / "null");
  const std::string cd = "cd " + shell_quoted(dir.str());
  struct {
    std::string output, message;
    fs::file_type type;
  } refused[] = {
      {"fifo", "fifo: error: cannot write: a FIFO, not a regular file\n", fs::file_type::fifo},
      {"null", "null: error: cannot write: a character device, not a regular file\n",
       fs::file_type::character},
  };
  for (const auto& c : refused) {
    if (c.type == fs::file_type::character && !device_made) continue;
    run_result r = run_tovira_qdd({"-o", c.output, "in.txt"}, cd);
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, c.message) << c.output;
    // The kind is checked afterwards because renaming a finished file onto the name would replace
    // the FIFO or device with a regular file.
    EXPECT_EQ(fs::status(dir / c.output).type(), c.type) << c.output;
  }
  std::vector<std::string> left = {"fifo", "in.txt"};
  if (device_made) left.push_back("null");
  EXPECT_EQ(names_in(dir.path()), left);

  write_file(dir / "kept" / "qdd.txt", "earlier\n");
  // The target is relative to the folder that holds the link, so the output belongs in kept, one
  // folder below the link.
  fs::create_symlink("kept/qdd.txt", dir / "link");
  run_result r = run_tovira_qdd({"-o", "link", "in.txt"}, cd);
  EXPECT_EQ(r.status, 0) << r.err;
  // The link must still be a link with the same target. The new text has to be in the file it
  // points to, with no temporary file left beside that file.
  EXPECT_EQ(fs::read_symlink(dir / "link"), "kept/qdd.txt");
  EXPECT_EQ(read_file(dir / "kept" / "qdd.txt"), plain_qdd(2001, 2001));
  EXPECT_EQ(names_in(dir / "kept"), std::vector<std::string>{"qdd.txt"});

  // Common file systems allow 255 bytes in a name. 250 is valid but leaves room for five more, so
  // a temporary name made by adding a longer ending to this one could not be created.
  const std::string long_name(250, 'q');
  r = run_tovira_qdd({"-o", long_name, "in.txt"}, cd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / long_name), plain_qdd(2001, 2001));
}

// The twelve published lists, in any order, give the data lines of the QDD
// file made from them before, and tovira writes the same reports with either.
// Pins: -o /dev/stdout with >>log.txt replaced log.txt by the QDD file, its
// earlier lines lost; -o /dev/fd/3 with 3>>f did the same to f, and with the
// descriptor on a deleted file it made a file named "gone.txt (deleted)".
TEST(ToviraQdd, OutputIntoTheDescriptorFoldersIsStandardOutputOrRefused) {
  scratch_dir dir;
  write_file(dir / "in.txt", gfz_months(2001, 1, 2001, 12));
  // This link has an ordinary name but leads into the descriptor folder, so looking at the text of
  // the argument is not enough: the link has to be followed before the output is judged.
  fs::create_symlink("/dev/fd/3", dir / "to3");
  const std::string refused =
      ": error: cannot write: it leads into /proc/self/fd or /dev/fd, which name open files, not "
      "files by their names\n";
  // before runs in the shell ahead of the program, and descriptors opened there with exec are
  // inherited by it. after adds redirections to the program's own command. Names that mean
  // descriptor 1 are written as standard output; those for other descriptors are refused, standard
  // error included.
  struct {
    std::string output;
    std::string before, after;  // shell around the run: descriptors opened
    bool to_stdout;
  } cases[] = {
      {"-", "", "", true},
      {"/dev/stdout", "", "", true},
      {"/dev/fd/1", "", "", true},
      {"/proc/self/fd/1", "", "", true},
      {"/dev/fd/3", "", " 3>>f.txt", false},
      {"/proc/self/fd/3", "", " 3>>f.txt", false},
      {"/dev/stderr", "", "", false},
      {"to3", "", " 3>>f.txt", false},
      // Descriptor 3 stays open on a file whose name is gone.
      {"/dev/fd/3", "exec 3>gone.txt; rm gone.txt; ", "", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.before + c.output + c.after;
    write_file(dir / "log.txt", "earlier\n");
    write_file(dir / "f.txt", "earlier\n");
    // Standard output is opened with >> so that log.txt shows whether the text was appended to its
    // earlier line or took the place of the file.
    const std::string command = "cd " + shell_quoted(dir.str()) + "; " + c.before +
                                shell_quoted(TOVIRA_QDD_BIN) + " -o " + shell_quoted(c.output) +
                                " in.txt >>log.txt 2>err" + c.after;
    const int status = shell_status(command);
    if (c.to_stdout) {
      EXPECT_EQ(status, 0) << label;
      EXPECT_EQ(read_file(dir / "err"), "") << label;
      EXPECT_EQ(read_file(dir / "log.txt"), "earlier\n" + plain_qdd(2001, 2001)) << label;
    } else {
      EXPECT_EQ(status, 1) << label;
      // The message begins with the output as it was given, so for the link it says to3, not the
      // path it leads to.
      EXPECT_EQ(read_file(dir / "err"), c.output + refused) << label;
      EXPECT_EQ(read_file(dir / "log.txt"), "earlier\n") << label;
    }
    EXPECT_EQ(read_file(dir / "f.txt"), "earlier\n") << label;
    // The exact listing shows that no output became a file of its own, such as one named "-" or
    // one named after the deleted gone.txt.
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"err", "f.txt", "in.txt", "log.txt", "to3"}))
        << label;
  }
}

// Runs where the real data is at hand. It converts the published lists, compares the result with
// the existing QDD file, then gives both files to tovira and compares the reports.
TEST(QddToolRealData, TheGfzListsGiveTheRealQddFile) {
  TOVIRA_NEEDS_REAL_DATA();
  const std::string real = shared_data();
  std::vector<std::string> lists;
  for (const auto& entry : fs::directory_iterator(real + "/gfz")) lists.push_back(entry.path());
  ASSERT_EQ(lists.size(), 12u);
  // A folder is listed in no fixed order. Sorting and then reversing gives the same order on each
  // machine, and one that runs backwards by name, so the output can't be right just because the
  // lists came in order.
  std::sort(lists.begin(), lists.end());
  std::reverse(lists.begin(), lists.end());

  scratch_dir dir;
  const std::string converted = (dir / "qdd.txt").string();
  std::vector<std::string> args = {"-o", converted};
  args.insert(args.end(), lists.begin(), lists.end());
  run_result r = run_tovira_qdd(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The exact text allows one warning in all: apart from December 2022 the lists may show no gap
  // or conflict.
  EXPECT_EQ(r.err, real +
                       "/gfz/qdrecent_2022-01_to_2022-11.txt:16: warning: Dec 2022 is missing "
                       "after Nov 2022 here; tovira will refuse the year 2022\n");
  std::vector<std::string> got = read_lines(converted);
  std::vector<std::string> want = read_lines(real + "/qdd.txt");
  ASSERT_FALSE(got.empty());
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got.front(), qdd_header);
  // The first lines are left out because the two files may have different headers; the converted
  // one is checked separately above. The ASSERTs before this make begin() + 1 valid.
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
            std::vector<std::string>(want.begin() + 1, want.end()));

  fs::create_directories(dir / "with-converted");
  fs::create_directories(dir / "with-published");
  // The two runs differ in the QDD file and in the output folder. Separate folders keep the second
  // run from overwriting the first one's reports.
  run_result a = run_tovira({real + "/wdc", (dir / "with-converted").string(), converted});
  run_result b = run_tovira({real + "/wdc", (dir / "with-published").string(), real + "/qdd.txt"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  // The messages are compared with each other, not with a fixed text: what matters is that tovira
  // finds the same things to say about both files.
  EXPECT_EQ(a.err, b.err);
  std::vector<std::string> reports = names_in(dir / "with-published");
  EXPECT_EQ(reports.size(), 24u);
  // The lists of names must agree before the contents are compared, because the loop goes through
  // the names of one folder and would not notice an extra report in the other.
  EXPECT_EQ(names_in(dir / "with-converted"), reports);
  for (const std::string& name : reports) {
    EXPECT_EQ(read_file(dir / "with-converted" / name), read_file(dir / "with-published" / name))
        << name;
  }
}

}  // namespace
