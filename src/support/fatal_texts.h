// The texts with which tovira ends a run on an input it cannot use: tovira
// hands them to the fatal exit, and the companions quote them from here when
// they say what tovira would do with a file. The texts of a report that cannot
// be opened or written stay beside the reports (analysis/reports), since no
// companion writes tovira's reports or needs to quote them.
#pragma once

#include <string>
#include <string_view>

namespace tovira::fatal_text {

inline constexpr std::string_view folder_open = "Error opening WDC folder";
inline constexpr std::string_view qdd_open = "Error opening QDD file";
inline constexpr std::string_view file_open = "Error opening WDC hourly mean file for one year";
inline constexpr std::string_view qdd_memory = "Not enough memory for QDD file";
inline constexpr std::string_view file_memory =
    "Not enough memory for WDC hourly mean file for one year";

// "\n  TEXT\n": the text as tovira writes it to standard error (the fatal
// exit adds one more line end).
inline std::string framed(std::string_view text) {
  std::string out = "\n  ";
  out += text;
  out += '\n';
  return out;
}

}  // namespace tovira::fatal_text
