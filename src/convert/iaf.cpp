/*
 * Cuts a stream of bytes, fed in pieces of any size, into IAF day blocks, checks each one and
 * hands the good ones to the sink in order. feed joins the pieces and passes whole blocks to
 * block, which checks the header, then its place in the sequence and, for the first day, the
 * file's name. finish must follow the last feed, as only then can a cut or short file be told. The
 * first error sets stopped_, after which further blocks are dropped unread. The two functions at
 * the end turn minute and hourly words into the units of the sums and of the WDC fields.
 */
#include "convert/iaf.h"

#include <cstring>

#include "support/calendar.h"

namespace tovira {

namespace {

bool is_code_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A text word read as its four bytes (never through an integer), blanks
// stripped on both sides (1.x padded at the end, 2.x at the start).
std::string text_word(const unsigned char* p) {
  std::string s(reinterpret_cast<const char*>(p), 4);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// A text word as the message shows it: its bytes, quoted (escaped later).
std::string quoted(const unsigned char* p) {
  std::string out(1, '"');
  return out.append(reinterpret_cast<const char*>(p), 4).append(1, '"');
}

// year and doy are written even when the answer is false. 2023060 splits into year 2023 and day
// 60; day 366 passes only where is_loopy holds for the year.
bool valid_yyyyddd(int32_t w, int32_t& year, int32_t& doy) {
  year = w / 1000;
  doy = w % 1000;
  return w > 0 && year >= 1000 && year <= 9999 && doy >= 1 &&
         doy <= (is_loopy(static_cast<uint32_t>(year)) ? 366 : 365);
}

// The month and day of a day of the year.
void month_day(int32_t year, int32_t doy, int32_t& month, int32_t& day) {
  // Whole months are taken off until the rest fits: day 60 of 2023 loses 31, then 28, and ends as
  // 1 March.
  month = 1;
  day = doy;
  while (month < 12 && day > month_length(month, year)) day -= month_length(month++, year);
}

const char* const month_names[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// Lower case comes before the suffix test, so ".GZ" is taken off too: "/data/ABC23FEB.BIN.GZ"
// gives "abc23feb.bin".
std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (name.ends_with(".gz")) name.resize(name.size() - 3);
  return name;
}

}  // namespace

iaf_reader::iaf_reader(std::string name, iaf_sink& sink, std::vector<diagnostic>& messages)
    : name_(std::move(name)), sink_(sink), messages_(messages) {}

// The message names the day by blocks_, so the block at fault must be counted before this is
// called.
void iaf_reader::error(std::string text) {
  messages_.push_back({name_, 0, severity::error, "day " + std::to_string(blocks_) + ": " + text});
  ++errors_;
  stopped_ = true;  // the blocks after a bad one say nothing more
}

void iaf_reader::feed(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  if (carried_ > 0) {
    const size_t n = std::min(left, iaf_block_size - carried_);
    std::memcpy(carry_.data() + carried_, p, n);
    carried_ += n;
    p += n;
    left -= n;
    // Still not a whole block: what is carried waits for the next piece, and going on would forget
    // it.
    if (carried_ < iaf_block_size) return;
    carried_ = 0;
    if (!stopped_) block(carry_.data());
  }
  // Whole blocks are read where they lie, without a copy, so a day's `words` points into the
  // caller's bytes and holds only during the call to the sink. Of first_ and last_, only the
  // decoded header fields may be used later.
  for (; left >= iaf_block_size; p += iaf_block_size, left -= iaf_block_size) {
    if (!stopped_) block(p);
  }
  std::memcpy(carry_.data(), p, left);
  carried_ = left;
}

void iaf_reader::finish() {
  if (stopped_) return;
  if (carried_ > 0) {
    // The partial block is counted so that the message names the day that was cut, not the last
    // whole one.
    ++blocks_;
    error("cut short: " + std::to_string(carried_) + " bytes of a day block of " +
          std::to_string(iaf_block_size) + " (the file's size is not a whole number of days)");
    return;
  }
  if (blocks_ == 0) {
    messages_.push_back({name_, 0, severity::error, "an empty file: no IAF day block"});
    ++errors_;
    return;
  }
  // check_sequence has held all days to consecutive ones of the first day's month, so fewer blocks
  // than its length means days lacking at either end. That is a warning only and leaves errors_ as
  // it was.
  const int32_t days = month_length(first_.month, first_.year);
  if (static_cast<int32_t>(blocks_) < days) {
    messages_.push_back({name_, 0, severity::warning,
                         std::to_string(blocks_) + " day blocks, from day " +
                             std::to_string(first_.day) + " to " + std::to_string(last_.day) +
                             ", of a month of " + std::to_string(days) + " days"});
  }
}

void iaf_reader::block(const unsigned char* bytes) {
  ++blocks_;
  iaf_day d;
  d.block = blocks_;
  d.words = bytes;
  // The header comes first, as check_sequence compares the fields it decodes; last_ is still the
  // day before at this point.
  if (!check_header(d) || !check_sequence(d)) return;
  if (blocks_ == 1) {
    first_ = d;
    check_name(d);
    // A name that contradicts the data stops the file before its first day reaches the sink.
    if (stopped_) return;
  }
  last_ = d;
  sink_.day(d);
}

bool iaf_reader::check_header(iaf_day& d) {
  const unsigned char* w = d.words;
  const std::string station = text_word(w);
  bool code = station.size() == 3;
  for (char c : station) code = code && is_code_char(static_cast<unsigned char>(c));
  if (!code) {
    error("the station word " + quoted(w) + " is not an IAGA code");
    return false;
  }
  // Upper case here lets check_sequence and check_name compare codes without regard to how the
  // file writes them.
  d.station = upper(station);
  if (!valid_yyyyddd(d.word(2), d.year, d.doy)) {
    error("the date word " + std::to_string(d.word(2)) + " is not a valid YYYYDDD");
    return false;
  }
  month_day(d.year, d.doy, d.month, d.day);
  d.orientation = upper(text_word(w + 20));
  bool letters = d.orientation.size() == 3 || d.orientation.size() == 4;
  for (char c : d.orientation) letters = letters && std::strchr("XYZHDFG", c) != nullptr;
  if (!letters) {
    error("the orientation " + quoted(w + 20) + " is not 3 or 4 of the letters X Y Z H D F G");
    return false;
  }
  d.version = w[56];
  d.data_type = w[57];
  if (d.version > 4) {
    error("an unknown format version code " + std::to_string(d.version) + " (0 to 4 are known)");
    return false;
  }
  return true;
}

bool iaf_reader::check_sequence(const iaf_day& d) {
  if (blocks_ == 1) return true;
  if (d.station != first_.station) {
    error("the station " + d.station + " is not the first day's " + first_.station);
  } else if (d.orientation != first_.orientation) {
    error("the orientation " + d.orientation + " is not the first day's " + first_.orientation);
  } else if (d.version != first_.version || d.data_type != first_.data_type) {
    // The data type is not judged by itself, only required to stay the same from day to day.
    error("the format version or data type changes within the file");
  } else if (d.year != last_.year || d.doy != last_.doy + 1) {
    error("day " + std::to_string(d.year * 1000 + d.doy) + " does not follow the day before (" +
          std::to_string(last_.year * 1000 + last_.doy) + ")");
  } else if (d.month != first_.month) {
    // Reached by days that do follow each other across a month's end, such as 2023031 and 2023032.
    error("a day of another month than the first day's");
  }
  // No block is checked once stopped_ is set, so it can only have been set by one of the tests
  // above.
  return !stopped_;
}

// A name of the form sssyymmm.bin must agree with the header; others are not
// checked (the year comes from the data, not the name).
void iaf_reader::check_name(const iaf_day& d) {
  const std::string name = base_name(name_);
  // Three letters of station, two digits, three of month and ".bin" make 12 characters;
  // "abc23feb.bin" has its month at index 5.
  if (name.size() != 12 || !name.ends_with(".bin")) return;
  const std::string month = name.substr(5, 3);
  bool month_name = false;
  for (const char* m : month_names) month_name = month_name || month == m;
  if (!month_name || name[3] < '0' || name[3] > '9' || name[4] < '0' || name[4] > '9') return;
  const int32_t yy = (name[3] - '0') * 10 + (name[4] - '0');
  std::string station = name.substr(0, 3);
  // The name holds two digits of the year, so only those are compared: 23 agrees with 2023 and
  // with 1923 alike.
  if (upper(station) != d.station || yy != d.year % 100 || month != month_names[d.month - 1]) {
    error("the name says " + upper(station) + " " + month + " of a year ending in " +
          name.substr(3, 2) + ", the data " + d.station + " " + month_names[d.month - 1] + " " +
          std::to_string(d.year));
  }
}

std::optional<int32_t> iaf_hourly_value(int32_t word, char element) {
  if (word == iaf_missing || word == iaf_not_recorded) return std::nullopt;
  if (element == 'D') return word;
  // Widened so that adding the 5 cannot overflow near the ends of int32_t. Tenths become whole
  // units, halves away from zero: 1235 gives 124 and -1235 gives -124, while D keeps its word
  // unchanged.
  const int64_t w = word;
  return static_cast<int32_t>(w >= 0 ? (w + 5) / 10 : -((5 - w) / 10));
}

// Tenths to hundredths, so 205 becomes 2050. Both blank markers give nothing, or they would be
// summed as if measured.
std::optional<int64_t> iaf_hundredths(int32_t word) {
  if (word == iaf_missing || word == iaf_not_recorded) return std::nullopt;
  return int64_t{word} * 10;
}

}  // namespace tovira
