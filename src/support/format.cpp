// Field writers for the report lines. A daily report holds some 61,000 float
// fields, so put_fixed does its rounding in integer arithmetic instead of going
// through printf, and still gives printf's bytes (glibc: the exact binary value
// rounded to nearest, ties to even) for every float. Measured against
// std::to_chars for every field (bench/micro.cpp, bench/run on 200 files): a
// 4-decimal field takes 4.3 times as long that way, a daily line 9.3 times,
// and the whole run 1.5 times.
#include "support/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovira {

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t powers_of_10[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

// Floats of magnitude below 2^50 take the integer path: their value times
// 10^4 stays below 2^64 (see scale_exactly).
constexpr int fast_max_exponent = 26;

// Number of decimal digits of v, at least 1. 1233/4096 is just below
// log10(2), so t is the digit count of v or one less.
int count_digits(uint64_t v) {
  v |= 1;  // 0 has one digit too; no power of 10 above 1 is odd
  int t = static_cast<int>((std::bit_width(v) * 1233) >> 12);
  return t + (v >= powers_of_10[t]);
}

void put_pair(char* at, uint64_t two_digits) {
  std::memcpy(at, digit_pairs + 2 * two_digits, 2);
}

// Writes the digits of v so that the last one ends just before `end`;
// returns the position of the first.
template <typename Unsigned>
char* digits_ending_at(char* end, Unsigned v) {
  while (v >= 100) {
    end -= 2;
    put_pair(end, v % 100);
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    put_pair(end, v);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Spaces over [out, stop), written before the digits so that stores may run
// on into the field's remaining [stop, end), which the digits then overwrite.
// Most pads are a few to a dozen characters, where two overlapping fixed-size
// stores beat a call to memset: with memset, a daily line (whose year and day
// come through here) takes 4.2 % longer; a 4-decimal field of a month line
// takes 2.4 % less, but those are 30 times fewer.
void put_spaces(char* out, char* stop, char* end) {
  static constexpr char spaces[] = "        ";
  size_t pad = stop - out;
  std::ptrdiff_t room = end - out;
  if (room >= 8 && pad <= 16) {
    std::memcpy(out, spaces, 8);
    std::memcpy(out + std::max<size_t>(pad, 8) - 8, spaces, 8);
  } else if (room >= 4 && pad <= 8) {
    std::memcpy(out, spaces, 4);
    std::memcpy(out + std::max<size_t>(pad, 4) - 4, spaces, 4);
  } else if (pad < 4) {
    for (; out < stop; ++out) *out = ' ';
  } else {
    std::memset(out, ' ', pad);
  }
}

// The minus sign goes in the slot that the field's length set aside for it,
// just before the digits starting at `first`.
void put_sign(char* first, bool negative) {
  if (negative) first[-1] = '-';
}

// |value| * 10^decimals rounded to the nearest integer, ties to even, when
// that fits the integer path. A float is m * 2^e exactly (m below 2^24), and
// 10^d = 5^d * 2^d, so the scaled value is m * 5^d * 2^(e+d): a left shift
// when e+d >= 0, else a right shift whose lost bits decide the rounding.
// With e <= 26 and d <= 4, m * 5^d < 2^34 and the shift is at most 30.
template <int decimals>
bool scale_exactly(float value, uint64_t& scaled) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  int biased = static_cast<int>((bits >> 23) & 0xff);
  uint64_t m = bits & 0x7fffff;
  int e = -149;  // subnormals
  if (biased != 0) {
    m |= 0x800000;
    e = biased - 150;
  }
  if (e > fast_max_exponent) return false;  // also infinities and NaN
  uint64_t product = m * (decimals == 2 ? 25 : 625);
  int shift = e + decimals;
  if (shift >= 0) {
    scaled = product << shift;
    return true;
  }
  int drop = -shift;
  if (drop > 40) {  // product < 2^34 is then far below half a unit
    scaled = 0;
    return true;
  }
  // Adding just under half a unit, plus one when the kept part is odd, rounds
  // up exactly the values above half and the odd ties; no branch on the
  // rounding direction, which is random.
  uint64_t half = uint64_t{1} << (drop - 1);
  uint64_t odd = (product >> drop) & 1;
  scaled = (product + half - 1 + odd) >> drop;
  return true;
}

// Templated on the decimals so that the divisions are by constants.
template <int decimals>
char* put_scaled(char* out, uint64_t scaled, bool negative, int width) {
  constexpr uint64_t unit = powers_of_10[decimals];
  uint64_t whole = scaled / unit;
  uint64_t fraction = scaled % unit;
  int length = negative + count_digits(whole) + 1 + decimals;
  char* end = out + std::max(length, width);
  put_spaces(out, end - length, end);
  char* p = end - 2;
  put_pair(p, fraction % 100);
  if constexpr (decimals == 4) {
    p -= 2;
    put_pair(p, fraction / 100);
  }
  *--p = '.';
  put_sign(digits_ending_at(p, whole), negative);
  return end;
}

// printf writes NaN with its sign bit as "-nan".
char* put_non_finite(char* out, float value, int width) {
  std::string_view text = std::isnan(value) ? "nan" : "inf";
  if (std::signbit(value)) text = std::isnan(value) ? "-nan" : "-inf";
  return put_text(out, text, width);
}

// Large magnitudes, and decimals other than 2 and 4. std::to_chars with a
// precision is exact like printf and ignores the locale.
char* put_fixed_slow(char* out, float value, int width, int decimals) {
  if (!std::isfinite(value)) return put_non_finite(out, value, width);
  char text[max_field_chars];
  auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                 std::chars_format::fixed, decimals);
  if (ec != std::errc()) end = text;  // only for decimals too many for any field
  return put_text(out, std::string_view(text, end - text), width);
}

template <int decimals>
char* put_fixed_as(char* out, float value, int width) {
  uint64_t scaled;
  if (scale_exactly<decimals>(value, scaled))
    return put_scaled<decimals>(out, scaled, std::signbit(value), width);
  return put_fixed_slow(out, value, width, decimals);
}

// Runs of figures are laid out on a line of blanks, with each figure then
// writing only its digits, sign and point right-aligned at its field's end:
// the same bytes as put_fixed with 2 decimals for every magnitude below this
// in a field wide enough for the widest such figure, "-999999936.00". With
// put_fixed for each field instead, a daily line takes 1.6 times as long, and
// the whole run 2.7 % and 8 % longer in two runs of bench/run.
constexpr float on_blanks_limit = 1e9f;
constexpr int on_blanks_min_width = 13;

bool fits_on_blanks(float value) {
  return std::fabs(value) < on_blanks_limit;  // false for NaN too
}

// The whole parts 0 to 9999 right-aligned in four characters ("   7", "  42",
// " 123", "1234"): nearly every figure of a daily line is below 10,000, and
// one load of its whole part from here, instead of a loop over digit pairs
// with a branch on the digit count, lets the figure's last eight characters be
// put together in a register and stored at once.
constexpr std::array<char, 4 * 10000> padded_wholes = [] {
  std::array<char, 4 * 10000> table{};
  for (int v = 0; v < 10000; ++v) {
    int rest = v;
    for (int at = 3; at >= 0; --at) {
      bool blank = at < 3 && rest == 0;
      table[4 * v + at] = blank ? ' ' : static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
  }
  return table;
}();

// |value| * 100, exact in a double (24 + 7 bits).
double hundredfold(float value) {
  return std::fabs(static_cast<double>(value)) * 100.0;
}

// Below 2^52, adding and taking away 2^52 rounds to the nearest integer, ties
// to even: printf's rounding, in two additions.
int64_t rounded(double hundredfold) {
  return static_cast<int64_t>((hundredfold + 0x1p52) - 0x1p52);
}

// Up to here a figure rounds to a whole part of at most 9999.
constexpr double small_hundredfold_limit = 999999.5;

// The last four of a small figure's eight characters, in the order of the
// bytes of a little-endian word: its point and its two decimals, from a
// blank in the sign's slot on ("     .05" for 5).
constexpr std::array<uint64_t, 100> small_fractions = [] {
  std::array<uint64_t, 100> table{};
  for (uint64_t f = 0; f < 100; ++f) {
    table[f] = uint64_t{' '} | uint64_t{'.'} << 40 | (uint64_t{'0'} + f / 10) << 48 |
               (uint64_t{'0'} + f % 10) << 56;
  }
  return table;
}();

// A figure below 10,000, as its whole part and its two decimals, written as
// the last eight characters of its field: the slot of its sign, four of the
// whole part, the point and two decimals, in one store.
void put_small_on_blanks(char* end, uint32_t whole, uint32_t fraction, bool negative) {
  uint32_t whole_text;
  std::memcpy(&whole_text, padded_wholes.data() + 4 * whole, 4);
  if constexpr (std::endian::native != std::endian::little) {
    char tail[8] = {' ',
                    0,
                    0,
                    0,
                    0,
                    '.',
                    static_cast<char>('0' + fraction / 10),
                    static_cast<char>('0' + fraction % 10)};
    std::memcpy(tail + 1, &whole_text, 4);
    if (negative) tail[3 - (whole >= 10) - (whole >= 100) - (whole >= 1000)] = '-';
    std::memcpy(end - 8, tail, 8);
    return;
  }
  uint64_t tail = small_fractions[fraction] | uint64_t{whole_text} << 8;
  if (negative) {
    // The sign goes just before the first digit: byte 3 for one digit, 0 for four.
    int at = 3 - (whole >= 10) - (whole >= 100) - (whole >= 1000);
    tail = (tail & ~(uint64_t{0xff} << 8 * at)) | uint64_t{'-'} << 8 * at;
  }
  std::memcpy(end - 8, &tail, 8);
}

// The same from its `hundredfold` < small_hundredfold_limit.
void put_small_on_blanks(char* end, double hundredfold, bool negative) {
  auto scaled = static_cast<uint32_t>(rounded(hundredfold));
  uint32_t whole = scaled / 100;
  put_small_on_blanks(end, whole, scaled - whole * 100, negative);
}

#if defined(__SSE2__)
// Four figures of a run at once, when all four are small: their whole parts
// and decimals worked out side by side, then each put in its field. False,
// with nothing written, otherwise. The rounding is the scalar path's, and
// the whole part (below 10,000) comes exactly from a float division by 100:
// no quotient of an integer below 10^6 by 100 rounds up to the next integer.
bool put_four_small(char* out, const float* values, int width) {
  const __m128 v = _mm_loadu_ps(values);
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
  const __m128d hundred = _mm_set1_pd(100.0);
  const __m128d low = _mm_mul_pd(_mm_cvtps_pd(magnitude), hundred);
  const __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(magnitude, magnitude)), hundred);
  const __m128d limit = _mm_set1_pd(small_hundredfold_limit);
  if ((_mm_movemask_pd(_mm_cmplt_pd(low, limit)) & _mm_movemask_pd(_mm_cmplt_pd(high, limit))) !=
      3) {
    return false;  // a large figure, or NaN
  }
  const __m128d shift = _mm_set1_pd(0x1p52);
  const __m128i scaled =
      _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(low, shift), shift)),
                         _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(high, shift), shift)));
  const __m128 scaled_f = _mm_cvtepi32_ps(scaled);  // exact below 2^24
  const __m128i whole = _mm_cvttps_epi32(_mm_div_ps(scaled_f, _mm_set1_ps(100.0f)));
  const __m128 whole_f = _mm_cvtepi32_ps(whole);
  const __m128i fraction =
      _mm_cvttps_epi32(_mm_sub_ps(scaled_f, _mm_mul_ps(whole_f, _mm_set1_ps(100.0f))));
  alignas(16) uint32_t wholes[4], fractions[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(wholes), whole);
  _mm_store_si128(reinterpret_cast<__m128i*>(fractions), fraction);
  const int negative = _mm_movemask_ps(v);
  static constexpr char spaces[] = "        ";
  for (int k = 0; k < 4; ++k) {
    std::memcpy(out, spaces, 8);
    out += width;
    put_small_on_blanks(out, wholes[k], fractions[k], (negative >> k) & 1);
  }
  return true;
}
#endif

