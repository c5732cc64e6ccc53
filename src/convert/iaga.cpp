#include "convert/iaga.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/hourly.h"
#include "support/calendar.h"
#include "support/text.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

// A file stops being read after this many errors: by then its layout is not
// what the reader takes it for, and more lines would only repeat it.
constexpr size_t errors_per_file = 20;

constexpr size_t max_columns = iaga_max_columns;

// The least value of a column that is not written: any.
constexpr int64_t no_least = INT64_MIN;

// Looked up for every byte of every data line, so a table.
constexpr std::array<bool, 256> space_table = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(" \t\r\v\f")) t[c] = true;
  return t;
}();

bool is_space(char c) {
  return space_table[static_cast<unsigned char>(c)];
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits `text` at white space into at most `n` fields; returns how many
// there are (n + 1 when there are more).
size_t split_fields(std::string_view text, std::string_view* out, size_t n) {
  size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    while (p < end && is_space(*p)) ++p;
    if (p == end) return count;
    const char* start = p;
    while (p < end && !is_space(*p)) ++p;
    if (count == n) return n + 1;
    out[count++] = std::string_view(start, static_cast<size_t>(p - start));
  }
}

// Eight bytes of a line at once, xor '0': digits become 0 to 9, a blank 0x10,
// '-' 0x1d, '.' 0x1e and ':' 0x0a.
constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full, high = 0x8080808080808080ull;
constexpr uint64_t ones = 0x0101010101010101ull, zeros = ones * '0';

uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;  // little-endian: byte 0 is the lowest
}

// Bit 7 of each byte set where the byte of `y` (bytes xor '0') is no digit.
// No carry crosses a byte.
uint64_t no_digit_bytes(uint64_t y) {
  return (((y & low7) + ones * 0x76) | y) & high;
}

// Eight digits of values 0 to 9, the first in the lowest byte, to their
// number.
uint64_t eight_digit_values(uint64_t w) {
  w = (w * 2561) >> 8;
  w = ((w & 0x00ff00ff00ff00ffull) * 6553601) >> 16;
  return ((w & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32;
}

// The same of digits in ASCII, or any bytes whose low half is the digit.
uint64_t eight_digits(uint64_t w) {
  return eight_digit_values(w & 0x0f0f0f0f0f0f0f0full);
}

// The time of hh:mm:ss in `y` (its bytes xor '0', the digits known to be
// digits) as the second of the day, when it exists and stands on the grid of
// `step` (for hourly values, at `hour_form` seconds into the hour).
bool clock_on_grid(uint64_t y, sampling step, int32_t hour_form, int32_t& second) {
  // Each pair of digits to its number in the byte of its first digit.
  const uint64_t pairs = y * 10 + (y >> 8);
  const int32_t hh = static_cast<int32_t>(pairs & 0xff),
                mm = static_cast<int32_t>(pairs >> 24 & 0xff),
                ss = static_cast<int32_t>(pairs >> 48 & 0xff);
  if (hh > 23 || mm > 59 || ss > 59) return false;
  const int32_t in_hour = mm * 60 + ss;
  second = hh * 3600 + in_hour;
  switch (step) {
    case sampling::second:
      return true;
    case sampling::minute:
      return ss == 0;
    case sampling::hour:
      return in_hour == hour_form;
    case sampling::unknown:
      break;
  }
  return false;
}

// hh:mm:ss.000 on the grid of `step` as clock_on_grid has it; false for any
// other time, which the general reading then reads or reports.
bool quick_time(const char* text, sampling step, int32_t hour_form, int32_t& second) {
  constexpr uint64_t colons = 0x0000ff0000ff0000ull;
  const uint64_t y = load8(text) ^ zeros;
  if (no_digit_bytes(y) != (colons & high) || (y & colons) != 0x00000a00000a0000ull ||
      std::memcmp(text + 8, ".000", 4) != 0) {
    return false;
  }
  return clock_on_grid(y, step, hour_form, second);
}

// A value that is read as it is: not below the least a WDC record holds,
// and below 88888 or one of the format's two markers. Any other is left to
// the general reading, which tells of it.
bool plain_value(int64_t v, int64_t least) {
  return least == no_least || (v >= least && (v <= not_observed_at || v == missing_at));
}

// A value slot of a line in the format's own columns, 10 bytes written as
// F10.2 writes them: blanks, an optional '-', digits, '.' and two decimals.
// False for any other slot, which the general reading then reads.
bool quick_value(const char* slot, int64_t& out) {
  constexpr uint64_t body = 0x0080808080808080ull;  // the bytes before the '.'
  const uint64_t y = load8(slot) ^ zeros;
  uint16_t two = 0;
  std::memcpy(&two, slot + 8, 2);
  const uint64_t decimals = two ^ uint64_t { 0x3030 };
  const uint64_t not_digits = no_digit_bytes(y) & body;
  const uint64_t digits = body & ~not_digits;
  const uint64_t first = digits & (0 - digits);  // bit 7 of the first digit
  const uint64_t lead = (first - 1) & body;      // the bytes before it
  const uint64_t keep = (lead >> 7) * 0xff;
  const uint64_t blanks = lead >> 3;            // 0x10 in each byte of lead
  const uint64_t minus = (first >> 15) * 0x0d;  // a '-' before the first digit, xor a blank
  const uint64_t before = y & keep;
  if ((y >> 56) != 0x1e || (no_digit_bytes(decimals) & 0x8080) != 0 || first == 0 ||
      not_digits != lead || (y & 0xff) != 0x10 ||
      (before != blanks && before != (blanks ^ minus))) {
    return false;
  }
  const uint64_t whole = eight_digits((y & ~keep & 0x00ffffffffffffffull) << 8);
  const int64_t n = static_cast<int64_t>(whole * 100 + (decimals & 0xff) * 10 + (decimals >> 8));
  out = before != blanks ? -n : n;
  return true;
}

// The eight places of a value slot that may hold digits (bytes 1 to 6 and 8
// to 9: the point left out), the first in the lowest byte.
uint64_t slot_digits(const char* slot) {
  const uint64_t w = load8(slot + 2);
  return ((w << 8) & 0x0000ffffffffff00ull) | (w & 0xffff000000000000ull) |
         static_cast<unsigned char>(slot[1]);
}

// The bytes of hh:mm:ss of `second` as they stand in a line, or 0 (which no
// line's time has) for a second past the day's last.
uint64_t clock_bytes(int32_t second) {
  if (second >= leap_second_of_day) return 0;
  const auto digit = [](int32_t n, int shift) { return uint64_t('0' + n) << shift; };
  const int32_t hh = second / 3600, mm = second / 60 % 60, ss = second % 60;
  return digit(hh / 10, 0) | digit(hh % 10, 8) | uint64_t{':'} << 16 | digit(mm / 10, 24) |
         digit(mm % 10, 32) | uint64_t{':'} << 40 | digit(ss / 10, 48) | digit(ss % 10, 56);
}

#if defined(__SSE2__)
// Sixteen bytes of a line's shape, as the reader holds them.
typedef unsigned char piece_bytes __attribute__((vector_size(16)));

// The eight bytes from the third of the value slot at `slot` and, when
// `both`, of the one after it, each in a 64-bit lane: a slot's places 2 to 6,
// its point and its two decimals; kept where `digits` says (as 0x0f).
__m128i slot_pair(const char* slot, bool both, piece_bytes digits) {
  const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(slot + 2));
  const __m128i second =
      both ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(slot + 12)) : _mm_setzero_si128();
  return _mm_and_si128(_mm_unpacklo_epi64(first, second), __m128i(digits));
}

