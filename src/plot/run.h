// A run of tovira-plot: its command line, the QDD file and folder it reads,
// a page per file that tovira would accept, the index, and its messages.
#pragma once

namespace tovira {

// Runs tovira-plot on argv and ends the process with the run's status: 0
// when every file was drawn, 1 when one was skipped or the run failed, 2 for
// a usage error.
[[noreturn]] void run_plot(int argc, const char* const* argv);

}  // namespace tovira
