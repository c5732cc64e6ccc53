#include "convert/collect.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "convert/chunks.h"
#include "convert/iaga.h"
#include "support/calendar.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

// Values a repeat check holds at once (16 bytes each): a few days of seconds.
constexpr size_t repeat_window_values = size_t{1} << 20;

// Repeated times with different values reported per station-year.
constexpr size_t repeats_reported = 20;

// Per value column, the index in `components` of its element, or -1.
std::vector<int> column_elements(const iaga_header& h) {
  std::vector<int> out;
  for (char c : h.elements) out.push_back(element_index(c));
  return out;
}

std::string value_text(int64_t hundredths) {
  const int64_t a = hundredths < 0 ? -hundredths : hundredths;
  const std::string cents = std::to_string(100 + a % 100).substr(1);
  std::string out = hundredths < 0 ? "-" : "";
  return out.append(std::to_string(a / 100)).append(".").append(cents);
}

std::string stamp_text(const iaga_stamp& t) {
  auto two = [](int32_t n) { return std::to_string(100 + n).substr(1); };
  const std::string date = std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " ";
  if (t.second == leap_second_of_day) return date + "23:59:60";
  return date + two(t.second / 3600) + ":" + two(t.second / 60 % 60) + ":" + two(t.second % 60);
}

// What a first look at a file saw, before it is planned: the column heads
// (and where among the reader's messages they came), the station and year
// of its first value. Files are looked at on any thread; their plans are made
// in order, as the station's element order grows file by file.
struct file_look {
  struct heads {
    size_t said = 0;  // the reader's messages before them
    iaga_header header;
  };
  std::vector<heads> seen;
  bool found = false;
  std::string code;
  int32_t first_year = 0;
  sampling step = sampling::unknown;  // of its first value
  file_kind kind = file_kind::unknown;
  std::vector<diagnostic> messages;  // the reader's, and what failed in reading the bytes
};

class survey_sink : public iaga_sink {
 public:
  explicit survey_sink(file_look& look) : look_(look) {}

  void header(const iaga_header& h) override {
    look_.seen.push_back({look_.messages.size(), h});
    code_ = h.code;
  }

  void interval(sampling step) override { step_ = step; }

  void values(const iaga_stamp& t, const int64_t*, size_t) override {
    if (look_.found) return;
    look_.found = true;
    look_.code = code_;
    look_.first_year = t.year;
    look_.step = step_;
  }

 private:
  file_look& look_;
  std::string code_;
  sampling step_ = sampling::unknown;
};

// A first look reads this much at a time: the header and a few data lines.
constexpr size_t survey_chunk = 4096;

// The seam between the files and the sums: reads `path` into `sink` with the
// reader of its format (IAGA-2002, IAF or ImagCDF, told by the content),
// `chunk` bytes at a time while `more` says so, and ends it as a whole file
// when it was read to its end. The reader's messages go to `messages`;
// returns what failed in reading the bytes ("" when nothing did). `kind`, when
// given, is set to the format before the first value is handed on.
std::string read_samples(
    const std::string& path, iaga_sink& sink, std::vector<diagnostic>& messages,
    const read_options& options, const std::function<bool()>& more = [] { return true; },
    size_t chunk = read_chunk_size, std::string* notice = nullptr, file_kind* kind = nullptr) {
  file_kind ignored = file_kind::unknown;
  return read_input(path, sink, options, messages, kind != nullptr ? *kind : ignored, more, chunk,
                    notice);
}

// The reading of a station-year's files: the values of its year into its
// sums; of a later year, the file planned for that year too.
class year_sink : public iaga_sink {
  // A column written, with its hours in sy_; the bits of times given
  // of the day being read (null until it has any), and the sum and count of
  // the values of the hour being read, added to the hours when it ends: a
  // value costs a bit and two additions, not a walk to its hour.
  struct written_column {
    size_t column = 0;
    element_hours* hours = nullptr;
    uint64_t* given = nullptr;
    int64_t sum = 0;
    int32_t count = 0;
    bool observed = false;
  };

 public:
  year_sink(const std::string& name, size_t file, const station_key& key, const station_years& all,
            station_year& sy, std::vector<file_span>& spans, std::vector<diagnostic>& messages)
      : name_(name),
        file_(file),
        key_(key),
        all_(all),
        sy_(sy),
        spans_(spans),
        messages_(messages),
        first_read_(all.files[file].first_year == key.second) {}

  size_t errors = 0;
  // The later years the file goes on into, for the run to plan.
  std::vector<int32_t> later;

  const std::vector<int>& columns() const { return columns_; }

  void header(const iaga_header& h) override {
    header_ = h;
    columns_ = column_elements(h);
  }

  void interval(sampling step) override {
    step_ = step;
    divisor_ = step == sampling::second ? 1 : step == sampling::minute ? 60 : 3600;
  }

  // Each column's values go to its own hours and bits, and a time's stamp
  // is the same for all of its columns: the ImagCDF reader may hand the
  // series of equal stamps as one row (it joins only windows of which
  // nothing is told).
  bool any_column_order() const override { return true; }

  // Called for every line read: what is rare is done out of line.
  void values(const iaga_stamp& t, const int64_t* v, size_t line) override {
    if ((t.year != key_.second || !in_year_) && !arrive(t, line)) return;
    if (!taken_) return;
    const value_place at = place_of(t, step_);
    if (at.hour != hour_) move_to(at.hour, at.day, t.doy);
    const size_t word = at.slot / 64;
    const uint64_t bit = uint64_t{1} << (at.slot % 64);
    for (written_column *c = written_.data(), *end = c + written_.size(); c != end; ++c) {
      const int64_t x = v[c->column];
      if (x >= not_observed_at) {
        blank_value(*c, x, at.hour);
        continue;
      }
      c->observed = true;
      if (c->given == nullptr) c->given = bits_of_day(*c->hours, at.day);
      // A time given before counts once: its day is marked, to be read again.
      if ((c->given[word] & bit) != 0) {
        repeated(at.hour);
        continue;
      }
      c->given[word] |= bit;
      c->sum += x;
      ++c->count;
    }
  }

