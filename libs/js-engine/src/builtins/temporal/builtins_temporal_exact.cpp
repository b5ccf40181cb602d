// Exact time: Temporal.Instant and Temporal.ZonedDateTime. An instant is a count of epoch
// nanoseconds; a ZonedDateTime adds a zone that is UTC or a fixed offset, so every local
// reading belongs to exactly one instant and every local day has 24 hours.

#include <cmath>

#include "bigint/bigint.h"
#include "builtins/builtins.h"
#include "builtins/temporal/temporal_support.h"
#include "temporal/calendar.h"
#include "temporal/duration.h"
#include "temporal/iso_grammar.h"
#include "temporal/rounding.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::interpreter {

namespace {

using temporal::DateDuration;
using temporal::ProductionKind;
using temporal::RoundingMode;
using temporal::TemporalOverflow;

// Shared by interpret_iso_date_time_offset, make_zoned and zoned_add, so an out-of-range result
// reads the same whichever step detects it.
constexpr char kZonedOutOfRange[] = "ZonedDateTime is outside the supported range";

}  // namespace

// ---- Instant ----

JsResult<i128> coerce_to_temporal_instant(Interpreter& in, const JsValue& value) {
  // Instant and ZonedDateTime records both keep their count in u.exact, so it is taken as it
  // stands and a ZonedDateTime simply loses its zone. Other values, including other Temporal
  // objects, go on to the string path below.
  if (const TemporalValue* rec = temporal_record(in, value)) {
    if (rec->tag == TemporalTag::instant || rec->tag == TemporalTag::zoned_date_time) {
      return rec->u.exact.epoch_ns;
    }
  }
  // An object is reduced to a primitive with a string hint and must come out as a string. A number
  // or other primitive is a type error and is not turned into text first.
  JsValue prim = TRY(in.coerce_to_primitive(value, Hint::String));
  if (!prim.is_string()) {
    return std::unexpected(type_error("cannot convert value to a Temporal.Instant"));
  }
  std::string_view s = TRY(iso_text(in, prim));
  // The first parse decides whether the text is accepted. If it fails, the second parse only
  // chooses the error message and can never make the string valid.
  auto p = temporal::parse_iso_date_time(s, {ProductionKind::instant});
  if (!p || !p->year) {
    // A date-time that only lacks its offset gets the message that says so.
    auto local = temporal::parse_iso_date_time(s, {ProductionKind::date_time});
    if (local && local->year && !local->z && !local->zone.offset) {
      return std::unexpected(range_error("Temporal.Instant string requires Z or a UTC offset"));
    }
    return std::unexpected(range_error("invalid ISO 8601 Instant string"));
  }
  // Stays zero for a Z reading, which is already UTC.
  i128 offset = 0;
  if (!p->z) {
    if (!p->zone.offset) {
      return std::unexpected(range_error("Temporal.Instant string requires Z or a UTC offset"));
    }
    auto parsed = temporal::parse_utc_offset_ns(*p->zone.offset);
    if (!parsed) return std::unexpected(range_error("invalid UTC offset in Instant string"));
    offset = *parsed;
  }
  // A missing time means midnight. The reading is first counted as if it were UTC, then the offset
  // is taken away: 1970-01-01T01:00+01:00 counts as 3,600,000,000,000 ns, less the same offset,
  // which gives 0.
  const IsoDateTime reading{IsoDate{*p->year, p->month, p->day}, p->time.value_or(IsoTime{})};
  const i128 ns = temporal::get_utc_epoch_ns(reading) - offset;
  // Checked after the subtraction, because the offset can carry a reading near either limit across
  // it.
  if (!temporal::is_valid_epoch_ns(ns)) {
    return std::unexpected(range_error("Instant is outside the supported range"));
  }
  return ns;
}

namespace {

// The time of a duration in nanoseconds for exact arithmetic, after its date part was
// refused or split off; none beyond the time-duration limit.
std::optional<i128> fold_time_part(const DurationRecord& d) {
  const double fields[] = {d.hours,        d.minutes,      d.seconds,
                           d.milliseconds, d.microseconds, d.nanoseconds};
  const int64_t factors[] = {1, 60, 60, 1000, 1000, 1000};
  i128 total = 0;
  // Each pass scales the running total to the next smaller unit and then adds that unit's field.
  // For 1 h 30 min the total goes 1, then 60 + 30 = 90, then 5,400 seconds, then three factors of
  // 1000 give 5,400,000,000,000 ns. The first factor only multiplies zero.
  for (int i = 0; i < 6; ++i) {
    auto scaled = checked_mul(total, factors[i]);
    if (!scaled) return std::nullopt;
    // A double too large for i128 saturates here, and is then stopped by a later checked step or
    // by the final range test.
    auto sum = checked_add(*scaled, saturating_i128_from_double(fields[i]));
    if (!sum) return std::nullopt;
    total = *sum;
  }
  if (!temporal::time_duration_in_range(total)) return std::nullopt;
  return total;
}

// Both add and subtract: subtraction negates the duration up front, so one set of checks and one
// sum serve both.
template <bool Subtract>
JsResult<JsValue> instant_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  i128 ns = TRY(require_instant(in, self));
  DurationRecord d = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Subtract) d = negate_duration(d);
  // Only nonzero date fields are refused, so a duration that spells out days as 0 still works.
  // Past this point the duration holds time units alone, and the 24-hour-day conversion below has
  // no days to fold in.
  if (d.years != 0 || d.months != 0 || d.weeks != 0 || d.days != 0) {
    return std::unexpected(range_error(
        "Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)"));
  }
  auto internal = temporal::to_internal_with_24h_days(d);
  if (!internal) return std::unexpected(range_error("duration is out of range"));
  // The sum saturates instead of wrapping, and a saturated value lies far outside the valid epoch
  // range, so the next test turns overflow into a range error.
  const i128 sum = saturating_add(ns, internal->time);
  if (!temporal::is_valid_epoch_ns(sum)) {
    return std::unexpected(range_error("result is outside the supported range"));
  }
  return in.create_temporal_instant(sum);
}