// The number of each lane of slot_pair, as 32-bit lanes: the places to two
// digits each (the point's byte weighs nothing), then to four and three,
// then to the whole.
__m128i pair_parts(__m128i digits) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_setr_epi16(10, 1, 10, 1, 1, 0, 10, 1);
  const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens);
  const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens);
  return _mm_madd_epi16(_mm_packs_epi32(first, second), _mm_set1_epi32(1 << 16 | 100));
}

// The numbers of the two pairs of slot_pair `a` and `b`: a's two and b's
// two in 32-bit lanes.
__m128i four_numbers(__m128i a, __m128i b) {
  return _mm_madd_epi16(_mm_packs_epi32(pair_parts(a), pair_parts(b)),
                        _mm_set1_epi32(1 << 16 | 1000));
}
#endif

// The value of a header line whose label is `label` (words in lower case,
// one blank apart), matched without regard to case or to how many blanks
// part the words; false for another label.
bool label_value(std::string_view text, std::string_view label, std::string_view& value) {
  size_t i = 0;
  for (size_t k = 0; k < label.size(); ++k) {
    if (label[k] == ' ') {
      if (i == text.size() || !is_space(text[i])) return false;
      while (i < text.size() && is_space(text[i])) ++i;
    } else {
      if (i == text.size() || ascii_lower(text[i]) != label[k]) return false;
      ++i;
    }
  }
  if (i < text.size() && !is_space(text[i]) && text[i] != '|') return false;
  value = text.substr(i);
  if (!value.empty() && value.back() == '|') value.remove_suffix(1);
  value = trimmed(value);
  return true;
}

// Digits only, as an unsigned number; false for anything else.
bool digits(std::string_view s, int32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  int32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  out = n;
  return true;
}

