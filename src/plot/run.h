// A run of tovira-plot: the QDD file and folder it reads, a page per file that
// tovira would accept, the index, and its messages.
#pragma once

#include <string>

#include "analysis/quality.h"

namespace tovira {

// Draws the files of `wdc_dir` into `out_dir` with the Q-days and D-days of
// `qdd_file`, and ends the process with the run's status: 0 when every file
// was drawn, 1 when one was skipped or the run failed. The data are judged
// with `judge`; up to `jobs` pages are drawn at once (1: all on this thread).
[[noreturn]] void run_plot(const std::string& wdc_dir, const std::string& out_dir,
                           const std::string& qdd_file, const quality_params& judge, unsigned jobs);

}  // namespace tovira
