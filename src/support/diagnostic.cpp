/*
 * Turns a file name, line number, severity and text into one printable line. diagnostic_line
 * passes both strings through append_escaped, which calls utf8_length at each position and either
 * copies the whole character or gives a single byte to put_byte_escape. No state is kept between
 * calls.
 */
#include "support/diagnostic.h"

#include <cstdint>

namespace tovira {

std::string_view severity_name(severity level) {
  return level == severity::error ? "error" : "warning";
}

size_t utf8_length(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n;
  uint32_t min;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    min = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    min = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, so that a sequence cut off by the end of the text is not read past
  // it.
  if (left < n) return 0;
  // The shift keeps the lead byte's payload: masks 0x1f, 0x0f, 0x07 for n = 2, 3, 4. E2 82 AC goes
  // 0x2, 0x82, 0x20ac.
  uint32_t code = c & (0x7fu >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3fu);
  }
  // E0 80 80 decodes to 0, below its min of 0x800, and is refused as overlong.
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return n;
}

void put_byte_escape(std::string& out, unsigned char c, std::string_view hex_prefix) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      out += hex_prefix;
      out += hex[c >> 4];
      out += hex[c & 0xf];
  }
}

void append_escaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const unsigned char c = *p;
    const size_t n = utf8_length(p, left);
    if (n == 0 || c < 0x20 || c == 0x7f || c == '\\') {
      put_byte_escape(out, c, "\\x");
      // Just one byte is consumed, so a valid character right after a stray byte is still copied
      // whole.
      ++p;
      --left;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
      left -= n;
    }
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string diagnostic_line(std::string_view file, size_t line, severity level,
                            std::string_view text) {
  std::string out;
  out.reserve(file.size() + text.size() + 24);
  append_escaped(out, file);
  if (line > 0) {
    out += ':';
    out += std::to_string(line);
  }
  out += ": ";
  out += severity_name(level);
  out += ": ";
  append_escaped(out, text);
  out += '\n';
  return out;
}

std::string diagnostic_line(const diagnostic& d) {
  return diagnostic_line(d.file, d.line, d.level, d.text);
}

}  // namespace tovira