// Goes through the coercion even for an argument that is already an Instant, so the result is
// built from the count and not handed back as the same object.
JsResult<JsValue> instant_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return in.create_temporal_instant(TRY(coerce_to_temporal_instant(in, arg(args, 0))));
}

JsResult<JsValue> instant_from_epoch_milliseconds(Interpreter& in, JsValue,
                                                  std::span<const JsValue> args) {
  double ms = TRY(in.coerce_to_number(arg(args, 0)));
  // NaN and the infinities fail the first test and fractions such as 1.5 the second, so the
  // conversion to an integer below loses nothing.
  if (!std::isfinite(ms) || std::trunc(ms) != ms) {
    return std::unexpected(range_error("epochMilliseconds must be an integer"));
  }
  // One millisecond is 1,000,000 ns. A huge input such as 1e300 saturates and then overflows the
  // checked product, which ends in the same range error as a product that fits but lies beyond the
  // epoch limits.
  auto ns = checked_mul(saturating_i128_from_double(ms), 1'000'000);
  if (!ns || !temporal::is_valid_epoch_ns(*ns)) {
    return std::unexpected(range_error("epochMilliseconds is outside the supported range"));
  }
  return in.create_temporal_instant(*ns);
}

JsResult<JsValue> instant_from_epoch_nanoseconds(Interpreter& in, JsValue,
                                                 std::span<const JsValue> args) {
  JsValue big = TRY(in.coerce_to_bigint(&arg(args, 0)));
  // A BigInt too wide for i128 gives no value here and shares the range error with one that fits
  // but is not a valid epoch count.
  auto ns = big.as_bigint().to_i128();
  if (!ns || !temporal::is_valid_epoch_ns(*ns)) {
    return std::unexpected(range_error("epochNanoseconds is outside the supported range"));
  }
  return in.create_temporal_instant(*ns);
}

// Gives 1, 0 or -1 from two comparisons, as in 5 against 3: 1 - 0 = 1. Subtracting the counts
// instead would leave a 128-bit difference to squeeze into a number.
JsValue order(i128 a, i128 b) { return JsValue::number((a > b) - (a < b)); }

JsResult<JsValue> instant_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The arguments are converted left to right, and a failure in the first returns before the
  // second is touched. Conversion can run script, so this order is observable.
  i128 one = TRY(coerce_to_temporal_instant(in, arg(args, 0)));
  i128 two = TRY(coerce_to_temporal_instant(in, arg(args, 1)));
  return order(one, two);
}

// The argument is coerced, so an Instant can equal a ZonedDateTime or a string that names the same
// nanosecond.
JsResult<JsValue> instant_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  i128 ns = TRY(require_instant(in, self));
  i128 other = TRY(coerce_to_temporal_instant(in, arg(args, 0)));
  return JsValue::boolean(ns == other);
}

// The smallest unit, increment and mode of an Instant or ZonedDateTime round(); the unit's
// own checks are the caller's.
struct RoundRequest {
  // The increment and mode given here are what the string form of round() uses, since a bare unit
  // name leaves them untouched.
  Unit unit = Unit::nanosecond;
  int64_t increment = 1;
  RoundingMode mode = RoundingMode::half_expand;
};

JsResult<RoundRequest> read_round_request(Interpreter& in, const JsValue& round_to) {
  RoundRequest r;
  JsValue name;
  // No argument at all is a type error, while an options object without smallestUnit is a range
  // error further down.
  if (round_to.is_undefined()) {
    return std::unexpected(type_error("round() requires a smallestUnit or options"));
  } else if (round_to.is_string()) {
    name = round_to;
  } else if (round_to.is_object()) {
    // The properties are read as increment, mode, then smallestUnit. Getters on the options object
    // can observe this order, so keep it when adding an option.
    r.increment = TRY(read_rounding_increment_option(in, round_to));
    r.mode = TRY(get_rounding_mode_option(in, round_to, RoundingMode::half_expand));
    JsValue v = TRY(in.get_property(round_to, "smallestUnit"));
    if (v.is_undefined()) return std::unexpected(range_error("round() requires a smallestUnit"));
    name = TRY(in.coerce_to_string(v));
  } else {
    return std::unexpected(type_error("round() argument must be a string or an options object"));
  }
  auto unit = Unit::from_name(name.as_string());
  if (!unit) return std::unexpected(range_error("invalid smallestUnit"));
  r.unit = *unit;
  return r;
}

