#pragma once
// Rounding of nanosecond counts and of durations relative to a start date-time, and the
// differences of two date-times with rounding or as a total. Every rounding decision, ties
// included, is made on exact integers; doubles appear only in totals and result fields.
// A start date-time becomes epoch nanoseconds as UTC: the engine's zones are UTC and fixed
// offsets, so no time zone enters here.

#include <optional>
#include <utility>

#include "temporal/i128.h"
#include "temporal/records.h"
#include "temporal/units.h"

namespace fenk_js_engine::temporal {

/// t rounded to a multiple of |divisor| (> 0), the mode applied to the magnitude by the sign
/// of t; none when the result leaves the time-duration limit.
std::optional<i128> round_time_duration_to_increment(i128 t, i128 divisor, RoundingMode mode);

/// t rounded to `increment` (>= 1) of `unit` (day or a time unit); none outside the limit.
std::optional<i128> round_time_duration(i128 t, int64_t increment, Unit unit, RoundingMode mode);

/// Epoch nanoseconds rounded to `increment` of `unit`, the mode acting as on a positive
/// value (floor division), so trunc rounds toward minus infinity; no range check.
i128 round_temporal_instant(i128 ns, int64_t increment, Unit unit, RoundingMode mode);

/// The sign a duration rounds with: its first non-zero date field, else its time part, a zero
/// duration counting as positive.
int internal_duration_sign(const InternalDuration& d);

/// The two candidate results of rounding to a calendar unit: r1 units and r1 + increment ×
/// sign units, with the epoch nanoseconds each reaches from the start.
struct NudgeWindow {
  i128 r1 = 0;
  i128 start_epoch_ns = 0;
  i128 end_epoch_ns = 0;
  DateDuration start_duration;
  DateDuration end_duration;
};

/// A rounded duration, the epoch nanoseconds it reaches, whether the rounding moved into the
/// next unit (so larger units may need bubbling), and the total in the unit (calendar nudge).
struct NudgeResult {
  InternalDuration duration;
  i128 nudged_epoch_ns = 0;
  bool expanded = false;
  double total = 0;
};

/// The window around a date part for rounding to `unit` (year, month or week), shifted one
/// increment further when `shift`; none when a bound is not a valid duration or not a date.
std::optional<NudgeWindow> compute_nudge_window(int sign, const DateDuration& date, i128 origin,
                                                const IsoDateTime& start, int64_t increment,
                                                Unit unit, bool shift);

/// Rounds a date part to a calendar unit by where `dest` falls in its window.
std::optional<NudgeResult> nudge_to_calendar_unit(int sign, const DateDuration& date, i128 origin,
                                                  const IsoDateTime& start, i128 dest,
                                                  int64_t increment, Unit unit, RoundingMode mode);

/// Rounds days and time together to `increment` of `smallest` (day or a time unit); the days
/// stay days when `largest` is a date unit.
std::optional<NudgeResult> nudge_to_day_or_time(const InternalDuration& d, i128 dest, Unit largest,
                                                int64_t increment, Unit smallest,
                                                RoundingMode mode);

/// Carries a rounding that overflowed its unit into the larger units, up to `largest`.
std::optional<InternalDuration> bubble_relative_duration(int sign, const InternalDuration& d,
                                                         i128 nudged_epoch_ns,
                                                         const IsoDateTime& start, Unit largest,
                                                         Unit smallest);

/// A duration from `start` (epoch `origin`) to `dest`, rounded to `increment` of `smallest`
/// and carried up to `largest`.
std::optional<InternalDuration> round_relative_duration(const InternalDuration& d, i128 origin,
                                                        i128 dest, const IsoDateTime& start,
                                                        Unit largest, int64_t increment,
                                                        Unit smallest, RoundingMode mode);

/// The difference from one to two in units up to `largest`, rounded; none outside the limits.
std::optional<InternalDuration> difference_plain_date_time_with_rounding(
    const IsoDateTime& one, const IsoDateTime& two, Unit largest, int64_t increment, Unit smallest,
    RoundingMode mode);

/// The difference from one to two as a number of `unit`; none outside the limits.
std::optional<double> difference_plain_date_time_with_total(const IsoDateTime& one,
                                                            const IsoDateTime& two, Unit unit);

/// The start (relativeTo at midnight) and the date-time a duration reaches from it; none when
/// the date part is not valid or the addition leaves the limits.
std::optional<std::pair<IsoDateTime, IsoDateTime>> relative_target_date_time(
    const IsoDate& relative_to, const InternalDuration& d);

}  // namespace fenk_js_engine::temporal