std::string two_digits(int32_t n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

std::string clock_text(int32_t second) {
  if (second == leap_second_of_day) return "23:59:60";
  return two_digits(second / 3600) + ":" + two_digits(second / 60 % 60) + ":" +
         two_digits(second % 60);
}

// "3 seconds", "2 minutes", "1500 ms": a step between two time stamps.
std::string step_text(int64_t millis) {
  if (millis % 60000 == 0) return std::to_string(millis / 60000) + " minutes";
  if (millis % 1000 == 0) return std::to_string(millis / 1000) + " seconds";
  return std::to_string(millis) + " ms";
}

// Counting the leap seconds, so that 23:59:60 is one second after 23:59:59
// and one before the next day's 00:00:00.
int64_t millis_since_epoch(const iaga_stamp& t, int32_t millis) {
  const int64_t seconds = static_cast<int64_t>(absDay(t.day, t.month, t.year)) * 86400 + t.second +
                          leap_seconds_before(t.month, t.year);
  return seconds * 1000 + millis;
}

// Read for every value of every line: inlined there.
inline bool hundredths_of(std::string_view field, int64_t& out) {
  size_t i = 0;
  const bool negative = !field.empty() && field[0] == '-';
  if (!field.empty() && (field[0] == '-' || field[0] == '+')) i = 1;
  int64_t n = 0;
  size_t whole = 0, decimals = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++whole) {
    if (whole == 12) return false;  // beyond any field of the format
    n = n * 10 + (field[i] - '0');
  }
  if (i < field.size() && field[i] == '.') {
    for (++i; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++decimals) {
      if (decimals < 2) {
        n = n * 10 + (field[i] - '0');
      } else if (field[i] != '0') {
        return false;  // not a whole number of hundredths
      }
    }
  }
  if (i != field.size() || whole + decimals == 0) return false;
  for (; decimals < 2; ++decimals) n *= 10;
  out = negative ? -n : n;
  return true;
}

}  // namespace

std::string_view sampling_name(sampling step) {
  switch (step) {
    case sampling::second:
      return "one-second";
    case sampling::minute:
      return "one-minute";
    case sampling::hour:
      return "one-hour";
    case sampling::unknown:
      break;
  }
  return "unknown";
}

sampling sampling_of_name(std::string_view name) {
  if (name.size() > 3 && same_word(name.substr(name.size() - 3), ".gz")) {
    name.remove_suffix(3);
  }
  if (name.size() < 4) return sampling::unknown;
  const std::string_view ext = name.substr(name.size() - 4);
  if (same_word(ext, ".sec")) return sampling::second;
  if (same_word(ext, ".min")) return sampling::minute;
  if (same_word(ext, ".hor")) return sampling::hour;
  return sampling::unknown;
}

bool read_hundredths(std::string_view field, int64_t& out) {
  return hundredths_of(field, out);
}

iaga_reader::iaga_reader(std::string name, iaga_sink& sink, sampling fallback,
                         std::vector<diagnostic>& messages)
    : name_(std::move(name)), sink_(sink), fallback_(fallback), messages_(messages) {}

void iaga_reader::error(size_t line, std::string text) {
  messages_.push_back({name_, line, severity::error, std::move(text)});
  if (++errors_ == errors_per_file) {
    messages_.push_back(
        {name_, line, severity::error, "too many errors; the rest of the file is not read"});
    stopped_ = true;
  }
}

void iaga_reader::warning(size_t line, std::string text) {
  messages_.push_back({name_, line, severity::warning, std::move(text)});
}

void iaga_reader::feed(std::string_view bytes) {
  while (!bytes.empty() && !stopped_) {
    if (carry_.empty()) {
      bytes.remove_prefix(quick_lines(bytes));
      if (bytes.empty()) return;
    }
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    const size_t n = found == nullptr
                         ? bytes.size()
                         : static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
    if (carry_.size() + n > iaga_max_line) {
      too_long();
      return;
    }
    if (found == nullptr) {
      carry_.append(bytes);
      return;
    }
    if (carry_.empty()) {
      line(bytes.substr(0, n));
    } else {
      carry_.append(bytes.substr(0, n));
      line(carry_);
      carry_.clear();
    }
    bytes.remove_prefix(n + 1);
  }
}

void iaga_reader::too_long() {
  carry_.clear();
  error(line_ + 1, "line longer than " + std::to_string(iaga_max_line) + " bytes");
  stopped_ = true;
}

// The data lines at the start of `bytes` that quick_line reads, up to the
// first it does not (or the first that the end of `bytes` cuts); returns the
// bytes they take. Every byte of such a line is looked at, so its line end is
// where its length puts it, and no memchr is needed to find it.
size_t iaga_reader::quick_lines(std::string_view bytes) {
  if (!quick_ || step_ == sampling::unknown) return 0;
  // Room for the four values that packed_values writes at once.
  if (run_values_.size() != run_lines * values_.size() + 3) {
    run_values_.resize(run_lines * values_.size() + 3);
  }
  if (step_seconds_ == 0) {
    step_seconds_ = step_ == sampling::second ? 1 : step_ == sampling::minute ? 60 : 3600;
    const int unit_byte = step_ == sampling::second ? 7 : step_ == sampling::minute ? 4 : 1;
    clock_unit_ = uint64_t{1} << (8 * unit_byte);
    clock_carry_ = clock_unit_ * ':';
  }
  const char* const p = bytes.data();
  // The four columns of the format, unrolled.
  const char* const past =
      values_.size() == 4 ? quick_run<4>(p, p + bytes.size()) : quick_run<0>(p, p + bytes.size());
  // Before any line that the general reading reads, and so before anything
  // it says.
  if (run_count_ != 0) hand_run();
  return static_cast<size_t>(past - p);
}

