// A writer of HTML pages with inline SVG that are well-formed XML as well:
// every element is closed in the order it was opened, every text and
// attribute value is escaped, and numbers are written the same way on every
// machine (no locale, no printf).
//
// Station codes and file names come from outside the program and may hold any
// byte; they only ever reach a page through text() or an attribute value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovira {

// A number written with a fixed count of decimals, trailing zeros dropped.
struct decimal {
  double value = 0;
  int decimals = 0;
};

// One attribute: its name (a literal of the program) and its value, a text
// (escaped when written), an integer or a decimal. An optional text that
// holds nothing leaves the attribute out, so that a caller with an optional
// class or anchor writes one element, not one per combination.
struct attribute {
  attribute(std::string_view n, std::string_view v) : name(n), text(v) {}
  attribute(std::string_view n, const char* v) : name(n), text(v) {}
  attribute(std::string_view n, const std::string& v) : name(n), text(v) {}
  attribute(std::string_view n, int v) : name(n), kind(integer), number(v) {}
  attribute(std::string_view n, int64_t v)
      : name(n), kind(integer), number(static_cast<double>(v)) {}
  attribute(std::string_view n, decimal v)
      : name(n), kind(fixed), number(v.value), decimals(v.decimals) {}
  attribute(std::string_view n, std::optional<std::string_view> v)
      : name(n), kind(v ? text_value : absent), text(v.value_or("")) {}

  std::string_view name;
  enum { text_value, integer, fixed, absent } kind = text_value;
  std::string_view text;
  double number = 0;
  int decimals = 0;
};

// A document being written, and the elements open in it.
struct markup {
  std::string text;
  std::vector<std::string_view> open;  // tag names, innermost last
};

// Appends `value` as text content: "&", "<" and ">" become references, and
// bytes that XML cannot carry (invalid UTF-8, control characters other than
// tab and line feed, U+FFFE and U+FFFF) become U+FFFD.
void append_escaped_text(std::string& out, std::string_view value);

// As append_escaped_text, and quotes (" and ') become references too.
void append_escaped_attribute(std::string& out, std::string_view value);

// `value` in decimal.
void append_integer(std::string& out, int64_t value);

// `value` rounded to `decimals` (0 to 9) places (the nearest to its exact
// binary value), with trailing zeros and a trailing "." dropped; "-0" is
// written "0", and a value that is not finite 0.
void append_decimal(std::string& out, double value, int decimals);

// `name` as the path of a relative URL: every byte other than letters,
// digits, "-", ".", "_" and "~" percent-encoded (so "#", "?", "%" and "/"
// stay part of the name).
std::string url_path(std::string_view name);

// Opens element `tag` (a literal: the writer keeps the name until the element
// is closed) with `attributes`.
void start(markup& m, std::string_view tag, std::initializer_list<attribute> attributes = {});

// Closes the innermost open element.
void end(markup& m);

// An element without content, written "<tag .../>": only for SVG elements
// and HTML void elements (meta, br), which an HTML parser reads that way.
void leaf(markup& m, std::string_view tag, std::initializer_list<attribute> attributes = {});

// An element holding only `content` as text.
void element(markup& m, std::string_view tag, std::initializer_list<attribute> attributes,
             std::string_view content);

// Escaped text content.
void text(markup& m, std::string_view content);

// Text of the program itself (a doctype, a style sheet, path data it built
// from numbers), written as it stands. Never for anything read from a file.
void trusted(markup& m, std::string_view content);

// The finished document; elements still open are closed first.
std::string finish(markup& m);

}  // namespace tovira
