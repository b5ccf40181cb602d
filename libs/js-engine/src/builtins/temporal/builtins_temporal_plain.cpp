// The methods of the Plain types and Duration: from, compare, equals, with, add and
// subtract, round, the conversions between the types, and Duration's negated and abs.

#include <cmath>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/temporal/temporal_support.h"
#include "temporal/calendar.h"
#include "temporal/duration.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::interpreter {

namespace {

using temporal::TemporalOverflow;

// Narrows in two saturating steps, because casting an out-of-range double to an integer is
// undefined in C++. A year of 1e20 becomes the largest 64-bit value and then 2147483647, so it
// stays huge and does not wrap to a plausible year.
int32_t year_of(double y) { return saturating_i32(saturating_i64_from_double(y)); }

// Reduces a comparison result to -1, 0 or 1, the values a compare method returns: 5 gives 1 - 0 =
// 1, and -3 gives 0 - 1 = -1.
int sign3(int c) { return (c > 0) - (c < 0); }

// Compares the nanoseconds since midnight through two flags and not by subtraction, as a
// difference of up to 8.64e13 does not fit in an int. 10:00 against 09:00 gives 1 - 0 = 1.
int compare_time(const IsoTime& a, const IsoTime& b) {
  return sign3(static_cast<int>(temporal::time_of_day_ns(a) > temporal::time_of_day_ns(b)) -
               static_cast<int>(temporal::time_of_day_ns(a) < temporal::time_of_day_ns(b)));
}

// The time fields of a duration as exact nanoseconds, each field saturated first.
i128 duration_time_ns(const DurationRecord& d, bool with_days) {
  // The sum is 128 bits wide and each step saturates, so huge fields end at the limit and do not
  // wrap round to the opposite sign.
  i128 total = 0;
  auto add = [&](double field, int64_t unit) {
    total = saturating_add(total, saturating_mul(saturating_i128_from_double(field), unit));
  };
  // Days count as exactly 24 hours. One day and two hours give 86.4e12 + 7.2e12 = 93.6e12 ns.
  // Years, months and weeks are not included in either mode, so the callers must deal with them.
  if (with_days) add(d.days, temporal::kNsPerDay);
  add(d.hours, 3'600'000'000'000);
  add(d.minutes, 60'000'000'000);
  add(d.seconds, 1'000'000'000);
  add(d.milliseconds, 1'000'000);
  add(d.microseconds, 1'000);
  add(d.nanoseconds, 1);
  return total;
}

// The type test has to come first, since the text is read only when the value is a string.
bool calendar_string_ok(const JsValue& v) {
  return v.is_string() && temporal::canonicalize_calendar(v.as_string());
}

// Splits the two kinds of failure: a value that is not a string is a TypeError, an unknown
// calendar name a RangeError. Nothing is returned, as the values carry no calendar of their own
// and the calendarId getters answer iso8601.
JsResult<void> with_calendar_argument(const JsValue& v) {
  if (!v.is_string()) return std::unexpected(type_error("calendar must be a string"));
  if (!calendar_string_ok(v)) return std::unexpected(range_error("unknown Temporal calendar"));
  return {};
}

// ---- PlainDate ----

JsResult<JsValue> pd_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The options go into the conversion together with the item, so the overflow choice is applied
  // while the date is being built.
  return in.create_temporal_date(TRY(coerce_to_temporal_date(in, arg(args, 0), arg(args, 1))));
}

// A static method, so the receiver is ignored. The first argument is converted completely before
// the second, and if both are bad the error of the first one is reported.
JsResult<JsValue> pd_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  IsoDate one = TRY(coerce_to_temporal_date(in, arg(args, 0), JsValue()));
  IsoDate two = TRY(coerce_to_temporal_date(in, arg(args, 1), JsValue()));
  return num(sign3(temporal::compare_iso_date(one, two)));
}

// The other value may be anything that converts to a date, such as a string. One that does not
// convert raises an error and does not count as unequal.
JsResult<JsValue> pd_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  IsoDate other = TRY(coerce_to_temporal_date(in, arg(args, 0), JsValue()));
  return JsValue::boolean(d == other);
}

// Add and subtract share this body: with Negate the duration is turned round first, and the rest
// runs the same way for both.
template <bool Negate>
JsResult<JsValue> pd_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  DurationRecord dur = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Negate) dur = negate_duration(dur);
  // Read after the duration was converted, so a bad duration is reported before a bad overflow
  // option.
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  // Time units count only as whole days, and the division drops the rest towards zero: 36 hours
  // give 1 day and -36 hours give -1. A plain date has no time of day that could take up the
  // remainder.
  i128 days = duration_time_ns(dur, true) / temporal::kNsPerDay;
  // Years, months and weeks are passed on unconverted because their length depends on the date
  // they start from. The overflow choice matters when the target month is too short for the day.
  auto result = temporal::calendar_date_add(
      d, temporal::DateDuration{dur.years, dur.months, dur.weeks, num_of(days)}, overflow);
  if (!result) {
    return std::unexpected(
        range_error("Temporal.PlainDate arithmetic is outside the representable range"));
  }
  return in.create_temporal_date(*result);
}