  // Lines of a reader of series, an hour of the year at a time.
  void window(const iaga_stamp* t, const int64_t* const* columns, size_t, size_t n,
              size_t first_line) override {
    take_lines(window_lines{t, columns}, n, first_line);
  }

  // Of the lines of one date, only the first can enter or leave the year
  // (and say so at its line): the window's numbering serves.
  void date_window(const iaga_stamp* t, const int64_t* const* columns, size_t width, size_t n,
                   size_t line) override {
    window(t, columns, width, n, line);
  }

  // A run of lines of one date, an hour at a time. Two columns of one
  // element share their bits, and which of two values of one time counts
  // then depends on the order; but either way the time is repeated, and its
  // values are compared line by line on the day's second reading: equal,
  // they make the same sums; different, an error.
  void values_run(const iaga_stamp& day, const int32_t* seconds, const int64_t* v, size_t columns,
                  size_t count, size_t first_line, bool in_step) override {
    take_lines(row_lines{day, seconds, v, columns, in_step}, count, first_line);
  }

  // Adds what is held for the hour being read to the station-year: after
  // the last value of a file.
  void flush() {
    for (written_column& c : written_) {
      c.hours->observed = c.hours->observed || c.observed;
      c.observed = false;
      if (c.count == 0) continue;
      c.hours->sum[hour_] += c.sum;
      c.hours->count[hour_] += c.count;
      c.sum = 0;
      c.count = 0;
    }
  }

 private:
  // A value of another year, or the first of the year after some of another:
  // false when the line is not the year's.
  [[gnu::noinline]] bool arrive(const iaga_stamp& t, size_t line) {
    if (t.year != key_.second) {
      other_year(t, line);
      return false;
    }
    in_year_ = true;
    taken_ = enter(t, line);
    return true;
  }

  // The lines of a window: each its stamp, and each column's values one
  // after another (null: a column not observed on any), column() from line
  // `first` on.
  struct window_lines {
    const iaga_stamp* t;
    const int64_t* const* columns;
    size_t first = 0;
    iaga_stamp stamp(size_t i) const { return t[i]; }
    // After line i, when it is not taken: the next line.
    size_t after(size_t i, size_t) const { return i + 1; }
    window_lines from(size_t i) const { return {t, columns, i}; }
    const int64_t* column(size_t c) const {
      return columns[c] == nullptr ? nullptr : columns[c] + first;
    }
    static constexpr size_t stride() { return 1; }
  };

  // A run of lines of one date (of `day`): line i at seconds[i], its values
  // a row of `width` (column() of the first row); `in_step` when each line
  // is one step after the one before.
  struct row_lines {
    iaga_stamp day;
    const int32_t* seconds;
    const int64_t* v;
    size_t width;
    bool in_step;
    iaga_stamp stamp(size_t i) const {
      iaga_stamp t = day;
      t.second = seconds[i];
      return t;
    }
    // Of one date, the lines are all the year's or none.
    size_t after(size_t, size_t n) const { return n; }
    row_lines from(size_t i) const { return {day, seconds, v + i * width, width, in_step}; }
    const int64_t* column(size_t c) const { return v + c; }
    size_t stride() const { return width; }
  };

  // The `n` lines, each run of one hour of the year column by column, to the
  // same sums and bits as line by line (the order of adding integers and
  // setting bits tells nothing): the year is checked once a run, and the
  // loop over lines is the inner one.
  template <class Lines>
  void take_lines(const Lines lines, size_t n, size_t first_line) {
    for (size_t i = 0; i < n;) {
      const iaga_stamp t = lines.stamp(i);
      if (((t.year != key_.second || !in_year_) && !arrive(t, first_line + i)) || !taken_) {
        i = lines.after(i, n);
        continue;
      }
      const value_place at = place_of(t, step_);
      if (at.hour != hour_) move_to(at.hour, at.day, t.doy);
      bool made = false, follows = false;
      const size_t end = hour_end(lines, at, i, n, made, follows);
      take_hour(lines.from(i), at, end - i, made, follows);
      i = end;
    }
  }

  // The end of the lines from `from` of the year and hour of `at` (line
  // `from`'s), their slots in their day into run_slots_ (`made`), and
  // whether each slot is the one after the slot before (`follows`).
  // (What the loop reads and writes is held in locals, which no store
  // through the slots can change.)
  size_t hour_end(const window_lines& lines, const value_place& at, size_t from, size_t n,
                  bool& made, bool& follows) {
    if (run_slots_.size() < n - from) run_slots_.resize(n - from);
    uint32_t* const slots = run_slots_.data();
    const iaga_stamp* const t = lines.t;
    const sampling step = step_;
    const int32_t year = key_.second;
    const size_t hour = at.hour;
    slots[0] = static_cast<uint32_t>(at.slot);
    bool apart = false;
    size_t i = from + 1;
    for (; i < n && t[i].year == year; ++i) {
      const value_place p = place_of(t[i], step);
      if (p.hour != hour) break;
      apart = apart || p.slot != slots[i - from - 1] + 1;
      slots[i - from] = static_cast<uint32_t>(p.slot);
    }
    made = true;
    follows = !apart;
    return i;
  }

  // Lines in step need no slots: those of the hour are counted.
  size_t hour_end(const row_lines& lines, const value_place&, size_t from, size_t n, bool& made,
                  bool& follows) {
    const size_t count = n - from;
    made = !lines.in_step;
    follows = lines.in_step;
    if (lines.in_step) return from + lines_of_hour(lines.seconds[from], count);
    if (run_slots_.size() < count) run_slots_.resize(count);
    return from + slots_of(lines.seconds + from, count, run_slots_.data(), follows);
  }

