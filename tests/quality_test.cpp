// The data judge: steps, spikes, stuck runs and the Q-days that move a month's
// quiet level, on small made-up series and on the real HON 1982 year.
#include "analysis/quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/month_stats.h"
#include "input/qdd.h"
#include "input/year_file.h"
#include "support/calendar.h"
#include "test_support.h"

namespace {

using namespace tovira;

constexpr size_t element_z = 2, element_d = 5;

// A quiet Z-like series of `days` days from 1 January 1990: a daily curve of
// about 20 nT and a small deterministic scatter, as whole nT.
struct made_series {
  std::vector<int32_t> units;
  hourly_series series;
};

int32_t curve_value(int32_t i) {
  static const int32_t curve[24] = {0,  0,  1, 1, 2, 4, 7, 11, 15, 18, 20, 19,
                                    16, 12, 8, 5, 3, 2, 1, 1,  0,  0,  0,  0};
  return 45000 + curve[i % 24];
}

int32_t quiet_value(int32_t i) {
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  const int32_t scatter = static_cast<int32_t>((h >> 16) % 5) - 2;  // -2 to 2 nT
  return curve_value(i) + scatter;
}

made_series quiet_year(int32_t days) {
  made_series m;
  for (int32_t i = 0; i < 24 * days; ++i) m.units.push_back(quiet_value(i));
  return m;
}

// The series of `m.units` as decode_wdc would give it, nothing filled unless
// `missing` says so.
void finish(made_series& m, const std::vector<int32_t>& missing = {}) {
  const size_t days = m.units.size() / 24;
  m.series.values.assign(m.units.begin(), m.units.end());
  m.series.days.clear();
  for (size_t d = 0; d < days; ++d) m.series.days.push_back(static_cast<int32_t>(d) + 1);
  m.series.missing_hours.assign(days, 0);
  for (int32_t i : missing) m.series.missing_hours[static_cast<size_t>(i / 24)] |= 1u << (i % 24);
}

std::vector<quality_fault> faults_of(made_series& m) {
  finish(m);
  return find_faults(m.series, m.units, quality_params{});
}

struct fault_case {
  const char* what;
  void (*plant)(std::vector<int32_t>&);
  fault_kind kind;
  int32_t at;
  int32_t size;         // the size found, in units (stuck: the value held)
  int32_t hours;        // spike and stuck
  int32_t back_at = 0;  // where a step that ends steps back, 0 for none
};

constexpr int32_t at_hour = 24 * 30 + 9;  // 31 January, 09 UT

const fault_case fault_cases[] = {
    {"a step that holds to the end",
     [](std::vector<int32_t>& u) {
       for (size_t i = at_hour; i < u.size(); ++i) u[i] += 30;
     },
     fault_kind::step, at_hour, 30, 0},
    {"a step down that holds for twelve days",
     [](std::vector<int32_t>& u) {
       for (size_t i = at_hour; i < at_hour + 24 * 12; ++i) u[i] -= 25;
     },
     fault_kind::step, at_hour, -25, 0, at_hour + 24 * 12},
    {"a spike of one hour", [](std::vector<int32_t>& u) { u[at_hour] += 200; }, fault_kind::spike,
     at_hour, 200, 1},
    {"a spike of two hours",
     [](std::vector<int32_t>& u) {
       u[at_hour] -= 150;
       u[at_hour + 1] -= 160;
     },
     fault_kind::spike, at_hour, -150, 2},
    {"a stuck run of 15 hours",
     [](std::vector<int32_t>& u) {
       for (size_t i = at_hour + 1; i < at_hour + 15; ++i) u[i] = u[at_hour];
     },
     fault_kind::stuck, at_hour, quiet_value(at_hour), 15},
};

TEST(Quality, FindsEachPlantedFaultAtItsHourAndNothingElse) {
  for (const fault_case& c : fault_cases) {
    made_series m = quiet_year(60);
    c.plant(m.units);
    const std::vector<quality_fault> found = faults_of(m);
    ASSERT_EQ(found.size(), c.back_at > 0 ? 2u : 1u) << c.what;
    if (c.back_at > 0) {
      EXPECT_EQ(found[1].kind, fault_kind::step) << c.what;
      EXPECT_EQ(found[1].at, c.back_at) << c.what;
      EXPECT_NEAR(found[1].size, -c.size, 4) << c.what;
    }
    EXPECT_EQ(found[0].kind, c.kind) << c.what;
    EXPECT_EQ(found[0].at, c.at) << c.what;
    // Steps are the change of the levels, spikes the distance from their
    // neighbours' mean: the curve and the scatter move them a little.
    EXPECT_NEAR(found[0].size, c.size, c.kind == fault_kind::stuck ? 0 : 4) << c.what;
    EXPECT_EQ(found[0].hours, c.hours) << c.what;
  }
}

TEST(Quality, QuietSeriesHoldsNoFault) {
  made_series m = quiet_year(60);
  EXPECT_TRUE(faults_of(m).empty());
}

// A storm: a drop of 120 nT within two hours, half of it back within a day
// and the rest over four more days, the hours scattered by the disturbance.
TEST(Quality, StormThatRecoversIsNoStep) {
  made_series m = quiet_year(60);
  const int32_t start = at_hour;
  for (int32_t k = 0; k < 24 * 5; ++k) {
    const int32_t drop = k < 24 ? 120 - 60 * k / 24 : 60 - 60 * (k - 24) / 96;
    const int32_t disturbance = (k * 7919 % 23) - 11;  // -11 to 11 nT
    m.units[static_cast<size_t>(start + k)] -= drop + disturbance;
  }
  for (const quality_fault& f : faults_of(m)) {
    EXPECT_NE(f.kind, fault_kind::step) << "step at " << f.at << " of " << f.size;
  }
}

// A spike of Z alone is an instrument's; one that X shows at the same hour
// (by half of a spike's distance, in its own units) a disturbance.
TEST(Quality, SpikeSharedWithAnotherElementIsNone) {
  for (int32_t x_dip : {0, 40}) {
    made_series z = quiet_year(60), x = quiet_year(60);
    z.units[at_hour] -= 200;
    x.units[at_hour] -= x_dip;
    finish(z);
    finish(x);
    year_series year;
    year[0] = x.series;
    year[element_z] = z.series;
    const std::vector<element_quality> q = assess_year(year, 1990, nullptr, quality_params{});
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].element, element_z);
    EXPECT_EQ(q[1].faults.size(), x_dip == 0 ? 1u : 0u) << x_dip;
    EXPECT_TRUE(q[0].faults.empty()) << x_dip;  // 40 nT is no spike of X's own
  }
}

