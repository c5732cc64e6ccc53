/*
 * Keeps one rewritable status on standard error; on_line_ records whether it is showing, so that
 * print erases it before a message.
 */
#include "support/progress_line.h"

#include "support/console.h"
#include "support/diagnostic.h"

namespace tovira {

progress_line::progress_line() : shown_(err_is_terminal()) {}

void progress_line::count(size_t done, size_t total, std::string_view what) {
  if (!shown_) return;
  // Erasing to the line's end keeps a longer status from leaving its tail.
  std::string line = "\r\033[K" + std::to_string(done) + "/" + std::to_string(total);
  if (!what.empty()) line.append(" ").append(escaped(what));
  print_err(line);
  on_line_ = true;
}

void progress_line::print(std::string_view text) {
  clear();
  print_err(text);
}

void progress_line::clear() {
  if (!on_line_) return;
  print_err("\r\033[K");
  on_line_ = false;
}

}  // namespace tovira