// The lines from `p` that quick_line reads, to `end` at most; returns the end
// of the last.
template <size_t count>
const char* iaga_reader::quick_run(const char* p, const char* const end) {
  const size_t length = 30 + 10 * (count != 0 ? count : values_.size());
  while (static_cast<size_t>(end - p) > length) {
    size_t eol = 0;
    if (p[length] == '\n') {
      eol = 1;
    } else if (p[length] == '\r' && static_cast<size_t>(end - p) > length + 1 &&
               p[length + 1] == '\n') {
      eol = 2;
    }
    if (eol == 0 || !quick_line<count>(p)) break;
    p += length + eol;
    if (run_count_ == run_lines) hand_run();
  }
  return p;
}

void iaga_reader::hand_run() {
  // The lines of a run are counted here, not one by one.
  sink_.values_run(last_stamp_, run_seconds_.data(), run_values_.data(), values_.size(), run_count_,
                   line_ + 1, run_in_step_);
  line_ += run_count_;
  run_count_ = 0;
  run_in_step_ = true;
}

// A data line in the format's own columns (DATE TIME DOY, then each value
// right-aligned in 10 columns after a blank) with the date and DOY of the
// line before, its time on the file's grid and its values as quick_value
// reads them: handed over as the general reading would. False (and nothing
// done) for any other line, which the general reading then reads or reports.
template <size_t count>
bool iaga_reader::quick_line(const char* text) {
  if (shape_.pieces != 0 && same_shape<count>(text)) return shaped_line<count>(text);
  return first_quick_line(text);
}

// quick_line of a line of another shape than the one before, whose shape it
// then learns.
bool iaga_reader::first_quick_line(const char* text) {
  // The date and DOY as key_of has them, and the blanks around the DOY.
  const date_key key{load8(text), (load8(text + 8) & 0xffff) |
                                      (load8(text + 22) & 0xffffff0000ull) | (uint64_t{3} << 40)};
  if (!have_date_ || key != last_date_ || text[10] != ' ' ||
      (load8(text + 23) & 0x00ffffff000000ffull) != 0x0020202000000020ull) {
    return false;
  }
  int32_t second = 0;
  if (!quick_time(text + 11, step_, hour_form_, second)) return false;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!quick_value(text + 30 + 10 * i, values_[i]) || !plain_value(values_[i], least_[i])) {
      return false;
    }
  }
  run_in_step_ &= run_count_ == 0 || second == shape_.next_second;
  learn_shape(text);
  expect_after(load8(text + 11), second);
  run_seconds_[run_count_] = second;
  std::copy(values_.begin(), values_.end(), run_values_.begin() + run_count_ * values_.size());
  ++run_count_;
  return true;
}

// True when `text` has the shape of the line learn_shape learnt: every byte
// as in that line, but digits for digits (bytes xor the shape's at most its
// limit). Of `count` value columns, the pieces stand where the line's length
// puts them.
template <size_t count>
bool iaga_reader::same_shape(const char* text) const {
  constexpr size_t length = 30 + 10 * count;
  const size_t pieces = count != 0 ? (length + 15) / 16 : shape_.pieces;
  const auto at = [&](size_t k) {
    return count != 0 ? std::min(16 * k, length - 16) : shape_.at[k];
  };
#if defined(__SSE2__)
  __m128i off = _mm_setzero_si128();
  for (size_t k = 0; k < pieces; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at(k)));
    const __m128i apart = _mm_xor_si128(bytes, __m128i(shape_.fixed[k]));
    off = _mm_or_si128(off, _mm_subs_epu8(apart, __m128i(shape_.limit[k])));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(off, _mm_setzero_si128())) == 0xffff;
#else
  piece off{};
  for (size_t k = 0; k < pieces; ++k) {
    piece bytes;
    std::memcpy(&bytes, text + at(k), sizeof bytes);
    off |= (bytes ^ shape_.fixed[k]) > shape_.limit[k];
  }
  uint64_t halves[2];
  std::memcpy(halves, &off, sizeof halves);
  return (halves[0] | halves[1]) == 0;
#endif
}

