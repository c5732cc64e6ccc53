// The deviation figure of an element: the map of every hour's deviation from
// the quiet level (days by hours of the day) with the Q-day and D-day marks
// above it and its colour scale beside it, the day sums under it, and the
// legend and notes that say what the figure shows.
#pragma once

#include <string>

#include "input/qdd.h"
#include "plot/year_figures.h"
#include "support/markup.h"

namespace tovira {

void draw_deviation_figure(markup& m, const element_year& y, const year_qd_days& qd,
                           const std::string& heading);

}  // namespace tovira