JsResult<JsValue> pd_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  const JsValue& fields = arg(args, 0);
  TRY(check_with_fields(in, fields));
  CalendarFields f = TRY(prepare_calendar_fields(in, fields, kDateFields));
  // An object without any known field is refused here, before the options are read, so that a
  // misspelt name does not quietly give back an unchanged date.
  if (!f.year && !f.month && !f.month_code && !f.day) {
    return std::unexpected(type_error("with() requires at least one recognized field"));
  }
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  int32_t year = f.year ? year_of(*f.year) : d.year;
  // The day stays at 64 bits and saturates, so a very large number reaches the range check as a
  // large number.
  int64_t day = f.day ? saturating_i64_from_double(*f.day) : d.day;
  int32_t month = d.month;
  // The old month is kept when neither form was given. Otherwise both forms go to one helper, so
  // that month and monthCode are settled together.
  if (f.month || f.month_code) month = TRY(resolve_iso_month(f.month, f.month_code));
  // Fields are merged first and checked as a whole. 2024-01-31 with month 2 becomes 2024-02-31,
  // which constrain turns into 2024-02-29, while reject leaves the result empty and leads to the
  // RangeError below.
  auto r = temporal::regulate_iso_date(year, month, day, overflow);
  if (!r) return std::unexpected(range_error("invalid ISO date"));
  return in.create_temporal_date(*r);
}

// The argument is checked although it cannot change the result, which is a new object with the
// same date.
JsResult<JsValue> pd_with_calendar(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  TRY(with_calendar_argument(arg(args, 0)));
  return in.create_temporal_date(d);
}

JsResult<JsValue> pd_to_plain_date_time(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  // Stays at its default, midnight, when no time is given. args[0] is read only after arg has
  // shown something other than undefined there.
  IsoTime t;
  if (!arg(args, 0).is_undefined()) t = TRY(coerce_to_temporal_time(in, args[0], JsValue()));
  return in.create_temporal_date_time(IsoDateTime{d, t});
}

// Turns a wall-clock time into an exact one by subtracting the zone's offset: 12:00 at +02:00 is
// 10:00 UTC. One subtraction is enough, as the offset depends on the zone alone and not on the
// moment.
JsResult<JsValue> zoned_from_local(Interpreter& in, const IsoDateTime& local,
                                   const TimeZoneSlot& zone) {
  i128 ns = temporal::get_utc_epoch_ns(local) - temporal::time_zone_offset_ns(zone);
  // The check must follow the subtraction, as the offset can push a local time near the limit out
  // of the range of exact times.
  TRY(range_check_epoch(ns));
  return in.create_temporal_zoned_date_time(ns, zone);
}

// Accepts a zone directly or an object with timeZone and an optional plainTime. Without a
// plainTime the result starts from midnight in that zone.
JsResult<JsValue> pd_to_zoned_date_time(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  const JsValue& item = arg(args, 0);
  TimeZoneSlot zone;
  IsoTime time;
  if (item.is_object()) {
    JsValue tz = TRY(in.get_property(item, "timeZone"));
    if (tz.is_undefined()) {
      // An object without a timeZone property is itself offered as the zone, and its plainTime is
      // not read in that case.
      zone = TRY(to_temporal_time_zone_slot(in, item));
    } else {
      zone = TRY(to_temporal_time_zone_slot(in, tz));
      JsValue pt = TRY(in.get_property(item, "plainTime"));
      if (!pt.is_undefined()) time = TRY(coerce_to_temporal_time(in, pt, JsValue()));
    }
  } else {
    zone = TRY(to_temporal_time_zone_slot(in, item));
  }
  return zoned_from_local(in, IsoDateTime{d, time}, zone);
}

