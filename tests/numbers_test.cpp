#include "support/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tovira::is_blank;
using tovira::str2double;
using tovira::str2flo;
using tovira::str2int;

// The behaviour the readers must reproduce: one formatted extraction from a
// classic-locale string stream, whatever state the stream is left in.
template <typename T>
T stream_reads(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  T value{};
  in >> value;
  return value;
}

std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return "\"" + out + "\"";
}

// Collects the texts on which a reader differs from the stream, so that one
// failure lists a few of them instead of thousands of lines.
class differences {
 public:
  void check(const std::string& text) {
    ++checked_;
    const bool blank = is_blank(text);
    compare("str2int", text, str2int(text), blank ? 0 : stream_reads<int32_t>(text));
    compare("str2flo", text, uint64_t{std::bit_cast<uint32_t>(str2flo(text))},
            uint64_t{blank ? 0u : std::bit_cast<uint32_t>(stream_reads<float>(text))});
    compare("str2double", text, std::bit_cast<uint64_t>(str2double(text)),
            blank ? uint64_t{0} : std::bit_cast<uint64_t>(stream_reads<double>(text)));
  }
  void expect_none() const {
    EXPECT_GT(checked_, 0u);
    EXPECT_EQ(count_, 0u) << report_;
  }

 private:
  template <typename V>
  void compare(const char* reader, const std::string& text, V got, V want) {
    if (got == want) return;
    if (++count_ > 20) return;
    report_ += std::string(reader) + " " + shown(text) + ": got " + describe(got) +
               ", stream gives " + describe(want) + "\n";
  }
  static std::string describe(int32_t value) { return std::to_string(value); }
  // Floats are compared and shown as bit patterns, so that -0 and 0 differ.
  static std::string describe(uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "bits %#llx", static_cast<unsigned long long>(bits));
    return text;
  }
  size_t checked_ = 0;
  size_t count_ = 0;
  std::string report_;
};

struct int_case {
  const char* text;
  int32_t expected;
};

TEST(Str2Int, DocumentedCases) {
  const int_case cases[] = {
      {"  12", 12},
      {"9999", 9999},
      {"-123", -123},
      {"+7", 7},
      {"0012", 12},
      {"12ab", 12},
      {"ab", 0},
      {"-", 0},
      {"12.9", 12},
      {"1 2", 1},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483648},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483648},
      {"-2147483649", -2147483648},
      {"0x1F", 0},
      {"1,5", 1},
      {"- 5", 0},
      {"+-5", 0},
      {"\v\f\r\n\t 42", 42},
      {"", 0},
      {"    ", 0},
      {" \t\n\v\f\r", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(str2int(c.text), c.expected) << shown(c.text);
}

struct float_case {
  const char* text;
  float expected;
};

TEST(Str2Flo, DocumentedCases) {
  const float_case cases[] = {
      {"12.5", 12.5f},
      {".5", 0.5f},
      {"1.5e3", 1500.0f},
      {"12e", 0.0f},
      {"9999999999999999999999999999999999999999", FLT_MAX},
      {"-9999999999999999999999999999999999999999", -FLT_MAX},
      {"9999", 9999.0f},
      {"-123", -123.0f},
      {"+.5", 0.5f},
      {"5.", 5.0f},
      {".", 0.0f},
      {"-", 0.0f},
      {"1e+", 0.0f},
      {"1.e2", 100.0f},
      {".e2", 0.0f},
      {"1e5.3", 100000.0f},
      {"1.5.3", 1.5f},
      {"0x1p3", 0.0f},
      {"inf", 0.0f},
      {"nan", 0.0f},
      {"1e39", FLT_MAX},
      {"1e-40", 1e-40f},
      {"", 0.0f},
      {" \t\n\v\f\r", 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<uint32_t>(str2flo(c.text)), std::bit_cast<uint32_t>(c.expected))
        << shown(c.text);
  }
}