JsResult<JsValue> instant_round(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  i128 ns = TRY(require_instant(in, self));
  RoundRequest r = TRY(read_round_request(in, arg(args, 0)));
  // Days and larger units are refused because an Instant has no zone and so no local day to round
  // to.
  if (r.unit.is_date()) return std::unexpected(range_error("smallestUnit must be a time unit"));
  // The limit is the number of units in one day: 24 for hours, 1440 for minutes. The increment
  // must divide it and may equal it, so 24 hours passes while 7 hours fails (24 % 7 = 3).
  // zoned_round uses a tighter limit. The modulo needs a nonzero increment, which is left to the
  // option reader.
  const int64_t max = temporal::kNsPerDay / temporal::unit_length_ns(r.unit);
  if (r.increment > max || max % r.increment != 0) {
    return std::unexpected(
        range_error("roundingIncrement must evenly divide and not exceed the unit maximum"));
  }
  return in.create_temporal_instant(
      temporal::round_temporal_instant(ns, r.increment, r.unit, r.mode));
}

// These messages are named arrays because a string literal cannot be a template argument, whereas
// the address of a static array can, which is how refuse receives them.
constexpr char kInstantValueOf[] =
    "Temporal.Instant has no valueOf; use Temporal.Instant.compare or equals";
constexpr char kZonedValueOf[] =
    "Temporal.ZonedDateTime has no valueOf; use Temporal.ZonedDateTime.compare or equals";
constexpr char kZonedCall[] = "Temporal.ZonedDateTime must be called with new";

// A native that always throws a type error with the given message. Each message makes its own
// instantiation, so the table can hold a plain function pointer.
template <const char* Message>
JsResult<JsValue> refuse(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(type_error(Message));
}

// The epoch count is carried over unchanged, so it needs no new range check; only the zone is
// added.
JsResult<JsValue> instant_to_zoned_date_time_iso(Interpreter& in, JsValue self,
                                                 std::span<const JsValue> args) {
  i128 ns = TRY(require_instant(in, self));
  TimeZoneSlot zone = TRY(to_temporal_time_zone_slot(in, arg(args, 0)));
  return in.create_temporal_zoned_date_time(ns, zone);
}

// ---- ZonedDateTime: reading a wall-clock time with an offset ----

enum class OffsetOption : uint8_t { prefer, use, ignore, reject };

// Options that are not an object, or that lack the property, give the caller's fallback: reject
// when a ZonedDateTime is read from a value, prefer in with(). A present value must match one of
// the four names exactly, including case.
JsResult<OffsetOption> get_temporal_offset_option(Interpreter& in, const JsValue& options,
                                                  OffsetOption fallback) {
  if (!options.is_object()) return fallback;
  JsValue v = TRY(in.get_property(options, "offset"));
  if (v.is_undefined()) return fallback;
  JsValue text = TRY(in.coerce_to_string(v));
  std::string_view s = text.as_string();
  if (s == "prefer") return OffsetOption::prefer;
  if (s == "use") return OffsetOption::use;
  if (s == "ignore") return OffsetOption::ignore;
  if (s == "reject") return OffsetOption::reject;
  return std::unexpected(range_error("invalid offset option"));
}

// How an offset that came with a reading is used: none came (wall), the reading was UTC (Z,
// exact), or a numeric offset came and the offset option decides.
struct OffsetBehaviour {
  enum class Kind : uint8_t { wall, exact, option };
  Kind kind = Kind::wall;
  // Read only when kind is option; the other two kinds leave it at zero.
  i128 offset_ns = 0;
};

// The options of a ZonedDateTime reading, always in this order; overflow is the result.
JsResult<std::pair<OffsetOption, TemporalOverflow>> read_zoned_options(Interpreter& in,
                                                                       const JsValue& options,
                                                                       OffsetOption fallback) {
  // Read for its validation alone and then dropped. With UTC and fixed offsets no local time is
  // skipped or repeated, so there is nothing to disambiguate, but a bad value must still throw,
  // and in its place before the other two reads.
  TRY(get_temporal_disambiguation(in, options));
  OffsetOption offset = TRY(get_temporal_offset_option(in, options, fallback));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, options));
  return std::pair{offset, overflow};
}

// A supplied offset matches the zone only when it equals the zone's offset exactly: zone
// offsets are whole minutes, and an offset seconds away from them names another instant.
JsResult<i128> interpret_iso_date_time_offset(const IsoDateTime& reading,
                                              const OffsetBehaviour& behaviour,
                                              const TimeZoneSlot& zone, OffsetOption option) {
  const i128 utc = temporal::get_utc_epoch_ns(reading);
  const i128 zone_ns = temporal::time_zone_offset_ns(zone);
  // The zone's own answer is the starting point. It stands for wall readings and for ignore, and
  // also for prefer: a matching offset would give the same instant, and a mismatched one yields to
  // the zone.
  i128 ns = utc - zone_ns;
  switch (behaviour.kind) {
    case OffsetBehaviour::Kind::wall:
      break;
    case OffsetBehaviour::Kind::exact:
      // The reading was given in UTC, so the zone affects only how it is shown: 12:00Z in zone
      // +01:00 is the instant 12:00 UTC and reads as 13:00 locally.
      ns = utc;
      break;
    case OffsetBehaviour::Kind::option:
      // Take a reading of 12:00 with offset +02:00 in zone +01:00: use gives 10:00 UTC, prefer and
      // ignore give 11:00 UTC, and reject throws because 2 hours is not 1 hour.
      if (option == OffsetOption::use) {
        ns = utc - behaviour.offset_ns;
      } else if (option == OffsetOption::reject) {
        // Tested ahead of the mismatch so that an out-of-range reading is reported as such, even
        // when its offset is wrong as well.
        if (!temporal::is_valid_epoch_ns(ns)) return std::unexpected(range_error(kZonedOutOfRange));
        if (behaviour.offset_ns != zone_ns) {
          return std::unexpected(range_error("the supplied offset does not match the time zone"));
        }
      }
      break;
  }
  // Covers every path that reaches the end. Callers rely on it and create the object from the
  // returned count without testing it again.
  if (!temporal::is_valid_epoch_ns(ns)) return std::unexpected(range_error(kZonedOutOfRange));
  return ns;
}

