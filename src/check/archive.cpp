#include "check/archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "check/record_checks.h"
#include "check/series_checks.h"
#include "check/words.h"
#include "input/files.h"
#include "input/wdc.h"
#include "support/fatal_texts.h"
#include "support/text.h"

namespace tovira {

namespace {

// One finding on `path` as a whole, and the file done.
void report_path(archive_check& run, const std::string& path, finding_kind kind, std::string text) {
  file_findings out(path);
  out.add(0, kind, std::move(text));
  out.emit(run);
}

void check_lines(archive_check& run, const std::string& file,
                 const std::vector<std::string_view>& lines, file_findings& out) {
  const wdc_fault first = first_record_fault(lines);
  if (first == wdc_fault::no_first_record) {
    check_without_first_record(lines, out);
    return;
  }
  const wdc_fields head = record_fields(lines[0]);
  if (first == wdc_fault::bad_station_code) check_station_code(head, out);
  const record_scan scan = check_records(lines, head, out);
  check_last_line(lines, out);
  check_same_station_year(run, file, head, out);
  run.file_years.insert(head.year);
  check_file_year(run, head.year, out);
  check_series(run, lines, head.year, scan, out);
}

void check_folder(archive_check& run, const std::string& path, const std::string& dir) {
  std::optional<std::vector<std::string>> names = list_wdc_names(dir);
  if (!names) {
    report_path(run, path, finding_kind::unreadable_folder,
                "the folder cannot be listed (" + std::string(std::strerror(errno)) + ")" +
                    stops_with(fatal_text::folder_open));
    return;
  }
  for (const std::string& name : *names) check_file(run, dir + name);
}

}  // namespace

void check_wdc_text(archive_check& run, const std::string& file, const std::string& bytes) {
  file_findings out(file);
  check_lines(run, file, split_views(bytes), out);
  out.emit(run);
}

void check_file(archive_check& run, const std::string& path) {
  std::optional<std::string> bytes = load_regular_file(path.c_str());
  if (!bytes) {
    report_path(run, path, finding_kind::unreadable,
                unreadable_reason(path) + stops_with(fatal_text::file_open));
    return;
  }
  check_wdc_text(run, path, *bytes);
}

void check_path(archive_check& run, const std::string& path) {
  // tovira lists the folder its argument names once a "/" ends it.
  const std::string dir = slash(path.c_str());
  if (is_folder(dir)) {
    check_folder(run, path, dir);
    return;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    report_path(run, path, finding_kind::unreadable_folder,
                std::strerror(errno) + stops_with(fatal_text::folder_open));
    return;
  }
  check_file(run, path);
}

void finish_check(archive_check& run) {
  check_qdd_rows(run);
}

}  // namespace tovira