// ---- PlainTime ----

JsResult<JsValue> pt_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return in.create_temporal_time(TRY(coerce_to_temporal_time(in, arg(args, 0), arg(args, 1))));
}

// Both arguments are converted, so strings and time-like objects can be compared as well as
// PlainTime values.
JsResult<JsValue> pt_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  IsoTime one = TRY(coerce_to_temporal_time(in, arg(args, 0), JsValue()));
  IsoTime two = TRY(coerce_to_temporal_time(in, arg(args, 1), JsValue()));
  return num(compare_time(one, two));
}

JsResult<JsValue> pt_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoTime t = TRY(require_plain_time(in, self));
  IsoTime other = TRY(coerce_to_temporal_time(in, arg(args, 0), JsValue()));
  return JsValue::boolean(t == other);
}

// Adds on a clock face that wraps at midnight. The date units of the duration, days included, are
// left out, since whole days bring the clock back to the same time.
template <bool Negate>
JsResult<JsValue> pt_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoTime t = TRY(require_plain_time(in, self));
  DurationRecord dur = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Negate) dur = negate_duration(dur);
  i128 sum = saturating_add(temporal::time_of_day_ns(t), duration_time_ns(dur, false));
  // The floored remainder is never negative, as a time of day must be: 23:00 plus 2 hours is 25 h
  // and gives 01:00, and 01:00 minus 2 hours is -1 h and gives 23:00.
  i128 ns = floor_mod(sum, temporal::kNsPerDay);
  return in.create_temporal_time(temporal::time_from_ns_of_day(static_cast<int64_t>(ns)));
}

// The rounding request of PlainTime and PlainDateTime round().
struct RoundTo {
  // These defaults are what the string form of round() gets: an increment of 1 and half_expand.
  Unit unit = Unit::nanosecond;
  int64_t increment = 1;
  temporal::RoundingMode mode = temporal::RoundingMode::half_expand;
};

// Accepts a unit name or an options object. For an object, the increment, the mode and the unit
// are read in that order, which getters on the object can observe. day_allowed is true for
// PlainDateTime, where a day can be rounded to.
JsResult<RoundTo> read_round_to(Interpreter& in, const JsValue& round_to, bool day_allowed) {
  RoundTo r;
  JsValue name;
  if (round_to.is_undefined()) {
    // Calling round() with nothing is a TypeError, while an options object that lacks the unit is
    // a RangeError below.
    return std::unexpected(type_error("round() requires a smallestUnit or options"));
  } else if (round_to.is_string()) {
    name = round_to;
  } else if (round_to.is_object()) {
    r.increment = TRY(read_rounding_increment_option(in, round_to));
    r.mode = TRY(get_rounding_mode_option(in, round_to, temporal::RoundingMode::half_expand));
    JsValue v = TRY(in.get_property(round_to, "smallestUnit"));
    if (v.is_undefined()) return std::unexpected(range_error("round() requires a smallestUnit"));
    name = TRY(in.coerce_to_string(v));
  } else {
    return std::unexpected(type_error("round() argument must be a string or an options object"));
  }
  auto unit = Unit::from_name(name.as_string());
  if (!unit) return std::unexpected(range_error("invalid smallestUnit"));
  r.unit = *unit;
  if (day_allowed) {
    // Units longer than a day have no fixed length to round to and are refused. The day itself
    // passes to the next check.
    if (unit->is_calendar()) {
      return std::unexpected(range_error("smallestUnit must be a time unit or day"));
    }
    if (*unit == Unit::day) {
      // A day accepts no increment but 1 and returns early, because the table of maximums below
      // has no entry for it.
      if (r.increment != 1)
        return std::unexpected(range_error("a day rounding increment must be 1"));
      return r;
    }
  } else if (unit->is_date()) {
    return std::unexpected(range_error("smallestUnit must be a time unit"));
  }
  // The maximum is how many of the unit make up the next larger one: 24 hours, 60 minutes or
  // seconds, and 1000 for the three sub-second units.
  int64_t max = *unit == Unit::hour                                ? 24
                : (*unit == Unit::minute || *unit == Unit::second) ? 60
                                                                   : 1000;
  // The increment must divide the maximum and stay below it. For minutes 15 is accepted (60 % 15 =
  // 0), 7 is refused (60 % 7 = 4), and 60 is refused because it amounts to a whole hour. The
  // remainder needs a nonzero increment.
  if (r.increment >= max || max % r.increment != 0) {
    return std::unexpected(range_error("roundingIncrement must evenly divide the unit maximum"));
  }
  return r;
}

