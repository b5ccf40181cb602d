/*
 * Rounds the difference between two date-times to a unit and increment, or gives it as a
 * fractional total. The unrounded difference goes to round_relative_duration, which moves the
 * smallest unit to a neighbouring multiple, through a window of two calendar dates or by plain
 * nanosecond arithmetic, and then carries a completed unit into the larger ones. The total of a
 * calendar unit comes from the same window. Nothing is shared between calls, and a value out of
 * range travels up as none.
 */
#include "temporal/rounding.h"

#include "temporal/calendar.h"
#include "temporal/duration.h"

namespace fenk_js_engine::temporal {
namespace {

// increment × the unit's length; calendar units (never passed) count as days and an
// increment below 1 as 1, so the divisor is always positive.
i128 unit_divisor(int64_t increment, Unit unit) {
  const i128 length = unit.is_calendar() ? kNsPerDay : unit_length_ns(unit);
  return static_cast<i128>(increment < 1 ? 1 : increment) * length;
}

// |a - b| for any two 128-bit values (the true difference always fits 128 unsigned bits).
u128 abs_diff(i128 a, i128 b) {
  // Casting before subtracting makes the arithmetic modulo 2^128, so operands of opposite sign
  // give their true distance where a signed subtraction could overflow.
  return a >= b ? static_cast<u128>(a) - static_cast<u128>(b)
                : static_cast<u128>(b) - static_cast<u128>(a);
}

// 2 × num compared with den, without overflow: -1, 0 or 1.
int compare_twice(u128 num, u128 den) {
  // This test comes first so that den - num below cannot wrap. For 3 of 7 the rest is 4, so the
  // answer is -1, below half.
  if (num > den) return 1;
  u128 rest = den - num;
  return (num > rest) - (num < rest);
}

// Leaves the time fields at zero, so that is_valid_duration judges the date part by itself.
DurationRecord as_record(const DateDuration& d) {
  DurationRecord r;
  r.years = d.years;
  r.months = d.months;
  r.weeks = d.weeks;
  r.days = d.days;
  return r;
}

// x truncated to an integer, then toward zero to a multiple of n.
i128 trunc_to_increment(double x, int64_t n) {
  // Signed division drops the fraction, so with n = 3 both 7 and -7 move toward zero, to 6 and -6.
  // The callers pass n of at least 1.
  i128 xi = saturating_i128_from_double(x);
  return xi / n * n;
}

// Adds the date part only, keeps the start's time of day and reads the result as UTC. None when
// the date addition fails.
std::optional<i128> epoch_after(const IsoDateTime& start, const DateDuration& d) {
  auto date = calendar_date_add(start.date, d, TemporalOverflow::constrain);
  if (!date) return std::nullopt;
  return get_utc_epoch_ns(IsoDateTime{*date, start.time});
}

}  // namespace

// Rounds the magnitude and puts the sign back, with the mode translated for that sign first. With
// divisor 100 and ties away from zero, -150 has q = 1 and r = 50, goes up to 2 and gives -200. The
// oddness of q settles ties to even. None for a zero divisor or a result beyond the time-duration
// limit.
std::optional<i128> round_time_duration_to_increment(i128 t, i128 divisor, RoundingMode mode) {
  const u128 d = magnitude(divisor);
  if (d == 0) return std::nullopt;
  const u128 a = magnitude(t);
  u128 q = a / d;
  const u128 r = a % d;
  if (rounds_up(get_unsigned_rounding_mode(mode, t < 0), r, d, (q & 1) != 0)) ++q;
  u128 result;
  if (__builtin_mul_overflow(q, d, &result)) return std::nullopt;
  // This bound also guarantees that the cast to signed below keeps the value.
  if (result > static_cast<u128>(kMaxTimeDuration)) return std::nullopt;
  const i128 value = static_cast<i128>(result);
  return t < 0 ? -value : value;
}

std::optional<i128> round_time_duration(i128 t, int64_t increment, Unit unit, RoundingMode mode) {
  return round_time_duration_to_increment(t, unit_divisor(increment, unit), mode);
}

// Rounds along the time line rather than by magnitude: the floored quotient leaves a remainder
// that is never negative, and the mode is read as for a positive number. With a step of 100, -150
// has q = -2 and r = 50, so rounding up gives -100, the later instant.
i128 round_temporal_instant(i128 ns, int64_t increment, Unit unit, RoundingMode mode) {
  const i128 d = unit_divisor(increment, unit);
  i128 q = floor_div(ns, d);
  const i128 r = floor_mod(ns, d);
  if (rounds_up(get_unsigned_rounding_mode(mode, false), static_cast<u128>(r), static_cast<u128>(d),
                (q & 1) != 0)) {
    ++q;
  }
  return saturating_mul(q, d);
}

// The date part outranks the time part. A zero duration counts as 1, so a step multiplied by this
// sign is never zero.
int internal_duration_sign(const InternalDuration& d) {
  for (double v : {d.date.years, d.date.months, d.date.weeks, d.date.days}) {
    if (v < 0) return -1;
    if (v > 0) return 1;
  }
  return d.time < 0 ? -1 : 1;
}

// Builds the two candidates for the rounded duration, a multiple of the increment and the next one
// away from zero, with the epoch time of each. Units above the rounded one are kept and those
// below dropped. For 7 months and increment 3 the candidates are 6 and 9 months, for -7 they are
// -6 and -9. A shift moves a year or month window one step further.
std::optional<NudgeWindow> compute_nudge_window(int sign, const DateDuration& date, i128 origin,
                                                const IsoDateTime& start, int64_t increment,
                                                Unit unit, bool shift) {
  const int64_t n = increment < 1 ? 1 : increment;
  const i128 step = static_cast<i128>(n) * sign;
  NudgeWindow w;
  switch (unit) {
    case Unit::year:
      w.r1 = saturating_add(trunc_to_increment(date.years, n), shift ? step : 0);
      w.start_duration = {to_double(w.r1), 0, 0, 0};
      w.end_duration = {to_double(saturating_add(w.r1, step)), 0, 0, 0};
      break;
    case Unit::month:
      w.r1 = saturating_add(trunc_to_increment(date.months, n), shift ? step : 0);
      w.start_duration = {date.years, to_double(w.r1), 0, 0};
      w.end_duration = {date.years, to_double(saturating_add(w.r1, step)), 0, 0};
      break;
    case Unit::week: {
      // Leftover days are first turned into whole weeks, counted from the date the years and
      // months lead to. One week and 17 days make 3 weeks, so increment 2 gives the candidates 2
      // and 4.
      auto weeks_start = calendar_date_add(start.date, DateDuration{date.years, date.months, 0, 0},
                                           TemporalOverflow::constrain);
      if (!weeks_start) return std::nullopt;
      IsoDate weeks_end = add_days_to_iso_date(*weeks_start, saturating_i64_from_double(date.days));
      double w_extra = calendar_date_until(*weeks_start, weeks_end, Unit::week).weeks;
      w.r1 = trunc_to_increment(date.weeks + w_extra, n);
      w.start_duration = {date.years, date.months, to_double(w.r1), 0};
      w.end_duration = {date.years, date.months, to_double(saturating_add(w.r1, step)), 0};
      break;
    }
    default:
      return std::nullopt;
  }
  // Both ends must be valid durations before dates are built from them: a year count of 4294967295
  // is allowed as a start, but its end one year on is refused.
  if (!is_valid_duration(as_record(w.start_duration)) ||
      !is_valid_duration(as_record(w.end_duration))) {
    return std::nullopt;
  }
  // The window starts at the origin only when its start duration is zero. With r1 = 0 but a
  // larger unit left in the start duration (a year and no months, rounding to months), the
  // start lies that larger unit away from the origin.
  if (w.start_duration == DateDuration{}) {
    w.start_epoch_ns = origin;
  } else {
    auto s = epoch_after(start, w.start_duration);
    if (!s) return std::nullopt;
    w.start_epoch_ns = *s;
  }
  auto e = epoch_after(start, w.end_duration);
  if (!e) return std::nullopt;
  w.end_epoch_ns = *e;
  return w;
}

// Chooses between the window's ends by how far the destination lies between them. From 1 January
// to 15 February 2021 in months, the window runs from 1 February to 1 March, so num is 14 days and
// den 28: exactly half, and a total of 1.5.
std::optional<NudgeResult> nudge_to_calendar_unit(int sign, const DateDuration& date, i128 origin,
                                                  const IsoDateTime& start, i128 dest,
                                                  int64_t increment, Unit unit, RoundingMode mode) {
  const int64_t n = increment < 1 ? 1 : increment;
  auto window = compute_nudge_window(sign, date, origin, start, n, unit, false);
  if (!window) return std::nullopt;
  bool expanded = false;
  // For a negative sign the window runs backwards in time, its end being the earlier instant, so
  // the comparisons swap.
  bool outside = sign == 1 ? (dest < window->start_epoch_ns || dest > window->end_epoch_ns)
                           : (dest < window->end_epoch_ns || dest > window->start_epoch_ns);
  if (outside) {
    window = compute_nudge_window(sign, date, origin, start, n, unit, true);
    if (!window) return std::nullopt;
    expanded = true;
  }
  const u128 num = abs_diff(dest, window->start_epoch_ns);
  const u128 den = abs_diff(window->end_epoch_ns, window->start_epoch_ns);
  bool take_end;
  // An exact hit on either end is settled before the mode is consulted: truncation must not pull
  // back a destination on the end, nor expansion push on one on the start. Testing the end first
  // also sends a window of zero length there.
  if (num == den) {
    take_end = true;
  } else if (num == 0) {
    take_end = false;
  } else {
    switch (get_unsigned_rounding_mode(mode, sign < 0)) {
      case UnsignedRoundingMode::zero:
        take_end = false;
        break;
      case UnsignedRoundingMode::infinity:
        take_end = true;
        break;
      default: {
        int half = compare_twice(num, den);
        if (half != 0) {
          take_end = half > 0;
        } else {
          UnsignedRoundingMode um = get_unsigned_rounding_mode(mode, sign < 0);
          // Under half_even the start is kept if its multiple is even. In the February example r1
          // = 1 is odd, so the tie goes to 2 months.
          take_end = um == UnsignedRoundingMode::half_infinity ||
                     (um == UnsignedRoundingMode::half_even &&
                      (magnitude(window->r1) / static_cast<u128>(n)) % 2 == 1);
        }
      }
    }
  }
  NudgeResult result;
  if (take_end) expanded = true;
  result.expanded = expanded;
  result.duration = InternalDuration{take_end ? window->end_duration : window->start_duration, 0};
  result.nudged_epoch_ns = take_end ? window->end_epoch_ns : window->start_epoch_ns;
  // The total uses the position before rounding, so the mode does not affect it. The sign makes
  // the fraction extend a negative r1: -1 with half a step gives -1.5.
  const double progress = den == 0 ? 1.0 : magnitude_to_double(num) / magnitude_to_double(den);
  result.total = to_double(window->r1) + sign * (static_cast<double>(n) * progress);
  return result;
}

// Treats days as 24 hours and rounds them together with the time. For 1 day 23:40 rounded half up
// to hours, 47:40 becomes 48:00. With a date unit as largest this comes back as 2 days and no
// time, otherwise as 48 hours of time.
std::optional<NudgeResult> nudge_to_day_or_time(const InternalDuration& d, i128 dest, Unit largest,
                                                int64_t increment, Unit smallest,
                                                RoundingMode mode) {
  auto t = add_24h_days_to_time_duration(d.time, d.date.days);
  if (!t) return std::nullopt;
  auto rounded = round_time_duration(*t, increment, smallest, mode);
  if (!rounded) return std::nullopt;
  auto diff = checked_sub(*rounded, *t);
  if (!diff || !time_duration_in_range(*diff)) return std::nullopt;
  NudgeResult result;
  // The destination moves by just what rounding added or removed, 20 minutes in that example, so
  // bubbling can compare it with calendar dates.
  result.nudged_epoch_ns = saturating_add(dest, *diff);
  const i128 whole_days = *t / kNsPerDay;
  const i128 rounded_days = *rounded / kNsPerDay;
  // Expanded means the whole-day count moved in the duration's own direction, as from 1 to 2 here;
  // only then can a larger unit have been filled.
  result.expanded = sign_of(rounded_days - whole_days) == sign_of(*t);
  i128 days = 0;
  i128 remainder = *rounded;
  if (largest.is_date()) {
    days = rounded_days;
    remainder = *rounded - rounded_days * kNsPerDay;
  }
  DateDuration date{d.date.years, d.date.months, d.date.weeks, to_double(days)};
  if (!is_valid_duration(as_record(date))) return std::nullopt;
  result.duration = InternalDuration{date, remainder};
  return result;
}

// Carries a filled unit upwards, from the unit just above smallest to largest. Each candidate adds
// one to its unit and clears those below; it replaces the duration if the nudged time has reached
// its end. One year and 12 months thus become 2 years.
std::optional<InternalDuration> bubble_relative_duration(int sign, const InternalDuration& d,
                                                         i128 nudged_epoch_ns,
                                                         const IsoDateTime& start, Unit largest,
                                                         Unit smallest) {
  InternalDuration current = d;
  if (smallest <= largest) return current;
  for (int u = smallest.ordinal() - 1; u >= largest.ordinal(); --u) {
    const Unit unit = static_cast<Unit::Value>(u);
    // Weeks appear in the result only when asked for as the largest unit; otherwise days carry
    // straight into months.
    if (unit == Unit::week && largest != Unit::week) continue;
    DateDuration candidate;
    switch (unit) {
      case Unit::year:
        candidate = {current.date.years + sign, 0, 0, 0};
        break;
      case Unit::month:
        candidate = {current.date.years, current.date.months + sign, 0, 0};
        break;
      case Unit::week:
        candidate = {current.date.years, current.date.months, current.date.weeks + sign, 0};
        break;
      default:
        continue;  // day is the start unit at the least; never a candidate
    }
    if (!is_valid_duration(as_record(candidate))) return std::nullopt;
    auto end = epoch_after(start, candidate);
    if (!end) return std::nullopt;
    const int beyond = (nudged_epoch_ns > *end) - (nudged_epoch_ns < *end);
    // Still short of this unit's end, so the carry stops here. Landing exactly on the end gives 0
    // and does carry.
    if (beyond == -sign) break;
    current = InternalDuration{candidate, 0};
  }
  return current;
}

std::optional<InternalDuration> round_relative_duration(const InternalDuration& d, i128 origin,
                                                        i128 dest, const IsoDateTime& start,
                                                        Unit largest, int64_t increment,
                                                        Unit smallest, RoundingMode mode) {
  const int sign = internal_duration_sign(d);
  std::optional<NudgeResult> nudged;
  if (smallest.is_calendar()) {
    nudged = nudge_to_calendar_unit(sign, d.date, origin, start, dest, increment, smallest, mode);
  } else {
    nudged = nudge_to_day_or_time(d, dest, largest, increment, smallest, mode);
  }
  if (!nudged) return std::nullopt;
  // Results in weeks are not carried into months or years. For time units the carry starts from
  // day, since the nudge has already moved full days out of the time.
  if (nudged->expanded && smallest != Unit::week) {
    return bubble_relative_duration(sign, nudged->duration, nudged->nudged_epoch_ns, start, largest,
                                    larger_of_two_units(smallest, Unit::day));
  }
  return nudged->duration;
}

std::optional<InternalDuration> difference_plain_date_time_with_rounding(
    const IsoDateTime& one, const IsoDateTime& two, Unit largest, int64_t increment, Unit smallest,
    RoundingMode mode) {
  // Equal inputs return before the limits are checked, and no rounding sees a zero difference.
  if (one == two) return InternalDuration{};
  if (!iso_date_time_within_limits(one) || !iso_date_time_within_limits(two)) return std::nullopt;
  InternalDuration diff = difference_iso_date_time(one, two, largest);
  if (smallest == Unit::nanosecond && increment == 1) return diff;
  return round_relative_duration(diff, get_utc_epoch_ns(one), get_utc_epoch_ns(two), one, largest,
                                 increment, smallest, mode);
}

std::optional<double> difference_plain_date_time_with_total(const IsoDateTime& one,
                                                            const IsoDateTime& two, Unit unit) {
  if (one == two) return 0.0;
  if (!iso_date_time_within_limits(one) || !iso_date_time_within_limits(two)) return std::nullopt;
  InternalDuration diff = difference_iso_date_time(one, two, unit);
  if (unit == Unit::nanosecond) return to_double(diff.time);
  if (unit.is_calendar()) {
    auto nudged =
        nudge_to_calendar_unit(internal_duration_sign(diff), diff.date, get_utc_epoch_ns(one), one,
                               get_utc_epoch_ns(two), 1, unit, RoundingMode::trunc);
    // Only the total of the nudge is read, so the truncation mode passed above has no influence on
    // the answer.
    if (!nudged) return std::nullopt;
    return nudged->total;
  }
  auto t = add_24h_days_to_time_duration(diff.time, diff.date.days);
  if (!t) return std::nullopt;
  return total_time_duration(*t, unit);
}

// Splits the time part into days and a time of day, and gives midnight of the start date paired
// with the target. The date part's own days are not read, so they must already be folded into the
// time. Flooring keeps the time of day from going negative: -1 hour is day -1 at 23:00.
std::optional<std::pair<IsoDateTime, IsoDateTime>> relative_target_date_time(
    const IsoDate& relative_to, const InternalDuration& d) {
  const i128 days = floor_div(d.time, kNsPerDay);
  const int64_t tod = static_cast<int64_t>(floor_mod(d.time, kNsPerDay));
  DateDuration date{d.date.years, d.date.months, d.date.weeks, to_double(days)};
  if (!is_valid_duration(as_record(date))) return std::nullopt;
  auto added = calendar_date_add(relative_to, date, TemporalOverflow::constrain);
  if (!added) return std::nullopt;
  return std::pair{IsoDateTime{relative_to, IsoTime{}},
                   IsoDateTime{*added, time_from_ns_of_day(tod)}};
}

}  // namespace fenk_js_engine::temporal