TEST(Quality, FilledHoursNeverCount) {
  made_series m = quiet_year(60);
  m.units[at_hour] += 300;  // a spike, but the hour was filled
  for (int32_t i = at_hour + 100; i < at_hour + 130; ++i) m.units[static_cast<size_t>(i)] = 45010;
  std::vector<int32_t> missing = {at_hour};
  for (int32_t i = at_hour + 101; i < at_hour + 130; ++i) missing.push_back(i);
  finish(m, missing);
  EXPECT_TRUE(find_faults(m.series, m.units, quality_params{}).empty());
}

TEST(Quality, UnitsOfAnglesAreTenthsOfMinutes) {
  hourly_series s;
  s.values = {-6.0f + 123 / 600.0f, 11.0f + 264 / 600.0f, 9999.0f};
  EXPECT_EQ(unit_values(s, element_d), (std::vector<int32_t>{-3600 + 123, 6600 + 264, 5999400}));
  EXPECT_EQ(unit_values(s, element_z)[1], 11);
}

// January's Q-days are 3, 8, 12, 20 and 25, each the bare daily curve; 12
// January stands 50 nT above the others and holds a spike at 07 UT.
TEST(Quality, QDayThatMovesTheQuietLevelIsNamedWithItsShift) {
  made_series m = quiet_year(40);
  for (int32_t d : {3, 8, 12, 20, 25}) {
    for (int32_t h = 0; h < 24; ++h)
      m.units[static_cast<size_t>(24 * (d - 1) + h)] = curve_value(h) + (d == 12 ? 50 : 0);
  }
  m.units[24 * 11 + 7] += 400;
  finish(m);
  year_qd_days table{};
  for (auto& row : table) row = {301, 302, 303, 304, 305, 306, 307, 308, 309, 310};
  table[0] = {3, 8, 12, 20, 25, 1, 2, 4, 5, 6};
  quality_params p;
  const std::vector<quality_fault> faults = find_faults(m.series, m.units, p);
  ASSERT_EQ(faults.size(), 1u);
  const std::vector<qday_shift> shifts = find_qday_shifts(m.series, m.units, 1990, table, faults);
  ASSERT_EQ(shifts.size(), 5u);  // the other months' Q-days lie past the series
  const qday_shift& q = shifts[2];
  EXPECT_EQ(q.day, 12);
  EXPECT_TRUE(q.holds_fault);
  // Without it the level of each hour drops by (S - 5 v) / 20: 50 nT / 5, and
  // at 07 UT 450 nT / 5.
  EXPECT_EQ(q.twentieths[0], -200);
  EXPECT_EQ(q.twentieths[7], -1800);
  EXPECT_EQ(q.largest, 1800);
  EXPECT_TRUE(qday_worth_telling(q, p));
  EXPECT_EQ(qday_text(q, faults, p, element_z),
            "12 JAN moves the quiet level of Z by up to 90.0 nT (07 UT); it holds a spike of "
            "+400 nT at 07 UT");
  // The others move it by a fifth of 12 January's distance from them.
  EXPECT_EQ(shifts[0].twentieths[0], 50);
  EXPECT_EQ(shifts[0].largest, 450);
  EXPECT_FALSE(shifts[0].holds_fault);
  EXPECT_EQ(qday_text(shifts[0], faults, p, element_z),
            "3 JAN moves the quiet level of Z by up to 22.5 nT (07 UT)");
  // Under the threshold and without a fault it is not worth telling.
  quality_params high;
  high.qday_shift_twentieths = 451;
  EXPECT_FALSE(qday_worth_telling(shifts[0], high));
}