JsResult<JsValue> pt_round(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoTime t = TRY(require_plain_time(in, self));
  RoundTo r = TRY(read_round_to(in, arg(args, 0), false));
  // Rounding up can pass midnight, and the day this carries is dropped: 23:59:59.9 rounded to
  // seconds gives 00:00:00.
  return in.create_temporal_time(
      temporal::round_time_with_days(t, r.increment, r.unit, r.mode).time);
}

JsResult<JsValue> pt_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoTime t = TRY(require_plain_time(in, self));
  const JsValue& fields = arg(args, 0);
  TRY(check_with_fields(in, fields));
  // Set by read_time_fields once it meets a known field, which tells an empty request apart from
  // one whose fields happen to equal the current ones.
  bool seen = false;
  TimeFields f = TRY(read_time_fields(in, fields, seen));
  if (!seen)
    return std::unexpected(type_error("with() requires at least one recognized time field"));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  // Takes the new value when there is one and the current field otherwise. The result is 64 bits
  // wide, so a large number still looks out of range to regulate_time.
  auto pick = [](const std::optional<double>& v, int64_t base) {
    return v ? saturating_i64_from_double(*v) : base;
  };
  // The overflow choice settles fields out of range: a minute of 75 becomes 59 with constrain, and
  // with reject it leaves the result empty, which is reported below.
  auto r = temporal::regulate_time(pick(f.hour, t.hour), pick(f.minute, t.minute),
                                   pick(f.second, t.second), pick(f.millisecond, t.millisecond),
                                   pick(f.microsecond, t.microsecond),
                                   pick(f.nanosecond, t.nanosecond), overflow);
  if (!r) return std::unexpected(range_error("invalid time"));
  return in.create_temporal_time(*r);
}

// ---- PlainDateTime ----

JsResult<JsValue> pdt_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // As in the other from methods, item and options are converted in one go, so a failure leaves no
  // half-built object.
  return in.create_temporal_date_time(
      TRY(coerce_to_temporal_date_time(in, arg(args, 0), arg(args, 1))));
}

JsResult<JsValue> pdt_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  IsoDateTime one = TRY(coerce_to_temporal_date_time(in, arg(args, 0), JsValue()));
  IsoDateTime two = TRY(coerce_to_temporal_date_time(in, arg(args, 1), JsValue()));
  // The helper orders by date and then by time, and sign3 brings its result down to -1, 0 or 1.
  return num(sign3(temporal::compare_iso_date_time(one, two)));
}

JsResult<JsValue> pdt_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  IsoDateTime other = TRY(coerce_to_temporal_date_time(in, arg(args, 0), JsValue()));
  return JsValue::boolean(dt == other);
}

// Works in two parts: the time units and days are added to the time of day as nanoseconds, and the
// whole days that come out are added to the date together with years, months and weeks.
template <bool Negate>
JsResult<JsValue> pdt_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  DurationRecord dur = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Negate) dur = negate_duration(dur);
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  i128 sum = saturating_add(temporal::time_of_day_ns(dt.time), duration_time_ns(dur, true));
  // Floor division keeps the rest between 0 and one day. 01:00 minus 2 hours is -1 h, which gives
  // -1 day and a rest of 23 h. Division towards zero would leave a negative time of day.
  i128 days = floor_div(sum, temporal::kNsPerDay);
  i128 rest = sum - days * temporal::kNsPerDay;
  // The day count already holds both the days of the duration and the carry from the time, so
  // dur.days must not be added again.
  auto date = temporal::calendar_date_add(
      dt.date, temporal::DateDuration{dur.years, dur.months, dur.weeks, num_of(days)}, overflow);
  if (!date) {
    return std::unexpected(
        range_error("Temporal.PlainDateTime arithmetic is outside the representable range"));
  }
  return in.create_temporal_date_time(
      IsoDateTime{*date, temporal::time_from_ns_of_day(static_cast<int64_t>(rest))});
}