TEST(Str2Flo, SignedZeroAndUnderflowKeepTheSign) {
  EXPECT_TRUE(std::signbit(str2flo("-0")));
  EXPECT_TRUE(std::signbit(str2flo("-.0")));
  EXPECT_TRUE(std::signbit(str2flo("-1e-50")));
  EXPECT_EQ(str2flo("-1e-50"), 0.0f);
  // Not a number at all: the plain zero, without the sign.
  EXPECT_FALSE(std::signbit(str2flo("-")));
  EXPECT_FALSE(std::signbit(str2flo("-e5")));
}

TEST(Str2Double, LimitsAndRounding) {
  EXPECT_EQ(str2double("1e309"), DBL_MAX);
  EXPECT_EQ(str2double("-1e309"), -DBL_MAX);
  EXPECT_EQ(str2double("1e39"), 1e39);
  EXPECT_EQ(str2double("0.1"), 0.1);
  EXPECT_EQ(str2double("4.9e-324"), 4.9e-324);
  EXPECT_EQ(str2double("12e"), 0.0);
}

TEST(IsBlank, OnlyClassicWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\n\v\f\r"));
  EXPECT_FALSE(is_blank("  0 "));
  EXPECT_FALSE(is_blank(std::string(1, '\0')));
  EXPECT_FALSE(is_blank("\xa0"));
}

// A field is a part of a longer line: nothing past the text's end is read.
TEST(Numbers, ReadOnlyTheField) {
  const std::string line = "12345678";
  const std::string_view field(line.data(), 2);
  EXPECT_EQ(str2int(field), 12);
  EXPECT_EQ(str2flo(field), 12.0f);
  EXPECT_EQ(str2flo(std::string_view(line.data() + 6, 2)), 78.0f);
  const std::string exponent = "1e5";
  EXPECT_EQ(str2flo(std::string_view(exponent.data(), 2)), 0.0f);
}

TEST(WholeNumbers, DocumentedCases) {
  struct row {
    const char* text;
    bool whole_int, whole_float;
  };
  const row rows[] = {
      {"  12", true, true},   {"-123", true, true},   {"+7", true, true},    {"9999", true, true},
      {" -0", true, true},    {"\t 42", true, true},  {"12.5", false, true}, {" -.5", false, true},
      {"1.", false, true},    {"1e3", false, true},   {"1E-3", false, true}, {"12ab", false, false},
      {"1 2", false, false},  {"12  ", false, false}, {"-", false, false},   {"+", false, false},
      {"", false, false},     {"    ", false, false}, {"1e", false, false},  {"1e+", false, false},
      {"1.2.", false, false}, {".", false, false},    {"- 5", false, false}, {"0x10", false, false},
      {"abcd", false, false}, {"inf", false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::is_whole_int(r.text), r.whole_int) << shown(r.text);
    EXPECT_EQ(tovira::is_whole_float(r.text), r.whole_float) << shown(r.text);
  }
}

