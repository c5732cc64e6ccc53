// The tool's two console streams: standard output for progress, standard
// error for the banner, warnings and fatal messages. Everything for standard
// error is written after standard output has been flushed, so that with both
// streams in one log (2>&1) a message follows the progress lines of the file
// it is about.
#pragma once

#include <string_view>

namespace tovira {

// Writes `text` to standard output (buffered).
void print_out(std::string_view text);

// Flushes standard output, then writes `text` to standard error.
void print_err(std::string_view text);

// Hands what standard output holds to the OS now. False when some write to
// standard output has failed (a closed descriptor, a full disk).
bool flush_out();

}  // namespace tovira