  // Of `count` lines one step apart from `second` on, those of its hour.
  size_t lines_of_hour(int32_t second, size_t count) const {
    const int32_t from = second < leap_second_of_day ? second / 3600 * 3600 : 82800;
    const int32_t to = from == 82800 ? leap_second_of_day + 1 : from + 3600;
    return std::min(count, static_cast<size_t>((to - second + divisor_ - 1) / divisor_));
  }

  // The slots of the first of `count` seconds and of those after it in its
  // hour, as place_of has them; returns how many, and whether each slot is
  // the one after the slot before.
  size_t slots_of(const int32_t* seconds, size_t count, uint32_t* slots, bool& in_step) const {
    return divisor_ == 1    ? slots_of_hour<1>(seconds, count, slots, in_step)
           : divisor_ == 60 ? slots_of_hour<60>(seconds, count, slots, in_step)
                            : slots_of_hour<3600>(seconds, count, slots, in_step);
  }

  template <uint32_t divisor>
  static size_t slots_of_hour(const int32_t* seconds, size_t count, uint32_t* slots,
                              bool& in_step) {
    const int32_t from = seconds[0] < leap_second_of_day ? seconds[0] / 3600 * 3600 : 82800;
    const int32_t to = from == 82800 ? leap_second_of_day + 1 : from + 3600;
    const uint32_t first = static_cast<uint32_t>(seconds[0]) / divisor;
    slots[0] = first;
    uint32_t apart = 0;
    size_t n = 1;
    for (; n < count && seconds[n] >= from && seconds[n] < to; ++n) {
      slots[n] = static_cast<uint32_t>(seconds[n]) / divisor;
      apart |= slots[n] ^ (first + static_cast<uint32_t>(n));
    }
    in_step = apart == 0;
    return n;
  }

  // The values of the `n` lines of `lines` of the hour of `at`, at their slots
  // of its day (in run_slots_, made here when `made` is false, the slots
  // following one another). Slots one after another (times in order, none
  // missing) take a column's bits at once, when its values are all plain
  // and none of their times given before. Of the format's four columns in
  // rows, the sums of all in one pass.
  template <class Lines>
  void take_hour(const Lines lines, const value_place& at, size_t n, bool made, bool follows) {
    std::array<int64_t, 4> sums{}, below{};
    const size_t stride = lines.stride();
    const bool four = follows && stride == 4;
    if (four) column_sums<4>(lines.column(0), n, sums.data(), below.data());
    for (written_column *c = written_.data(), *end = c + written_.size(); c != end; ++c) {
      if (four && below[c->column] < 0 && plain_bits(*c, at, n, sums[c->column])) continue;
      const int64_t* const x = lines.column(c->column);
      if (x == nullptr) {
        blank_value(*c, not_observed_at, at.hour);
        continue;
      }
      if (!four && follows && plain_run(*c, at, x, stride, n)) continue;
      if (!made) {
        if (run_slots_.size() < n) run_slots_.resize(n);
        for (size_t k = 0; k < n; ++k) run_slots_[k] = static_cast<uint32_t>(at.slot + k);
        made = true;
      }
      column_run(*c, at, run_slots_.data(), x, stride, n);
    }
  }

  // Per column of `n` lines of `width` values: the sum of its values, and
  // below 0 when all are below 88888 (the and of each less 88888).
  template <size_t width>
  static void column_sums(const int64_t* v, size_t n, int64_t* sum, int64_t* below) {
    for (size_t c = 0; c < width; ++c) below[c] = -1;
    for (size_t k = 0; k < n; ++k, v += width) {
      for (size_t c = 0; c < width; ++c) {
        sum[c] += v[c];
        below[c] &= v[c] - not_observed_at;
      }
    }
  }

  // Of slots at.slot to at.slot + n - 1 of a column's day, when all `n`
  // values `x` (`stride` apart) are plain and no bit is set: the bits set,
  // the values added, and true; else nothing done and false. Plain as the
  // sign of every difference to not_observed_at, and'ed: the x86-64
  // baseline has no packed 64-bit comparison, but this vectorises. (A value
  // so low that the difference wraps counts as not observed here, and
  // column_run takes it as it is.)
  [[gnu::always_inline]] bool plain_run(written_column& c, const value_place& at, const int64_t* x,
                                        size_t stride, size_t n) {
    int64_t sum = 0;
    uint64_t below = ~uint64_t{0};
    for (size_t k = 0; k < n; ++k) {
      sum += x[k * stride];
      below &= static_cast<uint64_t>(x[k * stride]) - not_observed_at;
    }
    return (below >> 63) != 0 && plain_bits(c, at, n, sum);
  }

  // plain_run of values known to be plain, of sum `sum`.
  bool plain_bits(written_column& c, const value_place& at, size_t n, int64_t sum) {
    if (c.given == nullptr) c.given = bits_of_day(*c.hours, at.day);
    if (!give_bits(c.given, at.slot, n)) return false;
    c.observed = true;
    c.sum += sum;
    c.count += static_cast<int32_t>(n);
    return true;
  }

  // The bits of slots first to first + n - 1 (n at most 64): in the word
  // of `first` and in the one after.
  struct run_bits {
    size_t word;
    uint64_t low, high;
  };
  static run_bits bits_of_run(size_t first, size_t n) {
    const size_t b = first % 64;
    const uint64_t ones = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    return {first / 64, ones << b, b == 0 ? 0 : ones >> (64 - b)};
  }

