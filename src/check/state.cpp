/*
 * Collects a file's findings, then sorts, counts and passes them to the sink. hand_on either does
 * this at once or leaves it to the run's queue.
 */
#include "check/state.h"

#include <algorithm>
#include <cstdint>

#include "check/file_order.h"
#include "check/words.h"

namespace tovira {

void file_findings::add(size_t line, finding_kind kind, std::string text) {
  found_.push_back(make_finding(file_, line, kind, std::move(text)));
}

void file_findings::emit(archive_check& run, bool counts_as_file) {
  std::stable_sort(found_.begin(), found_.end(), [](const finding& a, const finding& b) {
    return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
  });
  bool with_error = false;
  for (const finding& f : found_) {
    if (f.level == severity::error) {
      ++run.totals.errors;
      with_error = true;
    } else {
      ++run.totals.warnings;
    }
    if (run.sink) run.sink(f);
  }
  if (counts_as_file) ++run.totals.files;
  if (with_error) ++run.totals.files_with_errors;
  found_.clear();
}

void hand_on(archive_check& run, file_findings&& out, bool counts_as_file, later_checks later) {
  if (run.order) {
    run.order->queue(std::move(out), counts_as_file, std::move(later));
    return;
  }
  // Runs before emit, so that what it adds is sorted and counted with the rest.
  if (later) later(out);
  out.emit(run, counts_as_file);
}

void line_run::flush() {
  if (count_ == 0) return;
  std::string text = std::move(message_);
  if (count_ > 1) {
    text += " (lines " + number(first_) + "-" + number(last_) + ": " + number(count_) + " " +
            std::string(records_) + ")";
  }
  out_.add(first_, kind_, std::move(text));
  count_ = 0;
}

}  // namespace tovira
