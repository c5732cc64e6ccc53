// The status line of a long run on a terminal: one line on standard error,
// rewritten in place as each file is done ("3/200 esk1994.wdc"), and cleared
// before any message, so that messages stand whole on lines of their own.
// Where standard error is not a terminal it shows nothing and messages are
// printed as they come, so that a log holds messages only.
#pragma once

#include <string>
#include <string_view>

namespace tovira {

class progress_line {
 public:
  // On only where standard error is a terminal.
  progress_line();

  // Shows "DONE/TOTAL WHAT" in place of the status before; `what` is escaped.
  void count(size_t done, size_t total, std::string_view what);

  // Prints `text` (whole messages, each with its line end) on lines of its own.
  void print(std::string_view text);

  // Clears the status, so that what follows the run starts a clean line.
  void clear();

 private:
  bool shown_;
  bool on_line_ = false;
};

}  // namespace tovira