// A line of the learnt shape, taken as quick_line would take it: only its
// time and values are checked. Its time is most often the one expected,
// which then needs no reading.
template <size_t count>
bool iaga_reader::shaped_line(const char* text) {
  const uint64_t clock = load8(text + 11);
  int32_t second = shape_.next_second;
  if (clock != shape_.next_clock) {
    if (!clock_on_grid(clock ^ zeros, step_, hour_form_, second)) return false;
    // Not one step after the line before, unless the run begins with it (a
    // line not taken ends the run, so that this tells of the one taken).
    run_in_step_ &= run_count_ == 0;
  }
  int64_t* const out = run_values_.data() + run_count_ * (count != 0 ? count : values_.size());
  const bool plain = shape_.packed ? packed_values<count>(text + 30, values_.size(), out)
                                   : shaped_values<count>(text + 30, values_.size(), out);
  if (!plain) return false;
  run_seconds_[run_count_] = second;
  expect_after(clock, second);
  ++run_count_;
  return true;
}

// After a line at `second` whose time is `clock` (on the grid): the next
// line's time expected one step later.
void iaga_reader::expect_after(uint64_t clock, int32_t second) {
  shape_.next_second = second + step_seconds_;
  shape_.next_clock = clock + clock_unit_;
  // A digit of the unit past 9: the digits before it carry. Past the day's
  // last second (hourly values after 23 h, where the hour's digit does not
  // carry) no time is expected.
  if ((shape_.next_clock & clock_unit_ * 0xff) == clock_carry_ ||
      shape_.next_second >= leap_second_of_day) {
    shape_.next_clock = clock_bytes(shape_.next_second);
  }
}

// The values of `n` slots (or `count`, when not 0) at `slot` of a line of the
// learnt shape into `out`; false when one is not plain.
template <size_t count>
bool iaga_reader::shaped_values(const char* slot, size_t n, int64_t* out) const {
  bool plain = true;
  for (size_t i = 0; i < (count != 0 ? count : n); ++i, slot += 10) {
    const auto d = static_cast<int64_t>(eight_digit_values(slot_digits(slot) & shape_.digits[i]));
    const int64_t v = (shape_.negative >> i & 1) != 0 ? -d : d;
    out[i] = v;
    // plain_value, as two ranges
    plain &= (v >= shape_.least[i]) & ((v <= shape_.most[i]) | (v == missing_at));
  }
  return plain;
}

// shaped_values four values at a time, of a shape with no digit in the first
// place of a slot: the eight bytes from a slot's third hold its digits.
// Writes `out` to a multiple of four values.
template <size_t count>
bool iaga_reader::packed_values(const char* slot, size_t n, int64_t* out) const {
#if defined(__SSE2__)
  const size_t total = count != 0 ? count : n;
  __m128i odd = _mm_setzero_si128();
  for (size_t g = 0; 4 * g < total; ++g, slot += 40, out += 4) {
    const size_t left = total - 4 * g;
    const __m128i first = slot_pair(slot, left > 1, shape_.pair_digits[2 * g]);
    const __m128i second = left > 2 ? slot_pair(slot + 20, left > 3, shape_.pair_digits[2 * g + 1])
                                    : _mm_setzero_si128();
    const auto minus = __m128i(shape_.minus[g]);
    const __m128i v = _mm_sub_epi32(_mm_xor_si128(four_numbers(first, second), minus), minus);
    // plain_value, as two ranges
    const __m128i below = _mm_cmpgt_epi32(__m128i(shape_.least4[g]), v);
    const __m128i above = _mm_andnot_si128(_mm_cmpeq_epi32(v, _mm_set1_epi32(missing_at)),
                                           _mm_cmpgt_epi32(v, __m128i(shape_.most4[g])));
    odd = _mm_or_si128(odd, _mm_or_si128(below, above));
    const __m128i sign = _mm_srai_epi32(v, 31);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(v, sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(v, sign));
  }
  return _mm_movemask_epi8(odd) == 0;
#else
  return shaped_values<count>(slot, n, out);
#endif
}

// The shape of a line that quick_line has taken in full, for same_shape.
void iaga_reader::learn_shape(const char* text) {
  const size_t length = 30 + 10 * values_.size();
  std::array<char, shape_pieces * 16> fixed{}, limit{};
  std::memcpy(fixed.data(), text, length);
  const auto digit_at = [&](size_t i) {
    fixed[i] = '0';
    limit[i] = 9;
  };
  for (size_t i : {11, 12, 14, 15, 17, 18}) digit_at(i);
  shape_.negative = 0;
  for (size_t v = 0; v < values_.size(); ++v) {
    const char* slot = text + 30 + 10 * v;
    shape_.digits[v] = 0;
    for (size_t b = 1; b < 10; ++b) {
      if (slot[b] == '-') shape_.negative |= uint32_t{1} << v;
      if (slot[b] < '0' || slot[b] > '9') continue;
      digit_at(30 + 10 * v + b);
      const size_t place = b < 7 ? b - 1 : b - 2;  // in slot_digits' order
      shape_.digits[v] |= uint64_t{0x0f} << (8 * place);
    }
    const bool written = least_[v] != no_least;
    shape_.least[v] = least_[v];
    shape_.most[v] = written ? not_observed_at : INT64_MAX;
  }
  learn_packed();
  shape_.pieces = 0;
  for (size_t at = 0; at < length; at += 16) {
    const size_t from = std::min(at, length - 16);  // the last piece ends with the line
    shape_.at[shape_.pieces] = static_cast<uint32_t>(from);
    std::memcpy(&shape_.fixed[shape_.pieces], fixed.data() + from, 16);
    std::memcpy(&shape_.limit[shape_.pieces], limit.data() + from, 16);
    ++shape_.pieces;
  }
}