// Turns annotated text into an instant and a zone. The bracketed zone is required; a Z or numeric
// offset is optional and only selects how the reading is interpreted.
JsResult<ExactTime> zoned_from_string(Interpreter& in, const JsValue& value,
                                      const JsValue& options) {
  std::string_view s = TRY(iso_text(in, value));
  auto p = temporal::parse_iso_date_time(s, {ProductionKind::zoned_date_time});
  if (!p || !p->year) {
    // A date-time that only lacks its zone annotation gets the message that says so.
    auto local = temporal::parse_iso_date_time(s, {ProductionKind::date_time});
    if (local && local->year && !local->zone.annotation) {
      return std::unexpected(range_error("ZonedDateTime string requires a [time zone] annotation"));
    }
    return std::unexpected(range_error("invalid ISO 8601 ZonedDateTime string"));
  }
  if (!p->zone.annotation) {
    return std::unexpected(range_error("ZonedDateTime string requires a [time zone] annotation"));
  }
  auto zone = temporal::parse_time_zone_identifier(*p->zone.annotation);
  if (!zone) {
    return std::unexpected(range_error("unsupported or invalid time zone in ZonedDateTime string"));
  }
  // The name is compared without regard to case, and a string with no calendar annotation passes.
  if (p->calendar && !ascii_iequals(*p->calendar, "iso8601")) {
    return std::unexpected(range_error("unsupported calendar in ZonedDateTime string"));
  }
  // The grammar, zone and calendar have been checked by now, so text that fails them throws before
  // any option getter runs. The numeric offset is parsed only afterwards. Overflow is read for its
  // validation and has no effect on the parsed date.
  auto [option, overflow] = TRY(read_zoned_options(in, options, OffsetOption::reject));
  (void)overflow;
  OffsetBehaviour behaviour;
  // With neither Z nor an offset the behaviour keeps its default, wall, and the zone alone fixes
  // the instant.
  if (p->z) {
    behaviour.kind = OffsetBehaviour::Kind::exact;
  } else if (p->zone.offset) {
    auto offset = temporal::parse_utc_offset_ns(*p->zone.offset);
    if (!offset) {
      return std::unexpected(range_error("invalid UTC offset in ZonedDateTime string"));
    }
    behaviour = OffsetBehaviour{OffsetBehaviour::Kind::option, *offset};
  }
  // As with an Instant string, a date without a time means midnight, here in the annotated zone.
  const IsoDateTime reading{IsoDate{*p->year, p->month, p->day}, p->time.value_or(IsoTime{})};
  i128 ns = TRY(interpret_iso_date_time_offset(reading, behaviour, *zone, option));
  return ExactTime{ns, *zone};
}

// Narrows in two saturating steps, since casting an out-of-range double directly to an integer is
// undefined behaviour. For example, 1e300 ends as 2147483647, which is left for the date
// regulation to judge.
int32_t clamp_i32(double v) { return saturating_i32(saturating_i64_from_double(v)); }

// The month of a bag or with() argument from monthCode and month, monthCode first.
JsResult<std::optional<int32_t>> bag_month(Interpreter& in, const JsValue& month,
                                           const JsValue& month_code) {
  // When both are present the code supplies the month and the number must only agree: M03 with
  // month 3 gives 3, M03 with month 4 is a range error. The comparison is made in 64 bits, so a
  // huge month cannot wrap into a match.
  if (!month_code.is_undefined()) {
    JsValue text = TRY(in.coerce_to_string(month_code));
    std::optional<std::string> code{std::string(text.as_string())};
    int32_t number = TRY(resolve_iso_month(std::nullopt, code));
    if (!month.is_undefined()) {
      double m = TRY(in.coerce_to_positive_integer(month));
      if (saturating_i64_from_double(m) != number) {
        return std::unexpected(range_error("month does not match monthCode"));
      }
    }
    return number;
  }
  // An empty result means that neither property was given. zoned_from_bag treats that as a missing
  // field, while zoned_with keeps the current month.
  if (month.is_undefined()) return std::nullopt;
  return clamp_i32(TRY(in.coerce_to_positive_integer(month)));
}

// Fields that were not supplied come from base: midnight for a bag, the current local time for
// with(). Supplied ones saturate to 64 bits before regulation, and overflow decides whether an
// out-of-range field is adjusted or refused.
JsResult<IsoTime> regulate_time_fields(const TimeFields& f, const IsoTime& base,
                                       TemporalOverflow overflow) {
  auto pick = [](const std::optional<double>& v, int64_t fallback) {
    return v ? saturating_i64_from_double(*v) : fallback;
  };
  auto t = temporal::regulate_time(
      pick(f.hour, base.hour), pick(f.minute, base.minute), pick(f.second, base.second),
      pick(f.millisecond, base.millisecond), pick(f.microsecond, base.microsecond),
      pick(f.nanosecond, base.nanosecond), overflow);
  if (!t) return std::unexpected(range_error("invalid time"));
  return *t;
}

