// The Temporal getters, the printing methods (toString, toJSON and toLocaleString), the
// valueOf refusals, the constructors' [[Call]] refusals and Temporal.Now.

#include <cmath>

#include "bigint/bigint.h"
#include "builtins/builtins.h"
#include "builtins/temporal/temporal_support.h"
#include "temporal/calendar.h"
#include "temporal/format.h"
#include "temporal/rounding.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::interpreter {

namespace {

using T = TemporalTag;

// The fields a getter reads: the wall-clock date-time of the record, and for exact times the
// epoch nanoseconds and zone.
struct View {
  // For an instant, local keeps its defaults, because no zone is at hand to turn the nanoseconds
  // into a wall clock. The table at the end registers no wall-clock getter for that tag.
  IsoDateTime local;
  // Filled for instants and zoned date-times. An instant sets epoch_ns alone and leaves the zone
  // at its default, so the zone getters are registered for ZonedDateTime and not for Instant.
  ExactTime exact;
};

// Checks the receiver for the type named by Tag and copies its record into a View. A wrong
// receiver makes the matching require call fail, and TRY hands that error back before any field is
// read.
template <TemporalTag Tag>
JsResult<View> view_of(Interpreter& in, const JsValue& self) {
  View v;
  // The branch is picked at compile time. A tag without a branch of its own falls into the last
  // else and is treated as a zoned date-time, so a new plain type needs its own branch here.
  if constexpr (Tag == T::plain_date) {
    v.local.date = TRY(require_plain_date(in, self));
  } else if constexpr (Tag == T::plain_time) {
    // The date half keeps its defaults, so date properties must not be paired with the plain_time
    // tag in the table.
    v.local.time = TRY(require_plain_time(in, self));
  } else if constexpr (Tag == T::plain_date_time) {
    v.local = TRY(require_plain_date_time(in, self));
  } else if constexpr (Tag == T::plain_year_month) {
    v.local.date = TRY(require_plain_year_month(in, self));
  } else if constexpr (Tag == T::plain_month_day) {
    // The record is a full IsoDate whose year is just a reference year (1972 when built by the
    // with method). That is why the table offers PlainMonthDay its monthCode and day but no year
    // getter.
    v.local.date = TRY(require_plain_month_day(in, self));
  } else if constexpr (Tag == T::instant) {
    v.exact.epoch_ns = TRY(require_instant(in, self));
  } else {
    v.exact = TRY(require_zoned_date_time(in, self));
    // The wall clock is not stored with a zoned value. It is worked out anew from the zone and the
    // epoch nanoseconds on each getter call.
    v.local = temporal::get_iso_date_time_for(v.exact.zone, v.exact.epoch_ns);
  }
  return v;
}

// Selects what the getter template returns. A new entry needs a case in the switch of getter and a
// table row that pairs it with a tag whose view fills the fields it reads.
enum class Prop : uint8_t {
  calendar_id,
  time_zone_id,
  era,
  year,
  month,
  month_code,
  day,
  hour,
  minute,
  second,
  millisecond,
  microsecond,
  nanosecond,
  epoch_milliseconds,
  epoch_nanoseconds,
  day_of_week,
  day_of_year,
  week_of_year,
  year_of_week,
  hours_in_day,
  days_in_week,
  days_in_month,
  days_in_year,
  months_in_year,
  in_leap_year,
  offset_nanoseconds,
  offset,
};

// Builds the month code as M and two digits: month 7 gives '0' + 0 and '0' + 7, so M07, and month
// 12 gives M12. The month must lie in 1 to 99 for both characters to be digits, and the closing 0
// ends the C string.
JsValue month_code(Interpreter& in, int month) {
  char text[4] = {'M', static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), 0};
  return in.make_string(text);
}

