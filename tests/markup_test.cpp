// The HTML/SVG writer: escaping of every text that can come from a file,
// deterministic numbers, and documents that stay well-formed.
#include "support/markup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "markup_check.h"
#include "test_support.h"

namespace {

using namespace tovira;

// The UTF-8 bytes of U+FFFD, which the tests below expect wherever the writer refuses a byte or a
// character.
const std::string fffd = "\xEF\xBF\xBD";

// Text and attribute escaping differ only in the quotes: both kinds become references in an
// attribute and stay as they are in text.
TEST(Markup, EscapesText) {
  struct {
    std::string in, text, attribute;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a<b", "a&lt;b", "a&lt;b"},
      {"R&D", "R&amp;D", "R&amp;D"},
      {"x>y", "x&gt;y", "x&gt;y"},
      {"\"q\"", "\"q\"", "&quot;q&quot;"},
      {"it's", "it's", "it&#39;s"},
      {"&lt;", "&amp;lt;", "&amp;lt;"},  // a reference in the input is text too
      {"<&\"'>", "&lt;&amp;\"'&gt;", "&lt;&amp;&quot;&#39;&gt;"},
      {"tab\there\nline", "tab\there\nline", "tab\there\nline"},
  };
  for (const auto& c : cases) {
    // Both functions append, so each case needs fresh strings; reused ones would still hold the
    // output of the case before.
    std::string text, attribute;
    append_escaped_text(text, c.in);
    append_escaped_attribute(attribute, c.in);
    EXPECT_EQ(text, c.text) << c.in;
    EXPECT_EQ(attribute, c.attribute) << c.in;
  }
}

// The number of replacements is part of the rule. Bytes that do not form valid UTF-8 are replaced
// one by one, so the surrogate ED A0 80 gives three marks. A validly encoded character that is
// refused gives one mark, however long it is: C2 85 is two bytes but one character.
TEST(Markup, ReplacesWhatXmlCannotCarry) {
  struct {
    std::string in, out;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},       // é kept
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                 // € kept
      {"\xF0\x9F\x8C\x8D", "\xF0\x9F\x8C\x8D"},         // a 4-byte character kept
      {"a\xFFz", "a" + fffd + "z"},                     // not UTF-8
      {"a\xC3", "a" + fffd},                            // cut short at the end
      {"\xC3z", fffd + "z"},                            // cut short by a letter
      {"\xC0\xAF", fffd + fffd},                        // overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {std::string("a\0b", 3), "a" + fffd + "b"},       // NUL
      {"\x01\x1B\x7F", fffd + fffd + fffd},             // controls and DEL
      {"\r", fffd},                                     // would be folded away
      {"\xC2\x85", fffd},                               // a C1 control
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},        // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", fffd},                           // U+FFFD itself stays
  };
  for (const auto& c : cases) {
    std::string text, attribute;
    append_escaped_text(text, c.in);
    append_escaped_attribute(attribute, c.in);
    // Some inputs hold NUL, control or non-UTF-8 bytes, so a failure message prints them in
    // escaped form.
    EXPECT_EQ(text, c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(attribute, c.out) << testing::PrintToString(c.in);
  }
}

