// The quiet-day figure of an element: per month, the quiet level of each
// hour of the day minus the month's Q average, twelve panels on one scale.
#pragma once

#include <string>

#include "plot/year_figures.h"
#include "support/markup.h"

namespace tovira {

void draw_quiet_figure(markup& m, const element_year& y, const std::string& heading);

}  // namespace tovira