// One body serves the getters of the date, time and exact types. Tag decides the receiver check
// and P the value, both fixed at compile time, so each pair in the table becomes a plain function
// with the builtin signature.
template <TemporalTag Tag, Prop P>
JsResult<JsValue> getter(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The receiver is checked even for constant answers such as daysInWeek, so borrowing a getter
  // for an unrelated object gives an error and not a number.
  View v = TRY(view_of<Tag>(in, self));
  const IsoDate& d = v.local.date;
  const IsoTime& t = v.local.time;
  switch (P) {
    case Prop::calendar_id:
      return in.make_string("iso8601");
    case Prop::time_zone_id:
      return in.make_string(temporal::format_time_zone_identifier(v.exact.zone));
    // Serves both era and eraYear, since the ISO calendar has no eras. The default JsValue is the
    // answer for both.
    case Prop::era:
      return JsValue();
    case Prop::year:
      return num(d.year);
    case Prop::month:
      return num(d.month);
    case Prop::month_code:
      return month_code(in, d.month);
    case Prop::day:
      return num(d.day);
    case Prop::hour:
      return num(t.hour);
    case Prop::minute:
      return num(t.minute);
    case Prop::second:
      return num(t.second);
    case Prop::millisecond:
      return num(t.millisecond);
    case Prop::microsecond:
      return num(t.microsecond);
    case Prop::nanosecond:
      return num(t.nanosecond);
    case Prop::epoch_milliseconds:
      // Floor division keeps times before 1970 in the right millisecond: -1 ns gives -1, where
      // plain division would give 0. Within Temporal's limit of 8.64e21 ns the quotient is at most
      // 8.64e15, which a double still holds exactly.
      return num(num_of(floor_div(v.exact.epoch_ns, 1'000'000)));
    case Prop::epoch_nanoseconds:
      // A BigInt is needed because epoch nanoseconds go far beyond 2^53, above which a JavaScript
      // number no longer holds each integer exactly.
      return JsValue::bigint(bigint::BigInt::from_i128(v.exact.epoch_ns, &in.meter));
    case Prop::day_of_week:
      return num(temporal::iso_day_of_week(d));
    case Prop::day_of_year:
      return num(temporal::iso_day_of_year(d));
    case Prop::week_of_year:
      // The ISO week and its year belong together, as days near New Year can fall in a week of the
      // neighbouring year. 2021-01-01 is in week 53 of 2020, so weekOfYear must be read with
      // yearOfWeek and not with year.
      return num(temporal::iso_week_of_year(d).week);
    case Prop::year_of_week:
      return num(temporal::iso_week_of_year(d).year);
    case Prop::hours_in_day:
      // Constant because a zone here has one offset for all time: time_zone_offset_ns takes the
      // zone and no instant. Zones with changing offsets would make this depend on the date.
      return num(24);
    case Prop::days_in_week:
      return num(7);
    case Prop::days_in_month:
      return num(temporal::iso_days_in_month(d.year, d.month));
    case Prop::days_in_year:
      return num(temporal::iso_days_in_year(d.year));
    case Prop::months_in_year:
      return num(12);
    case Prop::in_leap_year:
      return JsValue::boolean(temporal::is_leap_year(d.year));
    case Prop::offset_nanoseconds:
      // The offset is signed and in nanoseconds, so a zone of +05:30 gives 19800 seconds times
      // 1e9, which is 19800000000000 and well within the exact range of a double.
      return num(num_of(temporal::time_zone_offset_ns(v.exact.zone)));
    case Prop::offset:
      return in.make_string(
          temporal::format_utc_offset_ns(temporal::time_zone_offset_ns(v.exact.zone)));
  }
  // Reached for no listed property, as each case above returns. It gives the function a value on
  // the path the compiler has to assume after the switch.
  return JsValue();
}

// The field is a template argument in the form of a member pointer, so ten getters share one body
// and each still has the plain function signature that the table needs.
template <double DurationRecord::*Field>
JsResult<JsValue> duration_getter(Interpreter& in, JsValue self, std::span<const JsValue>) {
  DurationRecord d = TRY(require_duration(in, self));
  return num(d.*Field);
}

JsResult<JsValue> duration_sign(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The temporal:: prefix matters: without it the name would find this builtin itself and not the
  // helper that computes the sign.
  return num(temporal::duration_sign(TRY(require_duration(in, self))));
}

JsResult<JsValue> duration_blank(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // A sign of 0 means that all fields are zero. This holds because the fields of a valid duration
  // may not mix signs, so a positive and a negative field cannot cancel out.
  return JsValue::boolean(temporal::duration_sign(TRY(require_duration(in, self))) == 0);
}

// ---- toString and toJSON ----

JsResult<JsValue> text(Interpreter& in, const std::string& s) { return in.make_string(s); }

