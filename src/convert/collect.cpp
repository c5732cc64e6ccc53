#include "convert/collect.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "convert/chunks.h"
#include "convert/iaga.h"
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

  void interval(sampling) override {}

  void values(const iaga_stamp& t, const int64_t*, size_t) override {
    if (look_.found) return;
    look_.found = true;
    look_.code = code_;
    look_.first_year = t.year;
  }

 private:
  file_look& look_;
  std::string code_;
};

// A first look reads this much at a time: the header and a few data lines.
constexpr size_t survey_chunk = 8192;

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

  // Lines of a reader of series: each run of lines of one hour of the year
  // column by column, to the same sums and bits as line by line (the order
  // of adding integers and setting bits tells nothing).
  void window(const iaga_stamp* t, const int64_t* const* columns, size_t, size_t n,
              size_t first_line) override {
    for (size_t i = 0; i < n;) {
      if ((t[i].year != key_.second || !in_year_) && !arrive(t[i], first_line + i)) {
        ++i;
        continue;
      }
      if (!taken_) {
        ++i;
        continue;
      }
      const size_t end = window_hour(t, i, n);
      for (written_column& c : written_) {
        const int64_t* v = columns[c.column];
        if (v == nullptr) {
          blank_value(c, not_observed_at, hour_);
        } else {
          add_run(c, v + i, end - i);
        }
      }
      i = end;
    }
  }

  // A run of lines of one date, taken an hour at a time, and in an hour a
  // column at a time: the year is checked once, and the loop over lines is
  // the inner one. Two columns of one element share their bits, and which
  // of two values of one time counts then depends on the order; but either
  // way the time is repeated, and its values are compared line by line on
  // the day's second reading: equal, they make the same sums; different,
  // an error.
  void values_run(const iaga_stamp& day, const int32_t* seconds, const int64_t* v, size_t columns,
                  size_t count, size_t first_line) override {
    if (count == 0) return;
    iaga_stamp t = day;
    t.second = seconds[0];
    if ((t.year != key_.second || !in_year_) && !arrive(t, first_line)) return;
    if (!taken_) return;
    for (size_t i = 0; i < count;) {
      t.second = seconds[i];
      const value_place at = place_of(t, step_);
      if (at.hour != hour_) move_to(at.hour, at.day, t.doy);
      std::array<uint32_t, run_most> slots;
      const size_t n = slots_of_hour(seconds + i, std::min(count - i, run_most), slots.data());
      hour_run(at, slots.data(), v + i * columns, columns, n);
      i += n;
    }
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

  // The end of the run of lines from `from` of the year and hour of line
  // `from`, which becomes the hour held; their slots in their day into
  // run_slots_, and whether they follow one another.
  size_t window_hour(const iaga_stamp* t, size_t from, size_t n) {
    const value_place at = place_of(t[from], step_);
    if (at.hour != hour_) move_to(at.hour, at.day, t[from].doy);
    run_slots_.clear();
    run_slots_.push_back(at.slot);
    run_follows_ = true;
    size_t i = from + 1;
    for (; i < n && t[i].year == key_.second; ++i) {
      const value_place p = place_of(t[i], step_);
      if (p.hour != hour_) break;
      run_follows_ = run_follows_ && p.slot == run_slots_.back() + 1;
      run_slots_.push_back(p.slot);
    }
    return i;
  }

  // The `m` values `v` of a run of column `c`: the slots following one
  // another and every value observed and not given before, a word of bits at
  // a time; else value by value.
  void add_run(written_column& c, const int64_t* v, size_t m) {
    if (run_follows_ && all_observed(v, m)) {
      if (c.given == nullptr) c.given = bits_of_day(*c.hours, day_);
      if (none_given(c.given, run_slots_[0], m)) {
        int64_t sum = 0;
        for (size_t r = 0; r < m; ++r) sum += v[r];
        give_all(c.given, run_slots_[0], m);
        c.observed = true;
        c.sum += sum;
        c.count += static_cast<int32_t>(m);
        return;
      }
    }
    add_each(c, v, m);
  }

  // No value from not_observed_at on: then no difference not_observed_at - 1
  // - v is negative. In unsigned arithmetic, which vectorises where the
  // compare of 64-bit integers does not (x86-64's baseline); a value far
  // below any (2^63 below) counts as not observed, taken value by value.
  static bool all_observed(const int64_t* v, size_t m) {
    uint64_t signs = 0;
    for (size_t r = 0; r < m; ++r)
      signs |= uint64_t{not_observed_at - 1} - static_cast<uint64_t>(v[r]);
    return signs >> 63 == 0;
  }

  // The bits of slots first .. first + m - 1, word by word.
  static uint64_t run_mask(size_t word, size_t first, size_t m) {
    const size_t lo = std::max(first, word * 64) - word * 64;
    const size_t hi = std::min(first + m, word * 64 + 64) - word * 64;
    const uint64_t upto = hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1;
    return upto & ~((uint64_t{1} << lo) - 1);
  }

  static bool none_given(const uint64_t* given, size_t first, size_t m) {
    for (size_t w = first / 64; w <= (first + m - 1) / 64; ++w) {
      if ((given[w] & run_mask(w, first, m)) != 0) return false;
    }
    return true;
  }

  static void give_all(uint64_t* given, size_t first, size_t m) {
    for (size_t w = first / 64; w <= (first + m - 1) / 64; ++w) given[w] |= run_mask(w, first, m);
  }

  // As values() does with one column of each line.
  void add_each(written_column& c, const int64_t* v, size_t m) {
    for (size_t r = 0; r < m; ++r) {
      const int64_t x = v[r];
      if (x >= not_observed_at) {
        blank_value(c, x, hour_);
        continue;
      }
      c.observed = true;
      if (c.given == nullptr) c.given = bits_of_day(*c.hours, day_);
      const size_t slot = run_slots_[r];
      const uint64_t bit = uint64_t{1} << (slot % 64);
      if ((c.given[slot / 64] & bit) != 0) {
        repeated(hour_);
        continue;
      }
      c.given[slot / 64] |= bit;
      c.sum += x;
      ++c.count;
    }
  }

  static constexpr size_t run_most = 64;

  // The slots of the first of `count` seconds and of those after it in its
  // hour, as place_of has them; returns how many.
  size_t slots_of_hour(const int32_t* seconds, size_t count, uint32_t* slots) const {
    const int32_t from = seconds[0] < leap_second_of_day ? seconds[0] / 3600 * 3600 : 82800;
    const int32_t to = from == 82800 ? leap_second_of_day + 1 : from + 3600;
    size_t n = 0;
    do {
      const auto s = static_cast<uint32_t>(seconds[n]);
      slots[n] = divisor_ == 1 ? s : divisor_ == 60 ? s / 60 : s / 3600;
      ++n;
    } while (n < count && seconds[n] >= from && seconds[n] < to);
    return n;
  }

  // The values of `n` lines of the hour of `at`, at their slots of its day.
  void hour_run(const value_place& at, const uint32_t* slots, const int64_t* v, size_t columns,
                size_t n) {
    // Slots one after another (times in order, none missing) take a
    // column's bits at once, when its values are all plain and none of
    // their times given before.
    const bool in_step = slots[n - 1] - slots[0] == n - 1;
    for (written_column *c = written_.data(), *end = c + written_.size(); c != end; ++c) {
      if (!in_step || !plain_run(*c, at, slots[0], v + c->column, columns, n)) {
        column_run(*c, at, slots, v + c->column, columns, n);
      }
    }
  }

  // Of slots `first` to first + n - 1 (n at most 64) of a column's day, when
  // all `n` values are plain and no bit is set: the bits set, the values
  // added, and true; else nothing done and false.
  bool plain_run(written_column& c, const value_place& at, size_t first, const int64_t* x,
                 size_t columns, size_t n) {
    int64_t sum = 0, most = 0;
    for (size_t k = 0; k < n; ++k, x += columns) {
      sum += *x;
      most = std::max(most, *x);
    }
    if (most >= not_observed_at) return false;
    if (c.given == nullptr) c.given = bits_of_day(*c.hours, at.day);
    const size_t b = first % 64;
    const uint64_t ones = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    const uint64_t low = ones << b, high = b == 0 ? 0 : ones >> (64 - b);
    uint64_t* const word = c.given + first / 64;
    if ((word[0] & low) != 0 || (high != 0 && (word[1] & high) != 0)) return false;
    word[0] |= low;
    if (high != 0) word[1] |= high;
    c.observed = true;
    c.sum += sum;
    c.count += static_cast<int32_t>(n);
    return true;
  }

  // A column's values of `n` lines one at a time, as values() takes them;
  // what it holds is held in locals over its lines (the bits could alias it).
  void column_run(written_column& c, const value_place& at, const uint32_t* slots, const int64_t* x,
                  size_t columns, size_t n) {
    uint64_t* given = c.given;
    int64_t sum = 0;
    int32_t count = 0;
    bool observed = false;
    for (size_t k = 0; k < n; ++k, x += columns) {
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
  std::vector<size_t> run_slots_;  // of the lines of a window's run
  bool run_follows_ = false;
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

// One file's reading of a station-year: into `sy` and `spans`, and what it
// has to say, once over all readings of the file, into `said`.
struct file_reading {
  station_year sy;
  std::vector<file_span> spans;
  std::vector<diagnostic> said;
  std::vector<int> columns;    // the file's value columns, as element indices
  std::vector<int32_t> later;  // the years the file goes on into
};

void read_year_file(const station_key& key, size_t f, const std::string& path,
                    const station_years& all, station_year& sy, std::vector<file_span>& spans,
                    file_reading& out) {
  const bool first_read = all.files[f].first_year == key.second;
  std::vector<diagnostic> heard, ignored;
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
}

const element_hours* find_element(const station_year& sy, size_t element) {
  for (const element_hours& e : sy.elements) {
    if (e.element == element) return &e;
  }
  return nullptr;
}

// The days (0-based, first and one past the last) that a file's spans cover.
struct day_range {
  size_t first = 0, end = 0;
};

day_range days_of(const std::vector<file_span>& spans) {
  day_range r{SIZE_MAX, 0};
  for (const file_span& s : spans) {
    r.first = std::min(r.first, static_cast<size_t>(s.first_day - 1));
    r.end = std::max(r.end, static_cast<size_t>(s.last_day));
  }
  return r.end == 0 ? day_range{} : r;
}

// True when a file read on its own gave what reading it into `acc` would
// have: the same interval, and no time that an earlier file gave too (the
// first of two counts, which sums alone cannot undo).
bool mergeable(const station_year& acc, const file_reading& r) {
  const station_year& own = r.sy;
  if (acc.code.empty() || own.code.empty()) return true;
  if (acc.step != own.step) return false;
  const day_range days = days_of(r.spans);
  for (const element_hours& e : own.elements) {
    const element_hours* a = find_element(acc, e.element);
    if (a == nullptr) continue;
    for (size_t d = days.first; d < days.end; ++d) {
      if (e.given[d].empty() || a->given[d].empty()) continue;
      for (size_t w = 0; w < e.given[d].size(); ++w) {
        if ((e.given[d][w] & a->given[d][w]) != 0) return false;
      }
    }
  }
  return true;
}

// Only the days the file gave hold anything to add.
void add_hours(element_hours& a, element_hours& e, day_range days) {
  a.observed = a.observed || e.observed;
  for (size_t h = days.first * 24; h < days.end * 24; ++h) {
    a.sum[h] += e.sum[h];
    a.count[h] += e.count[h];
    if (e.blank_given[h]) a.blank_given[h] = true;
  }
  for (size_t d = days.first; d < days.end; ++d) {
    if (a.given[d].empty()) {
      a.given[d].swap(e.given[d]);
    } else {
      for (size_t w = 0; w < e.given[d].size(); ++w) a.given[d][w] |= e.given[d][w];
    }
  }
}

// A file read on its own, added to the station-year as reading it into the
// station-year would have (mergeable said so).
void merge_reading(station_year& acc, file_reading& r) {
  station_year& own = r.sy;
  if (own.code.empty()) return;
  if (acc.code.empty()) {
    acc = std::move(own);
    return;
  }
  if (acc.data_type.empty()) {
    acc.data_type = std::move(own.data_type);
    acc.data_type_place = std::move(own.data_type_place);
  }
  // Its columns join the station-year in their order, as its reading makes them.
  for (const int c : r.columns) {
    if (c >= 0) acc.hours_of(static_cast<size_t>(c));
  }
  std::array<bool, element_count> added{};  // a column given twice is added once
  for (const int c : r.columns) {
    if (c < 0 || added[size_t(c)] || find_element(own, size_t(c)) == nullptr) continue;
    added[size_t(c)] = true;
    add_hours(acc.hours_of(size_t(c)), own.hours_of(size_t(c)), days_of(r.spans));
  }
  if (own.repeated) {
    if (acc.repeated_days.empty()) acc.repeated_days.assign(own.repeated_days.size(), false);
    for (size_t d = 0; d < own.repeated_days.size(); ++d) {
      if (own.repeated_days[d]) acc.repeated_days[d] = true;
    }
    acc.repeated = true;
  }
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
  std::vector<std::thread> threads;
  // Where no more threads can be had (a limit on memory), the fewer do it all.
  try {
    for (size_t k = 1; k < std::min<size_t>(jobs, n); ++k) threads.emplace_back(worker);
  } catch (const std::system_error&) {
  }
  worker();
  for (std::thread& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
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
  // Each file on its own, then added in order; one that meets what an
  // earlier file gave is read again into the station-year.
  std::vector<file_reading> readings(files.size());
  // The sums of readings added, kept for later readings: making them anew
  // for every file costs more than reading a day file.
  std::mutex kept_lock;
  std::vector<station_year> kept;
  in_order(
      files.size(), jobs,
      [&](size_t i) {
        file_reading& r = readings[i];
        {
          const std::lock_guard<std::mutex> lock(kept_lock);
          if (!kept.empty()) {
            r.sy = std::move(kept.back());
            kept.pop_back();
          }
        }
        read_year_file(key, files[i], paths[files[i]], all, r.sy, r.spans, r);
      },
      [&](size_t i) {
        file_reading r = std::move(readings[i]);
        const day_range days = days_of(r.spans);
        if (!mergeable(sy, r)) {
          read_into_year(files[i]);
        } else {
          merge_reading(sy, r);
          spans.insert(spans.end(), r.spans.begin(), r.spans.end());
          plan_later(all, key.first, files[i], r.later);
          errors += say_reading(r, messages);
        }
        if (r.sy.code.empty()) return;  // given to the station-year, or nothing in it
        r.sy.recycle(days.first, days.end);
        const std::lock_guard<std::mutex> lock(kept_lock);
        kept.push_back(std::move(r.sy));
      });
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
