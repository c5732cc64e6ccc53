// What the judge of the data finds in a page's year: each element's steps,
// spikes and stuck runs placed on the cells of the year's figures, and the
// Q-days that move a month's quiet level, in the words tovira-check uses.
#pragma once

#include <string>
#include <vector>

#include "analysis/quality.h"
#include "input/year_file.h"
#include "plot/year_figures.h"

namespace tovira {

// Fills every element's faults and qday_notes (the elements as
// analyse_element gives them, of `file`), judged with `params`; the notes'
// threshold is params.qday_shift_twentieths.
void judge_elements(const year_file& file, const quality_params& params,
                    std::vector<element_year>& elements);

// The faults of an element as the captions list them: "step of +61 nT at 21
// UT on 1 DEC; spike of ...", at most `listed_faults` of them and how many
// more; "" when there is none.
inline constexpr size_t listed_faults = 20;
std::string faults_words(const element_year& y);

// The same for a page's magnetogram: each element with faults, "Z: ...";
// "No step, spike or stuck run was found." when no element has one.
std::string all_faults_words(const std::vector<element_year>& elements);

// The marks a figure draws of an element: the first `marked_faults`, so
// that a file full of faults keeps its page's size.
inline constexpr size_t marked_faults = 200;
size_t marks_drawn(const element_year& y);

}  // namespace tovira