// A D-like series in tenths of minutes: a daily curve whose amplitude grows
// by a hundredth each day (the season's daily variation: 8' to 12.7' over
// 60 days) and a scatter of -5 to 5 tenths, the hour-to-hour changes of the
// day as large as a step of 2'.
int32_t d_value(int32_t i) {
  static const int32_t curve[24] = {0,  0,  2,  4,  8,  16, 28, 44, 60, 72, 80, 76,
                                    64, 48, 32, 20, 12, 8,  4,  2,  0,  0,  0,  0};
  const int32_t day = i / 24;
  const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  const int32_t scatter = static_cast<int32_t>((h >> 16) % 15) - 7;
  return -3600 + curve[i % 24] * (100 + day) / 100 + scatter;
}

made_series d_year(int32_t days) {
  made_series m;
  for (int32_t i = 0; i < 24 * days; ++i) m.units.push_back(d_value(i));
  return m;
}

struct judged_case {
  const char* what;
  void (*change)(std::vector<int32_t>&);
  fault_kind kind;  // of the one fault found
  int32_t size;     // its size; 0: nothing is found
  int32_t slack;    // how far from `size` it may be
};

// An even scatter of -40 to 40 tenths from hour to hour, in no order: the
// changes of a restless day, which bend every hour from its neighbours' line.
int32_t restless_scatter(int32_t i) {
  return static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u >> 13) % 81) - 40;
}

const judged_case d_cases[] = {
    {"a step of +1.5' in D at the day's steepest hour",
     [](std::vector<int32_t>& u) {
       for (size_t i = at_hour - 2; i < u.size(); ++i) u[i] += 15;
     },
     fault_kind::step, 15, 4},
    {"a step of -3' in D that holds for ten days",
     [](std::vector<int32_t>& u) {
       for (size_t i = at_hour - 2; i < at_hour - 2 + 24 * 10; ++i) u[i] -= 30;
     },
     fault_kind::step, -30, 4},
    {"a bay of 8' over three hours that is back by the next day: no step",
     [](std::vector<int32_t>& u) {
       const int32_t bay[] = {40, 80, 60, 40, 30, 20, 10, 5};
       for (size_t k = 0; k < 8; ++k) u[at_hour - 2 + k] -= bay[k];
     },
     fault_kind::step, 0, 0},
    // A restless day (hour-to-hour changes of some 4' from an even scatter)
    // hides a spike under 12 times its median change but not one above.
    {"a spike of 60' in a restless day",
     [](std::vector<int32_t>& u) {
       for (int32_t i = at_hour - 24; i < at_hour + 24; ++i)
         u[static_cast<size_t>(i)] += restless_scatter(i);
       u[at_hour] += 600;
     },
     fault_kind::spike, 600, 50},  // the neighbours' scatter moves it
    {"a spike of 15' in the same restless day: none",
     [](std::vector<int32_t>& u) {
       for (int32_t i = at_hour - 24; i < at_hour + 24; ++i)
         u[static_cast<size_t>(i)] += restless_scatter(i);
       u[at_hour] += 150;
     },
     fault_kind::spike, 0, 0},
    // Days that rise and fall steeply make hour-to-hour changes that hide a
    // spike of 15' from them, not from the line of its neighbours; a
    // restless day bends every hour and hides even 10' from that too.
    {"a spike of 15' on days that rise and fall 1.5' an hour",
     [](std::vector<int32_t>& u) {
       for (int32_t i = (at_hour / 24 - 2) * 24; i < (at_hour / 24 + 3) * 24; ++i)
         u[static_cast<size_t>(i)] += 15 * std::min(i % 24, 24 - i % 24);
       u[at_hour] += 150;
     },
     fault_kind::spike, 150, 20},
    {"a spike of 10' in the restless day: none",
     [](std::vector<int32_t>& u) {
       for (int32_t i = at_hour - 24; i < at_hour + 24; ++i)
         u[static_cast<size_t>(i)] += restless_scatter(i);
       u[at_hour] += 100;
     },
     fault_kind::spike, 0, 0},
};

