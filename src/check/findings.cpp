/*
 * Builds a finding whose severity follows from its kind.
 */
#include "check/findings.h"

#include <utility>

namespace tovira {

finding make_finding(std::string file, size_t line, finding_kind kind, std::string text) {
  finding f;
  f.file = std::move(file);
  f.line = line;
  // `kind` must not be `count_`, which would index past the table's last row.
  f.level = kind_row(kind).level;
  f.text = std::move(text);
  f.kind = kind;
  return f;
}

}  // namespace tovira