JsResult<JsValue> pdt_round(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  RoundTo r = TRY(read_round_to(in, arg(args, 0), true));
  // Rounding to single nanoseconds changes nothing, so the value is copied without going through
  // the rounding code.
  if (r.unit == Unit::nanosecond && r.increment == 1) return in.create_temporal_date_time(dt);
  // Unlike the PlainTime version, a carry past midnight is kept and moves the date on by a day.
  return in.create_temporal_date_time(
      temporal::round_iso_date_time(dt, r.increment, r.unit, r.mode));
}

JsResult<JsValue> pdt_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  const JsValue& fields = arg(args, 0);
  TRY(check_with_fields(in, fields));
  CalendarFields f = TRY(prepare_calendar_fields(in, fields, kDateTimeFields));
  // A single known field is enough, from the date or from the time. The check comes before the
  // options are read.
  if (!f.any()) return std::unexpected(type_error("with() requires at least one recognized field"));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  int32_t year = f.year ? year_of(*f.year) : dt.date.year;
  int64_t day = f.day ? saturating_i64_from_double(*f.day) : dt.date.day;
  int32_t month = dt.date.month;
  if (f.month || f.month_code) month = TRY(resolve_iso_month(f.month, f.month_code));
  // Date and time are regulated separately under the same overflow choice. The date goes first, so
  // its error is the one reported when both are invalid.
  auto date = temporal::regulate_iso_date(year, month, day, overflow);
  if (!date) return std::unexpected(range_error("invalid ISO date"));
  auto pick = [](const std::optional<double>& v, int64_t base) {
    return v ? saturating_i64_from_double(*v) : base;
  };
  const IsoTime& t = dt.time;
  auto time = temporal::regulate_time(pick(f.hour, t.hour), pick(f.minute, t.minute),
                                      pick(f.second, t.second), pick(f.millisecond, t.millisecond),
                                      pick(f.microsecond, t.microsecond),
                                      pick(f.nanosecond, t.nanosecond), overflow);
  if (!time) return std::unexpected(range_error("invalid time"));
  return in.create_temporal_date_time(IsoDateTime{*date, *time});
}

JsResult<JsValue> pdt_with_plain_time(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  // Without an argument the time is reset to midnight and not kept, as the default IsoTime
  // replaces the old one.
  IsoTime t;
  if (!arg(args, 0).is_undefined()) t = TRY(coerce_to_temporal_time(in, args[0], JsValue()));
  return in.create_temporal_date_time(IsoDateTime{dt.date, t});
}

JsResult<JsValue> pdt_with_calendar(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  TRY(with_calendar_argument(arg(args, 0)));
  return in.create_temporal_date_time(dt);
}

JsResult<JsValue> pdt_to_plain_date(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The time is simply dropped. There is no rounding, so 23:59 stays on the same date.
  return in.create_temporal_date(TRY(require_plain_date_time(in, self)).date);
}

JsResult<JsValue> pdt_to_plain_time(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return in.create_temporal_time(TRY(require_plain_date_time(in, self)).time);
}

JsResult<JsValue> pdt_to_zoned_date_time(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  TimeZoneSlot zone = TRY(to_temporal_time_zone_slot(in, arg(args, 0)));
  // The option is read and checked, and its value is then discarded. With one fixed offset per
  // zone, no local time is skipped or repeated, so there is nothing to choose between. The call
  // still has to stay, as it rejects invalid values.
  TRY(get_temporal_disambiguation(in, arg(args, 1)));
  return zoned_from_local(in, dt, zone);
}

// ---- PlainYearMonth ----

JsResult<JsValue> pym_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return in.create_temporal_year_month(
      TRY(coerce_to_temporal_year_month(in, arg(args, 0), arg(args, 1))));
}

// The comparison takes complete dates, so the reference day held in each record counts as well as
// year and month.
JsResult<JsValue> pym_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  IsoDate one = TRY(coerce_to_temporal_year_month(in, arg(args, 0), JsValue()));
  IsoDate two = TRY(coerce_to_temporal_year_month(in, arg(args, 1), JsValue()));
  return num(sign3(temporal::compare_iso_date(one, two)));
}

