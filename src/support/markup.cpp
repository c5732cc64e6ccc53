#include "support/markup.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tovira {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at `s[i]` that XML may carry; 0
// for a byte that begins no well-formed sequence; minus the length of a
// well-formed sequence of a character that XML excludes.
int carried_sequence(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    // C0 controls (but tab and line feed) and DEL are no XML characters, or
    // are parse errors in HTML; a carriage return would be folded away.
    return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' ? 1 : 0;
  }
  int n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + static_cast<size_t>(n) > s.size()) return 0;
  for (size_t k = 1; k < static_cast<size_t>(n); ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (t & 0x3Fu);
  }
  // Overlong forms, surrogates, values past U+10FFFF, C1 controls and the
  // two non-characters XML excludes.
  static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  if ((cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF) return -n;
  return n;
}

// Printable ASCII that needs no reference: most of every text, and all of
// the path data, which is long. Entry c is 1 for such a byte in text, 2 in
// an attribute value, 3 in both.
constexpr std::array<uint8_t, 256> plain_bytes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) {
    if (c == '&' || c == '<' || c == '>') continue;
    t[static_cast<size_t>(c)] = c == '"' || c == '\'' ? 1 : 3;
  }
  return t;
}();

void append_escaped(std::string& out, std::string_view value, bool quotes) {
  size_t i = 0;
  while (i < value.size()) {
    const uint8_t mask = quotes ? 2 : 1;
    size_t plain = i;
    while (plain < value.size() && (plain_bytes[static_cast<unsigned char>(value[plain])] & mask)) {
      ++plain;
    }
    if (plain > i) {
      out.append(value, i, plain - i);
      i = plain;
      if (i == value.size()) break;
    }
    char c = value[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        if (quotes) {
          out += "&quot;";
          ++i;
          continue;
        }
        break;
      case '\'':
        if (quotes) {
          out += "&#39;";
          ++i;
          continue;
        }
        break;
      default:
        break;
    }
    int n = carried_sequence(value, i);
    if (n > 0) {
      out.append(value, i, static_cast<size_t>(n));
      i += static_cast<size_t>(n);
    } else {
      // One replacement for a whole excluded character, one per stray byte.
      out += replacement;
      i += n < 0 ? static_cast<size_t>(-n) : 1;
    }
  }
}

void append_attributes(std::string& out, std::initializer_list<attribute> attributes) {
  for (const attribute& a : attributes) {
    if (a.kind == attribute::absent) continue;
    out += ' ';
    out += a.name;
    out += "=\"";
    switch (a.kind) {
      case attribute::text_value:
        append_escaped_attribute(out, a.text);
        break;
      case attribute::integer:
        append_integer(out, static_cast<int64_t>(a.number));
        break;
      case attribute::fixed:
        append_decimal(out, a.number, a.decimals);
        break;
      case attribute::absent:
        break;
    }
    out += '"';
  }
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view value) {
  append_escaped(out, value, false);
}

void append_escaped_attribute(std::string& out, std::string_view value) {
  append_escaped(out, value, true);
}

void append_integer(std::string& out, int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // Negated as unsigned, so that the most negative value has its digits too.
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  out.append(p, end);
}

void append_decimal(std::string& out, double value, int decimals) {
  decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  if (!std::isfinite(value)) value = 0;
  // to_chars knows no locale and rounds the exact binary value to nearest.
  char digits[400];
  std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  std::string_view written(digits, static_cast<size_t>(end - digits));
  if (written == "-0") written = "0";
  out += written;
}

std::string url_path(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    unsigned char b = static_cast<unsigned char>(c);
    bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                 b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

void start(markup& m, std::string_view tag, std::initializer_list<attribute> attributes) {
  m.text += '<';
  m.text += tag;
  append_attributes(m.text, attributes);
  m.text += '>';
  m.open.push_back(tag);
}

void end(markup& m) {
  if (m.open.empty()) return;
  m.text += "</";
  m.text += m.open.back();
  m.text += '>';
  m.open.pop_back();
}

void leaf(markup& m, std::string_view tag, std::initializer_list<attribute> attributes) {
  m.text += '<';
  m.text += tag;
  append_attributes(m.text, attributes);
  m.text += "/>";
}

void element(markup& m, std::string_view tag, std::initializer_list<attribute> attributes,
             std::string_view content) {
  start(m, tag, attributes);
  text(m, content);
  end(m);
}

void text(markup& m, std::string_view content) {
  append_escaped_text(m.text, content);
}

void trusted(markup& m, std::string_view content) {
  m.text += content;
}

std::string finish(markup& m) {
  while (!m.open.empty()) end(m);
  return std::move(m.text);
}

}  // namespace tovira
