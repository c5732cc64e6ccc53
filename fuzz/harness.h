// What the fuzz targets share: the tool's fatal exit turned into an exception
// that the target catches (the tests' quit hook), and the tool's console
// streams kept in memory so that each input's messages can be checked.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quit_hook.h"

namespace tovira_fuzz {

// The name a fuzzed WDC file is checked under, and the line that divides an
// input into that file and the QDD text that follows it.
inline const std::string wdc_file_name = "fuzz.wdc";
inline const std::string qdd_marker = "\n#QDD\n";

using tovira_test::quit_called;

// A finding: the text goes straight to descriptor 2 (the `stderr` stream may
// be captured), and abort() makes libFuzzer save the input.
[[noreturn]] inline void fail(const std::string& what) {
  dprintf(2, "\nFINDING: %s\n", what.c_str());
  std::abort();
}

inline void expect(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// Bytes as a C string literal, for messages about an input.
inline std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

// One console stream of the tool, replaced by a memory buffer. Only the
// `stdout` / `stderr` variables are repointed: libFuzzer took its own copy of
// the stderr stream at start-up and the sanitizers write to descriptor 2, so
// their reports still reach the terminal. Text beyond the buffer is dropped.
class captured_stream {
 public:
  explicit captured_stream(std::FILE*& slot) {
    file_ = fmemopen(buffer_, sizeof buffer_, "w");
    if (file_ == nullptr) std::abort();
    slot = file_;
  }
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;

  void clear() { std::rewind(file_); }
  std::string text() {
    std::fflush(file_);
    long used = std::ftell(file_);
    return std::string(buffer_, used < 0 ? 0 : static_cast<size_t>(used));
  }

 private:
  char buffer_[1 << 16];
  std::FILE* file_;
};

// Both console streams of the tool, and the quit hook; made once per process.
struct console {
  captured_stream out{stdout};
  captured_stream err{stderr};
  tovira_test::scoped_quit_hook hook;
  void clear() {
    out.clear();
    err.clear();
  }
};

}  // namespace tovira_fuzz
