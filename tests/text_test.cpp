// Text and path helpers, and the fatal-error exit.
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using tovira_test::quit_called;
using tovira_test::scratch_dir;
using tovira_test::throw_quit;

TEST(Text, SpliterGivesTheWordsBetweenWhiteSpace) {
  struct row {
    std::string text;
    std::vector<std::string> words;
  };
  // The s suffix on the NUL row keeps the characters after the NUL, which a plain literal would
  // lose on conversion to std::string.
  const row rows[] = {
      {"  a  b\tc \n", {"a", "b", "c"}},
      {"", {}},
      {" \t\n\v\f\r", {}},
      {"abc", {"abc"}},
      {"a,b;c", {"a,b;c"}},  // only white space separates
      {"\rx\r\ny\r", {"x", "y"}},
      {"a\0b c"s, {"a\0b"s, "c"}},  // NUL is not white space
      {"-1.5 2e3", {"-1.5", "2e3"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::spliter(r.text), r.words) << ::testing::PrintToString(r.text);
  }
}

// A slash is added only when the last character is not one already, so "a//" stays as it is. A
// backslash does not count as a separator, and an empty path becomes "/".
TEST(Text, SlashEndsAPathInOneSlash) {
  struct row {
    const char* path;
    const char* result;
  };
  const row rows[] = {
      {"", "/"},      {"/", "/"},      {"a", "a/"},    {"a/b", "a/b/"},
      {"a//", "a//"}, {"a\\", "a\\/"}, {"/x/", "/x/"}, {" ", " /"},
  };
  for (const row& r : rows) EXPECT_EQ(tovira::slash(r.path), r.result) << r.path;
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty name.
TEST(Text, FnameGivesThePartAfterTheLastSlash) {
  struct row {
    const char* path;
    const char* result;
  };
  const row rows[] = {
      {"a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"}, {"a/", ""}, {"", ""}, {"/c", "c"},
      {"a\\b", "a\\b"},       {"a//b", "b"},      {"/", ""},
  };
  for (const row& r : rows) EXPECT_EQ(tovira::fname(r.path), r.result) << r.path;
}

TEST(Text, FsizeMeasuresTheFileAndLeavesTheStreamAtItsEnd) {
  scratch_dir dir;
  // Includes an empty file and one of 100000 bytes, more than 16 bits can count.
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{120}, size_t{100000}}) {
    tovira_test::write_file(dir / "f", std::string(bytes, 'x'));
    std::ifstream in(dir / "f", std::ios::binary);
    in.get();  // the size does not depend on where the stream stood
    // On the empty file the get above sets the fail state, and a failed stream measures as 0
    // whatever its size. Clearing it keeps the cases alike.
    in.clear();
    EXPECT_EQ(tovira::fsize(in), static_cast<int32_t>(bytes)) << bytes;
    // Reading on yields end of file, which shows that the stream was left behind the last byte.
    EXPECT_EQ(in.get(), std::char_traits<char>::eof()) << bytes;
  }
}

TEST(Text, FsizeOfAFailedStreamIsZero) {
  scratch_dir dir;
  std::ifstream missing(dir / "none");
  EXPECT_EQ(tovira::fsize(missing), 0);

  tovira_test::write_file(dir / "f", std::string(120, 'x'));
  std::ifstream read_past_end(dir / "f", std::ios::binary);
  // One byte more than the file holds, so the read hits the end and sets the fail bit. The
  // expected size is then 0, not 120.
  std::string all(121, '\0');
  read_past_end.read(all.data(), 121);
  ASSERT_TRUE(read_past_end.fail());
  EXPECT_EQ(tovira::fsize(read_past_end), 0);
}

// The whole of standard error is the message and the one line end Err adds.
TEST(Fatal, ErrWritesItsMessageAndOneLineEndAndExitsWithOne) {
  EXPECT_EXIT(tovira::Err("boom"), ::testing::ExitedWithCode(1), "^boom\n$");
  // This message already ends in a line end and Err adds its own, so the expected text closes with
  // two. whole_stream escapes the pattern characters and anchors both ends.
  EXPECT_EXIT(tovira::Err("\n  Error opening QDD file\n"), ::testing::ExitedWithCode(1),
              tovira_test::whole_stream(tovira_test::qdd_open_error));
  EXPECT_EXIT(tovira::Err(""), ::testing::ExitedWithCode(1), "^\n$");
}

TEST(Fatal, QuitEndsWithTheGivenStatusAndWritesNothing) {
  EXPECT_EXIT(tovira::quit(tovira::exit_ok), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(tovira::quit(tovira::exit_usage), ::testing::ExitedWithCode(2), "^$");
}

// The redirection happens inside the death test's child process, so the test program keeps its own
// standard output. The text reaches the file only if the exit path flushes the buffer.
TEST(Fatal, BufferedStandardOutputIsWrittenBeforeTheExit) {
  scratch_dir dir;
  const std::string out = (dir / "out").string();
  EXPECT_EXIT(
      {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::abort();
        std::fputs("pending", stdout);
        tovira::Err("x");
      },
      ::testing::ExitedWithCode(1), "^x\n$");
  EXPECT_EQ(tovira_test::read_file(dir / "out"), "pending");
}

// Runs in the test process itself: the hook throws quit_called in place of exiting, and the
// message must already have been written by then.
TEST(Fatal, AHookReplacesTheExit) {
  tovira::set_quit_hook(throw_quit);
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    tovira::Err("\n  hooked\n");
  } catch (const quit_called& q) {
    status = q.status;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The hook outlives the test unless it is removed, and later death tests need the real exit.
  tovira::set_quit_hook(nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "\n  hooked\n\n");
}

// Were the hook still in place, the child process would throw instead of exiting with status 1.
TEST(Fatal, RemovingTheHookRestoresTheExit) {
  tovira::set_quit_hook(throw_quit);
  tovira::set_quit_hook(nullptr);
  EXPECT_EXIT(tovira::quit(tovira::exit_failure), ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