JsResult<JsValue> pym_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_year_month(in, self));
  IsoDate other = TRY(coerce_to_temporal_year_month(in, arg(args, 0), JsValue()));
  return JsValue::boolean(d == other);
}

// Moves by whole months only. The sum is worked out on the first of the month, so the length of
// the month never matters.
template <bool Negate>
JsResult<JsValue> pym_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_year_month(in, self));
  DurationRecord dur = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Negate) dur = negate_duration(dur);
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  // Smaller units are refused when they are not zero, as it would be unclear which day they count
  // from. Zero values pass, and the check runs after the overflow option was read.
  if (dur.weeks != 0 || dur.days != 0 || dur.hours != 0 || dur.minutes != 0 || dur.seconds != 0 ||
      dur.milliseconds != 0 || dur.microseconds != 0 || dur.nanoseconds != 0) {
    return std::unexpected(
        range_error("Temporal.PlainYearMonth arithmetic only supports years and months"));
  }
  // Day 1 exists in every month, so no clamping can occur: 2024-01 plus 13 months lands on
  // 2025-02-01.
  auto r = temporal::calendar_date_add(
      IsoDate{d.year, d.month, 1}, temporal::DateDuration{dur.years, dur.months, 0, 0}, overflow);
  if (!r) return std::unexpected(range_error("Temporal.PlainYearMonth arithmetic is out of range"));
  // The day is set to 1 again, so that equals and compare see the same reference day in all
  // results of this method.
  return in.create_temporal_year_month(IsoDate{r->year, r->month, 1});
}

JsResult<JsValue> pym_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_year_month(in, self));
  const JsValue& fields = arg(args, 0);
  TRY(check_with_fields(in, fields));
  CalendarFields f = TRY(prepare_calendar_fields(in, fields, kYearMonthFields));
  // A day is not accepted as a field here, so an object that has nothing but a day is refused as
  // empty.
  if (!f.year && !f.month && !f.month_code) {
    return std::unexpected(type_error("with() requires at least one of year, month, or monthCode"));
  }
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  int32_t year = f.year ? year_of(*f.year) : d.year;
  int32_t month = d.month;
  if (f.month || f.month_code) month = TRY(resolve_iso_month(f.month, f.month_code));
  // With the day fixed at 1, the month is what the overflow choice acts on: 13 becomes 12 with
  // constrain and is an error with reject.
  auto r = temporal::regulate_iso_date(year, month, 1, overflow);
  if (!r) return std::unexpected(range_error("invalid ISO date"));
  return in.create_temporal_year_month(*r);
}

JsResult<JsValue> pym_to_plain_date(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_year_month(in, self));
  const JsValue& item = arg(args, 0);
  if (!item.is_object())
    return std::unexpected(type_error("toPlainDate() requires an object with a day"));
  JsValue v = TRY(in.get_property(item, "day"));
  if (v.is_undefined()) return std::unexpected(type_error("missing required Temporal field: day"));
  double day = TRY(in.coerce_to_positive_integer(v));
  // This method has no overflow option and always constrains, so day 31 for 2023-02 gives
  // 2023-02-28.
  auto r = temporal::regulate_iso_date(d.year, d.month, saturating_i64_from_double(day),
                                       TemporalOverflow::constrain);
  return in.create_temporal_date(*r);
}

// ---- PlainMonthDay ----

JsResult<JsValue> pmd_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return in.create_temporal_month_day(
      TRY(coerce_to_temporal_month_day(in, arg(args, 0), arg(args, 1))));
}

// Year, month and day are all compared. Two equal month-days therefore need the same reference
// year in their records.
JsResult<JsValue> pmd_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_month_day(in, self));
  IsoDate other = TRY(coerce_to_temporal_month_day(in, arg(args, 0), JsValue()));
  return JsValue::boolean(d == other);
}

