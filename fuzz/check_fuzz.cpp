// The check of one file on arbitrary bytes. It must never end the run nor
// write to the console; it reports an error exactly where tovira's turn
// (check_wdc, decode_wdc, the year's QDD rows) would stop, and its short-line
// errors cover exactly the short decoded lines; every finding is well formed,
// in line order, and its JSON form is valid JSON that reads back to it.
//
// Input: WDC text, optionally followed by a line "#QDD" and QDD text; without
// it the QDD checks are skipped.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/archive.h"
#include "check/output.h"
#include "harness.h"
#include "input/files.h"
#include "input/qdd.h"
#include "input/wdc.h"
#include "support/diagnostic.h"

namespace {

using tovira_fuzz::expect;
using tovira_fuzz::quit_called;

using tovira_fuzz::qdd_marker;
// Both readings of an input use this one name: the check is given it, run_turn passes it to the
// tool's functions, and each WDC finding must carry it.
const std::string& file_name = tovira_fuzz::wdc_file_name;

// Null until LLVMFuzzerInitialize points it at its static console; each input then clears and
// reads the same two buffers.
tovira_fuzz::console* console_streams = nullptr;

// --- a small JSON reader, enough for one finding --------------------------------

// Appends code point `c` as UTF-8.
void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// True for text that is well-formed UTF-8 (by the Unicode table of
// well-formed byte sequences).
bool is_utf8(std::string_view s) {
  size_t i = 0;
  // Tests the byte k places after the lead byte. It is false past the end of the text, so a
  // sequence cut short matches no branch and ends in the final else.
  auto in = [&](size_t k, unsigned lo, unsigned hi) {
    return i + k < s.size() && static_cast<unsigned char>(s[i + k]) >= lo &&
           static_cast<unsigned char>(s[i + k]) <= hi;
  };
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    // The second byte's range narrows after some lead bytes: e0 from a0 and f0 from 90 keep out
    // overlong forms, ed up to 9f keeps out surrogates, and f4 up to 8f keeps out values above
    // 10ffff. Leads c0 and c1 could only start overlong forms, so they match nothing.
    if (c < 0x80) {
      n = 1;
    } else if (c >= 0xc2 && c <= 0xdf && in(1, 0x80, 0xbf)) {
      n = 2;
    } else if (c == 0xe0 && in(1, 0xa0, 0xbf) && in(2, 0x80, 0xbf)) {
      n = 3;
    } else if (((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef) && in(1, 0x80, 0xbf) &&
               in(2, 0x80, 0xbf)) {
      n = 3;
    } else if (c == 0xed && in(1, 0x80, 0x9f) && in(2, 0x80, 0xbf)) {
      n = 3;
    } else if (c == 0xf0 && in(1, 0x90, 0xbf) && in(2, 0x80, 0xbf) && in(3, 0x80, 0xbf)) {
      n = 4;
    } else if (c >= 0xf1 && c <= 0xf3 && in(1, 0x80, 0xbf) && in(2, 0x80, 0xbf) &&
               in(3, 0x80, 0xbf)) {
      n = 4;
    } else if (c == 0xf4 && in(1, 0x80, 0x8f) && in(2, 0x80, 0xbf) && in(3, 0x80, 0xbf)) {
      n = 4;
    } else {
      return false;
    }
    i += n;
  }
  return true;
}

// A strict forward reader: the caller asks for the pieces in the order they stand in the text, no
// white space is skipped, and the first mismatch aborts through expect. It keeps only a view, so
// the text must outlive it.
class json_reader {
 public:
  explicit json_reader(std::string_view text) : t_(text) {}

  void literal(std::string_view word) {
    // substr throws if at_ is past the end, so every method here checks the length before it moves
    // at_. Where less text is left than the word needs, substr gives a shorter piece, which
    // compares unequal.
    expect(t_.substr(at_, word.size()) == word,
           "JSON: want " + std::string(word) + " at " + std::to_string(at_));
    at_ += word.size();
  }

