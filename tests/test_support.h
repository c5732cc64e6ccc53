// Helpers shared by the tests: scratch folders, small files, folder listings,
// running the built programs and capturing what a fatal path writes. The
// builders of WDC and QDD text, the tool's message texts and the quit hook
// live in headers of their own, which the fuzz build shares.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "qdd_text.h"
#include "quit_hook.h"
#include "wdc_text.h"

namespace tovira_test {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "tovira-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~scratch_dir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in `dir`, sorted: what a folder holds, whatever order it lists.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The names in `dir` other than "." and "..", in the order readdir gives
// them, which is the order of tovira's file turns.
inline std::vector<std::string> listed_names(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    ADD_FAILURE() << "cannot list " << dir;
    return names;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// A character device at `path` like /dev/null (only root may make one, and
// not in every container); false when none could be made. A test aims at it
// rather than at /dev/null, which a fault would replace for the machine.
inline bool make_null_device(const fs::path& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// The lines as the WDC readers take them: views of `lines`, which must
// outlive them.
inline std::vector<std::string_view> views(const std::vector<std::string>& lines) {
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string shell_quoted(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

// Runs `command` in /bin/sh; its exit status, or 128 + the signal that ended it.
inline int shell_status(const std::string& command) {
  const int raw = std::system(("/bin/sh -c " + shell_quoted(command)).c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Runs the built program `binary` with `args`, capturing both streams.
// `shell_prefix` runs in the same shell first (a ulimit, for instance).
// With `one_log`, both streams go to `out`, as with 2>&1 into a file.
inline run_result run_program(const std::string& binary, const std::vector<std::string>& args,
                              const std::string& shell_prefix = "", bool one_log = false) {
  scratch_dir streams;
  std::string command;
  if (!shell_prefix.empty()) command.append(shell_prefix).append("; ");
  command.append(shell_quoted(binary));
  for (const std::string& a : args) command.append(" ").append(shell_quoted(a));
  command.append(" >").append(shell_quoted((streams / "out").string()));
  if (one_log) {
    command.append(" 2>&1");
  } else {
    command.append(" 2>").append(shell_quoted((streams / "err").string()));
  }
  run_result r;
  r.status = shell_status(command);
  r.out = read_file(streams / "out");
  r.err = read_file(streams / "err");
  return r;
}

// Runs the built tovira, as run_program does.
inline run_result run_tovira(const std::vector<std::string>& args,
                             const std::string& shell_prefix = "", bool one_log = false) {
  return run_program(TOVIRA_BIN, args, shell_prefix, one_log);
}

inline run_result run_tovira_qdd(const std::vector<std::string>& args,
                                 const std::string& shell_prefix = "") {
  return run_program(TOVIRA_QDD_BIN, args, shell_prefix);
}

// The folders and files of a run of tovira or tovira-plot: WDC_DIR wdc/ and OUT_DIR out/,
// both empty, and QDD_FILE qdd.txt with the plain days of `first_year` to
// `last_year`, in a scratch folder of their own.
struct run_tree {
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::path out = dir / "out";
  fs::path qdd = dir / "qdd.txt";
  explicit run_tree(int first_year = 2001, int last_year = 2001) {
    fs::create_directories(wdc);
    fs::create_directories(out);
    write_file(qdd, qdd_years(first_year, last_year));
  }
  // The three operands WDC_DIR OUT_DIR QDD_FILE, for tovira and tovira-plot.
  std::vector<std::string> operands() const { return {wdc.string(), out.string(), qdd.string()}; }
  run_result run(const std::string& shell_prefix = "", bool one_log = false) const {
    return run_tovira(operands(), shell_prefix, one_log);
  }
};

// What a call wrote, and whether and how it ended the run.
struct outcome {
  bool quit = false;
  int status = -1;
  std::string out, err;
};

// Runs `run` with the quit hook installed and both streams captured, so that
// a fatal path shows its message instead of ending the test program.
inline outcome capture(const std::function<void()>& run) {
  outcome r;
  scoped_quit_hook hook;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    run();
  } catch (const quit_called& q) {
    r.quit = true;
    r.status = q.status;
  }
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// A death test's pattern that matches exactly `text` on standard error.
inline std::string whole_stream(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?|^$").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// The shared folder of real observatory data: ../shared/data/real beside
// the clone, or under TOVIRA_SHARED_DIR when the environment names one.
inline fs::path real_data_path() {
  const char* shared = std::getenv("TOVIRA_SHARED_DIR");
  const fs::path root = shared != nullptr && *shared != '\0' ? fs::path(shared) : TOVIRA_SHARED_DIR;
  return root / "data" / "real";
}

// The shared folder of real observatory data, or "" when it is absent. A
// test reads it only after TOVIRA_NEEDS_REAL_DATA().
inline std::string shared_data() {
  const fs::path real = real_data_path();
  return fs::is_directory(real) ? real.string() : std::string();
}

// True on CI (CI=true), where ../shared always lies beside the clone.
inline bool on_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace tovira_test

// Ends a test that reads the real data when that data is absent: a skip on
// a developer's machine, a failure on CI, so that the real-data tests cannot
// stop running there unseen.
#define TOVIRA_NEEDS_REAL_DATA()                                                            \
  do {                                                                                      \
    if (!tovira_test::shared_data().empty()) break;                                         \
    if (tovira_test::on_ci()) FAIL() << "no " << tovira_test::real_data_path() << " on CI"; \
    GTEST_SKIP() << "no " << tovira_test::real_data_path();                                 \
  } while (false)