// Any smallestUnit other than undefined is refused with `message`, unconverted.
JsResult<void> refuse_smallest_unit(Interpreter& in, const JsValue& options, const char* message) {
  // Nothing to read on a value that is not an object. Callers check the options value beforehand,
  // so this covers the case where options were left out.
  if (!options.is_object()) return {};
  JsValue v = TRY(in.get_property(options, "smallestUnit"));
  if (!v.is_undefined()) return std::unexpected(JsError::range_error(message));
  return {};
}

// The receiver is checked before the options are touched, so a bad receiver is reported without
// running any getter on the options object.
JsResult<JsValue> pd_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_date(in, self));
  std::string_view note = TRY(temporal_show_calendar_annotation(in, arg(args, 0)));
  return text(in, temporal::temporal_date_to_string(d, note));
}
// Takes no notice of its arguments. JSON.stringify passes the property key as the first argument,
// which must not be taken for options. The same function serves toLocaleString, so locales are
// ignored too.
JsResult<JsValue> pd_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return text(in, temporal::temporal_date_to_string(TRY(require_plain_date(in, self)), ""));
}

JsResult<JsValue> pt_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoTime t = TRY(require_plain_time(in, self));
  const JsValue& options = arg(args, 0);
  TRY(check_options_value(options));
  // Reading an option can run a script's getter, so the order of the reads is visible from
  // outside: fractionalSecondDigits comes first and smallestUnit after it.
  temporal::FractionDigits digits = TRY(read_fractional_second_digits(in, options));
  TRY(refuse_smallest_unit(
      in, options, "rounded Temporal.PlainTime.toString (smallestUnit) is not yet implemented"));
  // Joins the three sub-second fields into one count of nanoseconds: 1 ms, 2 us and 3 ns give
  // 1000000 + 2000 + 3 = 1002003. The largest result is 999999999, which fits in 32 bits.
  uint32_t sub = t.millisecond * 1'000'000u + t.microsecond * 1'000u + t.nanosecond;
  return text(in, temporal::format_time_string(t.hour, t.minute, t.second, sub,
                                               temporal::SecondsPrecision::of(digits)));
}
// Prints with automatic precision, while pt_to_string lets the caller choose the digits. The
// sub-second sum is built the same way in both.
JsResult<JsValue> pt_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  IsoTime t = TRY(require_plain_time(in, self));
  uint32_t sub = t.millisecond * 1'000'000u + t.microsecond * 1'000u + t.nanosecond;
  return text(in, temporal::format_time_string(t.hour, t.minute, t.second, sub,
                                               temporal::SecondsPrecision::automatic()));
}

JsResult<JsValue> pdt_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  const JsValue& options = arg(args, 0);
  // The calendar option is read before the digits, and a failure in either ends the call before
  // smallestUnit is looked at.
  std::string_view note = TRY(temporal_show_calendar_annotation(in, options));
  temporal::FractionDigits digits = TRY(read_fractional_second_digits(in, options));
  TRY(refuse_smallest_unit(
      in, options,
      "rounded Temporal.PlainDateTime.toString (smallestUnit) is not yet implemented"));
  return text(in, temporal::temporal_date_time_to_string(dt, digits, note));
}
JsResult<JsValue> pdt_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  IsoDateTime dt = TRY(require_plain_date_time(in, self));
  // No digit count is passed, so the formatter picks the precision itself. This is also what
  // toLocaleString returns.
  return text(in, temporal::temporal_date_time_to_string(dt, std::nullopt, ""));
}

// The record is a full date with a reference day. The whole date goes to the formatter, which
// decides whether that day is shown.
JsResult<JsValue> pym_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_year_month(in, self));
  std::string_view note = TRY(temporal_show_calendar_annotation(in, arg(args, 0)));
  return text(in, temporal::temporal_year_month_to_string(d, note));
}
JsResult<JsValue> pym_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return text(in,
              temporal::temporal_year_month_to_string(TRY(require_plain_year_month(in, self)), ""));
}

// As with the year-month, the record carries a part that the type does not expose, here the
// reference year, and the formatter receives it along with month and day.
JsResult<JsValue> pmd_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  IsoDate d = TRY(require_plain_month_day(in, self));
  std::string_view note = TRY(temporal_show_calendar_annotation(in, arg(args, 0)));
  return text(in, temporal::temporal_month_day_to_string(d, note));
}
JsResult<JsValue> pmd_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return text(in,
              temporal::temporal_month_day_to_string(TRY(require_plain_month_day(in, self)), ""));
}