// The six time fields in the order a ZonedDateTime bag reads them.
JsResult<TimeFields> read_zoned_time_fields(Interpreter& in, const JsValue& item, bool& seen) {
  // Fields stay optional doubles here because the overflow option, which is needed to regulate
  // them, is read later. The seen flag lets with() tell whether any time field was present.
  TimeFields t;
  t.hour = TRY(read_time_field_opt(in, item, "hour", seen));
  t.minute = TRY(read_time_field_opt(in, item, "minute", seen));
  t.second = TRY(read_time_field_opt(in, item, "second", seen));
  t.millisecond = TRY(read_time_field_opt(in, item, "millisecond", seen));
  t.microsecond = TRY(read_time_field_opt(in, item, "microsecond", seen));
  t.nanosecond = TRY(read_time_field_opt(in, item, "nanosecond", seen));
  return t;
}

// Builds the instant and zone from a plain property bag. Property reads come first, then the
// options, then the required-field checks and numeric conversions of the date. Getters and
// conversions can run script, so moving a step changes what a caller observes.
JsResult<ExactTime> zoned_from_bag(Interpreter& in, const JsValue& item, const JsValue& options) {
  TRY(check_iso_calendar_field(in, item));
  JsValue tz = TRY(in.get_property(item, "timeZone"));
  if (tz.is_undefined()) {
    return std::unexpected(type_error("missing required Temporal field: timeZone"));
  }
  TimeZoneSlot zone = TRY(to_temporal_time_zone_slot(in, tz));
  std::optional<std::string> offset_text;
  JsValue offset = TRY(in.get_property(item, "offset"));
  if (!offset.is_undefined()) {
    JsValue s = TRY(in.coerce_to_string(offset));
    // Copied into an owned string because s ends with this block, while the text is parsed only
    // after many more property reads.
    offset_text = std::string(s.as_string());
  }
  JsValue day = TRY(in.get_property(item, "day"));
  JsValue month = TRY(in.get_property(item, "month"));
  JsValue month_code = TRY(in.get_property(item, "monthCode"));
  JsValue year = TRY(in.get_property(item, "year"));
  // Needed by the reader but not consulted here, since a bag may omit its time altogether and then
  // means midnight.
  bool seen = false;
  TimeFields time = TRY(read_zoned_time_fields(in, item, seen));
  auto [option, overflow] = TRY(read_zoned_options(in, options, OffsetOption::reject));
  if (day.is_undefined())
    return std::unexpected(type_error("missing required Temporal field: day"));
  if (year.is_undefined()) {
    return std::unexpected(type_error("missing required Temporal field: year"));
  }
  const double d = TRY(in.coerce_to_positive_integer(day));
  const double y = TRY(in.coerce_to_integer_with_truncation(year));
  // Year and day were tested for presence above. The month is tested only after conversion,
  // because either of two properties can supply it.
  std::optional<int32_t> m = TRY(bag_month(in, month, month_code));
  if (!m) return std::unexpected(type_error("missing required Temporal field: month or monthCode"));
  // For 31 February 2023, constrain gives 28 February and reject ends in the range error.
  auto date = temporal::regulate_iso_date(clamp_i32(y), *m, clamp_i32(d), overflow);
  if (!date) return std::unexpected(range_error("invalid ISO date"));
  IsoTime t = TRY(regulate_time_fields(time, IsoTime{}, overflow));
  // Remains a wall reading unless the bag had an offset. One that is present counts as numeric, so
  // the offset option, reject by default, decides whether it must match the zone.
  OffsetBehaviour behaviour;
  if (offset_text) {
    auto ns = temporal::parse_utc_offset_ns(*offset_text);
    if (!ns) return std::unexpected(range_error("invalid offset"));
    behaviour = OffsetBehaviour{OffsetBehaviour::Kind::option, *ns};
  }
  i128 ns = TRY(interpret_iso_date_time_offset(IsoDateTime{*date, t}, behaviour, zone, option));
  return ExactTime{ns, zone};
}

}  // namespace

// Strings are parsed, ZonedDateTime objects are copied, and any other object is read as a property
// bag, which then needs a timeZone property. Other primitives are a type error. Callers that take
// no options pass an empty JsValue and so get the defaults.
JsResult<ExactTime> coerce_to_temporal_zoned_date_time(Interpreter& in, const JsValue& value,
                                                       const JsValue& options) {
  if (value.is_string()) return zoned_from_string(in, value, options);
  if (!value.is_object()) {
    return std::unexpected(type_error("cannot convert value to a Temporal.ZonedDateTime"));
  }
  if (const TemporalValue* rec = temporal_record(in, value)) {
    if (rec->tag == TemporalTag::zoned_date_time) {
      // Copied out before the options are read, because reading them can run script and rec is
      // only a pointer to the record.
      ExactTime exact = rec->u.exact;
      // The values cannot alter an existing instant, but an invalid option must still throw.
      TRY(read_zoned_options(in, options, OffsetOption::reject));
      return exact;
    }
  }
  return zoned_from_bag(in, value, options);
}