TEST(Quality, DWithTheSeasonsDailyVariation) {
  const int32_t place = at_hour - 2;
  for (const judged_case& c : d_cases) {
    made_series m = d_year(60);
    c.change(m.units);
    finish(m);
    const std::vector<quality_fault> found = find_faults(m.series, m.units, quality_params{});
    if (c.size == 0) {
      for (const quality_fault& f : found)
        EXPECT_NE(f.kind, c.kind) << c.what << ": at " << f.at << " of " << f.size;
      continue;
    }
    ASSERT_FALSE(found.empty()) << c.what;
    EXPECT_EQ(found[0].kind, c.kind) << c.what;
    EXPECT_EQ(found[0].at, c.kind == fault_kind::step ? place : at_hour) << c.what;
    EXPECT_NEAR(found[0].size, c.size, c.slack) << c.what;
    // Nothing but the fault itself (and a step's way back).
    for (size_t k = 1; k < found.size(); ++k) {
      EXPECT_EQ(found[k].kind, fault_kind::step) << c.what;
      EXPECT_EQ(found[k].at, place + 24 * 10) << c.what;
    }
  }
}

// D steps by 2.5' at 07 UT on 31 January, and two hours later a bay lifts
// it 6' more for two hours: the bay's surprise is more than twice the
// change and hides the step's own hour behind a larger one of its sign, so
// that no hour passes on its own; the level held over days is found first,
// and its hour second, where the surprise fits it best. It is the held
// change's thresholds that find it.
TEST(Quality, LevelHeldOverDaysIsFoundBeforeItsHour) {
  const int32_t step = at_hour - 2;
  made_series m = d_year(60);
  for (int32_t i = step; i < static_cast<int32_t>(m.units.size()); ++i)
    m.units[static_cast<size_t>(i)] += 25 + (i == step + 2 || i == step + 3 ? 60 : 0);
  for (int32_t i = step - 24; i < step + 24; ++i) {
    if (i != step) m.units[static_cast<size_t>(i)] += restless_scatter(i) / 4;
  }
  finish(m);
  auto steps_with = [&](void (*set)(quality_params&)) {
    quality_params p;
    set(p);
    std::vector<int32_t> at;
    for (const quality_fault& f : find_faults(m.series, m.units, p)) {
      if (f.kind == fault_kind::step) at.push_back(f.at);
    }
    return at;
  };
  EXPECT_EQ(steps_with([](quality_params&) {}), std::vector<int32_t>{step});
  EXPECT_TRUE(steps_with([](quality_params& p) { p.step_held_min = 40; }).empty());
}

// D steps by 3' at 07 UT on 31 January while the field dips it 0.6'; five
// hours later a bay takes D up 3' and Z up 60 nT at once, and both recover
// over twelve hours. The bay's hour makes the surprise nearer the change of
// level, but Z moves with it: the step is where Z is calm.
TEST(Quality, StepIsPlacedWhereTheOtherElementsAreCalm) {
  const int32_t step = at_hour - 2, bay = step + 5;
  made_series d = d_year(60), z = quiet_year(60);
  for (int32_t i = step; i < static_cast<int32_t>(d.units.size()); ++i) {
    const size_t k = static_cast<size_t>(i);
    d.units[k] += 30;
    if (i < bay) d.units[k] -= 6;
    if (i >= bay && i < bay + 12) {
      d.units[k] += 24 * (12 - (i - bay)) / 12;
      z.units[k] += 60 * (12 - (i - bay)) / 12;
    }
  }
  finish(d), finish(z);
  year_series year;
  year[element_d] = d.series, year[element_z] = z.series;
  const std::vector<element_quality> q = assess_year(year, 1990, nullptr, quality_params{});
  std::vector<int32_t> steps;
  for (const element_quality& e : q) {
    for (const quality_fault& f : e.faults) {
      if (f.kind == fault_kind::step) steps.push_back(e.element == element_d ? f.at : -f.at);
    }
  }
  EXPECT_EQ(steps, std::vector<int32_t>{step});
}

// D steps by 2.5' at 07 UT on 31 January, its own hour only 2' of it, and
// six hours before a bay lifts D 2.2' for an hour and 1.2' the next, then
// returns. The bay's hour comes nearer the change than the step's, but over
// the three hours from it D moves by less than half the step: the step is
// at its own hour (--step-move-hours; without it, at the bay's).
TEST(Quality, StepIsPlacedWhereTheLevelStaysMoved) {
  const int32_t step = at_hour - 2, bay = step - 6;
  made_series m = d_year(60);
  for (int32_t i = bay; i < static_cast<int32_t>(m.units.size()); ++i)
    m.units[static_cast<size_t>(i)] += i == bay       ? 22
                                       : i == bay + 1 ? 12
                                       : i == step    ? 20
                                       : i > step     ? 25
                                                      : 0;
  finish(m);
  auto steps_with = [&](int32_t move_hours) {
    quality_params p;
    p.step_move_hours = move_hours;
    std::vector<int32_t> at;
    for (const quality_fault& f : find_faults(m.series, m.units, p)) {
      if (f.kind == fault_kind::step) at.push_back(f.at);
    }
    return at;
  };
  EXPECT_EQ(steps_with(quality_params{}.step_move_hours), std::vector<int32_t>{step});
  EXPECT_EQ(steps_with(0), std::vector<int32_t>{bay});
}