JsResult<JsValue> duration_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  DurationRecord d = TRY(require_duration(in, self));
  const JsValue& options = arg(args, 0);
  TRY(check_options_value(options));
  temporal::FractionDigits digits = TRY(read_fractional_second_digits(in, options));
  if (options.is_object()) {
    JsValue v = TRY(in.get_property(options, "smallestUnit"));
    if (!v.is_undefined()) {
      JsValue s = TRY(in.coerce_to_string(v));
      // The view points into the string held by s, so s has to stay alive for as long as u is
      // compared.
      std::string_view u = s.as_string();
      if (u == "nanosecond" || u == "nanoseconds") {
        // Full precision, which replaces whatever fractionalSecondDigits asked for. No rounding is
        // involved, since the nanosecond is the smallest unit a duration has.
        digits = 9;
      } else if (u == "hour" || u == "hours" || u == "minute" || u == "minutes") {
        // Hours and minutes are known unit names but too coarse for this method, so they get a
        // message of their own, apart from the one for unknown names.
        return std::unexpected(JsError::range_error(
            "smallestUnit must be a sub-minute unit for Temporal.Duration.toString"));
      } else if (u == "second" || u == "seconds" || u == "millisecond" || u == "milliseconds" ||
                 u == "microsecond" || u == "microseconds") {
        return std::unexpected(JsError::range_error(
            "rounded Temporal.Duration.toString (smallestUnit) is not yet implemented"));
      } else {
        return std::unexpected(JsError::range_error("invalid smallestUnit"));
      }
    }
  }
  return text(in, temporal::format_temporal_duration(d, digits));
}
JsResult<JsValue> duration_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return text(in,
              temporal::format_temporal_duration(TRY(require_duration(in, self)), std::nullopt));
}

// The precision and rounding of Instant and ZonedDateTime toString.
JsResult<temporal::SecondsStringPrecision> seconds_precision(std::optional<Unit> smallest,
                                                             temporal::FractionDigits digits,
                                                             const char* hour_message) {
  // The unit option is read with the whole time group allowed, so hour gets through that check and
  // has to be refused here. Each caller passes the message that names its own method.
  if (smallest && *smallest == Unit::hour)
    return std::unexpected(JsError::range_error(hour_message));
  // The record couples the increment and unit to round by with the precision to print. Callers
  // must use all three from the same record, or the text would show digits that were not rounded.
  auto p = temporal::to_seconds_string_precision_record(smallest, digits);
  if (!p) return std::unexpected(JsError::range_error(hour_message));
  return *p;
}

// Reads and checks the options first, then rounds the epoch value, and turns it into a wall clock
// last. Options are read in alphabetical order, which scripts can observe through getters.
JsResult<JsValue> instant_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  i128 ns = TRY(require_instant(in, self));
  const JsValue& options = arg(args, 0);
  TRY(check_options_value(options));
  temporal::FractionDigits digits = TRY(read_fractional_second_digits(in, options));
  temporal::RoundingMode mode =
      TRY(get_rounding_mode_option(in, options, temporal::RoundingMode::trunc));
  std::optional<Unit> smallest =
      TRY(read_unit_option(in, options, "smallestUnit", false, UnitGroup::time));
  // Left empty when no zone was given, which is not the same as a default zone: the two cases
  // print through different formatters below.
  std::optional<TimeZoneSlot> zone;
  if (options.is_object()) {
    JsValue tz = TRY(in.get_property(options, "timeZone"));
    if (!tz.is_undefined()) zone = TRY(to_temporal_time_zone_slot(in, tz));
  }
  auto p = TRY(seconds_precision(
      smallest, digits, "smallestUnit 'hour' is not allowed for Temporal.Instant.toString"));
  // Rounding comes before the split into date and time, so a carry reaches all fields. With
  // halfExpand and whole seconds, 23:59:59.6 becomes 00:00:00 on the next day.
  i128 rounded = temporal::round_temporal_instant(ns, p.increment, p.unit, mode);
  if (!zone) {
    return text(in, temporal::temporal_instant_to_string(
                        temporal::epoch_ns_to_iso_date_time(rounded), p.precision));
  }
  // The flags are in the order offset, zone name, critical. An instant printed in a zone therefore
  // shows the offset of that zone but not its name.
  return text(in, temporal::temporal_zdt_to_string(temporal::get_iso_date_time_for(*zone, rounded),
                                                   p.precision, *zone, true, false, false, ""));
}
JsResult<JsValue> instant_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  i128 ns = TRY(require_instant(in, self));
  // Skips rounding, since automatic precision prints the stored nanoseconds as they are.
  return text(in, temporal::temporal_instant_to_string(temporal::epoch_ns_to_iso_date_time(ns),
                                                       temporal::SecondsPrecision::automatic()));
}

