// The since and until methods of the six types that have them, and Duration's round, total
// and compare with their relativeTo option. Each difference is computed from the receiver to
// the other value; since negates the rounding mode first and the result afterwards.

#include "builtins/builtins.h"
#include "builtins/temporal/temporal_support.h"
#include "temporal/calendar.h"
#include "temporal/duration.h"
#include "temporal/rounding.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::interpreter {

namespace {

using temporal::DateDuration;
using temporal::InternalDuration;
using temporal::RoundingMode;

// The options of one difference after defaults and checks. Once get_difference_settings returns,
// smallest is no larger than largest, the increment suits smallest, and mode is already negated
// for since, so users of the struct must not negate it again.
struct DifferenceSettings {
  Unit largest = Unit::day;
  Unit smallest = Unit::nanosecond;
  int64_t increment = 1;
  RoundingMode mode = RoundingMode::trunc;
};

// Rounding a value up equals rounding its negation down and negating the result. If since should
// give 1.5 rounded by ceil, the code holds -1.5, rounds it by floor to -2 and negates that to 2.
RoundingMode negate_rounding_mode(RoundingMode mode) {
  switch (mode) {
    case RoundingMode::ceil:
      return RoundingMode::floor;
    case RoundingMode::floor:
      return RoundingMode::ceil;
    case RoundingMode::half_ceil:
      return RoundingMode::half_floor;
    case RoundingMode::half_floor:
      return RoundingMode::half_ceil;
    // The remaining modes, such as trunc and half_expand, treat both signs alike, so negation
    // leaves them unchanged.
    default:
      return mode;
  }
}

// The largest increment a time unit takes (exclusive); 0 for date units, which take any.
int64_t increment_maximum(Unit unit) {
  switch (unit) {
    case Unit::hour:
      return 24;
    case Unit::minute:
    case Unit::second:
      return 60;
    case Unit::millisecond:
    case Unit::microsecond:
    case Unit::nanosecond:
      return 1000;
    default:
      return 0;
  }
}

JsResult<void> check_increment_below_maximum(Unit unit, int64_t increment) {
  const int64_t max = increment_maximum(unit);
  // For minutes the maximum is 60: an increment of 15 passes, 45 fails because it does not divide
  // 60, and 60 fails because it is not below the maximum. The remainder needs an increment other
  // than zero.
  if (max != 0 && (increment >= max || max % increment != 0)) {
    return std::unexpected(
        range_error("roundingIncrement must evenly divide and be below the smallestUnit maximum"));
  }
  return {};
}

// Reads largestUnit, roundingIncrement, roundingMode and smallestUnit in that order. Script can
// observe the order through getters, so the reads must not be rearranged, and the checks that
// relate one option to another wait until all four are read.
JsResult<DifferenceSettings> get_difference_settings(Interpreter& in, const JsValue& options,
                                                     bool since, UnitGroup group,
                                                     Unit fallback_largest, Unit default_smallest) {
  TRY(check_options_value(options));
  DifferenceSettings s;
  std::optional<Unit> largest = TRY(read_unit_option(in, options, "largestUnit", true, group));
  s.increment = TRY(read_rounding_increment_option(in, options));
  s.mode = TRY(get_rounding_mode_option(in, options, RoundingMode::trunc));
  std::optional<Unit> smallest = TRY(read_unit_option(in, options, "smallestUnit", false, group));
  if (since) s.mode = negate_rounding_mode(s.mode);
  s.smallest = smallest.value_or(default_smallest);
  // The fallback widens to fit the smallest unit. An Instant difference falls back to seconds, but
  // with smallestUnit "hour" the largest unit becomes hour instead of failing the next check.
  s.largest = largest.value_or(temporal::larger_of_two_units(fallback_largest, s.smallest));
  // Units are ordered from the largest down, so "less than" means a bigger unit: smallestUnit
  // "day" with largestUnit "hour" is refused here.
  if (s.smallest < s.largest) {
    return std::unexpected(range_error("largestUnit cannot be smaller than smallestUnit"));
  }
  TRY(check_increment_below_maximum(s.smallest, s.increment));
  return s;
}

// The Duration of a difference computed from the receiver to the other value; since gives
// its negation.
JsResult<JsValue> finish_difference(Interpreter& in, DurationRecord d, bool since) {
  if (since) d = negate_duration(d);
  return in.create_temporal_duration(d);
}

// Instant, PlainTime, and ZonedDateTime with a time largest unit: one nanosecond count.
JsResult<JsValue> difference_of_times(Interpreter& in, i128 t, const DifferenceSettings& s,
                                      bool since, const char* out_of_range) {
  // An empty result means the rounded count left the permitted range; the caller supplies the
  // message so that it names the right type.
  auto rounded = temporal::round_time_duration(t, s.increment, s.smallest, s.mode);
  if (!rounded) return std::unexpected(range_error(out_of_range));
  // The date part is empty, so the whole span is spread over units from s.largest downward: 90
  // minutes becomes 1 hour 30 minutes with hour as largest, or 90 minutes with minute.
  return finish_difference(
      in, temporal::temporal_duration_from_internal(DateDuration{}, *rounded, s.largest), since);
}

// One body serves both methods: Since is fixed at compile time, so each instantiation is a plain
// function that fits the table below. The receiver is checked first, then the other value is
// converted, then the options are read; script can observe that order.
template <bool Since>
JsResult<JsValue> plain_date_difference(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  IsoDate one = TRY(require_plain_date(in, self));
  IsoDate two = TRY(coerce_to_temporal_date(in, arg(args, 0), JsValue()));
  DifferenceSettings s =
      TRY(get_difference_settings(in, arg(args, 1), Since, UnitGroup::date, Unit::day, Unit::day));
  // Comes after the options are read, so that invalid options still fail when both dates are
  // equal.
  if (one == two) return in.create_temporal_duration(DurationRecord{});
  InternalDuration d{temporal::calendar_date_until(one, two, s.largest), 0};
  // The calendar difference is already in whole days, so with smallest unit day and increment 1
  // there is nothing to round.
  if (s.smallest != Unit::day || s.increment != 1) {
    // Years, months and weeks have to be rounded against real calendar positions, so the rounding
    // gets both dates as midnights on the UTC time line plus the starting date itself.
    const IsoDateTime start{one, IsoTime{}};
    auto r = temporal::round_relative_duration(d, temporal::get_utc_epoch_ns(start),
                                               temporal::get_utc_epoch_ns(IsoDateTime{two, {}}),
                                               start, s.largest, s.increment, s.smallest, s.mode);
    if (!r) return std::unexpected(range_error("Temporal.PlainDate difference is out of range"));
    d = *r;
  }
  // The date part already holds its years, months and weeks, so day is enough as the largest unit
  // for the time part.
  return finish_difference(in, temporal::temporal_duration_from_internal(d.date, d.time, Unit::day),
                           Since);
}

template <bool Since>
JsResult<JsValue> plain_time_difference(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  IsoTime one = TRY(require_plain_time(in, self));
  IsoTime two = TRY(coerce_to_temporal_time(in, arg(args, 0), JsValue()));
  DifferenceSettings s = TRY(get_difference_settings(in, arg(args, 1), Since, UnitGroup::time,
                                                     Unit::hour, Unit::nanosecond));
  // Both values lie within one day and the difference does not wrap past midnight: from 23:00
  // until 01:00 is -22 hours, not 2.
  const i128 t = temporal::time_of_day_ns(two) - temporal::time_of_day_ns(one);
  return difference_of_times(in, t, s, Since, "Temporal.PlainTime difference is out of range");
}

// Shared by PlainDateTime and by ZonedDateTime with a date unit as largest. Date and time are
// measured and rounded together, because rounding the time can carry into the days and from there
// into the months.
JsResult<JsValue> date_time_difference(Interpreter& in, const IsoDateTime& one,
                                       const IsoDateTime& two, const DifferenceSettings& s,
                                       bool since, const char* out_of_range) {
  auto d = temporal::difference_plain_date_time_with_rounding(one, two, s.largest, s.increment,
                                                              s.smallest, s.mode);
  if (!d) return std::unexpected(range_error(out_of_range));
  return finish_difference(
      in, temporal::temporal_duration_from_internal(d->date, d->time, s.largest), since);
}

template <bool Since>
JsResult<JsValue> plain_date_time_difference(Interpreter& in, JsValue self,
                                             std::span<const JsValue> args) {
  IsoDateTime one = TRY(require_plain_date_time(in, self));
  IsoDateTime two = TRY(coerce_to_temporal_date_time(in, arg(args, 0), JsValue()));
  DifferenceSettings s = TRY(get_difference_settings(in, arg(args, 1), Since, UnitGroup::datetime,
                                                     Unit::day, Unit::nanosecond));
  return date_time_difference(in, one, two, s, Since,
                              "Temporal.PlainDateTime difference is out of range");
}

template <bool Since>
JsResult<JsValue> plain_year_month_difference(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args) {
  IsoDate one = TRY(require_plain_year_month(in, self));
  IsoDate two = TRY(coerce_to_temporal_year_month(in, arg(args, 0), JsValue()));
  DifferenceSettings s = TRY(
      get_difference_settings(in, arg(args, 1), Since, UnitGroup::date, Unit::year, Unit::month));
  // UnitGroup::date lets week and day through the option reader, but a year-month has no use for
  // them, so they are refused here.
  if (s.smallest == Unit::week || s.smallest == Unit::day || s.largest == Unit::week ||
      s.largest == Unit::day) {
    return std::unexpected(
        range_error("week and day units are not allowed for a PlainYearMonth difference"));
  }
  if (one == two) return in.create_temporal_duration(DurationRecord{});
  const char* out_of_range = "Temporal.PlainYearMonth difference is out of range";
  // Both sides are moved to day 1, so the day kept in either record has no influence and the
  // distance is a whole number of months. From 2024-01 until 2025-03 is 1 year 2 months, or 14
  // months with month as largest.
  const IsoDate first{one.year, one.month, 1};
  const IsoDate other_first{two.year, two.month, 1};
  DateDuration until = temporal::calendar_date_until(first, other_first, s.largest);
  InternalDuration d{DateDuration{until.years, until.months, 0, 0}, 0};
  // Checks the unrounded counts first, so that the rounding below starts from a valid duration.
  if (!temporal::is_valid_duration(DurationRecord{d.date.years, d.date.months})) {
    return std::unexpected(range_error(out_of_range));
  }
  // Whole months with increment 1 are exact already; a smallest unit of year or a larger increment
  // still needs rounding.
  if (s.smallest != Unit::month || s.increment != 1) {
    const IsoDateTime start{first, IsoTime{}};
    auto r =
        temporal::round_relative_duration(d, temporal::get_utc_epoch_ns(start),
                                          temporal::get_utc_epoch_ns(IsoDateTime{other_first, {}}),
                                          start, s.largest, s.increment, s.smallest, s.mode);
    if (!r) return std::unexpected(range_error(out_of_range));
    d = *r;
  }
  return finish_difference(in, temporal::temporal_duration_from_internal(d.date, d.time, Unit::day),
                           Since);
}

template <bool Since>
JsResult<JsValue> zoned_date_time_difference(Interpreter& in, JsValue self,
                                             std::span<const JsValue> args) {
  ExactTime one = TRY(require_zoned_date_time(in, self));
  ExactTime two = TRY(coerce_to_temporal_zoned_date_time(in, arg(args, 0), JsValue()));
  DifferenceSettings s = TRY(get_difference_settings(in, arg(args, 1), Since, UnitGroup::datetime,
                                                     Unit::hour, Unit::nanosecond));
  const char* out_of_range = "Temporal.ZonedDateTime difference is out of range";
  // Hours and smaller units measure elapsed time between two instants, so the zones do not matter
  // and may differ. This is the default path, since the fallback largest unit is hour.
  if (s.largest.is_time()) {
    return difference_of_times(in, two.epoch_ns - one.epoch_ns, s, Since, out_of_range);
  }
  // Days and larger units are counted on local dates, which compare meaningfully only within one
  // zone.
  if (!(one.zone == two.zone)) {
    return std::unexpected(range_error(
        "a calendar-unit difference requires both Temporal.ZonedDateTimes in the same time zone"));
  }
  // Both instants are turned into local date-times in that zone, and the difference is taken
  // between those wall-clock readings.
  return date_time_difference(in, temporal::get_iso_date_time_for(one.zone, one.epoch_ns),
                              temporal::get_iso_date_time_for(one.zone, two.epoch_ns), s, Since,
                              out_of_range);
}

template <bool Since>
JsResult<JsValue> instant_difference(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  i128 one = TRY(require_instant(in, self));
  i128 two = TRY(coerce_to_temporal_instant(in, arg(args, 0)));
  // The fallback is second, so two instants 90 minutes apart differ by 5400 seconds unless
  // largestUnit asks for more. UnitGroup::time keeps days and larger units out, as an instant has
  // no calendar.
  DifferenceSettings s = TRY(get_difference_settings(in, arg(args, 1), Since, UnitGroup::time,
                                                     Unit::second, Unit::nanosecond));
  return difference_of_times(in, two - one, s, Since,
                             "Temporal.Instant difference is out of range");
}

// ---- Duration round, total and compare ----

// The relativeTo option: absent, or the date a Temporal object, bag or string names.
JsResult<std::optional<IsoDate>> get_temporal_relative_to_option(Interpreter& in,
                                                                 const JsValue& options) {
  // A value that is neither object nor function counts as having no relativeTo. Whether such a
  // value is an error is left to the caller; duration_compare tests for it beforehand.
  if (!options.is_object() && !options.is_function()) return std::nullopt;
  JsValue v = TRY(in.get_property(options, "relativeTo"));
  if (v.is_undefined()) return std::nullopt;
  if (const TemporalValue* rec = temporal_record(in, v)) {
    switch (rec->tag) {
      case TemporalTag::plain_date:
        return rec->u.date;
      case TemporalTag::plain_date_time:
        // Just the date serves as the anchor; the time of day is dropped.
        return rec->u.date_time.date;
      case TemporalTag::zoned_date_time:
        return std::unexpected(range_error("a ZonedDateTime relativeTo is not yet supported"));
      // Other Temporal types go on to the general conversion below, which decides about them as it
      // does for bags and strings.
      default:
        break;
    }
  }
  return TRY(coerce_to_temporal_date(in, v, JsValue()));
}

// Days are left out on purpose: the callers turn them into 24 hours each, while years, months and
// weeks need a date before they have a length or a place on the calendar.
bool has_calendar_units(const DurationRecord& d) {
  return d.years != 0 || d.months != 0 || d.weeks != 0;
}

// Works in three stages: read the arguments, settle the two units, then round. With relativeTo the
// duration is laid out on the calendar and measured again; without it the duration is one count of
// nanoseconds with 24-hour days.
JsResult<JsValue> duration_round(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  DurationRecord d = TRY(require_duration(in, self));
  const JsValue& round_to = arg(args, 0);
  std::optional<Unit> smallest;
  std::optional<Unit> largest;
  // Tells largestUnit "auto" apart from an absent one. Both leave largest empty, but "auto"
  // satisfies the rule that at least one of the two units is given.
  bool largest_named = false;
  std::optional<IsoDate> relative_to;
  int64_t increment = 1;
  RoundingMode mode = RoundingMode::half_expand;
  if (round_to.is_undefined()) {
    return std::unexpected(type_error("round() requires a smallestUnit or options"));
  } else if (round_to.is_string()) {
    // A bare string is short for smallestUnit: round("hour") keeps increment 1 and half_expand.
    smallest = Unit::from_name(round_to.as_string());
    if (!smallest) return std::unexpected(range_error("invalid smallestUnit"));
  } else if (round_to.is_object()) {
    // The options are read in the order largestUnit, relativeTo, roundingIncrement, roundingMode,
    // smallestUnit, which getters can observe. Comparing the units with each other waits until all
    // are read.
    JsValue lu = TRY(in.get_property(round_to, "largestUnit"));
    if (!lu.is_undefined()) {
      JsValue text = TRY(in.coerce_to_string(lu));
      largest_named = true;
      if (text.as_string() != "auto") {
        largest = Unit::from_name(text.as_string());
        if (!largest) return std::unexpected(range_error("invalid largestUnit"));
      }
    }
    relative_to = TRY(get_temporal_relative_to_option(in, round_to));
    increment = TRY(read_rounding_increment_option(in, round_to));
    mode = TRY(get_rounding_mode_option(in, round_to, RoundingMode::half_expand));
    smallest = TRY(read_unit_option(in, round_to, "smallestUnit", false, UnitGroup::datetime));
  } else {
    return std::unexpected(type_error("round() argument must be a string or an options object"));
  }
  if (!smallest && !largest_named) {
    return std::unexpected(range_error("round() requires a smallestUnit or largestUnit"));
  }
  const Unit small = smallest.value_or(Unit::nanosecond);
  const Unit existing = temporal::default_temporal_largest_unit(d);
  // The default keeps the duration's own largest unit unless the smallest is bigger. For 90
  // minutes rounded to "hour", existing is minute and small is hour, so large becomes hour.
  const Unit large = largest.value_or(temporal::larger_of_two_units(existing, small));
  if (small < large) {
    return std::unexpected(range_error("largestUnit cannot be smaller than smallestUnit"));
  }
  if (small.is_date()) {
    // Steps of several days, weeks, months or years are accepted only if that unit is also the
    // largest. An increment of 2 days passes with day as largest and fails with month, where the
    // days would have to carry over into months.
    if (increment > 1 && small != large) {
      return std::unexpected(
          range_error("a calendar smallestUnit forbids a roundingIncrement > 1"));
    }
  } else {
    TRY(check_increment_below_maximum(small, increment));
  }
  const char* out_of_range = "rounded Temporal.Duration is out of range";
  InternalDuration result;
  if (relative_to) {
    auto internal = temporal::to_internal_with_24h_days(d);
    if (!internal) return std::unexpected(range_error(out_of_range));
    // The pair holds the anchor's date-time and the one reached by adding the duration. Measuring
    // between them gives months their real lengths: 40 days from 2024-01-01 reach 2024-02-10,
    // which is 1 month 9 days with month as largest.
    auto span = temporal::relative_target_date_time(*relative_to, *internal);
    if (!span) return std::unexpected(range_error(out_of_range));
    auto r = temporal::difference_plain_date_time_with_rounding(span->first, span->second, large,
                                                                increment, small, mode);
    if (!r) return std::unexpected(range_error(out_of_range));
    result = *r;
  } else {
    // Without an anchor a month has no fixed length. Testing large also covers small, because
    // small is no bigger than large by now.
    if (existing.is_calendar() || large.is_calendar()) {
      return std::unexpected(range_error("rounding a calendar unit requires a relativeTo"));
    }
    auto internal = temporal::to_internal_with_24h_days(d);
    if (!internal) return std::unexpected(range_error(out_of_range));
    // Days take their own path: the count is rounded to a multiple of increment times one day.
    // With increment 1 and half_expand, 36 hours are 1.5 days and become 2.
    if (small == Unit::day) {
      auto rounded = temporal::round_time_duration_to_increment(
          internal->time, static_cast<i128>(increment) * temporal::kNsPerDay, mode);
      if (!rounded) return std::unexpected(range_error(out_of_range));
      // The rounded count is a multiple of a day, so this division leaves no remainder and the
      // time part can be zero.
      DateDuration days{0, 0, 0, num_of(*rounded / temporal::kNsPerDay)};
      if (!temporal::is_valid_duration(DurationRecord{0, 0, 0, days.days})) {
        return std::unexpected(range_error(out_of_range));
      }
      result = InternalDuration{days, 0};
    } else {
      auto rounded = temporal::round_time_duration(internal->time, increment, small, mode);
      if (!rounded) return std::unexpected(range_error(out_of_range));
      // The days stay inside the time count here; the conversion below splits them off again if
      // large permits. A count of 49 hours becomes 2 days 1 hour with day as largest.
      result = InternalDuration{DateDuration{}, *rounded};
    }
  }
  DurationRecord out = temporal::temporal_duration_from_internal(result.date, result.time, large);
  // Covers both branches, since the split into units is the last step that can produce values
  // outside the limits.
  if (!temporal::is_valid_duration(out)) return std::unexpected(range_error(out_of_range));
  return in.create_temporal_duration(out);
}

// Follows the same two paths as duration_round, but returns a number that may have a fraction
// instead of a rounded duration.
JsResult<JsValue> duration_total(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  DurationRecord d = TRY(require_duration(in, self));
  const JsValue& total_of = arg(args, 0);
  std::optional<IsoDate> relative_to;
  std::optional<Unit> unit;
  if (total_of.is_undefined()) {
    return std::unexpected(type_error("total() requires a unit or options"));
  } else if (total_of.is_string()) {
    unit = Unit::from_name(total_of.as_string());
    if (!unit) return std::unexpected(range_error("invalid unit"));
  } else if (total_of.is_object()) {
    // relativeTo is read before unit, an order that getters can observe. A missing unit is
    // reported only after both reads.
    relative_to = TRY(get_temporal_relative_to_option(in, total_of));
    unit = TRY(read_unit_option(in, total_of, "unit", false, UnitGroup::datetime));
    if (!unit) return std::unexpected(range_error("total() requires a unit"));
  } else {
    return std::unexpected(type_error("total() argument must be a string or an options object"));
  }
  const char* out_of_range = "Temporal.Duration total is out of range";
  if (!relative_to) {
    // Either a calendar unit in the duration or one asked for needs an anchor, for the reason
    // given in duration_round.
    if (has_calendar_units(d) || unit->is_calendar()) {
      return std::unexpected(range_error("totalling a calendar unit requires a relativeTo"));
    }
    auto internal = temporal::to_internal_with_24h_days(d);
    if (!internal) return std::unexpected(range_error(out_of_range));
    // Days count as 24 hours, so 90 minutes total 1.5 hours and 36 hours total 1.5 days.
    return JsValue::number(temporal::total_time_duration(internal->time, *unit));
  }
  auto internal = temporal::to_internal_with_24h_days(d);
  if (!internal) return std::unexpected(range_error(out_of_range));
  auto span = temporal::relative_target_date_time(*relative_to, *internal);
  if (!span) return std::unexpected(range_error(out_of_range));
  // The fraction is weighed against the real length of the unit it falls in: 14 days from
  // 2023-02-01 are 14 / 28 = 0.5 months.
  auto total = temporal::difference_plain_date_time_with_total(span->first, span->second, *unit);
  if (!total) return std::unexpected(range_error(out_of_range));
  return JsValue::number(*total);
}

JsResult<JsValue> duration_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  DurationRecord one = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  DurationRecord two = TRY(coerce_to_temporal_duration(in, arg(args, 1)));
  const JsValue& options = arg(args, 2);
  if (!options.is_undefined() && !options.is_object() && !options.is_function()) {
    return std::unexpected(type_error("options must be an object or undefined"));
  }
  // Read ahead of the equality shortcut, so that an invalid relativeTo fails even for two equal
  // durations.
  std::optional<IsoDate> relative_to = TRY(get_temporal_relative_to_option(in, options));
  // Compares field by field, so equal durations with months need no anchor. One hour and 60
  // minutes are not equal here, but the comparison of their nanosecond counts below still gives 0.
  if (one == two) return JsValue::number(0);
  const char* out_of_range = "Temporal.Duration.compare is out of range";
  auto a = temporal::to_internal_with_24h_days(one);
  auto b = temporal::to_internal_with_24h_days(two);
  if (!a || !b) return std::unexpected(range_error(out_of_range));
  // Gives 1, 0 or -1 from the two comparisons. A plain difference of the counts would have the
  // right sign but not those values.
  auto order = [](i128 x, i128 y) { return JsValue::number((x > y) - (x < y)); };
  // With days and smaller units alone, the 24-hour counts settle the order and a given relativeTo
  // has no effect.
  if (!has_calendar_units(one) && !has_calendar_units(two)) return order(a->time, b->time);
  if (!relative_to) {
    return std::unexpected(
        range_error("comparing a Temporal.Duration with calendar units requires a relativeTo"));
  }
  // Both durations are added to the same anchor and the end points are compared, so the answer can
  // depend on it. One month against 30 days gives 1 from 2024-01-01 (February 1 against January
  // 31) and -1 from 2024-02-01 (March 1 against March 2).
  auto ta = temporal::relative_target_date_time(*relative_to, *a);
  auto tb = temporal::relative_target_date_time(*relative_to, *b);
  if (!ta || !tb) return std::unexpected(range_error(out_of_range));
  return order(temporal::get_utc_epoch_ns(ta->second), temporal::get_utc_epoch_ns(tb->second));
}

