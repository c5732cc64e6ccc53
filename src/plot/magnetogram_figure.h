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

// What the strips' scales are, in words: the nT per pixel the nT elements
// share and each angle's own; "" for no element with data.
std::string magnetogram_scale_words(const std::vector<element_year>& elements);

// `elements` as judge_elements leaves them: their faults are marked.
void draw_magnetogram(markup& m, const std::vector<element_year>& elements,
                      const std::string& heading);

}  // namespace tovira