// Options are read in alphabetical order, from calendarName to timeZoneName, and the work starts
// once they have all been read. Moving a read changes which error a script sees first and the
// order in which its getters run.
JsResult<JsValue> zdt_to_string(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  const JsValue& options = arg(args, 0);
  TRY(check_options_value(options));
  std::string_view note = TRY(temporal_show_calendar_annotation(in, options));
  temporal::FractionDigits digits = TRY(read_fractional_second_digits(in, options));
  bool show_offset = true;
  if (options.is_object()) {
    JsValue v = TRY(in.get_property(options, "offset"));
    if (!v.is_undefined()) {
      JsValue s = TRY(in.coerce_to_string(v));
      // The value is converted to a string before it is compared, so an object with a toString
      // method works too. Values other than auto and never are refused.
      if (s.as_string() == "never") {
        show_offset = false;
      } else if (s.as_string() != "auto") {
        return std::unexpected(JsError::range_error("invalid offset display option"));
      }
    }
  }
  temporal::RoundingMode mode =
      TRY(get_rounding_mode_option(in, options, temporal::RoundingMode::trunc));
  std::optional<Unit> smallest =
      TRY(read_unit_option(in, options, "smallestUnit", false, UnitGroup::time));
  // The timeZoneName option sets two flags: never clears show_zone, critical sets the second flag
  // and leaves the zone shown, and auto changes neither.
  bool show_zone = true, critical = false;
  if (options.is_object()) {
    JsValue v = TRY(in.get_property(options, "timeZoneName"));
    if (!v.is_undefined()) {
      JsValue s = TRY(in.coerce_to_string(v));
      std::string_view n = s.as_string();
      if (n == "never") {
        show_zone = false;
      } else if (n == "critical") {
        critical = true;
      } else if (n != "auto") {
        return std::unexpected(JsError::range_error("invalid timeZoneName option"));
      }
    }
  }
  // The hour check runs after timeZoneName was read, so a bad timeZoneName is reported ahead of a
  // smallestUnit of hour.
  auto p = TRY(seconds_precision(
      smallest, digits, "smallestUnit 'hour' is not allowed for Temporal.ZonedDateTime.toString"));
  // The epoch value is rounded and then seen through the zone, so the printed date, time and
  // offset all describe the same rounded moment.
  i128 rounded = temporal::round_temporal_instant(z.epoch_ns, p.increment, p.unit, mode);
  return text(in, temporal::temporal_zdt_to_string(temporal::get_iso_date_time_for(z.zone, rounded),
                                                   p.precision, z.zone, show_offset, show_zone,
                                                   critical, note));
}
// Shows both the offset and the zone name, without the critical flag, and prints the stored value
// without rounding.
JsResult<JsValue> zdt_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  ExactTime z = TRY(require_zoned_date_time(in, self));
  return text(in, temporal::temporal_zdt_to_string(
                      temporal::get_iso_date_time_for(z.zone, z.epoch_ns),
                      temporal::SecondsPrecision::automatic(), z.zone, true, true, false, ""));
}

// ---- refusals ----

template <const char* Message>
JsResult<JsValue> refuse(Interpreter&, JsValue, std::span<const JsValue>) {
  // Ignores receiver and arguments. Operators such as < call valueOf to get a number, so comparing
  // two dates that way throws a TypeError and does not give a misleading answer.
  return std::unexpected(JsError::type_error(Message));
}

// The messages are named arrays because a string literal cannot be a template argument. Each one
// gives refuse its own instance and so its own function pointer.
constexpr char kPdValueOf[] = "Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare";
constexpr char kPtValueOf[] = "Temporal.PlainTime has no valueOf; use Temporal.PlainTime.compare";
constexpr char kPdtValueOf[] =
    "Temporal.PlainDateTime has no valueOf; use Temporal.PlainDateTime.compare";
constexpr char kPymValueOf[] =
    "Temporal.PlainYearMonth has no valueOf; use Temporal.PlainYearMonth.compare";