  // Of `given`, the bits of slots first to first + n - 1 set, when none
  // was; else none set and false. (A word past the day's is never read.)
  static bool give_bits(uint64_t* given, size_t first, size_t n) {
    if (n > 64) return give_many_bits(given, first, n);
    const run_bits r = bits_of_run(first, n);
    if (!no_bits(given, r)) return false;
    set_bits(given, r);
    return true;
  }

  [[gnu::noinline]] static bool give_many_bits(uint64_t* given, size_t first, size_t n) {
    for (size_t k = 0; k < n; k += 64) {
      if (!no_bits(given, bits_of_run(first + k, std::min<size_t>(n - k, 64)))) return false;
    }
    for (size_t k = 0; k < n; k += 64)
      set_bits(given, bits_of_run(first + k, std::min<size_t>(n - k, 64)));
    return true;
  }

  static bool no_bits(const uint64_t* given, const run_bits& r) {
    return (given[r.word] & r.low) == 0 && (r.high == 0 || (given[r.word + 1] & r.high) == 0);
  }

  static void set_bits(uint64_t* given, const run_bits& r) {
    given[r.word] |= r.low;
    if (r.high != 0) given[r.word + 1] |= r.high;
  }

  // A column's values of `n` lines one at a time, as values() takes them;
  // what it holds is held in locals over its lines (the bits could alias it).
  [[gnu::always_inline]] void column_run(written_column& c, const value_place& at,
                                         const uint32_t* slots, const int64_t* x, size_t stride,
                                         size_t n) {
    uint64_t* given = c.given;
    int64_t sum = 0;
    int32_t count = 0;
    bool observed = false;
    for (size_t k = 0; k < n; ++k, x += stride) {
      if (*x >= not_observed_at) {
        blank_value(c, *x, at.hour);
        continue;
      }
      observed = true;
      if (given == nullptr) given = c.given = bits_of_day(*c.hours, at.day);
      const size_t word = slots[k] / 64;
      const uint64_t bit = uint64_t{1} << (slots[k] % 64);
      if ((given[word] & bit) != 0) {
        repeated(at.hour);
        continue;
      }
      given[word] |= bit;
      sum += *x;
      ++count;
    }
    c.observed = c.observed || observed;
    c.sum += sum;
    c.count += count;
  }

  [[gnu::noinline]] void repeated(size_t hour) {
    value_place at;
    at.hour = hour;
    mark_repeated(sy_, at);
  }

  // Missing values (99999) count as observed; "not observed" ones do not.
  [[gnu::noinline]] void blank_value(const written_column& c, int64_t x, size_t hour) {
    c.hours->observed = c.hours->observed || x >= missing_at;
    c.hours->blank_given[hour] = true;
  }

  // The bits of a day, made when it has its first value (two columns of one
  // element share them).
  [[gnu::noinline]] uint64_t* bits_of_day(element_hours& e, size_t day) {
    std::vector<uint64_t>& bits = e.given[day];
    return (bits.empty() ? given_of_day(sy_, e, day) : bits).data();
  }

  // The hour of `at` becomes the one whose sums are held; on a new day, its
  // bits of times given are looked up, and the file's span takes it.
  [[gnu::noinline]] void move_to(size_t hour, size_t day, int32_t doy) {
    flush();
    hour_ = hour;
    if (day == day_) return;
    day_ = day;
    for (written_column& c : written_) {
      std::vector<uint64_t>& bits = c.hours->given[day];
      c.given = bits.empty() ? nullptr : bits.data();
    }
    file_span& s = spans_.back();
    s.first_day = std::min(s.first_day, doy);
    s.last_day = std::max(s.last_day, doy);
  }

  // A value of another year. Station-years are read in order, so a later
  // year reads the file again with its own; an earlier year than that of
  // the file's first value has been read already, and is an error.
  void other_year(const iaga_stamp& t, size_t line) {
    in_year_ = false;
    if (t.year == other_) return;
    other_ = t.year;
    if (t.year > key_.second) {
      later.push_back(t.year);
    } else if (first_read_ && t.year < all_.files[file_].first_year && !back_said_) {
      back_said_ = true;
      ++errors;
      messages_.push_back({name_, line, severity::error,
                           "a time stamp of " + std::to_string(t.year) + " after those of " +
                               std::to_string(key_.second) +
                               ": the years of a file must not go back"});
    }
  }

  // The first value of the year in a run of its lines, as the file goes on.
  bool enter(const iaga_stamp& t, size_t line) {
    // What is held goes to the hours it points at before any hours are made.
    flush();
    station_year& sy = sy_;
    if (sy.code.empty()) {
      sy.code = key_.first;
      sy.year = t.year;
      sy.step = step_;
      for (char c : all_.files[file_].order) sy.hours_of(static_cast<size_t>(element_index(c)));
    }
    // Made first, then pointed at: making one moves the others.
    for (int c : columns_) {
      if (c >= 0) sy.hours_of(static_cast<size_t>(c));
    }
    written_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] >= 0) {
        written_.push_back({i, &sy.hours_of(static_cast<size_t>(columns_[i]))});
      }
    }
    hour_ = day_ = no_place;
    spans_.push_back({file_, t.doy, t.doy});
    if (sy.data_type.empty() && not_definitive(header_.data_type)) {
      sy.data_type = header_.data_type;
      sy.data_type_place = input_place(name_, file_kind::iaga, header_.data_type_line, 0);
    }
    if (sy.step != step_) {
      messages_.push_back({name_, line, severity::error,
                           std::string(sampling_name(step_)) +
                               " values, but the earlier files of " + sy.code + " " +
                               std::to_string(sy.year) + " hold " +
                               std::string(sampling_name(sy.step)) + " values"});
      ++errors;
      return false;
    }
    return true;
  }

  const std::string& name_;
  size_t file_;
  const station_key& key_;
  const station_years& all_;
  station_year& sy_;
  std::vector<file_span>& spans_;
  std::vector<diagnostic>& messages_;
  bool first_read_;
  iaga_header header_;
  std::vector<int> columns_;
  std::vector<written_column> written_;
  std::vector<uint32_t> run_slots_;  // of the lines of an hour's run (from 0; more kept)
  static constexpr size_t no_place = SIZE_MAX;
  size_t hour_ = no_place, day_ = no_place;  // of the values held
  sampling step_ = sampling::unknown;
  bool in_year_ = false, taken_ = false, back_said_ = false;
  int32_t divisor_ = 3600;  // seconds a slot
  int32_t other_ = 0;
};

}  // namespace

