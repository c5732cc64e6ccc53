// Linear searches over series and tables. Each gives position 0 when nothing
// is found, which is also the result of a hit at position 0.
#pragma once

#include <cstdint>
#include <vector>

#include "support/vocabulary.h"

namespace tovira {

// First position after 0 whose value is not missing_value.
int32_t dln(const std::vector<float>& values);

// First position whose entry equals `sought`.
int32_t comp_first(const std::vector<int32_t>& entries, int32_t sought);

// First row whose `first` entry equals `sought` and whose `second` entry is 1.
int32_t qdi(const int32_t* first, const int32_t* second, int32_t sought, int32_t count);

}  // namespace tovira