constexpr char kPmdValueOf[] = "Temporal.PlainMonthDay has no valueOf; use equals";
constexpr char kDurationValueOf[] =
    "Temporal.Duration has no valueOf; use Temporal.Duration.compare";
// Used for the rows that carry the bare type name, which answer a call without new.
constexpr char kPdCall[] = "Temporal.PlainDate must be called with new";
constexpr char kPtCall[] = "Temporal.PlainTime must be called with new";
constexpr char kPdtCall[] = "Temporal.PlainDateTime must be called with new";
constexpr char kPymCall[] = "Temporal.PlainYearMonth must be called with new";
constexpr char kPmdCall[] = "Temporal.PlainMonthDay must be called with new";
constexpr char kDurationCall[] = "Temporal.Duration must be called with new";
constexpr char kInstantCall[] = "Temporal.Instant must be called with new";

// ---- Temporal.Now ----

JsResult<TimeZoneSlot> now_time_zone_arg(Interpreter& in, std::span<const JsValue> args) {
  const JsValue& v = arg(args, 0);
  // Without an argument the default slot is used. Other values, null included, go through the
  // conversion and its errors.
  if (v.is_undefined()) return TimeZoneSlot{};
  return to_temporal_time_zone_slot(in, v);
}

JsResult<JsValue> now_instant(Interpreter& in, JsValue, std::span<const JsValue>) {
  // The time comes from a field of the interpreter and not from a system call, so the Now
  // functions agree with each other for as long as that field is unchanged.
  return in.create_temporal_instant(in.temporal_clock_ns);
}
JsResult<JsValue> now_time_zone_id(Interpreter& in, JsValue, std::span<const JsValue>) {
  // Must stay in step with the default slot that now_time_zone_arg hands out, so that passing this
  // name back in gives the same wall clock as passing nothing.
  return in.make_string("UTC");
}
JsResult<JsValue> now_zoned_date_time_iso(Interpreter& in, JsValue, std::span<const JsValue> args) {
  TimeZoneSlot zone = TRY(now_time_zone_arg(in, args));
  return in.create_temporal_zoned_date_time(in.temporal_clock_ns, zone);
}
JsResult<JsValue> now_plain_date_time_iso(Interpreter& in, JsValue, std::span<const JsValue> args) {
  TimeZoneSlot zone = TRY(now_time_zone_arg(in, args));
  // The clock is shifted into the zone before it is split into fields, so the zone affects the
  // date as well as the time.
  return in.create_temporal_date_time(temporal::get_iso_date_time_for(zone, in.temporal_clock_ns));
}
JsResult<JsValue> now_plain_date_iso(Interpreter& in, JsValue, std::span<const JsValue> args) {
  TimeZoneSlot zone = TRY(now_time_zone_arg(in, args));
  // The date is taken after the shift: at 23:30 UTC a zone of +01:00 already gives the next day.
  return in.create_temporal_date(temporal::get_iso_date_time_for(zone, in.temporal_clock_ns).date);
}
JsResult<JsValue> now_plain_time_iso(Interpreter& in, JsValue, std::span<const JsValue> args) {
  TimeZoneSlot zone = TRY(now_time_zone_arg(in, args));
  return in.create_temporal_time(temporal::get_iso_date_time_for(zone, in.temporal_clock_ns).time);
}

// The prefixes are macros because adjacent string literals are joined at compile time, which a
// constant pointer would not allow. A row such as "get " PD "day" becomes one literal.
#define PD "Temporal.PlainDate.prototype."
#define PDT "Temporal.PlainDateTime.prototype."
#define PYM "Temporal.PlainYearMonth.prototype."
#define PMD "Temporal.PlainMonthDay.prototype."
#define PT "Temporal.PlainTime.prototype."
#define ZDT "Temporal.ZonedDateTime.prototype."
#define INS "Temporal.Instant.prototype."
#define DU "Temporal.Duration.prototype."

