// The run's index: one row per page, with a link, the station, year, source
// file, elements and a preview of the monthly sums.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/page.h"

namespace tovira {

// The index of `pages`, in the order given.
std::string draw_index_page(const std::vector<page_summary>& pages, std::string_view version);

}  // namespace tovira