// A year of H, Z and F in which F = |B| hour by hour (the field's own
// changes keep it so), and what is found in each after `change` moves some
// of them.
constexpr size_t element_f = 3, element_h = 4;

struct field_case {
  const char* what;
  void (*change)(std::vector<int32_t>& h, std::vector<int32_t>& z, std::vector<int32_t>& f);
  bool f_follows;  // F recomputed from H and Z after the change: the field's own
  size_t element;  // where the one fault is found (element_count: none anywhere)
  fault_kind kind;
};

int32_t field_magnitude(int32_t h, int32_t z) {
  return static_cast<int32_t>(std::lround(std::sqrt(double(h) * h + double(z) * z)));
}

const field_case field_cases[] = {
    {"H steps by 30 nT and F does not follow: H's instrument",
     [](std::vector<int32_t>& h, std::vector<int32_t>&, std::vector<int32_t>&) {
       for (size_t i = at_hour; i < h.size(); ++i) h[i] += 30;
     },
     false, element_h, fault_kind::step},
    {"H steps by 30 nT as the field takes it 80 nT up over five days, Z down, F unmoved: H's",
     [](std::vector<int32_t>& h, std::vector<int32_t>& z, std::vector<int32_t>& f) {
       // The windows of five days each side see the ramp's 40 nT with the
       // step's 30: only the hour (and F - |B|) tell the step from the field.
       for (size_t i = at_hour; i < h.size(); ++i) {
         const auto up = static_cast<int32_t>(std::min<size_t>(120, i - at_hour) * 80 / 120);
         h[i] += up;
         z[i] -= up * 4 / 9;
         f[i] = field_magnitude(h[i], z[i]);
         h[i] += 30;
       }
     },
     false, element_h, fault_kind::step},
    {"H steps by 10 nT as the field takes H down 30 nT over five days: H's instrument",
     [](std::vector<int32_t>& h, std::vector<int32_t>& z, std::vector<int32_t>& f) {
       // H's own levels fall across the step; F - |B| jumps by its share at
       // its hour, where H's own change is the step's.
       for (size_t i = at_hour; i < h.size(); ++i) {
         h[i] -= static_cast<int32_t>(30 * std::min<size_t>(i - at_hour, 120) / 120);
         f[i] = field_magnitude(h[i], z[i]);
         h[i] += 10;
       }
     },
     false, element_h, fault_kind::step},
    {"H drops 60 nT at once for twelve days, Z 20 nT, F with them: a storm",
     [](std::vector<int32_t>& h, std::vector<int32_t>& z, std::vector<int32_t>&) {
       for (size_t i = at_hour; i < at_hour + 24 * 12; ++i) h[i] -= 60, z[i] += 20;
     },
     true, element_count, fault_kind::step},
    {"F steps by 20 nT alone: F's instrument",
     [](std::vector<int32_t>&, std::vector<int32_t>&, std::vector<int32_t>& f) {
       for (size_t i = at_hour; i < f.size(); ++i) f[i] -= 20;
     },
     false, element_f, fault_kind::step},
    {"H jumps 150 nT for an hour, Z 40 nT, F with them: a disturbance",
     [](std::vector<int32_t>& h, std::vector<int32_t>& z, std::vector<int32_t>&) {
       h[at_hour] += 150, z[at_hour] -= 40;
     },
     true, element_count, fault_kind::spike},
    {"H spikes 150 nT while the field moves Z by 40 nT: H's instrument",
     [](std::vector<int32_t>& h, std::vector<int32_t>& z, std::vector<int32_t>& f) {
       z[at_hour] -= 40;
       f[at_hour] = field_magnitude(h[at_hour], z[at_hour]);
       h[at_hour] += 150;
     },
     false, element_h, fault_kind::spike},
};

