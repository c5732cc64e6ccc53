// The run's index: a grid of stations by years, one cell per page with one
// small mark per element (its year's activity on a scale shared by every file
// of the run) and flags for elements without data, incomplete months and
// filled Q/D days; then the files that were skipped, with their reasons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/page.h"

namespace tovira {

struct skipped_file {
  std::string name;    // as listed in the folder
  std::string reason;  // tovira's message
};

// The index of `pages` (any order: the grid sorts stations and years) and
// the `skipped` files, in the order given.
std::string draw_index_page(const std::vector<page_summary>& pages,
                            const std::vector<skipped_file>& skipped, std::string_view version);

}  // namespace tovira