// The lowest int64_t has no positive counterpart, so a writer that negates first and then prints
// the digits would overflow on it.
TEST(Markup, WritesIntegers) {
  struct {
    int64_t in;
    std::string out;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-42, "-42"},
      {1098, "1098"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_integer(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// The second figure is the most decimals allowed, not a fixed count: 123.456 with 2 rounds to
// 123.46, while 2.0 with 2 loses its zeros and the point. Zeros before the point stay, as 1e20
// shows, and values that are not finite come out as 0.
TEST(Markup, WritesDecimalsWithoutTrailingZeros) {
  struct {
    double in;
    int decimals;
    std::string out;
  } cases[] = {
      {0, 1, "0"},
      {2.0, 2, "2"},
      {1.5, 1, "1.5"},
      {73.5, 1, "73.5"},
      {-0.001, 2, "0"},  // no "-0"
      {-0.4, 0, "0"},
      {-1.25, 1, "-1.2"},  // 1.25 is exact: ties to even
      {0.1 + 0.2, 3, "0.3"},
      {123.456, 2, "123.46"},
      {0.000125, 6, "0.000125"},
      {1e20, 2, "100000000000000000000"},
      {std::numeric_limits<double>::infinity(), 1, "0"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "0"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_decimal(out, c.in, c.decimals);
    EXPECT_EQ(out, c.out) << c.in << " " << c.decimals;
  }
}

TEST(Markup, UrlPathsEncodeEverythingButUnreservedBytes) {
  EXPECT_EQ(url_path("ESK_1994.html"), "ESK_1994.html");
  EXPECT_EQ(url_path("a-b.c~d"), "a-b.c~d");
  EXPECT_EQ(url_path("<&\"_2001.html"), "%3C%26%22_2001.html");
  EXPECT_EQ(url_path("#?%/ '"), "%23%3F%25%2F%20%27");
  // Encoding goes byte by byte without decoding UTF-8, so a two-byte letter gives two escapes and
  // a stray FF still gets one.
  EXPECT_EQ(url_path("\xC3\xA9\xFF"), "%C3%A9%FF");
}

TEST(Markup, ElementsNestAndCloseInOrder) {
  markup m;
  start(m, "svg", {{"width", 10}, {"height", int64_t{20}}, {"x", decimal{1.25, 1}}});
  start(m, "g", {{"class", "a\"b"}});
  leaf(m, "path", {{"d", "M0 0h1"}});
  element(m, "text", {{"x", 0}}, "1 < 2 & 3");
  end(m);
  trusted(m, "<!-- ok -->");
  // Only svg is still open here: end closed g, the innermost element, and leaf and element leave
  // nothing open behind them.
  EXPECT_EQ(m.open.size(), 1u);
  // No second end is needed, because finish closes what is still open, here the svg.
  std::string doc = finish(m);
  EXPECT_EQ(doc,
            "<svg width=\"10\" height=\"20\" x=\"1.2\"><g class=\"a&quot;b\"><path d=\"M0 0h1\"/>"
            "<text x=\"0\">1 &lt; 2 &amp; 3</text></g><!-- ok --></svg>");
  EXPECT_TRUE(m.open.empty());
}

TEST(Markup, AnOptionalAttributeWithoutValueIsLeftOut) {
  const std::optional<std::string_view> none, some = "end";
  markup m;
  leaf(m, "text", {{"x", 1}, {"class", none}, {"text-anchor", some}});
  // An optional that holds an empty string does have a value, so the attribute is written, as
  // class="".
  leaf(m, "text", {{"class", std::optional<std::string_view>("")}});
  EXPECT_EQ(finish(m), "<text x=\"1\" text-anchor=\"end\"/><text class=\"\"/>");
}

TEST(Markup, EndWithNothingOpenWritesNothing) {
  markup m;
  // A surplus end must leave the empty stack alone and write no closing tag.
  end(m);
  EXPECT_EQ(finish(m), "");
}

// Every hostile string in every place a file's text can reach.
TEST(Markup, HostileTextStaysWellFormed) {
  // The last string is given its length, since a bare literal would stop at its leading NUL and
  // test nothing.
  const std::string hostile[] = {"<&\"",         "</svg><script>alert(1)</script>",
                                 "]]>",          "a\xFF\x01\x7F",
                                 "'\"&amp;<!--", std::string("\0/\r", 3)};
  markup m;
  // The doctype goes in unescaped; through the text escaping its angle brackets would become
  // references.
  trusted(m, "<!DOCTYPE html>\n");
  start(m, "html", {{"xmlns", "http://www.w3.org/1999/xhtml"}});
  start(m, "body");
  for (const std::string& h : hostile) {
    element(m, "p", {{"title", h}, {"data-x", h}}, h);
    start(m, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"id", h}});
    element(m, "title", {}, h);
    leaf(m, "rect", {{"class", h}});
    // Closes the svg inside the loop, so that the link and the next round's paragraph are children
    // of body. Body and html are left for finish.
    end(m);
    // The string is percent-encoded first and then escaped as an attribute, which leaves the
    // percent signs as they are.
    element(m, "a", {{"href", url_path(h)}}, h);
  }
  std::string doc = finish(m);
  EXPECT_EQ(doc.find("<script"), std::string::npos);
  // XML forbids this sequence in character data; writing the closing bracket as a reference breaks
  // it up.
  EXPECT_EQ(doc.find("]]>"), std::string::npos);
  tovira_test::expect_well_formed(doc, "hostile");
}

}  // namespace