void put_fixed_on_blanks(char* end, float value) {
  int64_t scaled = rounded(hundredfold(value));
  // Below on_blanks_limit the whole part fits 32 bits, and so does nearly
  // every figure times 100, whose divisions are then the cheaper ones.
  uint32_t whole;
  if (scaled <= UINT32_MAX) {
    auto small = static_cast<uint32_t>(scaled);
    whole = small / 100;
    put_pair(end - 2, small - whole * 100);
  } else {
    whole = static_cast<uint32_t>(scaled / 100);
    put_pair(end - 2, static_cast<uint64_t>(scaled - int64_t{whole} * 100));
  }
  end[-3] = '.';
  put_sign(digits_ending_at(end - 3, whole), std::signbit(value));
}

}  // namespace

char* put_text(char* out, std::string_view text, int width) {
  int pad = width - static_cast<int>(text.size());
  if (pad > 0) {
    std::memset(out, ' ', pad);
    out += pad;
  }
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_int(char* out, int32_t value, int width) {
  bool negative = value < 0;
  // Unsigned negation keeps INT32_MIN representable.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int length = negative + count_digits(magnitude);
  char* end = out + std::max(length, width);
  put_spaces(out, end - length, end);
  put_sign(digits_ending_at(end, magnitude), negative);
  return end;
}

char* put_fixed(char* out, float value, int width, int decimals) {
  if (decimals == 2) return put_fixed_as<2>(out, value, width);
  if (decimals == 4) return put_fixed_as<4>(out, value, width);
  return put_fixed_slow(out, value, width, decimals);
}

char* put_fixed_run(char* out, const float* values, size_t count, int width) {
  static constexpr char spaces[] = "        ";
  if (width < on_blanks_min_width || width > 16) {
    for (size_t i = 0; i < count; ++i) out = put_fixed_as<2>(out, values[i], width);
    return out;
  }
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) {
    if (!put_four_small(out, values + i, width)) break;
    out += 4 * width;
  }
#endif
  for (; i < count; ++i) {
    const float value = values[i];
    const double scaled = hundredfold(value);
    // Two overlapping stores blank a field of 13 to 16 columns; a small
    // figure's own store is the second.
    std::memcpy(out, spaces, 8);
    if (scaled < small_hundredfold_limit) {  // false for NaN too
      out += width;
      put_small_on_blanks(out, scaled, std::signbit(value));
    } else if (fits_on_blanks(value)) {
      std::memcpy(out + width - 8, spaces, 8);
      out += width;
      put_fixed_on_blanks(out, value);
    } else {
      out = put_fixed_as<2>(out, value, width);
    }
  }
  return out;
}

}  // namespace tovira