// Handles construction with new; a plain call reaches the refusing entry in the table instead.
// Arguments are checked in order: epoch count, zone, calendar.
JsResult<JsValue> Interpreter::construct_zoned_date_time(std::span<const JsValue> args,
                                                         uint32_t new_target) {
  Interpreter& in = *this;
  JsValue big = TRY(in.coerce_to_bigint(&arg(args, 0)));
  auto ns = big.as_bigint().to_i128();
  if (!ns || !temporal::is_valid_epoch_ns(*ns)) {
    return std::unexpected(range_error("epochNanoseconds is outside the supported range"));
  }
  TimeZoneSlot zone = TRY(in.to_temporal_time_zone(arg(args, 1)));
  const JsValue& calendar = arg(args, 2);
  if (!calendar.is_undefined()) {
    if (!calendar.is_string())
      return std::unexpected(type_error("Temporal calendar must be a string"));
    // The calendar is checked and then dropped, since creation takes only the count and the zone.
    if (!temporal::canonicalize_calendar(calendar.as_string())) {
      return std::unexpected(range_error("unsupported calendar"));
    }
  }
  // The object is made first and then given the prototype that new_target calls for, which lets a
  // subclass construct its own kind of instance.
  JsValue made = TRY(in.create_temporal_zoned_date_time(*ns, zone));
  return in.retarget_temporal_proto(made, new_target, Intrinsic::TemporalZonedDateTimePrototype);
}

namespace {

// ---- ZonedDateTime natives ----

JsResult<JsValue> make_zoned(Interpreter& in, i128 ns, const TimeZoneSlot& zone) {
  // For counts that come from arithmetic or a local reading. Callers holding a count that was
  // already checked create the object directly.
  if (!temporal::is_valid_epoch_ns(ns)) return std::unexpected(range_error(kZonedOutOfRange));
  return in.create_temporal_zoned_date_time(ns, zone);
}

// The instant of a local reading in a zone.
JsResult<JsValue> zoned_at_local(Interpreter& in, const IsoDateTime& local,
                                 const TimeZoneSlot& zone) {
  // The inverse of local_of: 09:00 in zone +02:00 is 07:00 UTC. Going back to a count can leave
  // the valid range even when the source instant was inside it, as midnight of the earliest day
  // may, hence make_zoned.
  return make_zoned(in, temporal::get_utc_epoch_ns(local) - temporal::time_zone_offset_ns(zone),
                    zone);
}

// The wall-clock reading of an instant in its own zone, on which the date and time methods below
// work.
IsoDateTime local_of(const ExactTime& z) {
  return temporal::get_iso_date_time_for(z.zone, z.epoch_ns);
}

JsResult<JsValue> zoned_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  ExactTime z = TRY(coerce_to_temporal_zoned_date_time(in, arg(args, 0), arg(args, 1)));
  return in.create_temporal_zoned_date_time(z.epoch_ns, z.zone);
}

// Orders by instant alone, so two values in different zones compare as 0 when they name the same
// moment. zoned_equals is stricter.
JsResult<JsValue> zoned_compare(Interpreter& in, JsValue, std::span<const JsValue> args) {
  ExactTime one = TRY(coerce_to_temporal_zoned_date_time(in, arg(args, 0), JsValue()));
  ExactTime two = TRY(coerce_to_temporal_zoned_date_time(in, arg(args, 1), JsValue()));
  return order(one.epoch_ns, two.epoch_ns);
}

// Takes the local reading, replaces the supplied fields and converts back to an instant in the
// same zone. All fields are read before the options, and the options before the numeric
// conversions.
JsResult<JsValue> zoned_with(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  const JsValue& fields = arg(args, 0);
  TRY(check_with_fields(in, fields));
  const IsoDateTime local = local_of(z);
  JsValue year = TRY(in.get_property(fields, "year"));
  JsValue month = TRY(in.get_property(fields, "month"));
  JsValue month_code = TRY(in.get_property(fields, "monthCode"));
  JsValue day = TRY(in.get_property(fields, "day"));
  JsValue offset = TRY(in.get_property(fields, "offset"));
  bool seen = false;
  TimeFields time = TRY(read_zoned_time_fields(in, fields, seen));
  // An object with none of the known fields is refused, so a misspelled name on its own does not
  // quietly return an unchanged copy. An offset alone is enough to pass.
  if (year.is_undefined() && month.is_undefined() && month_code.is_undefined() &&
      day.is_undefined() && offset.is_undefined() && !seen) {
    return std::unexpected(type_error("with() requires at least one recognized field"));
  }
  // The fallback is prefer, not reject as in from(), so an offset that disagrees with the zone
  // gives way to it unless the caller asks otherwise.
  auto [option, overflow] = TRY(read_zoned_options(in, arg(args, 1), OffsetOption::prefer));
  int32_t y = local.date.year;
  if (!year.is_undefined()) y = clamp_i32(TRY(in.coerce_to_integer_with_truncation(year)));
  int64_t d = local.date.day;
  if (!day.is_undefined()) d = clamp_i32(TRY(in.coerce_to_positive_integer(day)));
  std::optional<int32_t> m = TRY(bag_month(in, month, month_code));
  // The merged date is regulated as a whole: 2024-01-31 with month 2 becomes 2024-02-29 under
  // constrain and an error under reject.
  auto date = temporal::regulate_iso_date(y, m.value_or(local.date.month), d, overflow);
  if (!date) return std::unexpected(range_error("invalid ISO date"));
  IsoTime t = TRY(regulate_time_fields(time, local.time, overflow));
  // Without a supplied offset the zone's own is used, so even use and reject give the same instant
  // as the zone does.
  i128 offset_ns = temporal::time_zone_offset_ns(z.zone);
  if (!offset.is_undefined()) {
    JsValue text = TRY(in.coerce_to_string(offset));
    auto parsed = temporal::parse_utc_offset_ns(text.as_string());
    if (!parsed) return std::unexpected(range_error("invalid offset"));
    offset_ns = *parsed;
  }
  i128 ns = TRY(interpret_iso_date_time_offset(
      IsoDateTime{*date, t}, OffsetBehaviour{OffsetBehaviour::Kind::option, offset_ns}, z.zone,
      option));
  return in.create_temporal_zoned_date_time(ns, z.zone);
}

