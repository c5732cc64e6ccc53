// Writes a synthetic archive of WDC hourly-mean files and the QDD file that
// covers their years, for the examples, the checksum test and the benchmark.
//
//   gen_archive [--elements LETTERS] OUT_WDC_DIR OUT_QDD_FILE NFILES [SEED]
//
// Each file is one full observatory-year (one record per element and day),
// named like "abc1995.wdc", with a distinct station and year per file. The
// same arguments give the same bytes on every machine: the model uses integer
// arithmetic and IEEE double +, -, *, / and sqrt only (no libm function whose
// last bit may differ between libraries), because the checksum test compares
// the reports of a generated archive with a committed list.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "input/qdd.h"
#include "support/calendar.h"

namespace {

using tovira::month_length;
using tovira::relDay;

constexpr std::string_view all_elements = "XYZFHDI";
constexpr int32_t first_year = 1990, year_count = 31;  // 1990 to 2020
constexpr int32_t station_count = 26 * 26 * 26;        // AAA to ZZZ
constexpr int64_t pair_count = int64_t{station_count} * year_count;
constexpr int32_t missing = 9999;
constexpr int32_t field_min = -999, field_max = 9998;

[[noreturn]] void usage() {
  std::fputs(
      "usage: gen_archive [--elements LETTERS] OUT_WDC_DIR OUT_QDD_FILE NFILES [SEED]\n"
      "  LETTERS: the elements to write, in record order, from XYZFHDI (default all)\n",
      stderr);
  std::exit(2);
}

// splitmix64: small, fast and the same everywhere.
class rng {
 public:
  explicit rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi inclusive (the modulo bias is far below what matters).
  int32_t uniform(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_;
};

// Independent streams per purpose, so that a file's content depends only on
// the seed and its station-year, and a year's Q-days only on the seed.
uint64_t stream_seed(uint64_t seed, uint64_t purpose, uint64_t key) {
  rng r(seed ^ (purpose * 0xd1b54a32d192ed03ULL));
  for (int i = 0; i < 2; ++i) r.next();
  return r.next() ^ (key * 0x9e3779b97f4a7c15ULL);
}

struct station_year {
  std::string code;
  int32_t year;
};

// Position p of a file walks the station-year pairs with a step coprime to
// their count, so every file gets a distinct pair and years vary from file to
// file.
std::vector<station_year> pick_files(int64_t nfiles, uint64_t seed) {
  constexpr int64_t step = 7919;  // prime, and no factor of 26^3 * 31
  int64_t start = static_cast<int64_t>(stream_seed(seed, 1, 0) % pair_count);
  std::vector<station_year> files;
  for (int64_t i = 0; i < nfiles; ++i) {
    int64_t p = (start + i * step) % pair_count;
    int32_t s = static_cast<int32_t>(p / year_count);
    std::string code = {static_cast<char>('A' + s / 676), static_cast<char>('A' + s / 26 % 26),
                        static_cast<char>('A' + s % 26)};
    files.push_back({code, first_year + static_cast<int32_t>(p % year_count)});
  }
  return files;
}

// Days of the month in rank order, as the published lists give them: Q1 is
// the quietest, D1 the most disturbed. All fifteen are distinct.
struct month_qd {
  std::array<int32_t, 10> q;
  std::array<int32_t, 5> d;
};
using year_qd = std::array<month_qd, 12>;

year_qd pick_qd_days(uint64_t seed, int32_t year) {
  year_qd out;
  for (int32_t m = 1; m <= 12; ++m) {
    rng r(stream_seed(seed, 2, static_cast<uint64_t>(year * 100 + m)));
    std::vector<int32_t> days;
    for (int32_t d = 1; d <= month_length(m, year); ++d) days.push_back(d);
    for (size_t i = 0; i < 15; ++i) {
      size_t j = i + static_cast<size_t>(r.uniform(0, static_cast<int32_t>(days.size() - i - 1)));
      std::swap(days[i], days[j]);
    }
    for (int k = 0; k < 10; ++k) out[m - 1].q[k] = days[k];
    for (int k = 0; k < 5; ++k) out[m - 1].d[k] = days[10 + k];
  }
  return out;
}

std::string qdd_text(uint64_t seed, int32_t from, int32_t to) {
  std::vector<tovira::qdd_month> rows;
  for (int32_t y = from; y <= to; ++y) {
    year_qd qd = pick_qd_days(seed, y);
    for (int32_t m = 1; m <= 12; ++m) {
      tovira::qdd_month row;
      row.year = y;
      row.month = m;
      row.q = qd[m - 1].q;
      row.d = qd[m - 1].d;
      rows.push_back(row);
    }
  }
  return tovira::qdd_file_text(rows);
}

// Shapes in thousandths, by local hour: the daytime dip of the north
// component, the morning-positive, afternoon-negative swing of the east
// component, and the decay of a storm's main phase from its onset.
constexpr std::array<int32_t, 24> sq_north = {0,   0,   0,   0,   0,    20,  120, 300,
                                              520, 730, 900, 990, 1000, 940, 800, 600,
                                              390, 210, 90,  30,  0,    0,   0,   0};
constexpr std::array<int32_t, 24> sq_east = {0,    0,    0,    0,   10,   80,   250,  450,
                                             580,  560,  400,  150, -150, -400, -550, -550,
                                             -420, -250, -110, -30, 0,    0,    0,    0};
constexpr std::array<int32_t, 24> storm_decay = {300, 700, 1000, 900, 800, 700, 600, 500,
                                                 420, 350, 290,  240, 200, 165, 135, 110,
                                                 90,  72,  58,   46,  36,  28,  21,  15};
// Daily variation is larger in the local summer.
constexpr std::array<int32_t, 12> season = {700,  750,  850, 950, 1050, 1100,
                                            1100, 1050, 950, 850, 750,  700};

// What stays the same for a station over the years.
struct station_model {
  int32_t x0, y0, z0;           // nT in 2005
  int32_t sec_x, sec_y, sec_z;  // nT per year
  int32_t amp_x, amp_y, amp_z;  // daily variation, nT
  int32_t lon_shift;            // local hour = UT hour + shift
};

station_model model_of(uint64_t seed, const std::string& code) {
  uint64_t key = static_cast<uint64_t>(code[0]) << 16 | static_cast<uint64_t>(code[1]) << 8 |
                 static_cast<uint64_t>(code[2]);
  rng r(stream_seed(seed, 3, key));
  station_model m;
  m.x0 = r.uniform(19000, 22000);
  m.y0 = r.uniform(-1000, 1800);
  m.z0 = r.uniform(41000, 48000);
  m.sec_x = r.uniform(-30, 30);
  m.sec_y = r.uniform(-40, 40);
  m.sec_z = r.uniform(-20, 40);
  m.amp_x = r.uniform(20, 45);
  m.amp_y = r.uniform(10, 30);
  m.amp_z = r.uniform(8, 20);
  m.lon_shift = r.uniform(0, 23);
  return m;
}

// Sum of three uniform draws: a cheap bell-shaped noise.
int32_t noise(rng& r, int32_t a) {
  return r.uniform(-a, a) + r.uniform(-a, a) + r.uniform(-a, a);
}

struct day_info {
  int32_t month, day;
};

// The vector field of one year, hour by hour (index 24 * (day of year - 1) +
// UT hour), in whole nT.
struct year_field {
  std::vector<day_info> days;  // by day of year - 1
  std::vector<int64_t> x, y, z;
};

year_field field_of(const station_model& st, int32_t year, const year_qd& qd, rng& r) {
  year_field f;
  for (int32_t m = 1; m <= 12; ++m) {
    for (int32_t d = 1; d <= month_length(m, year); ++d) f.days.push_back({m, d});
  }
  size_t hours = f.days.size() * 24;
  f.x.assign(hours, 0);
  f.y.assign(hours, 0);
  f.z.assign(hours, 0);
  int64_t years_on = year - 2005;
  for (size_t t = 0; t < hours; ++t) {
    int64_t within = static_cast<int64_t>(t);
    int64_t len = static_cast<int64_t>(hours);
    f.x[t] = st.x0 + st.sec_x * years_on + st.sec_x * within / len;
    f.y[t] = st.y0 + st.sec_y * years_on + st.sec_y * within / len;
    f.z[t] = st.z0 + st.sec_z * years_on + st.sec_z * within / len;
  }
  for (size_t i = 0; i < f.days.size(); ++i) {
    const auto [m, d] = f.days[i];
    const month_qd& mq = qd[m - 1];
    int32_t quiet_rank = -1, storm_rank = -1;
    for (int k = 0; k < 10; ++k) quiet_rank = mq.q[k] == d ? k : quiet_rank;
    for (int k = 0; k < 5; ++k) storm_rank = mq.d[k] == d ? k : storm_rank;

    int32_t spread = storm_rank >= 0   ? r.uniform(8, 15)
                     : quiet_rank >= 5 ? r.uniform(1, 2)
                     : quiet_rank >= 0 ? 1
                                       : r.uniform(2, 4);
    int64_t day_factor = quiet_rank >= 0 ? r.uniform(800, 1000) : r.uniform(700, 1300);
    int64_t scale = season[m - 1] * day_factor;  // millionths
    size_t first = i * 24;
    for (size_t h = 0; h < 24; ++h) {
      size_t local = (h + static_cast<size_t>(st.lon_shift)) % 24;
      size_t t = first + h;
      f.x[t] += -st.amp_x * scale * sq_north[local] / 1000000000 + noise(r, spread);
      f.y[t] += st.amp_y * scale * sq_east[local] / 1000000000 + noise(r, spread);
      f.z[t] += -st.amp_z * scale * sq_north[local] / 1000000000 + noise(r, spread);
    }
    if (storm_rank >= 0) {
      // The main phase may start late in the day and recover into the next.
      int64_t strength = r.uniform(60, 200) * (5 - storm_rank) / 3;
      int64_t east = r.uniform(-400, 400), down = r.uniform(-200, 300);
      size_t onset = first + static_cast<size_t>(r.uniform(0, 23));
      for (size_t k = 0; k < 24 && onset + k < hours; ++k) {
        int64_t s = strength * storm_decay[k];
        f.x[onset + k] -= s / 1000;
        f.y[onset + k] += s * east / 1000000;
        f.z[onset + k] += s * down / 1000000;
      }
    }
  }
  return f;
}

// atan from its series after two halvings of the angle, with + - * / and sqrt
// only. Accurate to a few units of 1e-16 for the ratios used here.
double arctan(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
  double t2 = t * t, term = t, sum = t;
  for (int k = 1; k < 30; ++k) {
    term *= -t2;
    sum += term / (2 * k + 1);
  }
  return 4.0 * sum;
}

constexpr double tenth_minutes_per_radian = 180.0 * 600.0 / 3.14159265358979323846;

int32_t rounded(double v) {
  return static_cast<int32_t>(std::floor(v + 0.5));
}

// Hourly values of the seven elements in `all_elements` order: nT for the
// intensities, tenths of arc minutes for D and I.
std::array<std::vector<int32_t>, 7> element_values(const year_field& f) {
  std::array<std::vector<int32_t>, 7> v;
  for (size_t t = 0; t < f.x.size(); ++t) {
    double x = static_cast<double>(f.x[t]), y = static_cast<double>(f.y[t]),
           z = static_cast<double>(f.z[t]);
    double h = std::sqrt(x * x + y * y);
    v[0].push_back(static_cast<int32_t>(f.x[t]));
    v[1].push_back(static_cast<int32_t>(f.y[t]));
    v[2].push_back(static_cast<int32_t>(f.z[t]));
    v[3].push_back(rounded(std::sqrt(x * x + y * y + z * z)));
    v[4].push_back(rounded(h));
    v[5].push_back(rounded(arctan(y / x) * tenth_minutes_per_radian));
    v[6].push_back(rounded(arctan(z / h) * tenth_minutes_per_radian));
  }
  return v;
}

// A few single missing hours and one short run, in the elements written.
std::vector<std::vector<bool>> pick_gaps(size_t elements, size_t hours, rng& r) {
  std::vector<std::vector<bool>> gap(elements, std::vector<bool>(hours, false));
  auto any_element = [&] { return static_cast<size_t>(r.uniform(0, int32_t(elements) - 1)); };
  int32_t singles = r.uniform(2, 4);
  for (int32_t i = 0; i < singles; ++i) {
    gap[any_element()][static_cast<size_t>(r.uniform(0, int32_t(hours) - 1))] = true;
  }
  size_t run = static_cast<size_t>(r.uniform(3, 8));
  size_t e = any_element();
  size_t start = static_cast<size_t>(r.uniform(0, static_cast<int32_t>(hours - run)));
  for (size_t k = 0; k < run; ++k) gap[e][start + k] = true;
  return gap;
}

int32_t floor_div(int32_t a, int32_t b) {
  int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Observatories choose the tabular base per record; some take the day's
// lowest value rounded down (fields all positive), others its mean cut toward
// zero (fields of both signs). Either way every field must stay within
// -999..9998.
enum class base_style { lowest, mean };

int32_t tabular_base(const int32_t* hours, const std::vector<bool>& gap, size_t first, int32_t unit,
                     base_style style, int32_t fallback) {
  int64_t sum = 0;
  int32_t lowest = 0, highest = 0, present = 0;
  for (size_t h = 0; h < 24; ++h) {
    if (gap[first + h]) continue;
    int32_t v = hours[h];
    lowest = present == 0 || v < lowest ? v : lowest;
    highest = present == 0 || v > highest ? v : highest;
    sum += v;
    ++present;
  }
  if (present == 0) return fallback;
  int32_t base = style == base_style::mean ? static_cast<int32_t>(sum / present / unit)
                                           : floor_div(lowest, unit);
  bool fits = lowest - base * unit >= field_min && highest - base * unit <= field_max;
  return fits ? base : floor_div(lowest, unit);
}

struct record_source {
  const station_year* file;
  char letter;
  const std::vector<int32_t>* values;
  const std::vector<bool>* gap;
  int32_t unit;
};

std::string record(const record_source& src, const day_info& day, size_t first, base_style style,
                   int32_t& last_base) {
  const int32_t* hours = src.values->data() + first;
  int32_t base = tabular_base(hours, *src.gap, first, src.unit, style, last_base);
  last_base = base;
  char line[160];
  int n = std::snprintf(line, sizeof line, "%-3.3s%02d%02d%c%02d    %02d%4d",
                        src.file->code.c_str(), src.file->year % 100, day.month, src.letter,
                        day.day, src.file->year / 100, base);
  int64_t sum = 0;
  bool complete = true;
  for (size_t h = 0; h < 24; ++h) {
    int32_t field = missing;
    if ((*src.gap)[first + h]) {
      complete = false;
    } else {
      field = hours[h] - base * src.unit;
      sum += field;
    }
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%4d", field);
  }
  // The daily mean column is 9999 on a day with a missing hour.
  int32_t mean = complete ? rounded(static_cast<double>(sum) / 24.0) : missing;
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%4d", mean);
  return std::string(line, static_cast<size_t>(n));
}

// Records sorted as the archives sort them: month, then element, then day.
std::string wdc_text(const station_year& file, std::string_view elements, uint64_t seed) {
  year_qd qd = pick_qd_days(seed, file.year);
  rng r(stream_seed(
      seed, 4,
      static_cast<uint64_t>(file.year) * 100000 +
          static_cast<uint64_t>(file.code[0] * 676 + file.code[1] * 26 + file.code[2])));
  year_field f = field_of(model_of(seed, file.code), file.year, qd, r);
  std::array<std::vector<int32_t>, 7> values = element_values(f);
  std::vector<std::vector<bool>> gaps = pick_gaps(elements.size(), f.x.size(), r);
  base_style style = r.uniform(0, 1) == 0 ? base_style::lowest : base_style::mean;

  std::vector<record_source> sources;
  for (size_t e = 0; e < elements.size(); ++e) {
    size_t slot = all_elements.find(elements[e]);
    int32_t unit = elements[e] == 'D' || elements[e] == 'I' ? 600 : 100;
    sources.push_back({&file, elements[e], &values[slot], &gaps[e], unit});
  }
  std::vector<int32_t> last_base(elements.size(), 0);
  std::string text;
  text.reserve(f.days.size() * elements.size() * 121);
  for (int32_t m = 1; m <= 12; ++m) {
    for (size_t e = 0; e < sources.size(); ++e) {
      for (size_t i = 0; i < f.days.size(); ++i) {
        if (f.days[i].month != m) continue;
        text += record(sources[e], f.days[i], i * 24, style, last_base[e]);
        text += '\n';
      }
    }
  }
  return text;
}

bool valid_elements(std::string_view letters) {
  if (letters.empty()) return false;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (all_elements.find(letters[i]) == std::string_view::npos) return false;
    if (letters.find(letters[i], i + 1) != std::string_view::npos) return false;
  }
  return true;
}

bool parse_number(const char* text, uint64_t& out) {
  char* end = nullptr;
  if (*text < '0' || *text > '9') return false;
  out = std::strtoull(text, &end, 10);
  return *end == '\0';
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "gen_archive: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string elements(all_elements);
  if (args.size() >= 2 && args[0] == "--elements") {
    elements = args[1];
    args.erase(args.begin(), args.begin() + 2);
    if (!valid_elements(elements)) usage();
  }
  if (args.size() < 3 || args.size() > 4) usage();
  uint64_t nfiles = 0, seed = 1;
  if (!parse_number(args[2].data(), nfiles) || nfiles == 0 ||
      nfiles > static_cast<uint64_t>(pair_count)) {
    usage();
  }
  if (args.size() == 4 && !parse_number(args[3].data(), seed)) usage();

  std::filesystem::path wdc_dir(args[0]);
  std::error_code ec;
  std::filesystem::create_directories(wdc_dir, ec);
  std::vector<station_year> files = pick_files(static_cast<int64_t>(nfiles), seed);
  int32_t from = files[0].year, to = files[0].year;
  for (const station_year& f : files) {
    std::string name = f.code + std::to_string(f.year) + ".wdc";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    write_file(wdc_dir / name, wdc_text(f, elements, seed));
    from = std::min(from, f.year);
    to = std::max(to, f.year);
  }
  write_file(std::filesystem::path(args[1]), qdd_text(seed, from, to));
  return 0;
}
