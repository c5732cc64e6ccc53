#include "convert/run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/chunks.h"
#include "convert/collect.h"
#include "convert/records.h"
#include "support/console.h"
#include "support/diagnostic.h"
#include "support/fatal.h"
#include "support/replace_file.h"

namespace tovira {

namespace {

constexpr std::string_view program = "tovira-wdc";

bool is_input_name(std::string_view name) {
  return kind_of_name(name) != file_kind::unknown;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The folder that holds `path`: "." for a bare name.
std::string parent_of(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// OUT_DIR is made when missing, but only inside a folder that exists: a
// mistyped path should not become a tree of new folders.
std::vector<diagnostic> out_dir_problems(const std::string& out_dir) {
  if (is_folder(out_dir)) return {};
  if (exists(out_dir)) return {{out_dir, 0, severity::error, "not a folder"}};
  const std::string parent = parent_of(out_dir);
  if (is_folder(parent)) return {};
  return {{parent, 0, severity::error,
           exists(parent) ? std::string("not a folder")
                          : "no such folder (-o makes the last folder of OUT_DIR only)"}};
}

// The counter on a terminal: one line, rewritten, and cleared before any
// message so that messages stay whole lines.
struct progress {
  bool shown = false;
  bool on_line = false;

  void count(size_t done, size_t total) {
    if (!shown) return;
    std::string line = "\r";
    line.append(program).append(": ").append(std::to_string(done)).append("/");
    print_err(line.append(std::to_string(total)).append(" files"));
    on_line = true;
  }
  void say(const std::string& text) {
    if (on_line) print_err("\r\033[K");
    on_line = false;
    print_err(text);
  }
};

struct run_state {
  read_options options;
  std::vector<std::string> files;
  station_years all;
  size_t errors = 0;
  progress shown;

  void say(const std::vector<diagnostic>& messages) {
    for (const diagnostic& d : messages) {
      errors += d.level == severity::error;
      shown.say(diagnostic_line(d));
    }
  }
};

std::string plural(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void read_files(run_state& run) {
  std::vector<diagnostic> messages;
  for (size_t i = 0; i < run.files.size(); ++i) {
    run.shown.count(i + 1, run.files.size());
    collect_file(run.files[i], i, run.all, run.options, messages);
    run.say(messages);
    messages.clear();
  }
  for (const auto& [key, sy] : run.all.years) {
    if (!sy.repeated) continue;
    check_repeats(sy, run.all.spans[key], run.files, run.all, run.options, messages);
    run.say(messages);
    messages.clear();
  }
}

// The station-year's warnings: data that may not be absolute, and hours
// left missing by the 90 % rule.
void year_warnings(run_state& run, const std::string& path, const station_year& sy,
                   const wdc_year& records) {
  std::vector<diagnostic> w;
  if (!sy.data_type.empty()) {
    w.push_back({path, 0, severity::warning,
                 "the data is not definitive (Data Type " + sy.data_type + " at " +
                     sy.data_type_place + "): its values may not be absolute"});
  }
  for (const hours_left_missing& m : records.left_missing) {
    if (m.too_few + m.none == 0) continue;
    const std::string too_few = m.too_few == 1 ? "fewer than 90 % of its values present"
                                               : "fewer than 90 % of their values present";
    const std::string none = m.none == 1 ? "no value present" : "no values present";
    std::string why = m.none == 0      ? too_few
                      : m.too_few == 0 ? none
                                       : std::to_string(m.too_few) + " with " + too_few + ", " +
                                             std::to_string(m.none) + " with " + none;
    w.push_back({path, 0, severity::warning,
                 plural(static_cast<size_t>(m.too_few + m.none), "hour", "hours") + " of " +
                     m.letter + " left missing: " + why});
  }
  run.say(w);
}

}  // namespace

std::vector<std::string> iaga_files(const std::vector<std::string>& paths,
                                    std::vector<std::string>& problems) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (!is_folder(path)) {
      files.push_back(path);
      continue;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      problems.push_back(diagnostic_line(path, 0, severity::error,
                                         std::string("cannot list: ") + std::strerror(errno)));
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      const std::string full = path + (path.ends_with('/') ? "" : "/") + name;
      if (is_input_name(name) && !is_folder(full)) names.push_back(full);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    files.insert(files.end(), names.begin(), names.end());
  }
  return files;
}

std::string wdc_file_name(const std::string& code, int year) {
  std::string name;
  for (char c : code) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return name + std::to_string(year) + ".wdc";
}

namespace {

using year_files = std::vector<std::pair<std::string, wdc_year>>;

void nothing_written(run_state& run, const std::string& read) {
  run.shown.say(std::string(program) + ": " + read + ", " + plural(run.errors, "error", "errors") +
                ", nothing written\n");
}

// The records of every station-year, with its warnings; the sums are
// released as they are used.
year_files year_records(run_state& run, const std::string& out_dir, size_t& without_mean) {
  year_files out;
  for (auto& [key, sy] : run.all.years) {
    const std::string path =
        out_dir + (out_dir.ends_with('/') ? "" : "/") + wdc_file_name(sy.code, sy.year);
    wdc_year records = wdc_year_records(sy);
    if (!records.problem.empty()) {
      run.say({{sy.code + " " + std::to_string(sy.year), 0, severity::error, records.problem}});
    } else if (!records.text.empty()) {
      year_warnings(run, path, sy, records);
      without_mean += static_cast<size_t>(records.hours_without_mean);
      out.emplace_back(path, std::move(records));
    }
    sy = station_year();
  }
  return out;
}

size_t write_years(run_state& run, const std::string& out_dir, const year_files& out) {
  if (!out.empty() && !is_folder(out_dir) && ::mkdir(out_dir.c_str(), 0777) != 0) {
    run.say({{out_dir, 0, severity::error, std::string("cannot make: ") + std::strerror(errno)}});
    return 0;
  }
  size_t written = 0;
  for (const auto& [path, records] : out) {
    const std::string problem = replace_file(path, records.text);
    if (!problem.empty()) {
      run.say({{path, 0, severity::error, problem}});
    } else {
      ++written;
    }
  }
  return written;
}

}  // namespace

int run_wdc(const std::vector<std::string>& paths, const std::string& out_dir, bool from_minutes) {
  run_state run;
  run.options.from_minutes = from_minutes;
  run.shown.shown = err_is_terminal();
  std::vector<std::string> problems;
  run.files = iaga_files(paths, problems);
  for (const std::string& p : problems) run.shown.say(p);
  run.errors += problems.size();
  run.say(out_dir_problems(out_dir));
  read_files(run);
  const std::string read = plural(run.files.size(), "file", "files") + " read";
  if (run.errors > 0) {
    nothing_written(run, read);
    return exit_failure;
  }
  size_t without_mean = 0;
  const year_files out = year_records(run, out_dir, without_mean);
  if (run.errors > 0) {
    nothing_written(run, read);
    return exit_failure;
  }
  const size_t written = write_years(run, out_dir, out);
  run.shown.say(std::string(program) + ": " + read + ", " +
                plural(written, "station-year", "station-years") + " written, " +
                plural(without_mean, "hour", "hours") + " without a mean\n");
  return written == out.size() ? exit_ok : exit_failure;
}

}  // namespace tovira
