// The Temporal record table, the creators and brand checks, the limit checks, prototype
// retargeting for subclasses and the [[Construct]] steps of the Temporal classes.

#include <cmath>

#include "bigint/bigint.h"
#include "builtins/temporal/temporal_support.h"
#include "temporal/calendar.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::interpreter {

namespace {

// Builds and unwraps script-visible Temporal objects, whose data lives as tagged records in the
// interpreter's table while the heap object holds just an index into it. Creation runs from a
// create_temporal_ method, which fills the tag and the matching union member, to make_temporal,
// which appends the record and links an object to it. Reading goes the other way: temporal_record
// follows the index, branded compares the tag, and the require_ functions copy the payload out.
// Constructor calls convert all their arguments, validate them, create the object with the
// built-in prototype, and then retarget it for subclasses.
JsResult<JsValue> make_temporal(Interpreter& in, const TemporalValue& rec, Intrinsic proto) {
  // Taken before the append, so it is the position the new record is about to occupy.
  uint64_t index = in.temporal_values.size();
  in.temporal_values.push_back(rec);
  // An intrinsic that is not set gives an object with no prototype instead of failing here.
  ObjId o = in.heap.alloc(in.intrinsics.get(proto).value_or(object::kNoProto));
  in.heap.set_internal(
      o, in.heap.make_internal<object::IndexSlot>(object::InternalKind::Temporal, index));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

// Indexed by the numeric value of TemporalTag, so the order must match that enum: duration is 5
// and selects "Duration". A new tag needs its name at the same position.
constexpr std::string_view kClassNames[] = {"PlainDate",      "PlainTime",     "PlainDateTime",
                                            "PlainYearMonth", "PlainMonthDay", "Duration",
                                            "Instant",        "ZonedDateTime"};

JsError wrong_receiver(TemporalTag tag) {
  return JsError::type_error("receiver is not a Temporal." +
                             std::string(kClassNames[static_cast<int>(tag)]));
}

// Gate in front of each union read: only the tag tells which payload member was stored. The
// pointer refers into the table itself, so copy what is needed before another record is appended,
// as the require_ functions do.
JsResult<const TemporalValue*> branded(Interpreter& in, const JsValue& v, TemporalTag tag) {
  const TemporalValue* rec = temporal_record(in, v);
  if (rec == nullptr || rec->tag != tag) return std::unexpected(wrong_receiver(tag));
  return rec;
}

}  // namespace

const TemporalValue* temporal_record(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return nullptr;
  auto* slot =
      in.heap.internal_as<object::IndexSlot>(v.as_object(), object::InternalKind::Temporal);
  // The slot lookup gives null for objects that are not Temporal, and the index is checked against
  // the table size before it is used.
  if (slot == nullptr || slot->index >= in.temporal_values.size()) return nullptr;
  return &in.temporal_values[slot->index];
}

JsResult<IsoDate> require_plain_date(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::plain_date))->u.date;
}
JsResult<IsoTime> require_plain_time(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::plain_time))->u.time;
}
JsResult<IsoDateTime> require_plain_date_time(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::plain_date_time))->u.date_time;
}
// PlainDate, PlainYearMonth and PlainMonthDay all store an IsoDate in the same union member, so
// the tag alone keeps one from being accepted as another. The returned date includes the reference
// day.
JsResult<IsoDate> require_plain_year_month(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::plain_year_month))->u.date;
}
JsResult<IsoDate> require_plain_month_day(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::plain_month_day))->u.date;
}
JsResult<DurationRecord> require_duration(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::duration))->u.duration;
}
// Drops the zone, which for an Instant is just the default slot filled in by
// create_temporal_instant.
JsResult<i128> require_instant(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::instant))->u.exact.epoch_ns;
}
JsResult<ExactTime> require_zoned_date_time(Interpreter& in, const JsValue& v) {
  return TRY(branded(in, v, TemporalTag::zoned_date_time))->u.exact;
}

JsResult<IsoDate> check_within_limits(const IsoDate& date) {
  if (!temporal::iso_date_within_limits(date)) {
    return std::unexpected(
        JsError::range_error("date is outside the representable Temporal range"));
  }
  return date;
}

JsResult<i128> range_check_epoch(i128 ns) {
  if (!temporal::is_valid_epoch_ns(ns)) {
    return std::unexpected(JsError::range_error("ZonedDateTime is outside the supported range"));
  }
  return ns;
}

DurationRecord negate_duration(const DurationRecord& d) {
  // Negating 0 directly would give -0. The comparison is true for both zeros, so either becomes
  // +0, while 3 becomes -3.
  auto neg = [](double x) { return x == 0 ? 0.0 : -x; };
  return {neg(d.years),        neg(d.months),     neg(d.weeks),   neg(d.days),
          neg(d.hours),        neg(d.minutes),    neg(d.seconds), neg(d.milliseconds),
          neg(d.microseconds), neg(d.nanoseconds)};
}

