// The magnetogram of a year: per element a strip of its hourly values over
// the year, on the map's time axis and in the element's own unit, with the
// daily mean as a line and the filled hours marked. It shows what the map of
// deviations cannot: the sign and size of the field itself, baseline steps,
// spikes and the slow secular drift.
#pragma once

#include <string>
#include <vector>

#include "plot/year_figures.h"
#include "support/markup.h"

namespace tovira {

void draw_magnetogram(markup& m, const std::vector<element_year>& elements,
                      const std::string& heading);

}  // namespace tovira