namespace {

file_look look_at_file(const std::string& path, const read_options& options) {
  file_look look;
  survey_sink sink(look);
  const std::string problem = read_samples(
      path, sink, look.messages, options, [&look] { return !look.found; }, survey_chunk, nullptr,
      &look.kind);
  if (!problem.empty()) look.messages.push_back({path, 0, severity::error, problem});
  return look;
}

// The column heads of a file into the station's element order, with the
// warnings of columns that are not written.
void take_heads(const std::string& path, const iaga_header& h, station_years& all, file_plan& plan,
                std::vector<diagnostic>& messages) {
  const std::vector<int> columns = column_elements(h);
  std::string& order = all.order[h.code];
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] < 0) {
      messages.push_back({path, h.heads_line, severity::warning,
                          "column " + h.heads[i] + " is not written: " + h.elements[i] +
                              " is not one of the elements X, Y, Z, F, H, D and I"});
    } else if (order.find(h.elements[i]) == std::string::npos) {
      order += h.elements[i];
    }
  }
  plan.order = order;
}

// The plan of file number `file` from its look, made after those of the
// files before it; its messages go to `messages`. Returns the number of errors.
size_t plan_file(const std::string& path, file_look& look, size_t file, station_years& all,
                 std::vector<diagnostic>& messages) {
  file_plan& plan = all.files.at(file);
  plan.kind = look.kind;
  plan.said = look.messages.size();
  size_t errors = 0, at = 0;
  const auto say_until = [&](size_t end) {
    for (; at < end; ++at) {
      errors += look.messages[at].level == severity::error;
      messages.push_back(std::move(look.messages[at]));
    }
  };
  for (const file_look::heads& seen : look.seen) {
    say_until(seen.said);
    take_heads(path, seen.header, all, plan, messages);
  }
  say_until(look.messages.size());
  if (look.found) {
    plan.code = look.code;
    plan.first_year = look.first_year;
    plan.step = look.step;
    all.years[{plan.code, plan.first_year}].push_back(file);
  }
  return errors;
}

}  // namespace