JsResult<JsValue> Interpreter::create_temporal_date(const IsoDate& date) {
  // Called for its error alone; the returned date equals the argument.
  TRY(check_within_limits(date));
  TemporalValue rec;
  rec.tag = TemporalTag::plain_date;
  rec.u.date = date;
  return make_temporal(*this, rec, Intrinsic::TemporalPlainDatePrototype);
}

// There is no range check, so the fields must already be valid. The constructor ensures this
// through time_from_args.
JsResult<JsValue> Interpreter::create_temporal_time(const IsoTime& time) {
  TemporalValue rec;
  rec.tag = TemporalTag::plain_time;
  rec.u.time = time;
  return make_temporal(*this, rec, Intrinsic::TemporalPlainTimePrototype);
}

JsResult<JsValue> Interpreter::create_temporal_date_time(const IsoDateTime& dt) {
  if (!temporal::iso_date_time_within_limits(dt)) {
    return std::unexpected(
        JsError::range_error("date-time is outside the representable Temporal range"));
  }
  TemporalValue rec;
  rec.tag = TemporalTag::plain_date_time;
  rec.u.date_time = dt;
  return make_temporal(*this, rec, Intrinsic::TemporalPlainDateTimePrototype);
}

JsResult<JsValue> Interpreter::create_temporal_year_month(const IsoDate& date) {
  // Checks the year and month without the reference day, unlike the PlainDate and PlainMonthDay
  // creators, which test the full date.
  if (!temporal::iso_year_month_within_limits(date.year, date.month)) {
    return std::unexpected(
        JsError::range_error("year-month is outside the representable Temporal range"));
  }
  TemporalValue rec;
  rec.tag = TemporalTag::plain_year_month;
  rec.u.date = date;
  return make_temporal(*this, rec, Intrinsic::TemporalPlainYearMonthPrototype);
}

JsResult<JsValue> Interpreter::create_temporal_month_day(const IsoDate& date) {
  if (!temporal::iso_date_within_limits(date)) {
    return std::unexpected(
        JsError::range_error("month-day is outside the representable Temporal range"));
  }
  TemporalValue rec;
  rec.tag = TemporalTag::plain_month_day;
  rec.u.date = date;
  return make_temporal(*this, rec, Intrinsic::TemporalPlainMonthDayPrototype);
}

JsResult<JsValue> Interpreter::create_temporal_duration(const DurationRecord& d) {
  if (!temporal::is_valid_duration(d)) {
    return std::unexpected(JsError::range_error("invalid Temporal.Duration"));
  }
  TemporalValue rec;
  rec.tag = TemporalTag::duration;
  // -0 is stored as +0 so that no getter shows it.
  auto pos = [](double x) { return x + 0.0; };
  // Adding +0 turns -0 into +0 and leaves other values as they are, so no branch is needed. It
  // relies on IEEE arithmetic; a build mode that ignores signed zeros could drop the addition.
  rec.u.duration = {pos(d.years),        pos(d.months),     pos(d.weeks),   pos(d.days),
                    pos(d.hours),        pos(d.minutes),    pos(d.seconds), pos(d.milliseconds),
                    pos(d.microseconds), pos(d.nanoseconds)};
  return make_temporal(*this, rec, Intrinsic::TemporalDurationPrototype);
}

// Does not check the range: the caller must have validated epoch_ns, as the Instant constructor
// does with is_valid_epoch_ns.
JsResult<JsValue> Interpreter::create_temporal_instant(i128 epoch_ns) {
  TemporalValue rec;
  rec.tag = TemporalTag::instant;
  rec.u.exact = ExactTime{epoch_ns, TimeZoneSlot{}};
  return make_temporal(*this, rec, Intrinsic::TemporalInstantPrototype);
}

// Like the Instant creator, stores the nanoseconds unchecked, so callers validate them first.
JsResult<JsValue> Interpreter::create_temporal_zoned_date_time(i128 epoch_ns,
                                                               const TimeZoneSlot& zone) {
  TemporalValue rec;
  rec.tag = TemporalTag::zoned_date_time;
  rec.u.exact = ExactTime{epoch_ns, zone};
  return make_temporal(*this, rec, Intrinsic::TemporalZonedDateTimePrototype);
}

// Runs after the object exists, so argument and range errors come before the "prototype" lookup.
// That lookup can run script and throw, in which case the new object is not returned. A
// "prototype" that is not an object leaves the built-in one in place.
JsResult<JsValue> Interpreter::retarget_temporal_proto(JsValue object, uint32_t new_target,
                                                       Intrinsic proto_slot) {
  JsValue proto = TRY(get_property(JsValue::function(new_target), "prototype"));
  if (proto.is_object()) {
    std::optional<ObjId> intrinsic = intrinsics.get(proto_slot);
    // The object was created with this intrinsic, so the write is skipped when nothing would
    // change. If the intrinsic is unset the object has no prototype yet and must get one.
    if (!intrinsic || *intrinsic != proto.as_object())
      heap.set_proto(object.as_object(), proto.as_object());
  }
  return object;
}