JsResult<JsValue> pmd_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_month_day(in, self));
  const JsValue& fields = arg(args, 0);
  TRY(check_with_fields(in, fields));
  // The year is read as well, although a month-day does not keep it, because it decides which days
  // are valid below.
  CalendarFields f = TRY(prepare_calendar_fields(in, fields, kDateFields));
  if (!f.year && !f.month && !f.month_code && !f.day) {
    return std::unexpected(
        type_error("with() requires at least one of year, month, monthCode, or day"));
  }
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  int64_t day = f.day ? saturating_i64_from_double(*f.day) : d.day;
  int32_t month = d.month;
  if (f.month || f.month_code) month = TRY(resolve_iso_month(f.month, f.month_code));
  // Without a year the check uses 1972, a leap year, so February 29 stays valid. With a year of
  // 2023 the same day becomes February 28 under constrain and an error under reject.
  auto r = temporal::regulate_iso_date(f.year ? year_of(*f.year) : 1972, month, day, overflow);
  if (!r) return std::unexpected(range_error("invalid ISO date"));
  // The given year has done its work and is replaced by 1972, so that results made with different
  // years still compare as equal.
  return in.create_temporal_month_day(IsoDate{1972, r->month, r->day});
}

JsResult<JsValue> pmd_to_plain_date(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_month_day(in, self));
  const JsValue& item = arg(args, 0);
  if (!item.is_object()) {
    return std::unexpected(type_error("toPlainDate() requires an object with a year"));
  }
  JsValue v = TRY(in.get_property(item, "year"));
  if (v.is_undefined()) return std::unexpected(type_error("missing required Temporal field: year"));
  int32_t year = year_of(TRY(in.coerce_to_integer_with_truncation(v)));
  // February 29 needs no special case: constrain turns it into February 28 when the chosen year is
  // not a leap year.
  auto r = temporal::regulate_iso_date(year, d.month, d.day, TemporalOverflow::constrain);
  return in.create_temporal_date(*r);
}

// ---- Duration ----

JsResult<JsValue> duration_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // Also accepts an existing duration and then gives a new object, so the result is never the
  // object passed in.
  return in.create_temporal_duration(TRY(coerce_to_temporal_duration(in, arg(args, 0))));
}

JsResult<JsValue> duration_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  DurationRecord d = TRY(require_duration(in, self));
  const JsValue& like = arg(args, 0);
  if (!like.is_object())
    return std::unexpected(type_error("with() requires a duration-like object"));
  bool seen = false;
  // The current record goes in as the starting point, so fields that the object does not name keep
  // their values. seen reports whether any known field was there.
  DurationRecord r = TRY(read_duration_bag(in, like, seen, d));
  if (!seen) {
    return std::unexpected(type_error("with() requires at least one recognized duration field"));
  }
  return in.create_temporal_duration(r);
}

// Adds the two durations as exact time and then spreads the sum over units again, up to the
// largest unit that either of them uses.
template <bool Subtract>
JsResult<JsValue> duration_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  DurationRecord one = TRY(require_duration(in, self));
  DurationRecord two = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Subtract) two = negate_duration(two);
  // Caps the units of the result: 50 minutes plus 20 minutes gives 70 minutes and not 1 hour 10,
  // since neither side uses hours.
  Unit largest = temporal::larger_of_two_units(temporal::default_temporal_largest_unit(one),
                                               temporal::default_temporal_largest_unit(two));
  // Years, months and weeks cannot be turned into a time without a starting date, so they are
  // refused before any conversion.
  if (largest.is_calendar()) {
    return std::unexpected(range_error(
        "Temporal.Duration add/subtract: years, months, or weeks require a relativeTo"));
  }
  // Days become 24 hours each, so a day plus 24 hours comes out as 2 days.
  auto a = temporal::to_internal_with_24h_days(one);
  auto b = temporal::to_internal_with_24h_days(two);
  if (!a || !b) return std::unexpected(range_error("Temporal.Duration is out of range"));
  // Two valid durations can still add up to an invalid one, so the sum is checked for overflow of
  // the integer and again for the range of a duration.
  auto sum = checked_add(a->time, b->time);
  if (!sum || !temporal::time_duration_in_range(*sum)) {
    return std::unexpected(range_error("Temporal.Duration sum is out of range"));
  }
  // The date part is empty because the calendar units were refused above. Days come back out of
  // the time sum when largest is the day.
  return in.create_temporal_duration(
      temporal::temporal_duration_from_internal(temporal::DateDuration{}, *sum, largest));
}

JsResult<JsValue> duration_negated(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return in.create_temporal_duration(negate_duration(TRY(require_duration(in, self))));
}

