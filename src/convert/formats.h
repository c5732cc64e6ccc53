// The three input formats of tovira-wdc behind one door: a file is known as
// IAGA-2002, IAF or ImagCDF by its content (CDF's magic number, IAF's header
// words), not by its name, and each is handed on as the IAGA-2002 reader
// hands on its lines, so that the sums, the 90 % rule and the check of times
// given twice are the same for all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/iaga.h"
#include "input/data_kinds.h"
#include "support/diagnostic.h"

namespace tovira {

// What a file is, by name (data_kind_of_name) or by content; a gzip file is
// known by what it holds.
using file_kind = data_kind;

struct read_options {
  // IAF: the hourly means from the minute words by the 90 % rule, instead of
  // the file's own hourly words.
  bool from_minutes = false;
};

// Reads `path` (through zlib when it is gzip data) into `sink`, `chunk`
// bytes at a time while `more` says so, and ends it as a whole file when it
// was read to its end. IAF gives one-minute values: its minutes, or each
// hourly word as 60 equal minutes, whose mean is that word in the WDC unit.
// ImagCDF (held whole, as its records point anywhere) gives its samples by
// groups of series sharing their times, the other columns not observed. The
// "line" handed over is IAF's day block or ImagCDF's record number plus one.
// `kind` is set to what the content is before the first value is handed on.
// The readers' messages go to `messages`; returns what failed in reading the
// bytes ("" when nothing did); `notice` as read_chunks says it.
std::string read_input(const std::string& path, iaga_sink& sink, const read_options& options,
                       std::vector<diagnostic>& messages, file_kind& kind,
                       const std::function<bool()>& more, size_t chunk, std::string* notice);

// Where a value read by read_input lies, for messages: "FILE:LINE" (IAGA-2002),
// "FILE day N" (IAF), "FILE GeomagneticFieldE record N" (ImagCDF, N from 0).
std::string input_place(const std::string& path, file_kind kind, size_t line, char element);

}  // namespace tovira