JsResult<TimeZoneSlot> Interpreter::to_temporal_time_zone(const JsValue& v) {
  // A value of the wrong type is a TypeError and is never converted to a string; a string that
  // does not parse is a RangeError.
  if (!v.is_string()) {
    return std::unexpected(JsError::type_error("Temporal time zone must be a string"));
  }
  auto zone = temporal::parse_time_zone_identifier(v.as_string());
  if (!zone) {
    return std::unexpected(JsError::range_error(
        "unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
        "supported)"));
  }
  return *zone;
}

namespace {

// The calendar argument of the constructors: absent or "iso8601" in any ASCII case.
JsResult<void> calendar_argument(const JsValue& v) {
  // Only undefined counts as absent; null goes on to the string test and raises the TypeError.
  if (v.is_undefined()) return {};
  if (!v.is_string())
    return std::unexpected(JsError::type_error("Temporal calendar must be a string"));
  if (!temporal::canonicalize_calendar(v.as_string())) {
    return std::unexpected(JsError::range_error("unknown Temporal calendar"));
  }
  return {};
}

// Substitutes no default: a missing argument reaches the conversion as undefined, unlike in
// time_arg.
JsResult<double> integer_arg(Interpreter& in, std::span<const JsValue> args, size_t i) {
  return in.coerce_to_integer_with_truncation(arg(args, i));
}

// A time field argument: 0 when missing.
JsResult<double> time_arg(Interpreter& in, std::span<const JsValue> args, size_t i) {
  if (arg(args, i).is_undefined()) return 0.0;
  // Direct indexing is within bounds here, because a missing argument has already returned 0.
  return in.coerce_to_integer_with_truncation(args[i]);
}

JsError invalid_date() { return JsError::range_error("invalid ISO date"); }

// Expects hour, minute, second, millisecond, microsecond, nanosecond in that order. For {12, 30,
// 60, 0, 0, 0} the loop stops at index 2, since 60 exceeds 59.
JsResult<IsoTime> time_from_args(const double (&f)[6]) {
  const double max[6] = {23, 59, 59, 999, 999, 999};
  for (int i = 0; i < 6; ++i) {
    // Written as a negated range test so that NaN fails too. It must come before the casts below,
    // because converting an out-of-range double to a small integer type is undefined behaviour.
    if (!(f[i] >= 0 && f[i] <= max[i]))
      return std::unexpected(JsError::range_error("invalid time"));
  }
  return IsoTime{static_cast<uint8_t>(f[0]),  static_cast<uint8_t>(f[1]),
                 static_cast<uint8_t>(f[2]),  static_cast<uint16_t>(f[3]),
                 static_cast<uint16_t>(f[4]), static_cast<uint16_t>(f[5])};
}

// Month and day are bounded before they are cast, and the short circuit keeps bad values away from
// the casts. The 31 is just a coarse limit: February 30 passes it, and the kernel check then
// decides by year and month.
bool valid_date(double y, double m, double d) {
  return m >= 1 && m <= 12 && d >= 1 && d <= 31 &&
         temporal::is_valid_iso_date(saturating_i32(saturating_i64_from_double(y)),
                                     static_cast<int64_t>(m), static_cast<int64_t>(d));
}

// Call only after valid_date has accepted the same values, since the narrowing casts rely on its
// bounds. The year takes the same conversion in both, so the year stored is the year checked.
IsoDate date_of(double y, double m, double d) {
  return IsoDate{saturating_i32(saturating_i64_from_double(y)), static_cast<uint8_t>(m),
                 static_cast<uint8_t>(d)};
}

}  // namespace

