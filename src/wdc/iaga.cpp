#include "wdc/iaga.h"

#include <array>
#include <cstring>

#include "support/calendar.h"

namespace tovira {

namespace {

// A file stops being read after this many errors: by then its layout is not
// what the reader takes it for, and more lines would only repeat it.
constexpr size_t errors_per_file = 20;

constexpr size_t max_columns = iaga_max_columns;

// Looked up for every byte of every data line, so a table.
constexpr std::array<bool, 256> space_table = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(" \t\r\v\f")) t[c] = true;
  return t;
}();

bool is_space(char c) {
  return space_table[static_cast<unsigned char>(c)];
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

// Bit 7 of each byte of the results is set where the byte of `word` is a
// blank, or below 0x21 (white space and control bytes).
constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full, high = 0x8080808080808080ull;
uint64_t blank_bytes(uint64_t word) {
  const uint64_t x = word ^ 0x2020202020202020ull;
  return ~(((x & low7) + low7) | x | low7);
}
uint64_t low_bytes(uint64_t word) {
  return ~(((word & low7) + 0x5f5f5f5f5f5f5f5full) | word) & high;
}

uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;  // little-endian: byte 0 is the lowest
}

// The fields of a data line laid out as the format's own columns are (DATE
// TIME DOY, then each value right-aligned in 10 columns after a blank),
// found without a scan of every byte; false for a line laid out otherwise,
// or with any white space but blanks, which is then split byte by byte. The
// fields are exactly those that split gives.
bool standard_fields(std::string_view text, std::string_view* out, size_t values) {
  if (text.size() != 30 + 10 * values) return false;
  const char* p = text.data();
  const uint64_t inside = low_bytes(load8(p)) | low_bytes(load8(p + 2)) | low_bytes(load8(p + 11)) |
                          low_bytes(load8(p + 15)) |
                          (low_bytes(load8(p + 22)) & 0x0000008080800000ull);
  if (inside != 0 || p[10] != ' ' || p[23] != ' ' || p[27] != ' ' || p[28] != ' ' || p[29] != ' ') {
    return false;
  }
  out[0] = text.substr(0, 10);
  out[1] = text.substr(11, 12);
  out[2] = text.substr(24, 3);
  for (size_t v = 0; v < values; ++v) {
    const char* slot = p + 30 + 10 * v;
    const uint64_t word = load8(slot);
    const uint64_t blanks = blank_bytes(word);
    // A blank first, the last two no white space, no other white space, and
    // every blank before the value: as many leading blanks as blanks.
    if ((blanks & 0x80) == 0 || blanks == high || low_bytes(word) != blanks ||
        static_cast<unsigned char>(slot[8]) < 0x21 || static_cast<unsigned char>(slot[9]) < 0x21) {
      return false;
    }
    const int leading = __builtin_ctzll(~blanks & high) / 8;
    if (blanks != (((uint64_t{1} << (8 * leading)) - 1) & high)) return false;
    out[3 + v] = std::string_view(slot + leading, static_cast<size_t>(10 - leading));
  }
  return true;
}

// A value field that standard_fields cut, when written as the format
// writes it, [-]DDDDDDD.DD: its integer part read eight bytes at once (the
// bytes before the field, the slot's blanks or the field before it, stand
// in as zeros). False for any other form, which hundredths_of then reads.
bool slot_hundredths(std::string_view field, int64_t& out) {
  const char* end = field.data() + field.size();
  if (end[-3] != '.' || end[-2] < '0' || end[-2] > '9' || end[-1] < '0' || end[-1] > '9') {
    return false;
  }
  const bool negative = field[0] == '-';
  const int digits = static_cast<int>(field.size()) - 3 - negative;
  if (digits < 0 || digits > 7) return false;
  uint64_t w = load8(end - 11);  // the last byte is the one before the '.'
  const uint64_t mask = digits == 0 ? 0 : ~uint64_t{0} << (8 * (8 - digits));
  w = (w & mask) | (0x3030303030303030ull & ~mask);
  if ((w & 0xf0f0f0f0f0f0f0f0ull) != 0x3030303030303030ull) return false;
  w -= 0x3030303030303030ull;
  if (((w + 0x7676767676767676ull) & high) != 0) return false;
  // Eight digits, the first in the lowest byte, to their number.
  w = w * 10 + (w >> 8);
  w = (((w & 0x000000ff000000ffull) * (100 + (1000000ull << 32))) +
       (((w >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))) >>
      32;
  const int64_t n = static_cast<int64_t>(w) * 100 + (end[-2] - '0') * 10 + (end[-1] - '0');
  out = negative ? -n : n;
  return true;
}

// Equal texts, with the short ones of a data line compared in place.
bool same_text(std::string_view a, const std::string& b) {
  if (a.size() != b.size()) return false;
  if (a.size() >= 8) {
    return load8(a.data()) == load8(b.data()) &&
           load8(a.data() + a.size() - 8) == load8(b.data() + b.size() - 8);
  }
  return a == b;
}

// hh:mm:ss.sss, the time as the format writes it, read in one step; false for
// any other form (read then field by field).
bool clock_fields(std::string_view t, int32_t& hh, int32_t& mm, int32_t& ss, int32_t& millis) {
  if (t.size() != 12 || t[2] != ':' || t[5] != ':' || t[8] != '.') return false;
  unsigned d[9];
  constexpr int at[9] = {0, 1, 3, 4, 6, 7, 9, 10, 11};
  bool ok = true;
  for (int k = 0; k < 9; ++k) {
    d[k] = static_cast<unsigned>(static_cast<unsigned char>(t[static_cast<size_t>(at[k])])) - '0';
    ok &= d[k] <= 9;
  }
  hh = static_cast<int32_t>(d[0] * 10 + d[1]);
  mm = static_cast<int32_t>(d[2] * 10 + d[3]);
  ss = static_cast<int32_t>(d[4] * 10 + d[5]);
  millis = static_cast<int32_t>(d[6] * 100 + d[7] * 10 + d[8]);
  return ok;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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
      if (i == text.size() || lower(text[i]) != label[k]) return false;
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
  return two_digits(second / 3600) + ":" + two_digits(second / 60 % 60) + ":" +
         two_digits(second % 60);
}

// "3 seconds", "2 minutes", "1500 ms": a step between two time stamps.
std::string step_text(int64_t millis) {
  if (millis % 60000 == 0) return std::to_string(millis / 60000) + " minutes";
  if (millis % 1000 == 0) return std::to_string(millis / 1000) + " seconds";
  return std::to_string(millis) + " ms";
}

int64_t millis_since_epoch(const iaga_stamp& t, int32_t millis) {
  return (static_cast<int64_t>(absDay(t.day, t.month, t.year)) * 86400 + t.second) * 1000 + millis;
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
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      carry_.append(bytes);
      return;
    }
    const size_t n = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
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
    for (char c : value) header_.code += upper(c);
  } else if (label_value(t, "reported", value)) {
    header_.reported = value;
  } else if (label_value(t, "data type", value)) {
    header_.data_type = value;
    header_.data_type_line = line_;
  }
}