TEST(Quality, TotalFieldTellsInstrumentsFromTheField) {
  for (const field_case& c : field_cases) {
    made_series h = quiet_year(60), z = quiet_year(60), f;
    for (int32_t& v : h.units) v -= 25000;
    for (int32_t& v : z.units) v += 2;
    for (size_t i = 0; i < h.units.size(); ++i)
      f.units.push_back(field_magnitude(h.units[i], z.units[i]));
    c.change(h.units, z.units, f.units);
    if (c.f_follows) {
      for (size_t i = 0; i < h.units.size(); ++i)
        f.units[i] = field_magnitude(h.units[i], z.units[i]);
    }
    finish(h), finish(z), finish(f);
    year_series year;
    year[element_h] = h.series, year[element_z] = z.series, year[element_f] = f.series;
    const std::vector<element_quality> q = assess_year(year, 1990, nullptr, quality_params{});
    ASSERT_EQ(q.size(), 3u) << c.what;
    for (const element_quality& e : q) {
      ASSERT_EQ(e.faults.size(), e.element == c.element ? 1u : 0u)
          << c.what << ": " << components[e.element];
      if (e.element != c.element) continue;
      EXPECT_EQ(e.faults[0].kind, c.kind) << c.what;
      EXPECT_EQ(e.faults[0].at, at_hour) << c.what;
    }
  }
}

// Whether `faults` hold a step of `sign` within 3 hours of `at`.
bool step_near(const std::vector<quality_fault>& faults, int32_t at, int32_t sign) {
  for (const quality_fault& f : faults) {
    if (f.kind == fault_kind::step && std::abs(f.at - at) <= 3 && (f.size > 0) == (sign > 0))
      return true;
  }
  return false;
}

// A D-like step of +12 units at 10 UT on day 30, with three disturbed days
// (26 to 28, a sawtooth of 20 units about a level 30 units up) in the 5
// days before it: over all five days the level before is the disturbed one,
// and the change is lost; over the four quietest it is the quiet one.
TEST(Quality, LevelsOfTheQuietestDaysSeeAStepPastDisturbedDays) {
  made_series m = quiet_year(50);
  const int32_t at = 24 * 30 + 10;
  for (int32_t i = 24 * 26; i < 24 * 29; ++i)
    m.units[static_cast<size_t>(i)] += 30 + (i % 2 ? 20 : -20);
  for (int32_t i = at; i < 24 * 50; ++i) m.units[static_cast<size_t>(i)] += 12;
  finish(m);
  quality_params p;
  p.step_quiet_window_days = 30;  // beyond the series: the other pass is out
  EXPECT_TRUE(step_near(find_faults(m.series, m.units, p), at, 1));
  p.step_quiet_days = 0;
  EXPECT_FALSE(step_near(find_faults(m.series, m.units, p), at, 1));
}

// `days` days of the quiet curve with a scatter of 0 to 14 units that
// differs from hour to hour and day to day (a hash of the hour), as a
// D-like series's noise.
made_series scattered_d_year(int32_t days) {
  made_series m = quiet_year(days);
  for (size_t i = 0; i < m.units.size(); ++i) {
    uint32_t x = static_cast<uint32_t>(i) * 0x9e3779b1u;
    x ^= x >> 15;
    x *= 0x85ebca77u;
    x ^= x >> 13;
    m.units[i] = curve_value(static_cast<int32_t>(i)) + static_cast<int32_t>(x % 15);
  }
  return m;
}

// A D-like series with a scatter of 15 units that differs from day to day,
// 20 units higher from 11 UT on day 30 on, 10 of them at 10 UT: no hour's
// surprise stands out, but the level change is far more than 4 times its
// spread over the quiet hours and days, and D's level is not one that storms
// move for days.
TEST(Quality, LevelChangeAloneMakesAStepOfD) {
  made_series m = scattered_d_year(60);
  const int32_t at = 24 * 30 + 10;
  m.units[static_cast<size_t>(at)] += 10;
  for (int32_t i = at + 1; i < 24 * 60; ++i) m.units[static_cast<size_t>(i)] += 20;
  finish(m);
  quality_params p;
  EXPECT_TRUE(step_near(find_faults(m.series, m.units, p), at, 1));
  // The 10-day levels agree here too (LevelsOfTwoWindowsThatAgreePassAStepOfD):
  // that pass is out.
  p.step_agree_level_quarters = 60;
  p.step_level_quarters = 60;
  EXPECT_FALSE(step_near(find_faults(m.series, m.units, p), at, 1));
  // Nor is it a step where the change must be 15 times its spread.
  p = quality_params{};
  p.step_agree_level_quarters = 60;
  p.step_noise_quarters = 60;
  EXPECT_FALSE(step_near(find_faults(m.series, m.units, p), at, 1));
}