// What packed_values needs of the shape just learnt, unless a value has a
// digit in its slot's first place (in slot_digits' first byte).
void iaga_reader::learn_packed() {
#if defined(__SSE2__)
  shape_.packed = true;
  for (size_t v = 0; v < values_.size(); ++v) shape_.packed &= (shape_.digits[v] & 0xff) == 0;
#else
  shape_.packed = false;
#endif
  if (!shape_.packed) return;
  constexpr size_t groups = iaga_max_columns / 4;
  std::array<uint64_t, 4 * groups> digits{};
  std::array<int32_t, 4 * groups> minus{}, least, most;
  least.fill(INT32_MIN);
  most.fill(INT32_MAX);
  for (size_t v = 0; v < values_.size(); ++v) {
    // slot_digits' bytes 1 to 5 (the slot's 2 to 6) and 6 to 7 (its 8 and 9)
    // are those of the eight bytes from its third, the first five moved up.
    digits[v] = (shape_.digits[v] >> 8 & 0x000000ffffffffffull) |
                (shape_.digits[v] & 0xffff000000000000ull);
    minus[v] = (shape_.negative >> v & 1) != 0 ? -1 : 0;
    least[v] = static_cast<int32_t>(std::max<int64_t>(shape_.least[v], INT32_MIN));
    most[v] = static_cast<int32_t>(std::min<int64_t>(shape_.most[v], INT32_MAX));
  }
  std::memcpy(shape_.pair_digits.data(), digits.data(), sizeof shape_.pair_digits);
  std::memcpy(shape_.minus.data(), minus.data(), sizeof shape_.minus);
  std::memcpy(shape_.least4.data(), least.data(), sizeof shape_.least4);
  std::memcpy(shape_.most4.data(), most.data(), sizeof shape_.most4);
}

void iaga_reader::finish() {
  if (!carry_.empty() && !stopped_) line(carry_);
  carry_.clear();
  if (stopped_) return;
  if (!in_data_) {
    error(0, header_.code.empty() ? "no IAGA CODE and no column heads (DATE TIME DOY ...)"
                                  : "no column heads (DATE TIME DOY ...)");
    return;
  }
  if (held_) {
    step_ = fallback_;
    if (step_ == sampling::unknown) {
      error(held_line_,
            "one data line only, and a file name without .sec, .min or .hor: "
            "the sampling interval cannot be told");
      return;
    }
    sink_.interval(step_);
    held_ = false;
    if (on_grid(held_stamp_, held_millis_, held_line_)) {
      sink_.values(held_stamp_, held_values_.data(), held_line_);
    }
  }
}

void iaga_reader::line(std::string_view text) {
  ++line_;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (in_data_) {
    data_line(text);
  } else {
    header_line(text);
  }
}

void iaga_reader::header_line(std::string_view text) {
  const std::string_view t = trimmed(text);
  if (t.empty() || t[0] == '#') return;  // comments stand anywhere among the header lines
  std::string_view value;
  if (label_value(t, "date", value)) {
    heads_line(t);
  } else if (t[0] >= '0' && t[0] <= '9') {
    error(line_, "a data line before the column heads (DATE TIME DOY ...)");
    stopped_ = true;
  } else if (label_value(t, "iaga code", value)) {
    header_.code.clear();
    for (char c : value) header_.code += ascii_upper(c);
  } else if (label_value(t, "reported", value)) {
    header_.reported = value;
  } else if (label_value(t, "data type", value)) {
    header_.data_type = value;
    header_.data_type_line = line_;
  }
}