void iaga_reader::heads_line(std::string_view text) {
  std::array<std::string_view, max_columns + 3> f;
  size_t n = split_fields(text, f.data(), f.size());
  if (n > 0 && f[n - 1] == "|") --n;
  if (n > 0 && f[n - 1].size() > 1 && f[n - 1].back() == '|') f[n - 1].remove_suffix(1);
  if (n < 4 || n > f.size() || !same_word(f[1], "time") || !same_word(f[2], "doy")) {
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
    header_.elements += upper(f[i].back());
  }
  header_.heads_line = line_;
  std::string reported;
  for (char c : header_.reported) reported += upper(c);
  if (!header_.reported.empty() && reported != header_.elements) {
    warning(line_, "Reported says " + header_.reported + " but the column heads hold " +
                       header_.elements + "; the column heads are used");
  }
  in_data_ = true;
  values_.resize(header_.heads.size());
  sink_.header(header_);
}

bool iaga_reader::read_stamp(std::string_view date, std::string_view time, std::string_view doy,
                             iaga_stamp& t, int32_t& millis) {
  // A day file repeats its date on every line: it is checked once.
  if (same_text(date, last_date_) && same_text(doy, last_doy_)) {
    t = last_stamp_;
  } else if (read_date(date, doy, t)) {
    last_date_.assign(date);
    last_doy_.assign(doy);
    last_stamp_ = t;
  } else {
    return false;
  }
  int32_t hh = 0, mm = 0, ss = 0;
  millis = 0;
  bool time_ok = clock_fields(time, hh, mm, ss, millis);
  if (!time_ok)
    time_ok = time.size() >= 8 && time[2] == ':' && time[5] == ':' &&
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
  if (hh > 23 || mm > 59 || ss > 59) {
    error(line_, "the time " + std::string(time) + " does not exist");
    return false;
  }
  t.second = hh * 3600 + mm * 60 + ss;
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
  const bool standard = standard_fields(text, f, values_.size());
  const size_t n = standard ? want : split_fields(text, f, want);
  if (n == 0) return;  // a blank line
  if (n != want) {
    error(line_, "a data line of " +
                     (n > want ? "more than " + std::to_string(want - 3)
                               : std::to_string(n < 3 ? 0 : n - 3)) +
                     " values for " + std::to_string(want - 3) + " column heads");
    return;
  }
  iaga_stamp t;
  int32_t millis = 0;
  if (!read_stamp(f[0], f[1], f[2], t, millis)) return;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!(standard && slot_hundredths(f[3 + i], values_[i])) &&
        !hundredths_of(f[3 + i], values_[i])) {
      error(line_, "the value \"" + std::string(f[3 + i]) + "\" of " + header_.heads[i] +
                       " is not a number of hundredths");
      return;
    }
  }
  take(t, millis, values_.data(), line_);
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

// Minutes fall on whole minutes and seconds on whole seconds; an hourly
// value is stamped at the start of its hour or at its centre.
bool iaga_reader::on_grid(const iaga_stamp& t, int32_t millis, size_t line) {
  bool ok = millis == 0;
  const int32_t in_hour = t.second % 3600;
  if (step_ == sampling::minute) ok = ok && t.second % 60 == 0;
  if (step_ == sampling::hour) ok = ok && (in_hour == 0 || in_hour == 1770 || in_hour == 1800);
  if (!ok) {
    std::string stamp = clock_text(t.second);
    if (millis != 0) stamp.append(".").append(std::to_string(1000 + millis).substr(1));
    error(line, "the time stamp " + stamp + " is off the grid of " +
                    std::string(sampling_name(step_)) + " values");
  }
  return ok;
}

}  // namespace tovira