// A D-like series with a scatter of 15 units that differs from day to day,
// 24 units higher from 10 UT on day 30 on, and three disturbed days after
// it (days 31, 33 and 35: a sawtooth of 40 units about a level 20 up): the
// 5-day windows after the step keep a disturbed day among their quietest
// four, and their change is under 3 times its spread, while the quieter half
// of 10 days each side leaves all three out. The two windows agree.
TEST(Quality, LevelsOfTwoWindowsThatAgreePassAStepOfD) {
  made_series m = scattered_d_year(60);
  const int32_t at = 24 * 30 + 10;
  for (int32_t i = at; i < 24 * 60; ++i) m.units[static_cast<size_t>(i)] += 24;
  for (int32_t d : {31, 33, 35}) {
    for (int32_t i = 24 * d; i < 24 * (d + 1); ++i)
      m.units[static_cast<size_t>(i)] += (i % 2 ? 40 : -40) + 20;
  }
  finish(m);
  quality_params p;
  EXPECT_TRUE(step_near(find_faults(m.series, m.units, p), at, 1));
  p.step_agree_noise_quarters = 60;
  EXPECT_FALSE(step_near(find_faults(m.series, m.units, p), at, 1));
  p = quality_params{};
  p.step_agree_level_quarters = 60;
  EXPECT_FALSE(step_near(find_faults(m.series, m.units, p), at, 1));
}

// An H-like element (its level moved by storms, no F - |B|) with a scatter
// of 8 units a side and a disturbed day (day 36: a sawtooth of 40 units)
// steps by +25 units at 10 UT on day 30: not 8 times its usual surprise,
// but the levels of the quieter half of 10 days each side move by 10 times
// their spread (not 15), at an hour the other elements are calm. Without
// the disturbed day the 5-day levels are sound, and the pass is not asked.
TEST(Quality, QuietDaysLevelPassesAStepOfAStormMovedElement) {
  made_series m = quiet_year(60);
  for (size_t i = 0; i < m.units.size(); ++i) {
    uint32_t h = static_cast<uint32_t>(i) * 2246822519u;
    m.units[i] += static_cast<int32_t>((h >> 15) % 17) - 8;
  }
  for (int32_t i = 24 * 36; i < 24 * 37; ++i) m.units[static_cast<size_t>(i)] += i % 2 ? 40 : -40;
  const int32_t at = 24 * 30 + 10;
  for (int32_t i = at; i < 24 * 60; ++i) m.units[static_cast<size_t>(i)] += 25;
  finish(m);
  field_check storm_moved;
  storm_moved.storm_moved = true;
  auto found = [&](const quality_params& p) {
    return step_near(find_faults(m.series, m.units, p, {}, &storm_moved), at, 1);
  };
  quality_params p;
  EXPECT_TRUE(found(p));
  p.step_quiet_level_quarters = 60;
  EXPECT_FALSE(found(p));
  p = quality_params{};
  p.step_quiet_window_days = 30;
  EXPECT_FALSE(found(p));
  p = quality_params{};
  p.step_quiet_disturbed_quarters = 60;
  EXPECT_FALSE(found(p));
}

// H and Z without F (storms move their level): H, scattered by 4 units a
// side, steps up 28 units at 10 UT on day 30, 5.5 times its usual surprise
// (under the 8 times --step-activity asks), while Z stays calm; and again at
// 10 UT on day 45, 7 times, as Z moves by a bay of 12 units (4 times its
// usual surprise) for three hours, as at a storm's onset. The first passes
// from 62 per cent of --step-activity where the other elements stay calm;
// the second does not, Z's surprise at the hour after it being over half of
// H's own.
TEST(Quality, AStepUnderTheSharpGateIsFoundWhereTheOtherElementsStayCalm) {
  made_series h = quiet_year(60), z = quiet_year(60);
  for (size_t i = 0; i < h.units.size(); ++i) {
    uint32_t x = static_cast<uint32_t>(i) * 2246822519u;
    h.units[i] += static_cast<int32_t>((x >> 15) % 9) - 4;
  }
  const int32_t step = 24 * 30 + 10, onset = 24 * 45 + 10;
  for (int32_t i = step; i < 24 * 60; ++i) h.units[static_cast<size_t>(i)] += 28;
  for (int32_t i = onset; i < 24 * 60; ++i) h.units[static_cast<size_t>(i)] += 28;
  for (int32_t i = onset; i < onset + 3; ++i) z.units[static_cast<size_t>(i)] += 12;
  finish(h);
  finish(z);
  year_series year;
  year[element_h] = h.series;
  year[element_z] = z.series;
  auto found = [&](const quality_params& p, int32_t at) {
    for (const element_quality& q : assess_year(year, 1990, nullptr, p)) {
      if (q.element == element_h) return step_near(q.faults, at, 1);
    }
    return false;
  };
  quality_params p;
  EXPECT_TRUE(found(p, step));
  EXPECT_FALSE(found(p, onset));
  // The band closed, the step stands out too little.
  p.step_calm_percent = 100;
  EXPECT_FALSE(found(p, step));
  // Z's surprise under H's own, not under half of it, counts as calm.
  p = quality_params{};
  p.step_calm_parts = 1;
  EXPECT_TRUE(found(p, onset));
  // Beyond the band, --step-activity alone decides.
  p = quality_params{};
  p.step_activity_quarters = 24;
  EXPECT_TRUE(found(p, onset));
}