void iaga_reader::heads_line(std::string_view text) {
  // Room for the heads and a closing "|"; split_fields says size + 1 for a
  // line with more, which is then not looked into.
  std::array<std::string_view, max_columns + 4> f;
  size_t n = split_fields(text, f.data(), f.size());
  if (n <= f.size() && n > 0 && f[n - 1] == "|") --n;
  if (n <= f.size() && n > 0 && f[n - 1].size() > 1 && f[n - 1].back() == '|') {
    f[n - 1].remove_suffix(1);
  }
  if (n < 4 || n > max_columns + 3 || !same_word(f[1], "time") || !same_word(f[2], "doy")) {
    error(line_, "column heads are not DATE TIME DOY and 1 to 16 value columns");
    stopped_ = true;
    return;
  }
  const std::string& code = header_.code;
  bool plain_code = code.size() == 3;
  for (char c : code) plain_code = plain_code && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  if (code.empty()) {
    error(line_, "no IAGA CODE in the header");
  } else if (!plain_code) {
    error(line_, "IAGA CODE \"" + code + "\" is not three letters or digits");
  }
  if (errors_ > 0) {
    stopped_ = true;
    return;
  }
  for (size_t i = 3; i < n; ++i) {
    header_.heads.emplace_back(f[i]);
    header_.elements += ascii_upper(f[i].back());
    const int element = element_index(f[i].back());
    least_.push_back(element < 0 ? no_least : least_hundredths(is_angle(size_t(element))));
  }
  header_.heads_line = line_;
  std::string reported;
  for (char c : header_.reported) reported += ascii_upper(c);
  if (!header_.reported.empty() && reported != header_.elements) {
    warning(line_, "Reported says " + header_.reported + " but the column heads hold " +
                       header_.elements + "; the column heads are used");
  }
  in_data_ = true;
  values_.resize(header_.heads.size());
  sink_.header(header_);
}

iaga_reader::date_key iaga_reader::key_of(std::string_view date, std::string_view doy) {
  char rest[8] = {};
  std::memcpy(rest, date.data() + 8, 2);
  std::memcpy(rest + 2, doy.data(), doy.size());
  rest[5] = static_cast<char>(doy.size());
  return {load8(date.data()), load8(rest)};
}

bool iaga_reader::read_stamp(std::string_view date, std::string_view time, std::string_view doy,
                             iaga_stamp& t, int32_t& millis) {
  // A day file repeats its date on every line: it is checked once. (A date
  // read is of 10 characters, its DOY of 1 to 3.)
  if (have_date_ && date.size() == 10 && doy.size() <= 3 && key_of(date, doy) == last_date_) {
    t = last_stamp_;
  } else if (read_date(date, doy, t)) {
    have_date_ = true;
    last_date_ = key_of(date, doy);
    last_stamp_ = t;
    shape_.pieces = 0;
  } else {
    return false;
  }
  int32_t hh = 0, mm = 0, ss = 0;
  millis = 0;
  bool time_ok = time.size() >= 8 && time[2] == ':' && time[5] == ':' &&
                 digits(time.substr(0, 2), hh) && digits(time.substr(3, 2), mm) &&
                 digits(time.substr(6, 2), ss);
  if (time_ok && time.size() > 8) {
    const std::string_view frac = time.substr(9);
    time_ok = time[8] == '.' && !frac.empty() && frac.size() <= 3 && digits(frac, millis);
    for (size_t k = frac.size(); k < 3; ++k) millis *= 10;
  }
  if (!time_ok) {
    error(line_, "the date, time or DOY does not parse (YYYY-MM-DD hh:mm:ss.sss DDD)");
    return false;
  }
  if (hh > 23 || mm > 59 || ss > 60 || (ss == 60 && (hh != 23 || mm != 59))) {
    error(line_, "the time " + std::string(time) + " does not exist");
    return false;
  }
  if (ss == 60 && !ends_in_leap_second(t.day, t.month, t.year)) {
    error(line_, "the time " + std::string(time) + " does not exist: " + std::string(date) +
                     " does not end in a leap second");
    return false;
  }
  t.second = ss == 60 ? leap_second_of_day : hh * 3600 + mm * 60 + ss;
  return true;
}

bool iaga_reader::read_date(std::string_view date, std::string_view doy, iaga_stamp& t) {
  int32_t day_of_year = 0;
  const bool date_ok = date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                       digits(date.substr(0, 4), t.year) && digits(date.substr(5, 2), t.month) &&
                       digits(date.substr(8, 2), t.day);
  if (!date_ok || doy.size() > 3 || !digits(doy, day_of_year)) {
    error(line_, "the date, time or DOY does not parse (YYYY-MM-DD hh:mm:ss.sss DDD)");
    return false;
  }
  if (t.year < 1000 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > month_length(t.month, t.year)) {
    error(line_, "the date " + std::string(date) + " does not exist");
    return false;
  }
  t.doy = relDay(t.day, t.month, t.year);
  if (day_of_year != t.doy) {
    error(line_, "DOY " + std::string(doy) + " disagrees with " + std::string(date) + " (day " +
                     std::to_string(t.doy) + " of its year)");
    return false;
  }
  return true;
}