JsResult<JsValue> zoned_with_plain_time(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  // Defaults to midnight, so calling without an argument gives the same result as startOfDay.
  IsoTime t;
  if (!arg(args, 0).is_undefined()) t = TRY(coerce_to_temporal_time(in, args[0], JsValue()));
  return zoned_at_local(in, IsoDateTime{local_of(z).date, t}, z.zone);
}

// Keeps the instant and changes the zone, so the local date and time may change while the epoch
// count does not.
JsResult<JsValue> zoned_with_time_zone(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  TimeZoneSlot zone = TRY(to_temporal_time_zone_slot(in, arg(args, 0)));
  return in.create_temporal_zoned_date_time(z.epoch_ns, zone);
}

JsResult<JsValue> zoned_with_calendar(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  const JsValue& calendar = arg(args, 0);
  if (!calendar.is_string()) return std::unexpected(type_error("calendar must be a string"));
  // Validates the name only; the result is a new object with the same instant and zone.
  if (!temporal::canonicalize_calendar(calendar.as_string())) {
    return std::unexpected(range_error("unknown Temporal calendar"));
  }
  return in.create_temporal_zoned_date_time(z.epoch_ns, z.zone);
}

JsResult<JsValue> zoned_equals(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  ExactTime other = TRY(coerce_to_temporal_zoned_date_time(in, arg(args, 0), JsValue()));
  // Requires the same zone as well as the same instant, so values that compare as 0 can still be
  // unequal.
  return JsValue::boolean(z.epoch_ns == other.epoch_ns && z.zone == other.zone);
}

JsResult<JsValue> zoned_start_of_day(Interpreter& in, JsValue self, std::span<const JsValue>) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  // Midnight belongs to the local date, not the UTC one. For 01:30 in zone +02:00 the result is
  // 00:00 local, which is 22:00 UTC on the day before.
  return zoned_at_local(in, IsoDateTime{local_of(z).date, IsoTime{}}, z.zone);
}

JsResult<JsValue> zoned_get_time_zone_transition(Interpreter& in, JsValue self,
                                                 std::span<const JsValue> args) {
  // Only checks the receiver; its value is not needed, since the answer does not depend on the
  // instant.
  TRY(require_zoned_date_time(in, self));
  const JsValue& direction = arg(args, 0);
  JsValue text;
  if (direction.is_undefined()) {
    return std::unexpected(type_error("getTimeZoneTransition requires a direction"));
  } else if (direction.is_string()) {
    text = direction;
  } else if (direction.is_object()) {
    JsValue v = TRY(in.get_property(direction, "direction"));
    if (v.is_undefined()) {
      return std::unexpected(range_error("getTimeZoneTransition requires a direction"));
    }
    text = TRY(in.coerce_to_string(v));
  } else {
    return std::unexpected(
        type_error("getTimeZoneTransition direction must be a string or an options object"));
  }
  if (text.as_string() != "next" && text.as_string() != "previous") {
    return std::unexpected(range_error("direction must be \"next\" or \"previous\""));
  }
  // UTC and fixed offsets never change, so there is no transition in either direction. The checks
  // above still run, so bad arguments throw.
  return JsValue::null();
}

JsResult<JsValue> zoned_to_instant(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return in.create_temporal_instant(TRY(require_zoned_date_time(in, self)).epoch_ns);
}

JsResult<JsValue> zoned_to_plain_date(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // This and the two conversions below take their parts from the local reading, so the date can
  // differ from the UTC date of the same instant.
  return in.create_temporal_date(local_of(TRY(require_zoned_date_time(in, self))).date);
}

JsResult<JsValue> zoned_to_plain_time(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return in.create_temporal_time(local_of(TRY(require_zoned_date_time(in, self))).time);
}

JsResult<JsValue> zoned_to_plain_date_time(Interpreter& in, JsValue self,
                                           std::span<const JsValue>) {
  return in.create_temporal_date_time(local_of(TRY(require_zoned_date_time(in, self))));
}