// The calendar getters shared by PlainDate, PlainDateTime and ZonedDateTime.
#define DATE_GETTERS(P, TAG)                                             \
  {"get " P "calendarId", getter<TAG, Prop::calendar_id>, 0},            \
      {"get " P "era", getter<TAG, Prop::era>, 0},                       \
      {"get " P "eraYear", getter<TAG, Prop::era>, 0},                   \
      {"get " P "year", getter<TAG, Prop::year>, 0},                     \
      {"get " P "month", getter<TAG, Prop::month>, 0},                   \
      {"get " P "monthCode", getter<TAG, Prop::month_code>, 0},          \
      {"get " P "day", getter<TAG, Prop::day>, 0},                       \
      {"get " P "dayOfWeek", getter<TAG, Prop::day_of_week>, 0},         \
      {"get " P "dayOfYear", getter<TAG, Prop::day_of_year>, 0},         \
      {"get " P "weekOfYear", getter<TAG, Prop::week_of_year>, 0},       \
      {"get " P "yearOfWeek", getter<TAG, Prop::year_of_week>, 0},       \
      {"get " P "daysInWeek", getter<TAG, Prop::days_in_week>, 0},       \
      {"get " P "daysInMonth", getter<TAG, Prop::days_in_month>, 0},     \
      {"get " P "daysInYear", getter<TAG, Prop::days_in_year>, 0},       \
      {"get " P "monthsInYear", getter<TAG, Prop::months_in_year>, 0}, { \
    "get " P "inLeapYear", getter<TAG, Prop::in_leap_year>, 0            \
  }

// Expands to six rows. The last one ends without a comma, so the place of use supplies it as after
// an ordinary row. P must be a string literal, since it is joined with its neighbours.
#define TIME_GETTERS(P, TAG)                                         \
  {"get " P "hour", getter<TAG, Prop::hour>, 0},                     \
      {"get " P "minute", getter<TAG, Prop::minute>, 0},             \
      {"get " P "second", getter<TAG, Prop::second>, 0},             \
      {"get " P "millisecond", getter<TAG, Prop::millisecond>, 0},   \
      {"get " P "microsecond", getter<TAG, Prop::microsecond>, 0}, { \
    "get " P "nanosecond", getter<TAG, Prop::nanosecond>, 0          \
  }

