/*
 * Scans from the front and returns at the first match, so among duplicates the lowest index wins.
 */
#include "support/search.h"

namespace tovira {

int32_t dln(const std::vector<float>& values) {
  int32_t n = static_cast<int32_t>(values.size());
  // Starts at 1, so the value at 0 is not examined: {5, 9999, 7} gives 2.
  for (int32_t i = 1; i < n; ++i) {
    if (values[i] != missing_value) return i;
  }
  return 0;
}

int32_t comp_first(const std::vector<int32_t>& entries, int32_t sought) {
  int32_t n = static_cast<int32_t>(entries.size());
  for (int32_t i = 0; i < n; ++i) {
    if (entries[i] == sought) return i;
  }
  return 0;
}

int32_t qdi(const int32_t* first, const int32_t* second, int32_t sought, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (first[i] == sought && second[i] == 1) return i;
  }
  return 0;
}

}  // namespace tovira
