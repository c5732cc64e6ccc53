// Helpers shared by the tests: scratch folders, small files, WDC records and
// running the built tovira.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qdd_text.h"
#include "support/fatal.h"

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

// A WDC hourly record of exactly 120 characters: station (3), year % 100,
// month, element letter, day, century digits, tabular base and 24 hourly
// fields, each right-aligned in its columns; the daily mean column is 0.
inline std::string wdc_record(const std::string& station, int year, int month, char element,
                              int day, int base, const std::array<int, 24>& hours) {
  char line[200];
  int n = std::snprintf(line, sizeof line, "%-3.3s%02d%02d%c%02d    %02d%4d", station.c_str(),
                        year % 100, month, element, day, year / 100, base);
  for (int h : hours) n += std::snprintf(line + n, sizeof line - n, "%4d", h);
  n += std::snprintf(line + n, sizeof line - n, "%4d", 0);
  return std::string(line, n);
}

inline std::array<int, 24> flat_hours(int value) {
  std::array<int, 24> hours;
  hours.fill(value);
  return hours;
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
  std::string shell("/bin/sh -c ");
  shell.append(shell_quoted(command));
  int raw = std::system(shell.c_str());
  run_result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = read_file(streams / "out");
  r.err = read_file(streams / "err");
  return r;
}

// Runs the built tovira (see run_program).
inline run_result run_tovira(const std::vector<std::string>& args,
                             const std::string& shell_prefix = "", bool one_log = false) {
  return run_program(TOVIRA_BIN, args, shell_prefix, one_log);
}

// Turns the end of the run into an exception, so that a test of a fatal path
// sees the message instead of ending the whole test program.
struct quit_called {
  int status;
};
[[noreturn]] inline void throw_quit(int status) {
  throw quit_called{status};
}

// What a call wrote, and whether and how it ended the run.
struct outcome {
  bool quit = false;
  int status = -1;
  std::string out, err;
};

inline outcome capture(const std::function<void()>& run) {
  outcome r;
  tovira::set_quit_hook(throw_quit);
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
  tovira::set_quit_hook(nullptr);
  return r;
}

inline const std::string banner = "< tovira 1.0, Apr 25, 2024 >";

// The shared folder of real observatory data, or "" when it is absent.
inline std::string shared_data() {
  fs::path real = fs::path(TOVIRA_SHARED_DIR) / "data" / "real";
  return fs::is_directory(real) ? real.string() : std::string();
}

}  // namespace tovira_test
