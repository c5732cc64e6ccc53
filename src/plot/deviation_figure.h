// The deviation figure of an element: the map of every hour's deviation from
// the quiet level (days by hours of the day) with the Q-day and D-day marks
// above it and its colour scale beside it, the day sums under it, and the
// legend and notes that say what the figure shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/qdd.h"
#include "plot/year_figures.h"
#include "support/markup.h"

namespace tovira {

// `scale` is colour_top(y).
void draw_deviation_figure(markup& m, const element_year& y, const year_qd_days& qd,
                           const colour_scale& scale, const std::string& heading);

// For an element without a measured hour: a grey panel saying so, in place of
// the map, its colour bar and the day sums.
void draw_no_data_panel(markup& m, const element_year& y, const std::string& heading);

// What the map's colour scale shows and where it clips, in words.
std::string scale_note(const element_year& y, const colour_scale& scale);

// The faults the map rings, in words (faults_words), or that there is none.
std::string faults_note(const element_year& y);

// The (up to) three largest day sums, as the daily report writes them.
std::string largest_note(const element_year& y, const std::vector<int32_t>& largest);

}  // namespace tovira