// Each row holds the full builtin name, the function and its argument count, which is 0 for
// getters. Getter names start with "get ", as JavaScript names accessor functions. The
// toLocaleString rows reuse the toJSON functions, so a change to one changes both.
constexpr BuiltinNative kFieldBuiltins[] = {
    {"Temporal.PlainDate", refuse<kPdCall>, 3},
    {"Temporal.PlainTime", refuse<kPtCall>, 0},
    {"Temporal.PlainDateTime", refuse<kPdtCall>, 3},
    {"Temporal.PlainYearMonth", refuse<kPymCall>, 2},
    {"Temporal.PlainMonthDay", refuse<kPmdCall>, 2},
    {"Temporal.Duration", refuse<kDurationCall>, 0},
    {"Temporal.Instant", refuse<kInstantCall>, 1},
    DATE_GETTERS(PD, T::plain_date),
    DATE_GETTERS(PDT, T::plain_date_time),
    TIME_GETTERS(PDT, T::plain_date_time),
    DATE_GETTERS(ZDT, T::zoned_date_time),
    TIME_GETTERS(ZDT, T::zoned_date_time),
    TIME_GETTERS(PT, T::plain_time),
    {"get " PYM "calendarId", getter<T::plain_year_month, Prop::calendar_id>, 0},
    {"get " PYM "era", getter<T::plain_year_month, Prop::era>, 0},
    {"get " PYM "eraYear", getter<T::plain_year_month, Prop::era>, 0},
    {"get " PYM "year", getter<T::plain_year_month, Prop::year>, 0},
    {"get " PYM "month", getter<T::plain_year_month, Prop::month>, 0},
    {"get " PYM "monthCode", getter<T::plain_year_month, Prop::month_code>, 0},
    {"get " PYM "daysInMonth", getter<T::plain_year_month, Prop::days_in_month>, 0},
    {"get " PYM "daysInYear", getter<T::plain_year_month, Prop::days_in_year>, 0},
    {"get " PYM "monthsInYear", getter<T::plain_year_month, Prop::months_in_year>, 0},
    {"get " PYM "inLeapYear", getter<T::plain_year_month, Prop::in_leap_year>, 0},
    {"get " PMD "calendarId", getter<T::plain_month_day, Prop::calendar_id>, 0},
    {"get " PMD "monthCode", getter<T::plain_month_day, Prop::month_code>, 0},
    {"get " PMD "day", getter<T::plain_month_day, Prop::day>, 0},
    {"get " ZDT "timeZoneId", getter<T::zoned_date_time, Prop::time_zone_id>, 0},
    {"get " ZDT "epochMilliseconds", getter<T::zoned_date_time, Prop::epoch_milliseconds>, 0},
    {"get " ZDT "epochNanoseconds", getter<T::zoned_date_time, Prop::epoch_nanoseconds>, 0},
    {"get " ZDT "hoursInDay", getter<T::zoned_date_time, Prop::hours_in_day>, 0},
    {"get " ZDT "offsetNanoseconds", getter<T::zoned_date_time, Prop::offset_nanoseconds>, 0},
    {"get " ZDT "offset", getter<T::zoned_date_time, Prop::offset>, 0},
    {"get " INS "epochMilliseconds", getter<T::instant, Prop::epoch_milliseconds>, 0},
    {"get " INS "epochNanoseconds", getter<T::instant, Prop::epoch_nanoseconds>, 0},
    {"get " DU "years", duration_getter<&DurationRecord::years>, 0},
    {"get " DU "months", duration_getter<&DurationRecord::months>, 0},
    {"get " DU "weeks", duration_getter<&DurationRecord::weeks>, 0},
    {"get " DU "days", duration_getter<&DurationRecord::days>, 0},
    {"get " DU "hours", duration_getter<&DurationRecord::hours>, 0},
    {"get " DU "minutes", duration_getter<&DurationRecord::minutes>, 0},
    {"get " DU "seconds", duration_getter<&DurationRecord::seconds>, 0},
    {"get " DU "milliseconds", duration_getter<&DurationRecord::milliseconds>, 0},
    {"get " DU "microseconds", duration_getter<&DurationRecord::microseconds>, 0},
    {"get " DU "nanoseconds", duration_getter<&DurationRecord::nanoseconds>, 0},
    {"get " DU "sign", duration_sign, 0},
    {"get " DU "blank", duration_blank, 0},
    {PD "toString", pd_to_string, 0},
    {PD "toJSON", pd_to_json, 0},
    {PD "toLocaleString", pd_to_json, 0},
    {PD "valueOf", refuse<kPdValueOf>, 0},
    {PT "toString", pt_to_string, 0},
    {PT "toJSON", pt_to_json, 0},
    {PT "toLocaleString", pt_to_json, 0},
    {PT "valueOf", refuse<kPtValueOf>, 0},
    {PDT "toString", pdt_to_string, 0},
    {PDT "toJSON", pdt_to_json, 0},
    {PDT "toLocaleString", pdt_to_json, 0},
    {PDT "valueOf", refuse<kPdtValueOf>, 0},
    {PYM "toString", pym_to_string, 0},
    {PYM "toJSON", pym_to_json, 0},
    {PYM "toLocaleString", pym_to_json, 0},
    {PYM "valueOf", refuse<kPymValueOf>, 0},
    {PMD "toString", pmd_to_string, 0},
    {PMD "toJSON", pmd_to_json, 0},
    {PMD "toLocaleString", pmd_to_json, 0},
    {PMD "valueOf", refuse<kPmdValueOf>, 0},
    {DU "toString", duration_to_string, 0},
    {DU "toJSON", duration_to_json, 0},
    {DU "toLocaleString", duration_to_json, 0},
    {DU "valueOf", refuse<kDurationValueOf>, 0},
    {INS "toString", instant_to_string, 0},
    {INS "toJSON", instant_to_json, 0},
    {INS "toLocaleString", instant_to_json, 0},
    {ZDT "toString", zdt_to_string, 0},
    {ZDT "toJSON", zdt_to_json, 0},
    {ZDT "toLocaleString", zdt_to_json, 0},
    {"Temporal.Now.instant", now_instant, 0},
    {"Temporal.Now.timeZoneId", now_time_zone_id, 0},
    {"Temporal.Now.zonedDateTimeISO", now_zoned_date_time_iso, 0},
    {"Temporal.Now.plainDateTimeISO", now_plain_date_time_iso, 0},
    {"Temporal.Now.plainDateISO", now_plain_date_iso, 0},
    {"Temporal.Now.plainTimeISO", now_plain_time_iso, 0},
};

}  // namespace

// The span looks at a constant array with static lifetime, so callers may keep it for as long as
// the program runs.
std::span<const BuiltinNative> temporal_field_builtins() { return kFieldBuiltins; }

}  // namespace fenk_js_engine::interpreter