namespace {

// The files planned for the later years that a file goes on into.
void plan_later(station_years& all, const std::string& code, size_t file,
                const std::vector<int32_t>& later) {
  for (const int32_t year : later) {
    std::vector<size_t>& files = all.years[{code, year}];
    const auto at = std::lower_bound(files.begin(), files.end(), file);
    if (at == files.end() || *at != file) files.insert(at, file);
  }
}

// What one file's reading of a station-year has to say, once over all
// readings of the file, and what it tells the run.
struct file_reading {
  std::vector<diagnostic> said;
  std::vector<int> columns;    // the file's value columns, as element indices
  std::vector<int32_t> later;  // the years the file goes on into
  bool entered = false;        // some of its values are of the station-year
};

// Reads file `f` into `sy` and `spans`.
void read_year_file(const station_key& key, size_t f, const std::string& path,
                    const station_years& all, station_year& sy, std::vector<file_span>& spans,
                    file_reading& out) {
  const bool first_read = all.files[f].first_year == key.second;
  std::vector<diagnostic> heard, ignored;
  const size_t spans_before = spans.size();
  year_sink sink(path, f, key, all, sy, spans, heard);
  std::string notice;
  const std::string problem = read_samples(
      path, sink, first_read ? heard : ignored, all.options, [] { return true; }, read_chunk_size,
      &notice);
  sink.flush();
  if (!notice.empty() && first_read) heard.push_back({path, 0, severity::warning, notice});
  if (!problem.empty() && first_read) heard.push_back({path, 0, severity::error, problem});
  // What the first look said is not said again.
  const size_t said = first_read ? std::min(all.files[f].said, heard.size()) : 0;
  for (size_t i = said; i < heard.size(); ++i) out.said.push_back(std::move(heard[i]));
  out.columns = sink.columns();
  out.later = std::move(sink.later);
  out.entered = spans.size() > spans_before;
}

// A file of a station-year read by a worker into the sums of its own, with
// what the station-year takes from it in the order of the files.
struct worker_file {
  file_reading heard;
  size_t worker = 0;
  std::vector<file_span> spans;
  // The Data Type that is not definitive, when this file's reading gave it.
  std::string data_type, data_type_place;
};

// Reads a file into a worker's sums: its spans and its Data Type as its
// own, as if it were the worker's first file (which Data Type the
// station-year takes is a matter of the files' order, not the workers').
void read_worker_file(const station_key& key, size_t f, const std::string& path,
                      const station_years& all, station_year& sy, worker_file& out) {
  std::string type = std::move(sy.data_type), place = std::move(sy.data_type_place);
  sy.data_type.clear();
  read_year_file(key, f, path, all, sy, out.spans, out.heard);
  out.data_type = std::move(sy.data_type);
  out.data_type_place = std::move(sy.data_type_place);
  sy.data_type = std::move(type);
  sy.data_type_place = std::move(place);
}

const element_hours* find_element(const station_year& sy, size_t element) {
  for (const element_hours& e : sy.elements) {
    if (e.element == element) return &e;
  }
  return nullptr;
}

// The days (0-based) that spans cover, marked.
void mark_days(const std::vector<file_span>& spans, std::vector<char>& days) {
  for (const file_span& s : spans) {
    for (int32_t d = s.first_day; d <= s.last_day; ++d) days[static_cast<size_t>(d - 1)] = 1;
  }
}

// Adds a worker's element over the days marked; false (and the station-year
// then of no use) when a time of them was given to an earlier worker too:
// the first of two counts, which sums alone cannot undo. (A time given twice
// to one worker is marked as reading the files in order would mark it, and
// its values are then compared.)
bool add_hours(element_hours& a, element_hours& e, const std::vector<char>& days) {
  a.observed = a.observed || e.observed;
  for (size_t d = 0; d < days.size(); ++d) {
    if (days[d] == 0) continue;
    for (size_t h = d * 24; h < d * 24 + 24; ++h) {
      a.sum[h] += e.sum[h];
      a.count[h] += e.count[h];
      if (e.blank_given[h]) a.blank_given[h] = true;
    }
    if (a.given[d].empty()) {
      a.given[d].swap(e.given[d]);
      continue;
    }
    uint64_t both = 0;
    for (size_t w = 0; w < e.given[d].size(); ++w) {
      both |= a.given[d][w] & e.given[d][w];
      a.given[d][w] |= e.given[d][w];
    }
    if (both != 0) return false;
  }
  return true;
}

// The station-year as reading its files one after the other makes it: its
// elements in the order their files bring them, its interval that of the
// first file with values of the year, its Data Type that of the first file
// giving one.
void begin_year(const station_key& key, const station_years& all, const std::vector<size_t>& files,
                const std::vector<worker_file>& read, station_year& acc) {
  for (size_t i = 0; i < read.size(); ++i) {
    const worker_file& w = read[i];
    if (!w.heard.entered) continue;
    if (acc.code.empty()) {
      acc.code = key.first;
      acc.year = key.second;
      acc.step = all.files[files[i]].step;
      for (char c : all.files[files[i]].order) acc.hours_of(static_cast<size_t>(element_index(c)));
    }
    for (const int c : w.heard.columns) {
      if (c >= 0) acc.hours_of(static_cast<size_t>(c));
    }
    if (acc.data_type.empty() && !w.data_type.empty()) {
      acc.data_type = w.data_type;
      acc.data_type_place = w.data_type_place;
    }
  }
}

// The workers' sums added into `acc` (empty), as reading the files in order
// would have made it; false when they do not add up to that: a worker whose
// first file has another interval (the messages of a file of another then
// name another), or a time given to two workers.
bool merge_workers(const station_key& key, const station_years& all,
                   const std::vector<size_t>& files, std::vector<worker_file>& read,
                   std::vector<station_year>& sums, station_year& acc) {
  begin_year(key, all, files, read, acc);
  std::vector<std::vector<char>> days(sums.size());
  for (size_t k = 0; k < sums.size(); ++k) days[k].assign(static_cast<size_t>(acc.days()), 0);
  for (const worker_file& w : read) mark_days(w.spans, days[w.worker]);
  for (size_t k = 0; k < sums.size(); ++k) {
    station_year& own = sums[k];
    if (own.code.empty()) continue;
    if (own.step != acc.step) return false;
    for (element_hours& e : own.elements) {
      if (find_element(acc, e.element) == nullptr) continue;  // no values: not a column read
      if (!add_hours(acc.hours_of(e.element), e, days[k])) return false;
    }
    if (!own.repeated) continue;
    if (acc.repeated_days.empty()) acc.repeated_days.assign(own.repeated_days.size(), false);
    for (size_t d = 0; d < own.repeated_days.size(); ++d) {
      if (own.repeated_days[d]) acc.repeated_days[d] = true;
    }
    acc.repeated = true;
  }
  return true;
}

// Runs work(w) for every w below n, each on a thread of its own (w = 0 on
// this one). Each thread makes two more before its own work, so that the
// last begins after some log2(n) makings of a thread, not n - 1 (a making
// takes a quarter of a millisecond on a busy machine). Where no more threads
// can be had (a limit on memory), their numbers are not run: `work` must
// not need them all. `work` must not throw.
void on_threads(size_t n, const std::function<void(size_t)>& work) {
  std::function<void(size_t)> begin = [&](size_t w) {
    std::vector<std::thread> made;
    try {
      for (size_t c = 2 * w + 1; c <= 2 * w + 2 && c < n; ++c) made.emplace_back(begin, c);
    } catch (...) {  // no thread, or no memory for one
    }
    work(w);
    for (std::thread& t : made) t.join();
  };
  begin(0);
}

// Runs work(i) for every i below n on `jobs` threads (this one among them),
// and done(i) in the order of i, one at a time, as soon as work(i) and every
// done before it have ended: the thread that ends the awaited work does what
// is ready, so that no thread waits to be woken for it. No work starts more
// than 2 x jobs ahead of the done, which bounds what waits to be done.
// What work or done throws (an allocation that fails) stops every thread
// from starting more, and is thrown again here once all have ended.
void in_order(size_t n, unsigned jobs, const std::function<void(size_t)>& work,
              const std::function<void(size_t)>& done) {
  std::mutex m;
  std::condition_variable room;
  std::vector<char> ready(n, 0);
  size_t next = 0, finished = 0, blocked = 0;
  bool doing = false;  // some thread is doing what is ready
  std::exception_ptr failed;
  const size_t window = 2 * size_t{jobs};
  auto work_in_order = [&] {
    std::unique_lock<std::mutex> lock(m);
    while (true) {
      ++blocked;
      room.wait(lock, [&] { return next >= n || next < finished + window; });
      --blocked;
      if (next >= n) return;
      const size_t i = next++;
      lock.unlock();
      work(i);
      lock.lock();
      ready[i] = 1;
      if (doing) continue;  // that thread sees it before it stops
      doing = true;
      while (finished < n && ready[finished] != 0) {
        lock.unlock();
        done(finished);
        lock.lock();
        ++finished;
        if (blocked > 0) room.notify_all();
      }
      doing = false;
    }
  };
  auto worker = [&] {
    try {
      work_in_order();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(m);
      if (!failed) failed = std::current_exception();
      next = n;  // no more work starts
      room.notify_all();
    }
  };
  on_threads(std::min<size_t>(jobs, n), [&](size_t) { worker(); });
  if (failed) std::rethrow_exception(failed);
}

// The files 0 .. n - 1 read on up to `jobs` workers (this thread among them)
// in stretches of consecutive files, each stretch by one worker in order:
// first `jobs` equal parts, worker w's the part w unless another has taken
// it before w began (a thread may be made late on a busy machine); then a
// worker with nothing left takes a part no worker has begun, or else the
// back half of the part with the most files left (its one file left too),
// so that none waits at the end while another reads on. read(w, f) reads file f on worker w (below
// `jobs`, and below n). What read throws (an allocation that fails) stops
// every worker from starting more, and is thrown again here once all have
// ended.
class stretches {
 public:
  using reader = std::function<void(size_t, size_t)>;

