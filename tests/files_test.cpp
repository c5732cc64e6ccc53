// The WDC folder scan and the loading of files.
#include "input/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;
using tovira_test::scratch_dir;
using tovira_test::write_file;
using tovira_test::fs::path;

// EXPECT_EXIT takes such a string as a regular expression and looks for it in the standard error
// of the child process, so these two patterns serve the death tests below.
const std::string wdc_folder_error = tovira_test::whole_stream(tovira_test::folder_open_error);
const std::string wdc_file_error = tovira_test::whole_stream(tovira_test::file_open_error);

// The names of `dir` in the order readdir gives them, keeping those in `keep`.
std::vector<std::string> directory_order(const path& dir, const std::vector<std::string>& keep) {
  std::vector<std::string> names;
  for (const std::string& name : tovira_test::listed_names(dir)) {
    // `keep` is used as a set: its order has no effect, and a name in it that listed_names did not
    // return is left out without a word.
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) names.push_back(name);
  }
  return names;
}

// The rows fix the name rule from both sides. The ending is "wdc" or "WDC" in one case throughout,
// needs no dot, and must follow at least one more character than ".wdc" has: "1.wdc" (five
// characters) is listed, ".wdc" and "xwdc" (four) are not.
TEST(ReadDir, ListsTheNamesEndingInWdcInDirectoryOrder) {
  struct row {
    const char* name;
    bool listed;
  };
  // Several names differ only in case, so the table needs a file system that tells case apart;
  // elsewhere they would fall together into one entry.
  const row rows[] = {
      {"a.wdc", true},     {"ABC.WDC", true},  {"abcwdc", true},   {"x2001.wdc", true},
      {"abc.WDC", true},   {"ABC.wdc", true},  {"1.wdc", true},    {".wdc", false},
      {"xwdc", false},     {"abc.Wdc", false}, {"abc.wdC", false}, {"abc.wdc.bak", false},
      {"abc.wdc~", false}, {"abc.txt", false}, {"wdc", false},     {"a.wd", false},
  };
  scratch_dir dir;
  std::vector<std::string> expected;
  for (const row& r : rows) {
    write_file(dir / r.name, "");
    if (r.listed) expected.push_back(r.name);
  }
  // Entries are not told apart by type: a sub-folder is listed like a file,
  // and what it holds is not looked at.
  tovira_test::fs::create_directories(dir / "subwdc");
  write_file(dir / "subwdc" / "inner.wdc", "");
  expected.push_back("subwdc");

  EXPECT_EQ(tovira::read_dir(dir.str() + "/"), directory_order(dir.path(), expected));
  // The comparison above rests on listed_names for its expected order. This one checks the set of
  // names against the table alone, so an entry that both scans missed would still show.
  std::vector<std::string> listed = tovira::read_dir(dir.str() + "/");
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST(ReadDir, AFolderWithoutWdcNamesGivesAnEmptyList) {
  scratch_dir dir;
  // An unrelated file keeps the folder from being empty, so the empty list comes from the name
  // rule.
  write_file(dir / "notes.txt", "");
  EXPECT_EQ(tovira::read_dir(dir.str() + "/"), std::vector<std::string>{});
}

// Pins: a WDC folder that could not be opened was an empty run that said 0.
TEST(ReadDir, AFolderThatCannotBeOpenedEndsTheRun) {
  scratch_dir dir;
  write_file(dir / "plain.wdc", "");
  const std::string missing = (dir / "missing").string() + "/";
  const std::string not_a_folder = (dir / "plain.wdc").string();
  // EXPECT_EXIT runs its statement in a child process, so the exit ends only the child and the
  // second case still runs.
  EXPECT_EXIT(tovira::read_dir(missing), ::testing::ExitedWithCode(1), wdc_folder_error);
  EXPECT_EXIT(tovira::read_dir(not_a_folder), ::testing::ExitedWithCode(1), wdc_folder_error);
}

TEST(ReadDir, AFolderThatMayNotBeReadEndsTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  scratch_dir dir;
  tovira_test::fs::create_directories(dir / "locked");
  // Mode 0 takes away the read permission that listing needs, while the folder itself still
  // exists, unlike the missing path above.
  chmod((dir / "locked").c_str(), 0);
  const std::string locked = (dir / "locked").string() + "/";
  EXPECT_EXIT(tovira::read_dir(locked), ::testing::ExitedWithCode(1), wdc_folder_error);
  chmod((dir / "locked").c_str(), 0700);  // so that the scratch folder can be removed
}

// What cutting `bytes` must give. A text with n line ends has n + 1 lines: "a\nb\n" gives "a", "b"
// and an empty last one, and an empty file is one empty line. A "\r" stays in its line as an
// ordinary byte.
struct split_row {
  std::string bytes;
  std::vector<std::string> lines;
};

// The row with a NUL needs the `s` suffix: a plain literal would end at the NUL when it becomes a
// std::string.
const split_row split_rows[] = {
    {"a\nb\n", {"a", "b", ""}},
    {"a\nb", {"a", "b"}},
    {"\n", {"", ""}},
    {"", {""}},
    {"a\r\nb\r\n", {"a\r", "b\r", ""}},
    {"\n\n", {"", "", ""}},
    {"a\n\nb\n", {"a", "", "b", ""}},
    {"a\0b\n"s, {"a\0b"s, ""}},
    {"\r", {"\r"}},
};

TEST(Read, SplitsTheFileAtEveryLineEnd) {
  scratch_dir dir;
  for (const split_row& r : split_rows) {
    write_file(dir / "f.wdc", r.bytes);
    // The result of read holds the bytes its views point into. As a temporary it lives until the
    // comparison is done; views kept longer would dangle.
    EXPECT_EQ(tovira::read((dir / "f.wdc").c_str()).lines, tovira_test::views(r.lines))
        << ::testing::PrintToString(r.bytes);
  }
}

// The same table with no file in between: a row that fails only in the test above points to the
// loading, not to the cutting.
TEST(Read, SplitLinesCutsTextTheSameWay) {
  for (const split_row& r : split_rows) {
    EXPECT_EQ(tovira::split_lines(r.bytes), r.lines) << ::testing::PrintToString(r.bytes);
    EXPECT_EQ(tovira::split_views(r.bytes), tovira_test::views(r.lines))
        << ::testing::PrintToString(r.bytes);
  }
}

TEST(Read, ALargeFileIsReadWhole) {
  scratch_dir dir;
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    // The number makes each line distinct, so a lost or repeated piece shows, and 0 to 129 letters
    // keep the line ends at uneven distances. The product stays within int (at most 158,372,081),
    // and the file comes to about 1.47 MB.
    lines.push_back(std::to_string(i * 7919) + std::string(i % 130, 'w'));
    bytes += lines.back() + "\n";
  }
  lines.push_back("");
  write_file(dir / "big.wdc", bytes);
  const tovira::text_lines text = tovira::read((dir / "big.wdc").c_str());
  EXPECT_EQ(text.lines, tovira_test::views(lines));
  // Every line is a view into the one buffer that holds the file.
  for (std::string_view line : text.lines) {
    // An empty last line may point just past the buffer's last byte, hence <= on the end. ASSERT
    // stops at the first stray view instead of reporting thousands.
    ASSERT_TRUE(line.data() >= text.bytes->data() &&
                line.data() + line.size() <= text.bytes->data() + text.bytes->size());
  }
}

