// Messages about a place in the input, as linters and compilers write them:
// "FILE:LINE: error: TEXT". Every companion program and every rule of the
// library that goes on after a problem speaks through this one form.
//
// Names and texts from outside (file names, bytes quoted from a file) never
// reach a terminal raw: a control byte, DEL, a backslash or a byte that does
// not start well-formed UTF-8 is written as a C-style escape, so that one
// message is always one line and no byte can move the cursor or forge a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovira {

enum class severity { error, warning };

struct diagnostic {
  std::string file;  // as the user named it, or a program's name
  size_t line = 0;   // 1-based; 0 when the message is about the file as a whole
  severity level = severity::error;
  std::string text;
};

// "error" or "warning".
std::string_view severity_name(severity level);

// Length of the UTF-8 sequence at `p` (at most `left` bytes, at least one), 0
// when it is not a well-formed one: overlong forms, surrogates and code points
// past U+10FFFF are not.
size_t utf8_length(const unsigned char* p, size_t left);

// One byte as a backslash escape: \\, \n, \t and \r by name, any other as
// `hex_prefix` and two hex digits (\x for the C form, \u00 for JSON).
void put_byte_escape(std::string& out, unsigned char c, std::string_view hex_prefix);

// `text` appended to `out` with \\, \n, \t, \r and \xHH for every byte below
// 0x20, 0x7f and every byte of a sequence that is not well-formed UTF-8.
// Everything else, well-formed multi-byte characters included, stays as it is.
void append_escaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

// "FILE:LINE: SEVERITY: TEXT" ("FILE: SEVERITY: TEXT" without a line) and a
// line end; file and text escaped.
std::string diagnostic_line(const diagnostic& d);
std::string diagnostic_line(std::string_view file, size_t line, severity level,
                            std::string_view text);

}  // namespace tovira
