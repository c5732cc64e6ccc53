// The forms in which tovira-check writes its findings and its summary.
#pragma once

#include <string>

#include "check/findings.h"
#include "check/state.h"

namespace tovira {

// "FILE:LINE: error: TEXT" (or "FILE: warning: TEXT" without a line), with
// its line end: the one message form, file and text escaped, so that a
// finding is always one line.
std::string finding_text(const finding& f);

// The finding as one JSON object and a line end: file, line (null without
// one), severity, code and message. Bytes of the name that are not UTF-8 are
// written as U+FFFD; the message is the text as finding_text escapes it.
std::string finding_json(const finding& f);

// "tovira-check: N files checked, N with errors; N errors, N warnings", and
// that the QDD checks were skipped when no QDD file was used; with its line
// end.
std::string check_summary(const archive_check& run);

}  // namespace tovira