  std::string string() {
    literal("\"");
    std::string out;
    for (;;) {
      expect(at_ < t_.size(), "JSON: string not closed");
      const auto c = static_cast<unsigned char>(t_[at_++]);
      if (c == '"') return out;
      expect(c >= 0x20, "JSON: raw control byte in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      expect(at_ < t_.size(), "JSON: escape at the end");
      const char e = t_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          // Checked once for all four digits, since the loop below reads without a test of its
          // own.
          expect(at_ + 4 <= t_.size(), "JSON: short \\u escape");
          uint32_t c16 = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = t_[at_++];
            const bool digit = h >= '0' && h <= '9', lower = h >= 'a' && h <= 'f';
            expect(digit || lower, "JSON: bad hex digit");
            c16 = c16 * 16 + static_cast<uint32_t>(digit ? h - '0' : h - 'a' + 10);
          }
          // Surrogates are refused even in pairs, so a character above 0xffff has to stand in the
          // JSON as raw UTF-8.
          expect(c16 < 0xd800 || c16 > 0xdfff, "JSON: a lone surrogate escape");
          put_utf8(out, c16);
          break;
        }
        default:
          tovira_fuzz::fail("JSON: unknown escape");
      }
    }
  }

  // The number is returned as its digits, not converted, so a long one cannot overflow and the
  // caller compares text with text.
  std::string number_or_null() {
    if (t_.substr(at_, 4) == "null") {
      at_ += 4;
      return "null";
    }
    size_t start = at_;
    while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') ++at_;
    // Needs at least one digit and no leading zero: "0" passes, while "07" ends two places after
    // start and fails.
    expect(at_ > start && (t_[start] != '0' || at_ == start + 1), "JSON: bad number");
    return std::string(t_.substr(start, at_ - start));
  }

  bool at_end() const { return at_ == t_.size(); }

 private:
  std::string_view t_;
  size_t at_ = 0;
};

void expect_json_reads_back(const tovira::finding& f) {
  const std::string json = tovira::finding_json(f);
  expect(!json.empty() && json.back() == '\n', "JSON line without its line end");
  // The view leaves out the line end, so at_end below proves that nothing but that one byte
  // follows the closing brace.
  const std::string_view body(json.data(), json.size() - 1);
  expect(is_utf8(body), "JSON line is not UTF-8");
  json_reader r(body);
  r.literal("{\"file\":");
  const std::string file = r.string();
  r.literal(",\"line\":");
  const std::string line = r.number_or_null();
  r.literal(",\"severity\":");
  const std::string level = r.string();
  r.literal(",\"code\":");
  const std::string code = r.string();
  r.literal(",\"message\":");
  const std::string message = r.string();
  r.literal("}");
  expect(r.at_end(), "JSON: text after the object");
  // The JSON line has to be UTF-8, so a file name that is not cannot come back byte for byte and
  // is left uncompared.
  if (is_utf8(f.file)) expect(file == f.file, "JSON file reads back otherwise");
  expect(line == (f.line > 0 ? std::to_string(f.line) : "null"), "JSON line number");
  expect(level == (f.level == tovira::severity::error ? "error" : "warning"), "JSON severity");
  expect(code == tovira::kind_row(f.kind).code, "JSON code");
  expect(message == tovira::escaped(f.text), "JSON message is not the text's escaped form");
}

// --- the rules tovira stops on, modelled here ------------------------------------

struct turn_outcome {
  bool stops = false;
};

// tovira's turn on the lines, up to the QDD rows of the year.
turn_outcome run_turn(const std::vector<std::string>& lines, const tovira::qdd_table* table) {
  turn_outcome t;
  // Only the quit hook's exception counts as a stop; any other exception leaves this function
  // uncaught.
  try {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    // The year found here feeds both later steps, so the three calls have to keep this order.
    const tovira::wdc_identity id = tovira::check_wdc(views, file_name);
    tovira::decode_wdc(views, file_name, id.file_year);
    if (table != nullptr) tovira::qdd_year_days(*table, id.file_year);
  } catch (const quit_called&) {
    t.stops = true;
  }
  return t;
}

// The lines a short-line finding covers: "(lines A-B: N short lines)" at its
// end, or its own line.
std::pair<size_t, size_t> covered(const tovira::finding& f) {
  const std::string tail = " short lines)";
  const std::string& m = f.text;
  // The length is compared first because the subtraction would wrap round for a message shorter
  // than the tail.
  if (m.size() < tail.size() || m.compare(m.size() - tail.size(), tail.size(), tail) != 0) {
    return {f.line, f.line};
  }
  const size_t open = m.rfind("(lines ");
  expect(open != std::string::npos, "short-line range without its lines");
  const size_t dash = m.find('-', open);
  const size_t first = std::stoul(m.substr(open + 7, dash - open - 7));
  const size_t last = std::stoul(m.substr(dash + 1, m.find(':', dash) - dash - 1));
  expect(first == f.line && last > first, "short-line range does not start at its line");
  return {first, last};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Static, because the tool's stdout and stderr point into its buffers for the rest of the
  // process. Constructing it also installs the quit hook, which must happen before the first
  // input.
  static tovira_fuzz::console streams;
  console_streams = &streams;
  return 0;
}

