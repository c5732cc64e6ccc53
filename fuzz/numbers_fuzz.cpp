// The number readers against the stream extraction they stand in for: for
// every text that is not blank, str2int, str2flo and str2double must give
// exactly (bit for bit) what a classic-locale std::istringstream extraction of
// their type gives; a blank text gives 0.
#include <bit>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

#include "harness.h"
#include "support/numbers.h"

namespace {

using tovira_fuzz::escaped;
using tovira_fuzz::expect;

// The stream's fail state is not looked at, so what a failed extraction stores is part of the
// reference: "abcd" gives 0, and "2147483648" read as int32_t gives 2147483647.
template <typename T>
T extracted(const std::string& text) {
  std::istringstream in(text);
  // A new stream takes the global locale, which could change the decimal point or digit grouping.
  in.imbue(std::locale::classic());
  T value{};
  in >> value;
  return value;
}

// Empty text counts as blank too, while a NUL byte does not.
bool classic_blank(const std::string& text) {
  return text.find_first_not_of(std::string(" \t\n\v\f\r")) == std::string::npos;
}

// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN match an identical NaN, where == would
// do the opposite on both counts.
template <typename T>
auto bits(T value) {
  if constexpr (sizeof(T) == 4) {
    return std::bit_cast<uint32_t>(value);
  } else {
    return std::bit_cast<uint64_t>(value);
  }
}

template <typename T>
void expect_same(const char* reader, const std::string& text, T got, T want) {
  if constexpr (std::is_integral_v<T>) {
    expect(got == want, std::string(reader) + "(" + escaped(text) + ") gives " +
                            std::to_string(got) + ", the stream " + std::to_string(want));
  } else {
    // The text is cut to 150 characters so that both values still fit after it; %a prints them
    // exactly, so a difference in the last bit shows.
    char message[256];
    std::snprintf(message, sizeof message, "(%s) gives %a, the stream %a",
                  escaped(text).substr(0, 150).c_str(), static_cast<double>(got),
                  static_cast<double>(want));
    expect(bits(got) == bits(want), reader + std::string(message));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool blank = classic_blank(text);
  expect(tovira::is_blank(text) == blank, "is_blank(" + escaped(text) + ") is wrong");
  if (blank) {
    // The type of each zero must match its reader's return type, as one T is deduced from both.
    expect_same("str2int", text, tovira::str2int(text), int32_t{0});
    expect_same("str2flo", text, tovira::str2flo(text), 0.0f);
    expect_same("str2double", text, tovira::str2double(text), 0.0);
    return 0;
  }
  expect_same("str2int", text, tovira::str2int(text), extracted<int32_t>(text));
  expect_same("str2flo", text, tovira::str2flo(text), extracted<float>(text));
  expect_same("str2double", text, tovira::str2double(text), extracted<double>(text));
  return 0;
}