// A pipe has no size to go by: it is read to its end in growing steps.
TEST(Read, APipeIsReadToItsEnd) {
  scratch_dir dir;
  const path fifo = dir / "pipe.wdc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "line " + std::to_string(i) + "\n";
  // Opening a FIFO for writing waits until a reader opens it, so the writer needs a process of its
  // own.
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    FILE* f = std::fopen(fifo.c_str(), "w");
    if (f == nullptr) _exit(3);
    size_t done = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fclose pushes out what stdio still buffers, so its result counts as much as the byte count.
    // _exit then skips the exit handlers and stream buffers copied from the parent.
    _exit(std::fclose(f) == 0 && done == bytes.size() ? 0 : 4);
  }
  // Reading must come before waitpid: the child cannot get past its fopen until the pipe is opened
  // here.
  const std::optional<std::string> got = tovira::load_file(fifo.c_str(), size_t{1} << 20);
  int status = 0;
  // The child is reaped before the ASSERT below can leave the test.
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, bytes);
}

TEST(Read, AFileThatCannotBeOpenedEndsTheRun) {
  scratch_dir dir;
  const std::string missing = (dir / "gone.wdc").string();
  EXPECT_EXIT(tovira::read(missing.c_str()), ::testing::ExitedWithCode(1), wdc_file_error);
}