// A text is whole when a stream extraction takes every character of it and
// succeeds, or fails only because the number is out of range (the stream
// then gives the largest value); every short text over the alphabet of the
// syntax.
TEST(WholeNumbers, AgreeWithTheStreamOnAllShortTexts) {
  const std::string alphabet = "019+-.eE \tx";
  auto stream_takes_all = [](const std::string& text, auto value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    using T = decltype(value);
    const bool out_of_range =
        value == std::numeric_limits<T>::max() || value == std::numeric_limits<T>::lowest();
    return in.eof() && (!in.fail() || out_of_range);
  };
  size_t checked = 0, wrong = 0;
  std::string report;
  std::string text;
  for (size_t length = 1; length <= 5; ++length) {
    std::vector<size_t> index(length, 0);
    for (;;) {
      text.assign(length, ' ');
      for (size_t i = 0; i < length; ++i) text[i] = alphabet[index[i]];
      ++checked;
      const bool as_int = stream_takes_all(text, int32_t{});
      const bool as_float = stream_takes_all(text, 0.0f);
      if (tovira::is_whole_int(text) != as_int || tovira::is_whole_float(text) != as_float) {
        if (++wrong <= 20) report += shown(text) + "\n";
      }
      size_t i = 0;
      while (i < length && ++index[i] == alphabet.size()) index[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_GT(checked, 100000u);
  EXPECT_EQ(wrong, 0u) << report;
}

// The one-pass reader of plain fields, which the decoder and str2flo ask
// first: which texts it takes, and that it gives what the stream reads.
TEST(ReadPlainInt, TakesBlanksAMinusAndUpToNineDigitsToTheEnd) {
  struct row {
    const char* text;
    bool taken;
    int32_t value;
  };
  const row rows[] = {
      {"  12", true, 12},
      {"-123", true, -123},
      {"9999", true, 9999},
      {"0012", true, 12},
      {"   0", true, 0},
      {"7", true, 7},
      {" -5", true, -5},
      {"123456789", true, 123456789},
      {"-999999999", true, -999999999},
      // Left to the general readers.
      {"1234567890", false, 0},  // ten digits
      {"  -0", false, 0},        // the floating reading is -0.0
      {"-0", false, 0},
      {"12.5", false, 0},
      {" +12", false, 0},
      {"\t 12", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"    ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"  - ", false, 0},
      {"- 5", false, 0},
      {"12e3", false, 0},
      {"9x", false, 0},
  };
  for (const row& r : rows) {
    int32_t n = -7;
    EXPECT_EQ(tovira::read_plain_int(r.text, n), r.taken) << shown(r.text);
    if (r.taken) {
      EXPECT_EQ(n, r.value) << shown(r.text);
    }
  }
}

// Every text it takes reads as the stream reads it, as an integer and, once
// converted, as a float and a double: short texts over an alphabet, and
// random numbers of up to nine digits, where the float must round as strtof.
TEST(ReadPlainInt, AgreesWithTheStreamOnEveryTextItTakes) {
  std::vector<std::string> texts;
  const std::string alphabet = "0159- +.\tx";
  for (size_t length = 1; length <= 5; ++length) {
    std::vector<size_t> index(length, 0);
    for (;;) {
      std::string text(length, ' ');
      for (size_t i = 0; i < length; ++i) text[i] = alphabet[index[i]];
      texts.push_back(text);
      size_t i = 0;
      while (i < length && ++index[i] == alphabet.size()) index[i++] = 0;
      if (i == length) break;
    }
  }
  std::mt19937 random(9);
  std::uniform_int_distribution<int32_t> value(-999999999, 999999999);
  std::uniform_int_distribution<int> blanks(0, 3);
  for (int k = 0; k < 100000; ++k)
    texts.push_back(std::string(static_cast<size_t>(blanks(random)), ' ') +
                    std::to_string(value(random)));
  size_t taken = 0;
  for (const std::string& text : texts) {
    int32_t n = 0;
    if (!tovira::read_plain_int(text, n)) continue;
    ++taken;
    ASSERT_EQ(n, stream_reads<int32_t>(text)) << shown(text);
    ASSERT_EQ(std::bit_cast<uint32_t>(static_cast<float>(n)),
              std::bit_cast<uint32_t>(stream_reads<float>(text)))
        << shown(text);
    ASSERT_EQ(std::bit_cast<uint64_t>(static_cast<double>(n)),
              std::bit_cast<uint64_t>(stream_reads<double>(text)))
        << shown(text);
  }
  EXPECT_GT(taken, 100000u);
}

// Every text of one to four characters over an alphabet that mixes the pieces
// of the number syntax with white space and a stranger.
TEST(NumbersMatchStream, AllShortTexts) {
  const std::string alphabet = "0159+-.eE \t\v\rx";
  differences diff;
  std::string text;
  for (size_t length = 1; length <= 4; ++length) {
    std::vector<size_t> index(length, 0);
    for (;;) {
      text.assign(length, ' ');
      for (size_t i = 0; i < length; ++i) text[i] = alphabet[index[i]];
      diff.check(text);
      size_t i = 0;
      while (i < length && ++index[i] == alphabet.size()) index[i++] = 0;
      if (i == length) break;
    }
  }
  diff.expect_none();
}

TEST(NumbersMatchStream, LongDigitRunsAndExponents) {
  differences diff;
  for (size_t n = 1; n <= 60; ++n) {
    const std::string nines(n, '9');
    const std::string zeros(n, '0');
    for (const std::string& text :
         {nines, "-" + nines, "1" + zeros, "0." + zeros + "1", "-0." + zeros + "1", zeros + "7",
          "1" + zeros + "e-" + std::to_string(n), "0." + zeros + "1e+" + std::to_string(n + 1),
          "1e" + nines, "1e-" + nines, "-1e" + nines, "0e" + nines, "1" + zeros + "e-" + nines,
          "0." + zeros + "1e" + nines, "0." + zeros + "1e+5", "-0." + zeros + "1e+5",
          "16777217" + zeros, "3.4028235" + zeros + "e38"}) {
      diff.check(text);
    }
  }
  // Digit runs longer than the exponent has digits: the two must be weighed
  // against each other to tell an overflow from an underflow.
  for (size_t n : {400, 1000}) {
    const std::string zeros(n, '0');
    for (const std::string& text : {"1" + zeros + "e-30000", "-1" + zeros + "e-30000",
                                    "0." + zeros + "1e+30000", "-0." + zeros + "1e+30000"}) {
      diff.check(text);
    }
  }
  diff.expect_none();
}

// Decimal texts of values at and around the edges of each type.
TEST(NumbersMatchStream, LimitsAndSubnormalBoundaries) {
  std::vector<double> edges = {FLT_MAX,
                               FLT_MIN,
                               FLT_TRUE_MIN,
                               FLT_TRUE_MIN / 2,
                               DBL_MAX,
                               DBL_MIN,
                               DBL_TRUE_MIN,
                               FLT_TRUE_MIN * 1.5,
                               16777216.0,
                               16777217.0,
                               9007199254740992.0,
                               2147483647.0,
                               2147483648.0,
                               -2147483649.0,
                               1e10,
                               1e22,
                               1e23};
  // Halfway points between neighbouring floats are exact doubles.
  for (float f : {FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 1.0f, 0.1f, 9999.0f, 3.0e-39f}) {
    edges.push_back((static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2);
    edges.push_back((static_cast<double>(f) + std::nextafter(f, 0.0f)) / 2);
  }
  differences diff;
  char buffer[1200];
  for (double value : edges) {
    for (double v : {value, -value, std::nextafter(value, 0.0), std::nextafter(value, INFINITY)}) {
      for (int digits : {6, 9, 17, 40, 800}) {
        std::snprintf(buffer, sizeof buffer, "%.*e", digits, v);
        diff.check(buffer);
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
        diff.check(buffer);
      }
    }
  }
  for (const char* text : {"2147483647", "2147483648", "-2147483648", "-2147483649",
                           "9223372036854775807", "9223372036854775808", "-9223372036854775809",
                           "18446744073709551616", "000000000000000000000000002147483647",
                           "9007199254740993", "9007199254740995", "33554431", "33554433"}) {
    diff.check(text);
  }
  diff.expect_none();
}

// Random texts built from number-like pieces, so that most of them get far
// into the syntax before something stops them.
std::string random_text(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {
      "0",   "1",         "5",  "9",    "7",   "3",    "000",
      "999", "123456789", "+",  "-",    ".",   "e",    "E",
      "e-",  "e+",        "e3", "e-40", "e38", "e308", " ",
      "\t",  "\n",        "x",  "i",    "n",   ",",    std::string(1, '\0'),
      "\xff"};
  std::uniform_int_distribution<size_t> count(1, 12);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::string text;
  for (size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
  return text;
}

TEST(NumbersMatchStream, RandomLongerTexts) {
  std::mt19937_64 rng(20240611);
  differences diff;
  for (int i = 0; i < 100000; ++i) diff.check(random_text(rng));
  diff.expect_none();
}

// Random fields of plain decimals, the shape of real hourly values.
TEST(NumbersMatchStream, RandomPlainDecimals) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> digit('0', '9');
  std::uniform_int_distribution<int> shape(0, 3);
  differences diff;
  for (int i = 0; i < 100000; ++i) {
    std::string text = shape(rng) == 0 ? "-" : "";
    const int whole = shape(rng) * 3;
    const int fraction = shape(rng) * 4;
    for (int k = 0; k < whole; ++k) text += static_cast<char>(digit(rng));
    text += '.';
    for (int k = 0; k < fraction; ++k) text += static_cast<char>(digit(rng));
    diff.check(text);
  }
  diff.expect_none();
}

}  // namespace
