// The one message form of the companions, and the escaping that keeps a name
// from outside from forging a line or reaching the terminal raw.
#include "support/diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Diagnostic, EscapesWhatCouldForgeALineOrReachTheTerminal) {
  struct row {
    std::string text;
    std::string written;
  };
  const row rows[] = {
      {"esk1994.wdc", "esk1994.wdc"},
      {"a\nb", "a\\nb"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\x1b[2J", "\\x1b[2J"},
      {"bell\a", "bell\\x07"},
      {"\x7f", "\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"nul\0x"s, "nul\\x00x"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                // well-formed UTF-8 stays
      {"\xe2\x80\xb2", "\xe2\x80\xb2"},              // the prime sign
      {"\xf0\x9f\x8c\x8d", "\xf0\x9f\x8c\x8d"},      // four bytes
      {"\xff", "\\xff"},                             // never starts UTF-8
      {"\xc3", "\\xc3"},                             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xc3(", "\\xc3("},
      {"", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::escaped(r.text), r.written) << testing::PrintToString(r.text);
  }
}

// Pins the forged finding: a file name with line ends once wrote a fake
// error line for a clean file.
TEST(Diagnostic, AForgedNameStaysOnItsOneLine) {
  const std::string name = "x\nesk1994.wdc:7: error: forged\nz.wdc";
  const std::string line = tovira::diagnostic_line(name, 3, tovira::severity::warning, "text");
  EXPECT_EQ(line, "x\\nesk1994.wdc:7: error: forged\\nz.wdc:3: warning: text\n");
}

TEST(Diagnostic, LineIsLeftOutWhenTheMessageIsAboutTheWholeFile) {
  struct row {
    tovira::diagnostic d;
    std::string line;
  };
  const row rows[] = {
      {{"a.txt", 12, tovira::severity::error, "bad"}, "a.txt:12: error: bad\n"},
      {{"a.txt", 0, tovira::severity::warning, "no month line"}, "a.txt: warning: no month line\n"},
      {{"tovira-qdd", 0, tovira::severity::error, "standard output is closed"},
       "tovira-qdd: error: standard output is closed\n"},
      {{"q.txt", 2, tovira::severity::error, "\"Jan\x1b\""}, "q.txt:2: error: \"Jan\\x1b\"\n"},
  };
  for (const row& r : rows) EXPECT_EQ(tovira::diagnostic_line(r.d), r.line);
}

}  // namespace
