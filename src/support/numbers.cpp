// Hand-written readers that reproduce a classic-locale stream extraction.
//
// For an integer the stream (libstdc++) adds up the digits itself and
// saturates. For a float it collects the longest acceptable beginning of the
// text and hands it to strtof / strtod: a beginning that the C function does
// not consume whole gives 0, an infinite result gives the largest finite value
// with its sign, and an underflow keeps what strtof gave (a subnormal or a
// signed zero). The readers below follow the same grammar, convert short
// fields exactly by one correctly rounded operation, and leave the rest to
// std::from_chars, which rounds like strtof / strtod but ignores the locale.
#include "support/numbers.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace tovira {

namespace {

// Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
bool is_space(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') <= 9;
}

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_space(*p)) ++p;
  return p;
}

// What the scan of "digits [. digits] [e [sign] digits]" found.
struct decimal_text {
  const char* end = nullptr;  // one past the last character the stream would take
  bool complete = false;      // a digit in the mantissa, and digits after any "e"
  uint64_t mantissa = 0;      // all mantissa digits as one integer, while `exact`
  bool exact = true;          // false once the mantissa no longer fits
  int64_t scale = 0;          // power of ten applied to `mantissa`: exponent - fraction digits
  int64_t order = 0;          // decimal exponent of the leading non-zero digit
  bool nonzero = false;       // a mantissa digit other than 0 was seen
};

// Above this the mantissa is no longer accumulated; any fast path needs far less.
constexpr uint64_t mantissa_cap = uint64_t{1} << 53;
// Exponents beyond this saturate; the result is already 0 or infinite then.
constexpr int64_t exponent_cap = int64_t{1} << 40;

void add_mantissa_digit(decimal_text& d, char c, bool after_point) {
  const auto digit = static_cast<uint64_t>(c - '0');
  if (d.mantissa <= mantissa_cap) {
    d.mantissa = d.mantissa * 10 + digit;
  } else {
    d.exact = false;
  }
  if (after_point) --d.scale;
  // The order only matters to tell overflow from underflow, so it is counted
  // from the first non-zero digit on: integer digits raise it, leading
  // fraction zeros lower it.
  if (!d.nonzero) {
    if (digit != 0) {
      d.nonzero = true;
      d.order = after_point ? d.scale : 0;
    }
  } else if (!after_point) {
    ++d.order;
  }
}

// Reads "[sign] digits" after an "e"; false when no digit follows.
bool scan_exponent(decimal_text& d, const char* p, const char* end) {
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end || !is_digit(*p)) return false;
  int64_t exponent = 0;
  for (; p != end && is_digit(*p); ++p) {
    if (exponent < exponent_cap) exponent = exponent * 10 + (*p - '0');
  }
  if (negative) exponent = -exponent;
  d.scale += exponent;
  d.order += exponent;
  d.end = p;
  return true;
}

// The stream takes one "." before any exponent, and "e" only after a digit.
decimal_text scan_decimal(const char* p, const char* end) {
  decimal_text d;
  bool any_digit = false;
  bool after_point = false;
  for (; p != end; ++p) {
    if (is_digit(*p)) {
      any_digit = true;
      add_mantissa_digit(d, *p, after_point);
    } else if (*p == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
  }
  d.end = p;
  if (!any_digit) return d;
  if (p != end && (*p == 'e' || *p == 'E')) {
    d.complete = scan_exponent(d, p + 1, end);
  } else {
    d.complete = true;
  }
  return d;
}

template <typename T>
struct float_kind;

// Integers up to 2^24 and powers of ten up to 1e10 are exact floats, so one
// multiplication or division of the two is the correctly rounded result.
template <>
struct float_kind<float> {
  static constexpr uint64_t exact_mantissa = uint64_t{1} << 24;
  static constexpr int exact_power = 10;
};

template <>
struct float_kind<double> {
  static constexpr uint64_t exact_mantissa = uint64_t{1} << 53;
  static constexpr int exact_power = 22;
};

template <typename T>
constexpr auto powers_of_ten() {
  std::array<T, float_kind<T>::exact_power + 1> table{};
  T power = 1;
  for (T& entry : table) {
    entry = power;
    power *= 10;
  }
  return table;
}

template <typename T>
bool fits_fast_path(const decimal_text& d) {
  return d.exact && d.mantissa <= float_kind<T>::exact_mantissa &&
         d.scale >= -float_kind<T>::exact_power && d.scale <= float_kind<T>::exact_power;
}

template <typename T>
T convert_exactly(const decimal_text& d, bool negative) {
  static constexpr auto powers = powers_of_ten<T>();
  const T mantissa = static_cast<T>(d.mantissa);
  const T magnitude = d.scale < 0 ? mantissa / powers[static_cast<size_t>(-d.scale)]
                                  : mantissa * powers[static_cast<size_t>(d.scale)];
  return negative ? -magnitude : magnitude;
}

// from_chars leaves the value alone when the result is out of range; strtof
// would have given an infinity (which the stream turns into the largest
// finite value) or a zero, both with the sign of the text.
template <typename T>
T convert_by_library(const decimal_text& d, const char* number, bool negative) {
  T value = 0;
  const auto result = std::from_chars(number, d.end, value, std::chars_format::general);
  if (result.ec != std::errc::result_out_of_range) return value;
  const T magnitude = d.order > 0 ? std::numeric_limits<T>::max() : T{0};
  return negative ? -magnitude : magnitude;
}

template <typename T>
T read_floating(std::string_view text) {
  // An integer of at most nine digits converts exactly to double and with one
  // correct rounding to float, as strtof rounds its decimal text.
  if (int32_t n; read_plain_int(text, n)) return static_cast<T>(n);
  const char* end = text.data() + text.size();
  const char* p = skip_space(text.data(), end);
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const decimal_text d = scan_decimal(p, end);
  if (!d.complete) return T{0};
  if (fits_fast_path<T>(d)) return convert_exactly<T>(d, negative);
  // from_chars takes a minus sign but no plus sign.
  return convert_by_library<T>(d, negative ? p - 1 : p, negative);
}

}  // namespace

bool is_blank(std::string_view text) {
  const char* end = text.data() + text.size();
  return skip_space(text.data(), end) == end;
}

bool is_whole_int(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* p = skip_space(text.data(), end);
  if (p != end && (*p == '+' || *p == '-')) ++p;
  if (p == end) return false;
  while (p != end && is_digit(*p)) ++p;
  return p == end;
}

bool is_whole_float(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* p = skip_space(text.data(), end);
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const decimal_text d = scan_decimal(p, end);
  return d.complete && d.end == end;
}

int32_t str2int(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* p = skip_space(text.data(), end);
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // The magnitude of INT32_MIN; longer runs are held just above it, where
  // they saturate either way, so the sum never overflows.
  constexpr uint64_t saturated = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; p != end && is_digit(*p); ++p) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    if (magnitude > saturated) magnitude = saturated + 1;
  }
  if (negative) {
    return magnitude >= saturated ? std::numeric_limits<int32_t>::min()
                                  : -static_cast<int32_t>(magnitude);
  }
  return magnitude >= saturated ? std::numeric_limits<int32_t>::max()
                                : static_cast<int32_t>(magnitude);
}

float str2flo(std::string_view text) {
  return read_floating<float>(text);
}

double str2double(std::string_view text) {
  return read_floating<double>(text);
}

}  // namespace tovira