// Each branch converts its arguments from left to right and validates afterwards. Conversions can
// run script, so this order is observable: with month 13 and a day whose conversion throws, the
// script sees the day's error and not the invalid date.
JsResult<JsValue> Interpreter::construct_temporal(uint32_t f, std::span<const JsValue> args,
                                                  uint32_t new_target) {
  Interpreter& in = *this;
  auto& is = in.intrinsics;
  // Passes a creation error through untouched, so new_target's prototype is read only for an
  // object that was really made.
  auto finish = [&](JsResult<JsValue> made, Intrinsic proto) -> JsResult<JsValue> {
    if (!made) return made;
    return in.retarget_temporal_proto(*made, new_target, proto);
  };
  if (is.is(Intrinsic::TemporalPlainDate, f)) {
    return [&]() -> JsResult<JsValue> {
      double y = TRY(integer_arg(in, args, 0));
      double m = TRY(integer_arg(in, args, 1));
      double d = TRY(integer_arg(in, args, 2));
      TRY(calendar_argument(arg(args, 3)));
      if (!valid_date(y, m, d)) return std::unexpected(invalid_date());
      return finish(in.create_temporal_date(date_of(y, m, d)),
                    Intrinsic::TemporalPlainDatePrototype);
    }();
  }
  if (is.is(Intrinsic::TemporalPlainTime, f)) {
    return [&]() -> JsResult<JsValue> {
      double t[6];
      for (size_t i = 0; i < 6; ++i) t[i] = TRY(time_arg(in, args, i));
      IsoTime time = TRY(time_from_args(t));
      return finish(in.create_temporal_time(time), Intrinsic::TemporalPlainTimePrototype);
    }();
  }
  if (is.is(Intrinsic::TemporalPlainDateTime, f)) {
    return [&]() -> JsResult<JsValue> {
      double y = TRY(integer_arg(in, args, 0));
      double m = TRY(integer_arg(in, args, 1));
      double d = TRY(integer_arg(in, args, 2));
      double t[6];
      // Time fields follow year, month and day, so field i is argument i + 3 and the calendar is
      // argument 9.
      for (size_t i = 0; i < 6; ++i) t[i] = TRY(time_arg(in, args, i + 3));
      TRY(calendar_argument(arg(args, 9)));
      if (!valid_date(y, m, d)) return std::unexpected(invalid_date());
      IsoTime time = TRY(time_from_args(t));
      return finish(in.create_temporal_date_time(IsoDateTime{date_of(y, m, d), time}),
                    Intrinsic::TemporalPlainDateTimePrototype);
    }();
  }
  if (is.is(Intrinsic::TemporalPlainYearMonth, f)) {
    return [&]() -> JsResult<JsValue> {
      double y = TRY(integer_arg(in, args, 0));
      double m = TRY(integer_arg(in, args, 1));
      TRY(calendar_argument(arg(args, 2)));
      // The reference day comes after the calendar in the argument list and is converted in that
      // order. Year 2024 and month 5 alone are stored as 2024-05-01.
      double d = arg(args, 3).is_undefined() ? 1.0 : TRY(integer_arg(in, args, 3));
      if (!valid_date(y, m, d)) return std::unexpected(invalid_date());
      return finish(in.create_temporal_year_month(date_of(y, m, d)),
                    Intrinsic::TemporalPlainYearMonthPrototype);
    }();
  }
  if (is.is(Intrinsic::TemporalPlainMonthDay, f)) {
    return [&]() -> JsResult<JsValue> {
      double m = TRY(integer_arg(in, args, 0));
      double d = TRY(integer_arg(in, args, 1));
      TRY(calendar_argument(arg(args, 2)));
      // 1972 is a leap year, so month 2 and day 29 are valid without a year argument. An explicit
      // year is used for validation instead, so 2023 makes the same pair a RangeError.
      double y = arg(args, 3).is_undefined() ? 1972.0 : TRY(integer_arg(in, args, 3));
      if (!valid_date(y, m, d)) return std::unexpected(invalid_date());
      return finish(in.create_temporal_month_day(date_of(y, m, d)),
                    Intrinsic::TemporalPlainMonthDayPrototype);
    }();
  }
  if (is.is(Intrinsic::TemporalDuration, f)) {
    return [&]() -> JsResult<JsValue> {
      // Starts at zero so that undefined arguments leave their field at 0. Positions follow the
      // DurationRecord order: arguments (0, 0, 0, 1, 2) mean 1 day and 2 hours.
      double v[10] = {};
      for (size_t i = 0; i < 10; ++i) {
        if (!arg(args, i).is_undefined()) v[i] = TRY(in.coerce_to_integer_if_integral(args[i]));
      }
      DurationRecord d{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
      return finish(in.create_temporal_duration(d), Intrinsic::TemporalDurationPrototype);
    }();
  }
  if (is.is(Intrinsic::TemporalInstant, f)) {
    return [&]() -> JsResult<JsValue> {
      JsValue big = TRY(in.coerce_to_bigint(&arg(args, 0)));
      auto ns = big.as_bigint().to_i128();
      // The conversion is empty when the BigInt does not fit in 128 bits, so that is tested before
      // the value is read. The range test belongs here because the creator has none.
      if (!ns || !temporal::is_valid_epoch_ns(*ns)) {
        return std::unexpected(
            JsError::range_error("epochNanoseconds is outside the supported range"));
      }
      return finish(in.create_temporal_instant(*ns), Intrinsic::TemporalInstantPrototype);
    }();
  }
  // Reached for any function that matched none of the classes above, so callers must pass only
  // Temporal constructors.
  return construct_zoned_date_time(args, new_target);
}

}  // namespace fenk_js_engine::interpreter
