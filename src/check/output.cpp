/*
 * Builds the strings for findings and for the summary, and writes nothing itself. The JSON form
 * passes the fields that can hold arbitrary bytes through put_json_string, which adds the quotes
 * too.
 */
#include "check/output.h"

#include <string_view>

#include "check/words.h"
#include "support/diagnostic.h"

namespace tovira {

namespace {

// A JSON string of `text`: well-formed UTF-8 as it is, any other byte as
// U+FFFD.
void put_json_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const unsigned char c = *p;
    const size_t n = utf8_length(p, left);
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) {
      if (c == '"') {
        out += "\\\"";
      } else {
        put_byte_escape(out, c, "\\u00");
      }
    } else if (n == 0) {
      out += "\\ufffd";
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
      left -= n;
      continue;
    }
    ++p;
    --left;
  }
  out += '"';
}

}  // namespace

std::string finding_text(const finding& f) {
  return diagnostic_line(f);
}

std::string finding_json(const finding& f) {
  std::string out = "{\"file\":";
  put_json_string(out, f.file);
  out += ",\"line\":";
  out += f.line > 0 ? number(f.line) : "null";
  out += ",\"severity\":\"";
  out += severity_name(f.level);
  out += "\",\"code\":";
  put_json_string(out, kind_row(f.kind).code);
  out += ",\"message\":";
  // The text is escaped twice: escaped() gives the form of the text output, and the JSON layer is
  // undone by a JSON reader, which is left with that same form.
  put_json_string(out, escaped(f.text));
  out += "}\n";
  return out;
}

std::string check_summary(const archive_check& run) {
  const check_totals& t = run.totals;
  // A QDD file that was loaded is in the file count, as take_table adds it.
  std::string text = "tovira-check: " + number(t.files) + (t.files == 1 ? " file" : " files") +
                     " checked, " + number(t.files_with_errors) + " with errors; " +
                     number(t.errors) + (t.errors == 1 ? " error, " : " errors, ") +
                     number(t.warnings) + (t.warnings == 1 ? " warning" : " warnings");
  if (!run.with_qdd) {
    text += run.qdd_given ? "; QDD checks skipped (the QDD file cannot be read)"
                          : "; QDD checks skipped (no QDD file)";
  }
  return text + "\n";
}

}  // namespace tovira