  stretches(size_t n, unsigned jobs) : parts_(std::clamp<size_t>(jobs, 1, n)) {
    for (size_t k = 0; k < parts_; ++k) {
      parts_of_.push_back({n * k / parts_, n * (k + 1) / parts_, false});
    }
  }

  void run(const reader& read) {
    on_threads(parts_, [&](size_t w) { work(w, read); });
    if (failed_) std::rethrow_exception(failed_);
  }

 private:
  struct part {
    size_t next = 0, end = 0;
    bool taken = false;
  };

  void work(size_t worker, const reader& read) {
    try {
      read_parts(worker, read);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(m_);
      if (!failed_) failed_ = std::current_exception();
    }
  }

  void read_parts(size_t worker, const reader& read) {
    std::unique_lock<std::mutex> lock(m_);
    for (size_t k = take_part(worker); k != none; k = take_part(worker)) {
      while (!failed_ && parts_of_[k].next < parts_of_[k].end) {
        const size_t f = parts_of_[k].next++;
        lock.unlock();
        read(worker, f);
        lock.lock();
      }
    }
  }

  // The worker's own part, or another not taken, or the back half of the
  // part with the most files left as a part of its own (its last file, when
  // its worker is still reading the one before); `none` when no file is left.
  size_t take_part(size_t worker) {
    if (failed_) return none;
    size_t from = parts_of_[worker].taken ? none : worker;
    for (size_t k = 0; k < parts_ && from == none; ++k) {
      if (!parts_of_[k].taken) from = k;
    }
    if (from != none) {
      parts_of_[from].taken = true;
      return from;
    }
    size_t most = 0;
    for (size_t k = 0; k < parts_of_.size(); ++k) {
      const size_t left = parts_of_[k].end - parts_of_[k].next;
      if (left > most) {
        most = left;
        from = k;
      }
    }
    if (most == 0) return none;
    const part halved = parts_of_[from];
    const size_t middle = halved.next + most / 2;
    parts_of_[from].end = middle;
    parts_of_.push_back({middle, halved.end, true});
    return parts_of_.size() - 1;
  }

  static constexpr size_t none = SIZE_MAX;
  const size_t parts_;
  std::mutex m_;
  std::vector<part> parts_of_;  // what is left of each to read: the equal parts, then the halves
  std::exception_ptr failed_;
};

// The threads' sums, kept from one station-year to the next of as many days
// (the hours of a year of another length are made anew): fresh sums cost a
// page fault for every page of a year's hours. (Only the command's run, one
// at a time, reads with more than one thread.)
std::vector<station_year>& kept_sums(int32_t year) {
  static std::array<std::vector<station_year>, 2> kept;
  return kept[is_loopy(static_cast<uint32_t>(year)) ? 1 : 0];
}

// The threads' sums back to nothing over the days their files gave (their
// bits of times given, as merge_workers left them, freed), kept.
void keep_sums(int32_t year, const std::vector<worker_file>& read,
               std::vector<station_year>& sums) {
  for (const worker_file& w : read) {
    for (const file_span& s : w.spans) {
      for (element_hours& e : sums[w.worker].elements) {
        for (int32_t d = s.first_day - 1; d < s.last_day; ++d) {
          const auto day = static_cast<size_t>(d);
          std::fill_n(e.sum.begin() + day * 24, 24, 0);
          std::fill_n(e.count.begin() + day * 24, 24, 0);
          std::fill_n(e.blank_given.begin() + day * 24, 24, false);
          std::vector<uint64_t>().swap(e.given[day]);
        }
      }
    }
  }
  for (station_year& sy : sums) sy.recycle(0, 0);
  kept_sums(year) = std::move(sums);
}

size_t say_reading(file_reading& r, std::vector<diagnostic>& messages) {
  size_t errors = 0;
  for (diagnostic& d : r.said) {
    errors += d.level == severity::error;
    messages.push_back(std::move(d));
  }
  return errors;
}

}  // namespace

