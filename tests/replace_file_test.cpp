// Writing a file whole or not at all.
#include "support/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using tovira_test::read_file;
using tovira_test::scratch_dir;
using tovira_test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ReplaceFile, WritesANewFileWithTheUmasksPermissions) {
  scratch_dir dir;
  mode_t old_mask = ::umask(027);
  std::string problem = tovira::replace_file((dir / "new.txt").string(), "bytes\n");
  ::umask(old_mask);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(dir / "new.txt"), "bytes\n");
  EXPECT_EQ(mode_of(dir / "new.txt"), 0640u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.txt"});
}

TEST(ReplaceFile, ReplacesAnEarlierFileAndKeepsItsPermissions) {
  scratch_dir dir;
  write_file(dir / "qdd.txt", "an earlier, longer text\n");
  ASSERT_EQ(::chmod((dir / "qdd.txt").c_str(), 0604), 0);
  EXPECT_EQ(tovira::replace_file((dir / "qdd.txt").string(), "new\n"), "");
  EXPECT_EQ(read_file(dir / "qdd.txt"), "new\n");
  EXPECT_EQ(mode_of(dir / "qdd.txt"), 0604u);
  EXPECT_EQ(tovira::replace_file((dir / "qdd.txt").string(), ""), "");
  EXPECT_EQ(read_file(dir / "qdd.txt"), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"});
}

TEST(ReplaceFile, AFileInTheWorkingFolder) {
  scratch_dir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  std::string problem = tovira::replace_file("plain.txt", "x");
  fs::current_path(before);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(dir / "plain.txt"), "x");
}

TEST(ReplaceFile, AFailureLeavesNoTemporaryFileAndTheEarlierFileWhole) {
  scratch_dir dir;
  fs::create_directories(dir / "taken" / "inner");
  write_file(dir / "taken" / "inner" / "file", "inside\n");
  struct {
    const char* label;
    std::string path, problem;
  } cases[] = {
      {"folder missing", (dir / "none" / "qdd.txt").string(),
       "cannot create a temporary file in " + (dir / "none").string() +
           ": No such file or directory"},
      {"name taken by a folder", (dir / "taken").string(),
       "cannot replace the file: Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tovira::replace_file(c.path, "new\n"), c.problem) << c.label;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken"})) << c.label;
    EXPECT_EQ(read_file(dir / "taken" / "inner" / "file"), "inside\n") << c.label;
  }
}

}  // namespace
