// Judging the data of a year file, per element: baseline steps, spikes,
// stuck values, and the Q-days that move a month's quiet level.
//
// Everything here works on the hourly values as tovira decodes them, turned
// back into the file's integer units (nT; tenths of minutes of arc for D and
// I), in integer arithmetic only, so that every machine finds the same. Hours
// the gap filling filled are never taken as data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/qdd.h"
#include "support/vocabulary.h"

namespace tovira {

// Every threshold of the search, in the file's units where it has one.
struct quality_params {
  // Steps: the level of each UT hour is the median of that hour over
  // `step_days` days before and after a candidate hour; the change must be
  // at least `step_min` units and `step_noise` times the hours' spread (in
  // quarters: 12 = 3 times) of the change, and it must keep half of itself
  // against the windows of as many days further out (storms recover, steps
  // stay).
  int32_t step_days = 5;
  int32_t step_min = 7;
  int32_t step_noise_quarters = 12;
  // ... and it must be done within the hour. An hour's surprise is its
  // change from the hour before less the median change of the same two UT
  // hours over `step_surprise_days` days each side (the daily variation
  // falls out). The step's hour is the largest surprise of its sign within
  // 3 hours, between half and twice the level change, and `step_activity`
  // times (in quarters: 32 = 8 times) the median surprise over a day each
  // side...
  int32_t step_surprise_days = 3;
  int32_t step_activity_quarters = 32;
  // ... `step_activity_level` times at an hour restless in another element
  // (restless_hours) for H, X, Z and F without F - |B| (below) to judge
  // them: the ring current moves their level by tens of nT at a storm's
  // onset, and for days.
  int32_t step_activity_level_quarters = 48;
  // ... or, for those elements at a calm hour, `step_calm_percent` per cent
  // of `step_activity` (62: 4.96 times) where the other elements' surprise
  // (restless_hours), from the hour before to 3 hours after, is at most a
  // `step_calm_parts`th of this element's own, each in its usual surprise:
  // a storm's onset or an impulse moves every element within hours, an
  // instrument's step one. 100 per cent closes the band.
  int32_t step_calm_percent = 62;
  int32_t step_calm_parts = 2;
  // D, I and Y, whose level storms do not move for days, may pass instead by
  // a change of `step_level` times (in quarters: 16 = 4 times) its spread.
  int32_t step_level_quarters = 16;
  // The element's own way takes the levels of the `step_quiet_hours` UT
  // hours (of 24) whose values change least from day to day over the series
  // (the median of |x(i) - x(i - 24)|): the hours that disturbances and the
  // daily variation's moods move most spread a level change most.
  int32_t step_quiet_hours = 16;
  // ... and of each window's days, the `step_quiet_days` whose surprises
  // have the least median magnitude (0: every day): a disturbed day or two
  // moves a window's median as much as a small step, while a step's one hour
  // does not make its day restless. At an hour calm in the other elements, a
  // step passes too when the level of the quieter half of
  // `step_quiet_window_days` days each side changes by `step_quiet_level`
  // times (in quarters: 40 = 10 times) its spread: storms recover within
  // days and seldom hold the quieter half, a step holds for ten days or more.
  int32_t step_quiet_days = 4;
  int32_t step_quiet_window_days = 10;
  int32_t step_quiet_level_quarters = 40;
  // ... where those days hold one whose median surprise is at least
  // `step_quiet_disturbed` times (in quarters: 8 = twice) that of the
  // series' usual day: elsewhere the 5-day levels are not spoilt, and the
  // tests above decide alone.
  int32_t step_quiet_disturbed_quarters = 8;
  // For D, I and Y, an hour passes too where the change is `step_agree_noise`
  // times (in quarters: 8 = twice) its spread, under `step_noise` as it may
  // be, and the levels of the quieter half of `step_quiet_window_days` days
  // each side change by `step_agree_level` times (in quarters: 12 = 3 times)
  // theirs, as above but at any hour and without a disturbed day: in the
  // disturbed years either window's levels wander by as much as a step of
  // 2', and seldom both with it.
  int32_t step_agree_noise_quarters = 8;
  int32_t step_agree_level_quarters = 12;
  // For D, I and Y, a change of level held over days is found first, its
  // hour second, where no hour passes the gates above on its own: a run of
  // hours (none more than a day from the next) whose windows' change over
  // every day (not the quietest alone) is kept as above and of one sign, its largest change at
  // least `step_held_min` units, is a step at the hour within a day of the run whose surprise best
  // fits that change (as below) among those that pass the gates above with the run's largest change
  // in place of the hour's own and with no need to be the largest surprise of their sign within 3
  // hours.
  int32_t step_held_min = 12;
  // Of the hours that may hold a step (within a day of the first that
  // passes, or of a held change's run), the fit of each is lessened by how
  // far the mean of the `step_move_hours` hours from it less that of as many
  // before it (less the median of the same move on `step_surprise_days` days
  // each side) falls short of the change: a disturbance's hour a few hours
  // off returns within them, a step's stays (0: no such test).
  int32_t step_move_hours = 3;
  // An hour of D, I or Y that passes the gates above that place a step (the
  // largest surprise of its sign within 3 hours, between half and twice the
  // change, the day against half the change) but not those that tell it
  // from the noise (the change step_noise times its spread; the surprise
  // step_activity times the usual or the change step_level times its
  // spread) may pass by the sum of its measures' margins: each of the six
  // as a binary log of the measure over its threshold, in whole quarters
  // (the change over step_min the sixth), each at most `step_score_cap`
  // and none below -`step_score_floor`, must sum to `step_score` (all in
  // quarters): a step in a disturbed stretch often fails one gate narrowly
  // and passes the others by far. The hours that pass every gate come
  // first.
  int32_t step_score_quarters = 12;
  int32_t step_score_cap_quarters = 6;
  int32_t step_score_floor_quarters = 3;
  // Where the file records F beside the vector elements, F - |B| (in tenths
  // of nT) changes by the element's share of any step of one of them (e / F
  // of it; all of it for F) but hardly at all with the field itself: storms
  // move every element at once and leave it alone. An element whose share
  // of a `step_min` step is at least `field_share_min` tenths has its steps
  // found in F - |B| (a move of its 5-day medians of at least that much,
  // placed where it changes level), each kept when the element's own change
  // there asks for the move within `field_slack_percent` per cent of it
  // (100: of its sign and at most twice it). Or, as the element's levels
  // wander with storms by more than a small step, when F - |B| makes half of
  // its move between the `field_jump_hours` hours before the hour and as
  // many from it, and the element's own change at the hour explains the
  // move better than every other element of F - |B| does (the culprit).
  int32_t field_share_min = 15;
  int32_t field_slack_percent = 100;
  int32_t field_jump_hours = 6;
  // ... and for spikes, whose hour F - |B| sees alone, not a window's median
  // that the element's own storms also move.
  int32_t field_spike_slack_percent = 50;
  // Spikes: one or two hours at least `spike_min` units and `spike_noise`
  // times the local hour-to-hour change (median over a day each side) away
  // from both neighbours, which agree within half of that distance. Where
  // F - |B| can tell (field_check), it must stand away by the spike's share;
  // elsewhere the hour must not be restless in another element
  // (restless_hours).
  int32_t spike_min = 60;
  int32_t spike_noise = 12;
  // Or one hour at least `spike_line_min` (and `spike_min`) units from the
  // line between its
  // neighbours (which agree within half of that) and `spike_line_noise`
  // times the median such distance of the hours a day each side: the daily
  // variation bends little from hour to hour, so this sees spikes that its
  // hour-to-hour change hides. Only where no hour of the three is restless
  // in another element, F - |B| does not speak against it, and both hours
  // beside its neighbours lie within a `spike_line_parts`th of its distance
  // of their own neighbours' line: a disturbance bends the hours around it
  // too.
  int32_t spike_line_min = 90;
  int32_t spike_line_noise = 8;
  int32_t spike_line_parts = 6;
  // An hour is restless (restless_hours) when it changes from either
  // neighbour by at least a `restless_parts`th of `spike_min` and
  // `restless_noise` times the local hour-to-hour change.
  int32_t restless_parts = 4;
  int32_t restless_noise = 6;
  // Stuck values: at least `stuck_min` equal hours in a row, at least
  // `stuck_unlikely` of whose hour-to-hour steps the same UT hours of the
  // three days before and after almost never repeat.
  int32_t stuck_min = 12;
  int32_t stuck_unlikely = 6;
  // Q-days: a finding when leaving the day out moves the quiet level of some
  // hour by at least this many twentieths of a unit (200 = 10 nT or 1.0').
  int32_t qday_shift_twentieths = 200;
};

enum class fault_kind : uint8_t { step, spike, stuck };

// One fault of one element's series.
struct quality_fault {
  fault_kind kind = fault_kind::step;
  int32_t at = 0;     // position in the series' values of its first hour
  int32_t hours = 0;  // spike: 1 or 2; stuck: the run's length; step: 0
  // step: the new level minus the old; spike: the first hour minus its
  // neighbours' mean (rounded towards zero); stuck: the value held. Units.
  int32_t size = 0;
};

// One Q-day of a month and what leaving it out does to the month's quiet
// level. The quiet level is month_stats' mean of the five Q-days; without
// day k it would be the mean of the other four, and the difference of the
// two, hour by hour, is (S - 5 v_k) / 20 exactly, S the five days' sum and
// v_k the day's value in units (the filled values tovira uses included).
struct qday_shift {
  int32_t month = 0;  // 1 to 12
  int32_t day = 0;    // of the month
  int32_t at = 0;     // position in the series' values of its first hour
  int32_t rank = 0;   // 0 to 4: its place among the month's Q-days
  std::array<int32_t, hours_per_day> twentieths{};  // the new level minus the old
  int32_t largest = 0;                              // the largest magnitude among them
  bool holds_fault = false;
};

struct element_quality {
  size_t element = 0;                 // index in `components`
  std::vector<quality_fault> faults;  // in the order of their hours
  std::vector<qday_shift> qdays;      // every held Q-day, month by month
};

// The series' values in the file's units; filled hours keep the value the
// fill gave them.
std::vector<int32_t> unit_values(const hourly_series& series, size_t element);

// The hours at which an element changes from either neighbour by
// `spike_min` / `restless_parts` units and `restless_noise` times the local
// hour-to-hour change (bit 0 of their byte set). A disturbance of the field
// shows in several elements at once, an instrument's spike in one. The
// byte's other bits hold how far each hour's surprise (its change less the
// median change of the same UT hours over `step_surprise_days` days each
// side) stands out of the median surprise a day each side, in halves (at
// most 127): where the other elements are calm, an hour beside a step does
// not take its place.
std::vector<uint8_t> restless_hours(const hourly_series& series, const std::vector<int32_t>& units,
                                    const quality_params& params);

// F - |B| of a file, for the steps of one element: where F and the vector
// elements (X, Y and Z, or H and Z) all hold data on the same days.
struct field_check {
  std::vector<int32_t> tenths;  // F - |B| in tenths of nT, for each hour of the series
  std::vector<uint8_t> valid;   // 1 where every element of it is data
  // 1000 times the change of F - |B| per unit of the element: -1000 e / F for
  // a vector element (taken at the first hour with data), 1000 for F, 0 for
  // an element outside it (D, I).
  int32_t per_mille = 0;
  // H, X, Z or F: an element whose level storms move (see
  // step_activity_level_quarters).
  bool storm_moved = false;
  // Every element of F - |B| (this one included, first), whose own change
  // at the hour F - |B| steps tells which of them made the step.
  struct suspect {
    int32_t per_mille = 0;
    std::vector<int32_t> units;
    std::vector<uint8_t> valid;  // 1 where the element is data
  };
  std::vector<suspect> suspects;
};

// The check of `element`, with `tenths` and `valid` empty when the file has
// no F or its vector elements and F do not cover the same days. `units` as
// unit_values gives them, empty for elements without data.
field_check total_field_check(const year_series& series,
                              const std::array<std::vector<int32_t>, element_count>& units,
                              size_t element);

// The steps, spikes and stuck runs of `units` (unit_values), hours marked in
// `series` as filled left out. A spike at an hour that `elsewhere` marks
// (restless in another element of the file; empty for none) is none, and a
// step of H, X, Z or F there must stand out more. With
// `field` (total_field_check), steps are judged by F - |B| where it can.
std::vector<quality_fault> find_faults(const hourly_series& series,
                                       const std::vector<int32_t>& units,
                                       const quality_params& params,
                                       const std::vector<uint8_t>& elsewhere = {},
                                       const field_check* field = nullptr);

// The Q-day shifts of each month whose five Q-days (`qd_days`' rows) the
// series holds, each marked when one of `faults` starts in its 24 hours.
std::vector<qday_shift> find_qday_shifts(const hourly_series& series,
                                         const std::vector<int32_t>& units, int32_t file_year,
                                         const year_qd_days& qd_days,
                                         const std::vector<quality_fault>& faults);

// The union of the restless hours of every element but `element`, and the
// largest of their surprises' halves.
std::vector<uint8_t> restless_elsewhere(
    const std::array<std::vector<uint8_t>, element_count>& restless, size_t element);

// The faults and Q-day shifts of every element that holds data; without a
// table (`qd_days` null) no Q-day shifts.
std::vector<element_quality> assess_year(const year_series& series, int32_t file_year,
                                         const year_qd_days* qd_days, const quality_params& params);

// True when a Q-day shift is worth a finding: it moves some hour by the
// threshold or more, or the day holds a fault.
bool qday_worth_telling(const qday_shift& shift, const quality_params& params);

// "step of +61 nT at 21 UT on 1 DEC", "spike of -120 nT at 05 UT on 3 MAR",
// "2-hour spike ...", "stuck at 144 nT for 14 hours from 22 UT on 9 JUL".
std::string fault_text(const quality_fault& fault, const hourly_series& series, size_t element,
                       int32_t file_year);

// "1 DEC moves the quiet level of Z by up to 12.2 nT (00-20 UT); it holds a
// step of +61 nT at 21 UT". `faults` are the element's.
std::string qday_text(const qday_shift& shift, const std::vector<quality_fault>& faults,
                      const quality_params& params, size_t element);

}  // namespace tovira