// The real HON 1982 year: Z and D step at 21 UT on 1 December, a Q-day.
TEST(Quality, Hon1982StepOfFirstDecemberAndItsQDay) {
  const std::string real = tovira_test::shared_data();
  if (real.empty()) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
      FAIL() << "no shared data";
    GTEST_SKIP() << "no shared data";
  }
  year_file_turn turn = read_year_file(real + "/wdc/hon1982.wdc", "hon1982.wdc");
  ASSERT_FALSE(turn.refusal);
  qdd_table table = parse_qdd(read_qdd((real + "/qdd.txt").c_str()));
  ASSERT_FALSE(take_qd_days(table, turn.file));
  const std::vector<element_quality> q =
      assess_year(turn.file.series, 1982, &turn.file.qd_days, quality_params{});
  const int32_t step_hour = 24 * (relDay(1, 12, 1982) - 1) + 21;
  for (size_t e : {element_z, element_d}) {
    const element_quality* eq = nullptr;
    for (const element_quality& x : q) eq = x.element == e ? &x : eq;
    ASSERT_NE(eq, nullptr);
    bool step = false;
    for (const quality_fault& f : eq->faults)
      step = step || (f.kind == fault_kind::step && f.at == step_hour && f.size > 0);
    EXPECT_TRUE(step) << components[e];
    // December's Q-day 1 holds the step and moves the quiet level most.
    const qday_shift* first = nullptr;
    int32_t most = 0;
    for (const qday_shift& s : eq->qdays) {
      if (s.month != 12) continue;
      if (s.day == 1) first = &s;
      most = std::max(most, s.largest);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->holds_fault);
    EXPECT_EQ(first->largest, most);
    const std::string text = qday_text(*first, eq->faults, quality_params{}, e);
    EXPECT_EQ(text.rfind("1 DEC moves the quiet level of " + std::string(components[e]), 0), 0u)
        << text;
    EXPECT_NE(text.find("(00-20 UT); it holds a step of +"), std::string::npos) << text;
  }
}

}  // namespace
// LER 1994 is a disturbed year, its D's surprise 1' to 3' from hour to hour.
// A step of +2' planted there at hour 5100 passes every gate that places it
// and stands out of the usual surprise, but its level change is under 3
// times its spread: the sum of its measures' margins finds it, to the hour.
// Without the score (a sum beyond reach, or no measure short of its gate) it
// is lost; so it is with a cap of 1 on one measure's share.
TEST(Quality, AStepThatOnlyTheSumOfItsMeasuresFinds) {
  const std::string real = tovira_test::shared_data();
  if (real.empty()) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
      FAIL() << "no shared data";
    GTEST_SKIP() << "no shared data";
  }
  year_file_turn turn = read_year_file(real + "/wdc/ler1994.wdc", "ler1994.wdc");
  ASSERT_FALSE(turn.refusal);
  const year_series& series = turn.file.series;
  std::array<std::vector<int32_t>, element_count> units;
  std::array<std::vector<uint8_t>, element_count> restless;
  for (size_t e = 0; e < series.size(); ++e) {
    if (series[e].values.empty() || !holds_data(series[e])) continue;
    units[e] = unit_values(series[e], e);
    restless[e] = restless_hours(series[e], units[e], quality_params{});
  }
  constexpr int32_t place = 5100;
  ASSERT_FALSE(units[element_d].empty());
  for (size_t i = place; i < units[element_d].size(); ++i) units[element_d][i] += 20;
  const field_check field = total_field_check(series, units, element_d);
  const std::vector<uint8_t> elsewhere = restless_elsewhere(restless, element_d);
  struct row {
    const char* what;
    void (*set)(quality_params&);
    bool found;
  };
  const row rows[] = {
      {"the defaults", [](quality_params&) {}, true},
      {"a sum beyond reach", [](quality_params& p) { p.step_score_quarters = 240; }, false},
      {"no measure short of its gate", [](quality_params& p) { p.step_score_floor_quarters = 0; },
       false},
      {"a cap of 1", [](quality_params& p) { p.step_score_cap_quarters = 4; }, false},
  };
  for (const row& r : rows) {
    quality_params p;
    r.set(p);
    bool found = false;
    for (const quality_fault& f :
         find_faults(series[element_d], units[element_d], p, elsewhere, &field))
      found = found || (f.kind == fault_kind::step && f.at == place && f.size > 0);
    EXPECT_EQ(found, r.found) << r.what;
  }
}