JsResult<JsValue> duration_abs(Interpreter& in, JsValue self, std::span<const JsValue>) {
  DurationRecord d = TRY(require_duration(in, self));
  // The pointers refer to the local copy d, so the duration the method was called on keeps its
  // sign. A new field in DurationRecord would have to be added to this list.
  for (double* f : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds,
                    &d.milliseconds, &d.microseconds, &d.nanoseconds}) {
    *f = std::fabs(*f);
  }
  return in.create_temporal_duration(d);
}

// These are macros so that the prefix and the method name join into one string literal in the
// table.
#define PD "Temporal.PlainDate.prototype."
#define PDT "Temporal.PlainDateTime.prototype."
#define PYM "Temporal.PlainYearMonth.prototype."
#define PMD "Temporal.PlainMonthDay.prototype."
#define PT "Temporal.PlainTime.prototype."
#define DU "Temporal.Duration.prototype."

// Same row layout as the table of getters: name, function, argument count. The add and subtract
// rows differ only in the template argument, where true means the duration is negated first.
constexpr BuiltinNative kPlainBuiltins[] = {
    {"Temporal.PlainDate.from", pd_from, 1},
    {"Temporal.PlainDate.compare", pd_compare, 2},
    {PD "equals", pd_equals, 1},
    {PD "add", pd_add<false>, 1},
    {PD "subtract", pd_add<true>, 1},
    {PD "with", pd_with, 1},
    {PD "withCalendar", pd_with_calendar, 1},
    {PD "toPlainDateTime", pd_to_plain_date_time, 0},
    {PD "toZonedDateTime", pd_to_zoned_date_time, 1},
    {"Temporal.PlainTime.from", pt_from, 1},
    {"Temporal.PlainTime.compare", pt_compare, 2},
    {PT "add", pt_add<false>, 1},
    {PT "subtract", pt_add<true>, 1},
    {PT "round", pt_round, 1},
    {PT "with", pt_with, 1},
    {PT "equals", pt_equals, 1},
    {"Temporal.PlainDateTime.from", pdt_from, 1},
    {"Temporal.PlainDateTime.compare", pdt_compare, 2},
    {PDT "add", pdt_add<false>, 1},
    {PDT "subtract", pdt_add<true>, 1},
    {PDT "round", pdt_round, 1},
    {PDT "with", pdt_with, 1},
    {PDT "withPlainTime", pdt_with_plain_time, 0},
    {PDT "withCalendar", pdt_with_calendar, 1},
    {PDT "equals", pdt_equals, 1},
    {PDT "toPlainDate", pdt_to_plain_date, 0},
    {PDT "toPlainTime", pdt_to_plain_time, 0},
    {PDT "toZonedDateTime", pdt_to_zoned_date_time, 1},
    {"Temporal.PlainYearMonth.from", pym_from, 1},
    {"Temporal.PlainYearMonth.compare", pym_compare, 2},
    {PYM "with", pym_with, 1},
    {PYM "add", pym_add<false>, 1},
    {PYM "subtract", pym_add<true>, 1},
    {PYM "equals", pym_equals, 1},
    {PYM "toPlainDate", pym_to_plain_date, 1},
    {"Temporal.PlainMonthDay.from", pmd_from, 1},
    {PMD "with", pmd_with, 1},
    {PMD "equals", pmd_equals, 1},
    {PMD "toPlainDate", pmd_to_plain_date, 1},
    {"Temporal.Duration.from", duration_from, 1},
    {DU "with", duration_with, 1},
    {DU "add", duration_add<false>, 1},
    {DU "subtract", duration_add<true>, 1},
    {DU "negated", duration_negated, 0},
    {DU "abs", duration_abs, 0},
};

}  // namespace

std::span<const BuiltinNative> temporal_plain_builtins() {
  // The combined table is built on the first call, and C++ runs the initialiser of a local static
  // once even if threads race for it. Being static also keeps the buffer alive behind the returned
  // span.
  static const std::vector<BuiltinNative> all = [] {
    std::vector<BuiltinNative> rows(std::begin(kPlainBuiltins), std::end(kPlainBuiltins));
    // The rows for the exact types and for the difference methods are appended here, so whoever
    // registers this table gets them too and must not register those two again.
    for (auto table : {temporal_exact_builtins(), temporal_difference_builtins()}) {
      rows.insert(rows.end(), table.begin(), table.end());
    }
    return rows;
  }();
  return all;
}

}  // namespace fenk_js_engine::interpreter