// Adjacent string literals join at compile time, so the full names in the table cost nothing at
// run time. T must therefore be a literal.
#define PROTO(T) "Temporal." T ".prototype."

// The template argument must match the name: false for until, true for since; swapping them would
// reverse the sign of the result. The number in a row does not limit what a native reads: the
// difference methods take options at index 1 and compare takes them at index 2.
constexpr BuiltinNative kDifferenceBuiltins[] = {
    {PROTO("PlainDate") "until", plain_date_difference<false>, 1},
    {PROTO("PlainDate") "since", plain_date_difference<true>, 1},
    {PROTO("PlainTime") "until", plain_time_difference<false>, 1},
    {PROTO("PlainTime") "since", plain_time_difference<true>, 1},
    {PROTO("PlainDateTime") "until", plain_date_time_difference<false>, 1},
    {PROTO("PlainDateTime") "since", plain_date_time_difference<true>, 1},
    {PROTO("PlainYearMonth") "until", plain_year_month_difference<false>, 1},
    {PROTO("PlainYearMonth") "since", plain_year_month_difference<true>, 1},
    {PROTO("ZonedDateTime") "until", zoned_date_time_difference<false>, 1},
    {PROTO("ZonedDateTime") "since", zoned_date_time_difference<true>, 1},
    {PROTO("Instant") "until", instant_difference<false>, 1},
    {PROTO("Instant") "since", instant_difference<true>, 1},
    {PROTO("Duration") "round", duration_round, 1},
    {PROTO("Duration") "total", duration_total, 1},
    {"Temporal.Duration.compare", duration_compare, 2},
};

#undef PROTO

}  // namespace

// The span points at a constant table with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::span<const BuiltinNative> temporal_difference_builtins() { return kDifferenceBuiltins; }

}  // namespace fenk_js_engine::interpreter