size_t collect_year(const station_key& key, const std::vector<std::string>& paths,
                    station_years& all, station_year& sy, std::vector<file_span>& spans,
                    std::vector<diagnostic>& messages, unsigned jobs) {
  size_t errors = 0;
  const std::vector<size_t> files = all.years.at(key);
  // Read straight into the station-year, one file after the other.
  auto read_into_year = [&](size_t f) {
    file_reading r;
    read_year_file(key, f, paths[f], all, sy, spans, r);
    plan_later(all, key.first, f, r.later);
    errors += say_reading(r, messages);
  };
  if (jobs <= 1 || files.size() <= 1) {
    for (const size_t f : files) read_into_year(f);
    return errors;
  }
  // Each worker reads its files into sums of its own, added when all are
  // read; where they would not add up to the files read in order, the files
  // are read again into the station-year.
  std::vector<worker_file> read(files.size());
  std::vector<station_year> sums = std::move(kept_sums(key.second));
  sums.resize(std::min<size_t>(jobs, files.size()));
  stretches(files.size(), jobs).run([&](size_t w, size_t i) {
    read[i].worker = w;
    read_worker_file(key, files[i], paths[files[i]], all, sums[w], read[i]);
  });
  const bool adds_up = merge_workers(key, all, files, read, sums, sy);
  keep_sums(key.second, read, sums);
  if (!adds_up) {
    sy = station_year();
    for (const size_t f : files) read_into_year(f);
    return errors;
  }
  for (size_t i = 0; i < read.size(); ++i) {
    spans.insert(spans.end(), read[i].spans.begin(), read[i].spans.end());
    plan_later(all, key.first, files[i], read[i].heard.later);
    errors += say_reading(read[i].heard, messages);
  }
  return errors;
}

size_t survey_files(const std::vector<std::string>& paths, station_years& all,
                    std::vector<diagnostic>& messages, unsigned jobs) {
  all.files.resize(paths.size());
  std::vector<file_look> looks(paths.size());
  size_t errors = 0;
  in_order(
      paths.size(), jobs, [&](size_t i) { looks[i] = look_at_file(paths[i], all.options); },
      [&](size_t i) {
        errors += plan_file(paths[i], looks[i], i, all, messages);
        looks[i] = file_look();
      });
  return errors;
}

namespace {

// The second reading, of a window of days of one station-year: the first
// place and value of every time, and an error where a later one differs.
class repeat_sink : public iaga_sink {
 public:
  struct first_value {
    int64_t value = 0;
    uint32_t file = none;
    uint32_t line = 0;
  };
  static constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

  repeat_sink(const station_year& sy, int32_t first_day, int32_t days,
              const std::vector<std::string>& files, const station_years& all,
              std::vector<diagnostic>& messages)
      : sy_(sy), first_day_(first_day), files_(files), all_(all), messages_(messages) {
    per_day_ = slots_per_day(sy.step);
    table_.resize(sy.elements.size() * per_day_ * static_cast<size_t>(days));
    last_day_ = first_day + days - 1;
    for (size_t k = 0; k < sy.elements.size(); ++k) slot_of_element_[sy.elements[k].element] = k;
  }

  size_t differing = 0;
  size_t file = 0;

  void header(const iaga_header& h) override {
    code_ = h.code;
    columns_ = column_elements(h);
  }
  void interval(sampling step) override { step_ = step; }

  void values(const iaga_stamp& t, const int64_t* v, size_t line) override {
    if (code_ != sy_.code || t.year != sy_.year || step_ != sy_.step || t.doy < first_day_ ||
        t.doy > last_day_) {
      return;
    }
    const size_t in_window = slot_of(t, step_) - static_cast<size_t>(first_day_ - 1) * per_day_;
    const size_t window = table_.size() / sy_.elements.size();
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] < 0 || v[i] >= not_observed_at) continue;
      first_value& f =
          table_[slot_of_element_[static_cast<size_t>(columns_[i])] * window + in_window];
      if (f.file == none) {
        f = {v[i], static_cast<uint32_t>(file), static_cast<uint32_t>(line)};
      } else if (f.value != v[i] && ++differing <= repeats_reported) {
        const char e = components[static_cast<size_t>(columns_[i])][0];
        const file_kind here = all_.files[file].kind, there = all_.files[f.file].kind;
        // IAGA-2002 places are FILE:LINE; the others' places stand for the file.
        const bool lines = here == file_kind::iaga;
        messages_.push_back({lines ? files_[file] : input_place(files_[file], here, line, e),
                             lines ? line : 0, severity::error,
                             code_ + " " + e + " at " + stamp_text(t) + " is " + value_text(v[i]) +
                                 " here but " + value_text(f.value) + " at " +
                                 input_place(files_[f.file], there, f.line, e)});
      }
    }
  }

 private:
  const station_year& sy_;
  int32_t first_day_, last_day_ = 0;
  const std::vector<std::string>& files_;
  const station_years& all_;
  std::vector<diagnostic>& messages_;
  size_t per_day_ = 0;
  std::vector<first_value> table_;
  std::array<size_t, element_count> slot_of_element_{};
  std::string code_;
  std::vector<int> columns_;
  sampling step_ = sampling::unknown;
};

}  // namespace

size_t check_repeats(const station_year& sy, const std::vector<file_span>& spans,
                     const std::vector<std::string>& files, const station_years& all,
                     std::vector<diagnostic>& messages) {
  const size_t per_day = sy.elements.size() * slots_per_day(sy.step);
  const int32_t window = static_cast<int32_t>(std::max<size_t>(1, repeat_window_values / per_day));
  size_t differing = 0;
  for (int32_t day = 1; day <= sy.days(); ++day) {
    if (!sy.repeated_days[static_cast<size_t>(day - 1)]) continue;
    const int32_t days = std::min(window, sy.days() - day + 1);
    repeat_sink sink(sy, day, days, files, all, messages);
    sink.differing = differing;
    std::vector<diagnostic> ignored;  // the first reading has said it all
    for (const file_span& s : spans) {
      if (s.last_day < day || s.first_day > day + days - 1) continue;
      sink.file = s.file;
      read_samples(files[s.file], sink, ignored, all.options);
    }
    differing = sink.differing;
    day += days - 1;
  }
  if (differing > repeats_reported) {
    messages.push_back({sy.code + " " + std::to_string(sy.year), 0, severity::error,
                        std::to_string(differing - repeats_reported) +
                            " more times given twice with different values"});
  }
  return differing;
}

}  // namespace tovira