// Runs the check on one input and collects its findings, tests each finding's form and order, then
// works out the short lines and the tool's stop independently and compares. A broken rule aborts
// inside expect, so a return means that all of them held.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t marker = text.find(qdd_marker);
  const bool with_qdd = marker != std::string::npos;
  // The marker begins with the line end of the last WDC line, and the + 1 keeps it. For
  // "AB\n#QDD\nX" the marker is at 2, wdc becomes "AB\n" and qdd starts at 2 + 6 = 8 with "X".
  const std::string wdc = with_qdd ? text.substr(0, marker + 1) : text;
  const std::string qdd = with_qdd ? text.substr(marker + qdd_marker.size()) : "";

  // Drops what an earlier input left in the buffers, so that the test for silence below sees this
  // check alone.
  console_streams->clear();
  std::vector<tovira::finding> found;
  tovira::archive_check run;
  run.sink = [&found](const tovira::finding& f) { found.push_back(f); };
  try {
    if (with_qdd) tovira::use_qdd_text(run, "qdd.txt", qdd);
    tovira::check_wdc_text(run, file_name, wdc);
    tovira::finish_check(run);
  } catch (const quit_called& q) {
    tovira_fuzz::fail("the check ended the run with status " + std::to_string(q.status));
  }
  expect(console_streams->out.text().empty() && console_streams->err.text().empty(),
         "the check wrote to the console");

  const std::vector<std::string> lines = tovira::split_lines(wdc);
  size_t errors = 0, warnings = 0, previous = 0;
  bool qdd_side = false;
  std::set<size_t> short_covered;
  for (const tovira::finding& f : found) {
    expect_json_reads_back(f);
    expect(static_cast<size_t>(f.kind) < std::size(tovira::finding_kinds), "unknown kind");
    const std::string_view code = tovira::kind_row(f.kind).code;
    expect(tovira::kind_row(f.kind).level == f.level,
           "severity differs from its kind's: " + std::string(code));
    expect(!f.text.empty(), "empty message");
    // One finding, one line, and no control byte for the terminal.
    const std::string line = tovira::finding_text(f);
    expect(line.back() == '\n', "finding line without its line end");
    // The last byte, the line end, is left out; a line end anywhere earlier fails as a control
    // byte.
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      const auto c = static_cast<unsigned char>(line[k]);
      expect(c >= 0x20 && c != 0x7f,
             "control byte in a finding line: " + tovira_fuzz::escaped(line));
    }
    (f.level == tovira::severity::error ? errors : warnings) += 1;
    if (f.file == "qdd.txt") {
      // Stays set, so a WDC finding after any QDD finding fails below, although the QDD text was
      // handed over first.
      qdd_side = true;
      expect(code.rfind("qdd-", 0) == 0, "a WDC finding on the QDD file");
      continue;
    }
    expect(f.file == file_name && !qdd_side, "finding of another file, or out of order");
    expect(f.line <= lines.size(), "line past the end of the file");
    // In line order, those without a line last.
    const size_t key = f.line == 0 ? SIZE_MAX : f.line;
    expect(key >= previous, "findings out of line order");
    previous = key;
    if (f.kind == tovira::finding_kind::short_line) {
      const auto [first, last] = covered(f);
      for (size_t l = first; l <= last; ++l) {
        expect(short_covered.insert(l).second, "a short line reported twice");
      }
    }
  }
  expect(errors == run.totals.errors && warnings == run.totals.warnings, "totals differ");

  // Short decoded lines, each covered once; the first line only when the
  // file has a first record at all.
  const bool first_record = lines.size() >= 2 && lines[0].size() >= tovira::wdc_record_length;
  std::set<size_t> short_lines;
  for (size_t i = lines.size() >= 2 && !first_record ? 1 : 0; i + 1 < lines.size(); ++i) {
    if (lines[i].size() < tovira::wdc_record_length) short_lines.insert(i + 1);
  }
  expect(short_covered == short_lines, "short-line errors do not cover the short lines");

  // An error exactly where tovira's turn stops.
  tovira::qdd_table table;
  if (with_qdd) table = tovira::parse_qdd(tovira::qdd_data_lines(qdd).lines);
  // Null without a marker, so the tool's QDD step is skipped just as the check was given no QDD
  // text.
  const turn_outcome turn = run_turn(lines, with_qdd ? &table : nullptr);
  console_streams->clear();
  // Holds in both directions: a stop without an error fails, and so does an error without a stop.
  // Warnings play no part, and errors on the QDD text count as well.
  expect(turn.stops == (errors > 0), std::string("tovira ") + (turn.stops ? "stops" : "runs") +
                                         " but the check has " + std::to_string(errors) +
                                         " errors");
  return 0;
}