// A listed entry can be a folder: it opens, but cannot be read.
TEST(Read, AFolderEndsTheRun) {
  scratch_dir dir;
  tovira_test::fs::create_directories(dir / "xwdc");
  const std::string folder = (dir / "xwdc").string();
  EXPECT_EXIT(tovira::read(folder.c_str()), ::testing::ExitedWithCode(1), wdc_file_error);
  // Where read ends the process, these two hand the failure back as an empty result, so they can
  // be called without a child process.
  EXPECT_FALSE(tovira::load_file(folder.c_str(), size_t{1} << 20).has_value());
  EXPECT_FALSE(tovira::load_regular_file(folder.c_str()).has_value());
}

TEST(Read, AFileThatMayNotBeReadEndsTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  scratch_dir dir;
  write_file(dir / "locked.wdc", "a\n");
  // The file can stay locked: removing it takes permission on its folder, not on the file.
  chmod((dir / "locked.wdc").c_str(), 0);
  const std::string locked = (dir / "locked.wdc").string();
  EXPECT_EXIT(tovira::read(locked.c_str()), ::testing::ExitedWithCode(1), wdc_file_error);
}

}  // namespace

namespace {

// Pins: a file over the limit was told from an unreadable one by nobody, so
// its message named it unreadable.
TEST(Load, TellsAFileOverTheLimitFromAnUnreadableOne) {
  scratch_dir dir;
  write_file(dir / "ten.txt", "0123456789");
  write_file(dir / "sparse.txt", "");
  // Growing an empty file this way leaves a hole, so 1 GiB takes next to no disk space where the
  // file system supports sparse files.
  tovira_test::fs::resize_file(dir / "sparse.txt", std::uintmax_t{1} << 30);
  tovira_test::fs::create_directories(dir / "folder");
  // The limit is inclusive: ten bytes load with a limit of 10 and are refused with 9. /dev/zero
  // has neither a useful size nor an end, so only counting the bytes read can refuse it.
  struct {
    const char* label;
    std::string path;
    size_t limit;
    tovira::load_problem problem;
  } cases[] = {
      {"at the limit", (dir / "ten.txt").string(), 10, tovira::load_problem::none},
      {"one byte over", (dir / "ten.txt").string(), 9, tovira::load_problem::too_large},
      {"a sparse 1 GB file", (dir / "sparse.txt").string(), size_t{64} << 20,
       tovira::load_problem::too_large},
      {"a device that never ends", "/dev/zero", 4096, tovira::load_problem::too_large},
      {"missing", (dir / "gone.txt").string(), 10, tovira::load_problem::unreadable},
      {"a folder", (dir / "folder").string(), 10, tovira::load_problem::unreadable},
  };
  for (const auto& c : cases) {
    const tovira::loaded_file got = tovira::load_file_or_reason(c.path.c_str(), c.limit);
    EXPECT_EQ(got.problem, c.problem) << c.label;
    EXPECT_EQ(static_cast<bool>(got), c.problem == tovira::load_problem::none) << c.label;
    // Only the row at the limit loads, so its ten digits are the one content expected; a refused
    // file must leave `bytes` empty, not partly filled.
    EXPECT_EQ(got.bytes, got ? "0123456789" : "") << c.label;
    // The older form keeps telling neither apart.
    EXPECT_EQ(tovira::load_file(c.path.c_str(), c.limit).has_value(), static_cast<bool>(got))
        << c.label;
  }
  // 64 * 1,048,576 is a whole number of MiB and is named so; 1000 is less than one MiB and is
  // given in bytes.
  EXPECT_EQ(tovira::too_large_text(size_t{64} << 20), "larger than 64 MiB");
  EXPECT_EQ(tovira::too_large_text(1000), "larger than 1000 bytes");
}

}  // namespace