// Moves the date part on the local calendar first, then adds the time part as exact nanoseconds.
// From 2024-01-31T10:00, one month and 20 hours goes to 2024-02-29T10:00 under constrain and then
// to 2024-03-01T06:00. Adding the time first would give a different answer.
template <bool Subtract>
JsResult<JsValue> zoned_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  DurationRecord d = TRY(coerce_to_temporal_duration(in, arg(args, 0)));
  if (Subtract) d = negate_duration(d);
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, arg(args, 1)));
  const DateDuration date{d.years, d.months, d.weeks, d.days};
  auto time = fold_time_part(d);
  // The two halves are tested separately: fold_time_part has limited the time, and the record
  // built here carries only the date fields.
  if (!time || !temporal::is_valid_duration(DurationRecord{d.years, d.months, d.weeks, d.days})) {
    return std::unexpected(range_error("duration is out of range"));
  }
  i128 base = z.epoch_ns;
  // Without a date part the local reading is skipped and the time is added directly to the
  // original count.
  if (date.years != 0 || date.months != 0 || date.weeks != 0 || date.days != 0) {
    const IsoDateTime local = local_of(z);
    auto moved = temporal::calendar_date_add(local.date, date, overflow);
    if (!moved) return std::unexpected(range_error("result is outside the supported range"));
    base = temporal::get_utc_epoch_ns(IsoDateTime{*moved, local.time}) -
           temporal::time_zone_offset_ns(z.zone);
    // The intermediate instant must itself be valid before the time part is added.
    if (!temporal::is_valid_epoch_ns(base)) return std::unexpected(range_error(kZonedOutOfRange));
  }
  // As in instant_add, overflow saturates and is then caught by the range check, here inside
  // make_zoned.
  return make_zoned(in, saturating_add(base, *time), z.zone);
}

JsResult<JsValue> zoned_round(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  RoundRequest r = TRY(read_round_request(in, arg(args, 0)));
  // Weeks, months and years are refused, but a day is allowed, unlike for an Instant, because the
  // zone gives it a local midnight.
  if (r.unit.is_calendar()) {
    return std::unexpected(range_error("smallestUnit must be a time unit or day"));
  }
  if (r.unit == Unit::day) {
    if (r.increment != 1) return std::unexpected(range_error("a day rounding increment must be 1"));
  } else {
    // The limit is the size of the next larger unit, and the increment must stay below it. So 30
    // minutes passes and 60 minutes fails, though instant_round accepts 60 because it measures
    // against a whole day.
    const int64_t max = r.unit == Unit::hour                                 ? 24
                        : (r.unit == Unit::minute || r.unit == Unit::second) ? 60
                                                                             : 1000;
    if (r.increment >= max || max % r.increment != 0) {
      return std::unexpected(range_error("roundingIncrement must evenly divide the unit maximum"));
    }
  }
  // Every count is already a whole number of nanoseconds, so the local round trip is skipped.
  if (r.unit == Unit::nanosecond && r.increment == 1) {
    return in.create_temporal_zoned_date_time(z.epoch_ns, z.zone);
  }
  // Rounds the wall-clock reading, not the epoch count. In zone +05:30, 10:40 rounds to the hour
  // as 11:00 local, or 05:30 UTC; rounding the instant 05:10 UTC would give 05:00 UTC, which is
  // 10:30 local.
  const IsoDateTime rounded =
      temporal::round_iso_date_time(local_of(z), r.increment, r.unit, r.mode);
  return zoned_at_local(in, rounded, z.zone);
}

// Prefixes joined to the method names by adjacent-literal concatenation, and undefined again right
// after the table.
#define INS "Temporal.Instant.prototype."
#define ZDT "Temporal.ZonedDateTime.prototype."

// Links script-visible names to the natives above. Add and subtract are two instantiations of one
// template, and the ZonedDateTime entry itself is the refusal for calls without new.
constexpr BuiltinNative kExactBuiltins[] = {
    {"Temporal.Instant.from", instant_from, 1},
    {"Temporal.Instant.fromEpochMilliseconds", instant_from_epoch_milliseconds, 1},
    {"Temporal.Instant.fromEpochNanoseconds", instant_from_epoch_nanoseconds, 1},
    {"Temporal.Instant.compare", instant_compare, 2},
    {INS "add", instant_add<false>, 1},
    {INS "subtract", instant_add<true>, 1},
    {INS "round", instant_round, 1},
    {INS "equals", instant_equals, 1},
    {INS "valueOf", refuse<kInstantValueOf>, 0},
    {INS "toZonedDateTimeISO", instant_to_zoned_date_time_iso, 1},
    {"Temporal.ZonedDateTime", refuse<kZonedCall>, 2},
    {"Temporal.ZonedDateTime.from", zoned_from, 1},
    {"Temporal.ZonedDateTime.compare", zoned_compare, 2},
    {ZDT "with", zoned_with, 1},
    {ZDT "withPlainTime", zoned_with_plain_time, 0},
    {ZDT "withTimeZone", zoned_with_time_zone, 1},
    {ZDT "withCalendar", zoned_with_calendar, 1},
    {ZDT "add", zoned_add<false>, 1},
    {ZDT "subtract", zoned_add<true>, 1},
    {ZDT "round", zoned_round, 1},
    {ZDT "equals", zoned_equals, 1},
    {ZDT "valueOf", refuse<kZonedValueOf>, 0},
    {ZDT "startOfDay", zoned_start_of_day, 0},
    {ZDT "getTimeZoneTransition", zoned_get_time_zone_transition, 1},
    {ZDT "toInstant", zoned_to_instant, 0},
    {ZDT "toPlainDate", zoned_to_plain_date, 0},
    {ZDT "toPlainTime", zoned_to_plain_time, 0},
    {ZDT "toPlainDateTime", zoned_to_plain_date_time, 0},
};

#undef INS
#undef ZDT

}  // namespace

// The table has static storage, so the returned span stays valid for as long as the program runs.
std::span<const BuiltinNative> temporal_exact_builtins() { return kExactBuiltins; }

}  // namespace fenk_js_engine::interpreter
