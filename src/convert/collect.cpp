#include "convert/collect.h"

#include <algorithm>
#include <limits>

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

// The first reading: values into the sums of their station-years.
class year_sink : public iaga_sink {
 public:
  year_sink(const std::string& name, size_t file, station_years& all,
            std::vector<diagnostic>& messages)
      : name_(name), file_(file), all_(all), messages_(messages) {}

  size_t errors = 0;
  file_kind kind = file_kind::unknown;  // set by the reading before any value

  void header(const iaga_header& h) override {
    header_ = h;
    columns_ = column_elements(h);
    std::string& order = all_.order[h.code];
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] < 0) {
        messages_.push_back({name_, h.heads_line, severity::warning,
                             "column " + h.heads[i] + " is not written: " + h.elements[i] +
                                 " is not one of the elements X, Y, Z, F, H, D and I"});
      } else if (order.find(h.elements[i]) == std::string::npos) {
        order += h.elements[i];
      }
    }
  }

  void interval(sampling step) override { step_ = step; }

  void values(const iaga_stamp& t, const int64_t* v, size_t line) override {
    station_year* sy = last_ != nullptr && last_->year == t.year
                           ? (last_->step == step_ ? last_ : nullptr)
                           : year_of(t, line);
    if (sy == nullptr) return;
    const value_place at = place_of(t, step_);
    // Missing values (99999) count as observed; "not observed" ones do not.
    for (const written_column *c = written_.data(), *end = c + written_.size(); c != end; ++c) {
      const int64_t x = v[c->column];
      if (x < not_observed_at) {
        c->hours->observed = true;
        add_value(*sy, *c->hours, at, x);
      } else {
        c->hours->observed = c->hours->observed || x >= missing_at;
        c->hours->blank_given[at.hour] = true;
      }
    }
    file_span& s = *span_;
    s.first_day = std::min(s.first_day, t.doy);
    s.last_day = std::max(s.last_day, t.doy);
  }

 private:
  // The station-year of a year other than the last line's.
  station_year* year_of(const iaga_stamp& t, size_t line) {
    const station_key key{header_.code, t.year};
    auto [it, made] = all_.years.try_emplace(key);
    station_year& sy = it->second;
    if (made) {
      sy.code = header_.code;
      sy.year = t.year;
      sy.step = step_;
      for (char c : all_.order[header_.code]) sy.hours_of(static_cast<size_t>(element_index(c)));
    }
    last_ = &sy;
    // Made first, then pointed at: making one moves the others.
    for (int c : columns_) {
      if (c >= 0) sy.hours_of(static_cast<size_t>(c));
    }
    written_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] >= 0) written_.push_back({i, &sy.hours_of(static_cast<size_t>(columns_[i]))});
    }
    std::vector<file_span>& spans = all_.spans[key];
    spans.push_back({file_, t.doy, t.doy});
    span_ = &spans.back();
    if (sy.data_type.empty() && not_definitive(header_.data_type)) {
      sy.data_type = header_.data_type;
      sy.data_type_place = input_place(name_, file_kind::iaga, header_.data_type_line, 0);
    }
    if (sy.step != step_) {
      messages_.push_back({name_, kind == file_kind::iaga ? line : 0, severity::error,
                           std::string(sampling_name(step_)) +
                               " values, but the earlier files of " + sy.code + " " +
                               std::to_string(sy.year) + " hold " +
                               std::string(sampling_name(sy.step)) + " values"});
      ++errors;
      return nullptr;
    }
    return &sy;
  }

  const std::string& name_;
  size_t file_;
  station_years& all_;
  std::vector<diagnostic>& messages_;
  iaga_header header_;
  std::vector<int> columns_;
  // The columns written, with their hours in last_.
  struct written_column {
    size_t column;
    element_hours* hours;
  };
  std::vector<written_column> written_;
  sampling step_ = sampling::unknown;
  station_year* last_ = nullptr;
  file_span* span_ = nullptr;
};

}  // namespace

size_t collect_file(const std::string& path, size_t file, station_years& all,
                    const read_options& options, std::vector<diagnostic>& messages) {
  year_sink sink(path, file, all, messages);
  const size_t errors = read_input(path, sink, options, messages, sink.kind);
  if (all.kinds.size() <= file) all.kinds.resize(file + 1, file_kind::unknown);
  all.kinds[file] = sink.kind;
  return errors + sink.errors;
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
              const std::vector<std::string>& files, const std::vector<file_kind>& kinds,
              std::vector<diagnostic>& messages)
      : sy_(sy), first_day_(first_day), files_(files), kinds_(kinds), messages_(messages) {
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
        // IAGA-2002 places are FILE:LINE; the others' places stand for the file.
        const bool lines = kinds_[file] == file_kind::iaga;
        messages_.push_back(
            {lines ? files_[file] : input_place(files_[file], kinds_[file], line, e),
             lines ? line : 0, severity::error,
             code_ + " " + e + " at " + stamp_text(t) + " is " + value_text(v[i]) + " here but " +
                 value_text(f.value) + " at " +
                 input_place(files_[f.file], kinds_[f.file], f.line, e)});
      }
    }
  }

 private:
  const station_year& sy_;
  int32_t first_day_, last_day_ = 0;
  const std::vector<std::string>& files_;
  const std::vector<file_kind>& kinds_;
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
                     const read_options& options, std::vector<diagnostic>& messages) {
  const size_t per_day = sy.elements.size() * slots_per_day(sy.step);
  const int32_t window = static_cast<int32_t>(std::max<size_t>(1, repeat_window_values / per_day));
  size_t differing = 0;
  for (int32_t day = 1; day <= sy.days(); ++day) {
    if (!sy.repeated_days[static_cast<size_t>(day - 1)]) continue;
    const int32_t days = std::min(window, sy.days() - day + 1);
    repeat_sink sink(sy, day, days, files, all.kinds, messages);
    sink.differing = differing;
    std::vector<diagnostic> ignored;  // the first reading has said it all
    for (const file_span& s : spans) {
      if (s.last_day < day || s.first_day > day + days - 1) continue;
      sink.file = s.file;
      file_kind kind = file_kind::unknown;
      read_input(files[s.file], sink, options, ignored, kind);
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