void iaga_reader::data_line(std::string_view text) {
  std::string_view* f = fields_.data();  // not made anew for every line
  const size_t want = 3 + values_.size();
  const size_t n = split_fields(text, f, want);
  if (n == 0) return;  // a blank line
  if (n != want) {
    const size_t heads = want - 3, given = n > want ? heads : n < 3 ? 0 : n - 3;
    error(line_, "a data line of " + std::string(n > want ? "more than " : "") +
                     std::to_string(given) + (given == 1 ? " value" : " values") + " for " +
                     std::to_string(heads) + (heads == 1 ? " column head" : " column heads"));
    return;
  }
  iaga_stamp t;
  int32_t millis = 0;
  if (!read_stamp(f[0], f[1], f[2], t, millis)) return;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!hundredths_of(f[3 + i], values_[i])) {
      error(line_, "the value \"" + std::string(f[3 + i]) + "\" of " + header_.heads[i] +
                       " is not a number of hundredths");
      return;
    }
  }
  if (values_writable(f + 3)) take(t, millis, values_.data(), line_);
}

// The values of a line whose fields are `fields`: false, with an error, when
// one is below the least a WDC record can hold; a warning at the first value
// of the file that counts as a marker without being one.
bool iaga_reader::values_writable(const std::string_view* fields) {
  for (size_t i = 0; i < values_.size(); ++i) {
    const int64_t v = values_[i];
    if (plain_value(v, least_[i])) continue;
    if (v < least_[i]) {
      error(line_, "the value \"" + std::string(fields[i]) + "\" of " + header_.heads[i] +
                       " is below " + std::to_string(least_[i] / 100) +
                       ".00, the least that a WDC record can hold");
      return false;
    }
    if (!odd_sentinel_told_) {
      odd_sentinel_told_ = true;
      warning(line_, "the value \"" + std::string(fields[i]) + "\" of " + header_.heads[i] +
                         " is neither 88888.00 nor 99999.00 but counts as " +
                         (v >= missing_at ? "missing, as every value from 99999 on"
                                          : "not observed, as every value from 88888 on") +
                         " (later ones of this file are not told)");
    }
  }
  return true;
}

void iaga_reader::take(const iaga_stamp& t, int32_t millis, const int64_t* v, size_t line) {
  if (step_ == sampling::unknown) {
    if (!held_) {
      held_ = true;
      held_stamp_ = t;
      held_millis_ = millis;
      held_line_ = line;
      held_values_.assign(v, v + values_.size());
      return;
    }
    start_interval(t, millis, line);
    if (step_ == sampling::unknown) return;
  }
  if (on_grid(t, millis, line)) sink_.values(t, v, line);
}

void iaga_reader::start_interval(const iaga_stamp& t, int32_t millis, size_t line) {
  const int64_t apart =
      millis_since_epoch(t, millis) - millis_since_epoch(held_stamp_, held_millis_);
  if (apart == 1000) step_ = sampling::second;
  if (apart == 60000) step_ = sampling::minute;
  if (apart == 3600000) step_ = sampling::hour;
  if (step_ == sampling::unknown) {
    error(line, apart <= 0 ? std::string("the second time stamp is not after the first")
                           : "the first time stamps are " + step_text(apart) +
                                 " apart, not one second, one minute or one hour");
    stopped_ = true;
    return;
  }
  sink_.interval(step_);
  held_ = false;
  if (on_grid(held_stamp_, held_millis_, held_line_)) {
    sink_.values(held_stamp_, held_values_.data(), held_line_);
  }
}

// Minutes fall on whole minutes and seconds on whole seconds (a leap second
// among them); an hourly value is stamped at the start of its hour or at its
// centre, in one form throughout the file.
bool iaga_reader::on_grid(const iaga_stamp& t, int32_t millis, size_t line) {
  bool ok = millis == 0 && (t.second != leap_second_of_day || step_ == sampling::second);
  const int32_t in_hour = t.second % 3600;
  if (step_ == sampling::minute) ok = ok && t.second % 60 == 0;
  if (step_ == sampling::hour) ok = ok && (in_hour == 0 || in_hour == 1770 || in_hour == 1800);
  if (ok && step_ == sampling::hour) return hour_form(in_hour, t.second, line);
  if (!ok) {
    std::string stamp = clock_text(t.second);
    if (millis != 0) stamp.append(".").append(std::to_string(1000 + millis).substr(1));
    error(line, "the time stamp " + stamp + " is off the grid of " +
                    std::string(sampling_name(step_)) + " values");
  }
  return ok;
}

// The first hourly stamp on the grid sets the form of the file's stamps.
bool iaga_reader::hour_form(int32_t in_hour, int32_t second, size_t line) {
  if (hour_form_ < 0) hour_form_ = in_hour;
  if (in_hour == hour_form_) return true;
  error(line, "the time stamp " + clock_text(second) +
                  " is not of the form hh:" + clock_text(hour_form_).substr(3) +
                  " of the stamps before it: one form of hourly stamps per file");
  return false;
}

}  // namespace tovira
