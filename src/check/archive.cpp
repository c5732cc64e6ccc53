#include "check/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "check/record_checks.h"
#include "check/series_checks.h"
#include "check/words.h"
#include "input/data_kinds.h"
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
  hand_on(run, std::move(out));
}

// What a file is that holds another format than WDC records, and where it
// goes instead: tovira reads such a file as records and finds nothing it
// can use, so its other findings only say that it is not WDC.
std::string other_format_text(data_kind kind) {
  const std::string converts = ", not WDC records: tovira-wdc makes WDC files of it";
  switch (kind) {
    case data_kind::iaga:
      return "an IAGA-2002 file" + converts;
    case data_kind::iaf:
      return "an IAF file (INTERMAGNET's binary month file)" + converts;
    case data_kind::imagcdf:
      return "a CDF file (INTERMAGNET's ImagCDF)" + converts;
    case data_kind::gzip:
      return "gzip data, not WDC records: tovira reads WDC files unpacked; tovira-wdc reads "
             "gzipped IAGA-2002, IAF and ImagCDF files";
    case data_kind::unknown:
      break;
  }
  return "";
}

void check_other_format(std::string_view bytes, file_findings& out) {
  const data_kind kind = data_kind_of_head(bytes.substr(0, data_kind_head_size));
  if (kind != data_kind::unknown) out.add(1, finding_kind::other_format, other_format_text(kind));
}

bool is_converted_name(const char* name) {
  return !is_wdc_name(name) && data_kind_of_name(name) != data_kind::unknown;
}

// The entries of a folder that tovira does not read but tovira-wdc would.
void check_other_names(archive_check& run, const std::string& path, const std::string& dir) {
  const std::optional<std::vector<std::string>> others = list_names(dir, is_converted_name);
  if (!others || others->empty()) return;
  file_findings out(path);
  out.add(0, finding_kind::other_format,
          number(others->size()) + (others->size() == 1 ? " entry is" : " entries are") +
              " named as IAGA-2002, IAF or ImagCDF files (" +
              *std::min_element(others->begin(), others->end()) +
              (others->size() == 1 ? "" : ", ...") +
              "), which tovira does not read: tovira-wdc makes WDC files of them");
  hand_on(run, std::move(out), false);
}

// A file's bytes and what its checks on the files' own thread found of its
// records, for the checks of its series, which may run on a worker.
struct series_work {
  std::string bytes;
  std::vector<std::string_view> lines;  // of `bytes`
  int32_t year = 0;
  record_scan scan;
};

// The checks of the lines that depend on the files before, or that these
// depend on; false when the series are not to be checked (the file has no
// first record).
bool check_lines(archive_check& run, const std::string& file, series_work& work,
                 file_findings& out) {
  const std::vector<std::string_view>& lines = work.lines;
  const wdc_fault first = first_record_fault(lines);
  if (first == wdc_fault::no_first_record) {
    check_without_first_record(lines, out);
    return false;
  }
  const wdc_fields head = record_fields(lines[0]);
  if (first == wdc_fault::bad_station_code) check_station_code(head, out);
  record_scan scan = check_records(lines, head, out);
  check_last_line(lines, out);
  check_same_station_year(run, file, head, out);
  run.file_years.insert(head.year);
  check_file_year(run, head.year, out);
  work.year = head.year;
  work.scan = std::move(scan);
  return true;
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
  check_other_names(run, path, dir);
}

}  // namespace

void check_wdc_text(archive_check& run, const std::string& file, std::string bytes) {
  file_findings out(file);
  check_other_format(bytes, out);
  // Held by the later checks, the bytes and their lines stay where they are.
  auto work = std::make_shared<series_work>();
  work->bytes = std::move(bytes);
  work->lines = split_views(work->bytes);
  if (!check_lines(run, file, *work, out)) {
    hand_on(run, std::move(out));
    return;
  }
  const archive_check& settings = run;
  hand_on(run, std::move(out), true, [work, &settings](file_findings& later) {
    check_series(settings, work->lines, work->year, work->scan, later);
  });
}

void check_file(archive_check& run, const std::string& path) {
  std::optional<std::string> bytes = load_regular_file(path.c_str());
  if (!bytes) {
    report_path(run, path, finding_kind::unreadable,
                unreadable_reason(path) + stops_with(fatal_text::file_open));
    return;
  }
  check_wdc_text(run, path, std::move(*bytes));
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
