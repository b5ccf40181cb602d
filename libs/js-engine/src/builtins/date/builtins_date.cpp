// Date: the constructor's call and construction, now, UTC and parse, and Date.prototype.
// Local time is UTC, so every local getter and setter shares its UTC twin's native; the
// clock stands still at the interpreter's date_clock_ms.

#include <cmath>
#include <limits>

#include "builtins/builtins.h"
#include "builtins/temporal/temporal_support.h"
#include "date/date.h"

namespace fenk_js_engine::interpreter {

namespace {

// Most natives here read a time value, a double that is NaN for an invalid date, from the
// receiver's DateSlot, compute with the date helpers and return a number or a string. The receiver
// check lives in this_time for reads and set_time_value for writes, which both turn a null slot
// into a TypeError. Field setters read the time first, convert their arguments, which can run
// script, and write last. The table near the end ties script names to natives, and the two
// Interpreter members after it build Date objects and turn argument lists into time values.
object::DateSlot* date_slot(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return nullptr;
  return in.heap.internal_as<object::DateSlot>(v.as_object(), object::InternalKind::Date);
}

JsError not_a_date() { return JsError::type_error("this is not a Date object"); }

// Returns a copy of the time, so a caller that goes on to run script keeps computing with the
// value it read first, even if that script changes the same Date.
JsResult<double> this_time(Interpreter& in, const JsValue& v) {
  object::DateSlot* s = date_slot(in, v);
  if (s == nullptr) return std::unexpected(not_a_date());
  return s->time;
}

// Takes the receiver and finds the slot again instead of taking a slot pointer, since setters run
// script between their read and this write. The clipped number is both stored and returned, so a
// setter's result equals what getTime gives right after it.
JsResult<JsValue> set_time_value(Interpreter& in, const JsValue& receiver, double t) {
  object::DateSlot* s = date_slot(in, receiver);
  if (s == nullptr) return std::unexpected(not_a_date());
  s->time = date::time_clip(t);
  return num(s->time);
}

// A call without `new` makes no object: the arguments are neither read nor converted, and the
// answer is the text of the interpreter's clock.
JsResult<JsValue> native_date_ctor(Interpreter& in, JsValue, std::span<const JsValue>) {
  return in.make_string(date::to_string(date::time_clip(in.date_clock_ms)));
}

JsResult<JsValue> native_date_now(Interpreter& in, JsValue, std::span<const JsValue>) {
  return num(date::time_clip(in.date_clock_ms));
}

// The clip belongs here because date_from_fields returns an unclipped value. For Date.UTC(99, 0)
// the fields become 1999, 0, 1, 0, 0, 0, 0 and the result is 915148800000.
JsResult<JsValue> native_date_utc(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return num(date::time_clip(TRY(in.date_from_fields(args))));
}

JsResult<JsValue> native_date_parse(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue text = TRY(in.coerce_to_string(arg(args, 0)));
  // This view points into `text`, which must therefore stay alive until the parse is done.
  std::string_view s = text.as_string();
  // The length is charged before parsing, so a long string is accounted for before the work on it
  // starts, and a refusal ends the call here.
  TRY(in.charge_text(s.size()));
  return num(date::parse_date_string(s));
}

JsResult<JsValue> native_date_get_time(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return num(TRY(this_time(in, self)));
}

JsResult<JsValue> native_date_to_iso_string(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  char buf[date::kIsoTextMax];
  size_t n = date::iso_text(TRY(this_time(in, self)), buf);
  // A length of 0 means iso_text had no text to give for this time, which script sees as a
  // RangeError instead of an "Invalid Date" string.
  if (n == 0) return std::unexpected(JsError::range_error("Invalid time value"));
  return in.make_string(std::string_view(buf, n));
}

JsResult<JsValue> native_date_to_json(Interpreter& in, JsValue self, std::span<const JsValue>) {
  double t = TRY(this_time(in, self));
  // An invalid date answers null before toISOString is looked up, so its RangeError is not met on
  // this path.
  if (std::isnan(t)) return JsValue::null();
  // The method is fetched as a property of the receiver and not called natively, so a toISOString
  // that script has replaced is the one that runs.
  JsValue f = TRY(in.get_property(self, "toISOString"));
  if (!f.is_function())
    return std::unexpected(JsError::type_error("toISOString is not a function"));
  return in.call_function(f.as_function(), self, {});
}

// A getter: NaN for an invalid date, else the field of the time value.
template <double (*Field)(double)>
JsResult<JsValue> date_getter(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The field function is a template argument, so each instantiation has the plain native
  // signature the table needs. Field is called only after the NaN test and can count on a real
  // time value.
  double t = TRY(this_time(in, self));
  if (std::isnan(t)) return num(kNaN);
  return num(Field(t));
}

// These wrappers give the date helpers the one signature, double to double, that date_getter
// accepts as its template argument.
double year_field(double t) { return date::year_from_time(t); }
double month_field(double t) { return date::month_from_time(t); }
double date_field(double t) { return date::date_from_time(t); }
double day_field(double t) { return date::week_day(t); }
double hours_field(double t) { return date::hour_from_time(t); }
double minutes_field(double t) { return date::min_from_time(t); }
double seconds_field(double t) { return date::sec_from_time(t); }
double ms_field(double t) { return date::ms_from_time(t); }
// The time is ignored because local time equals UTC, but going through date_getter still gives NaN
// for an invalid date and a TypeError for a receiver that is no Date.
double offset_field(double) { return 0; }

JsResult<JsValue> native_date_to_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return in.make_string(date::to_string(TRY(this_time(in, self))));
}

JsResult<JsValue> native_date_to_date_string(Interpreter& in, JsValue self,
                                             std::span<const JsValue>) {
  double t = TRY(this_time(in, self));
  // date_part is handed only valid times; the text for an invalid date is supplied here.
  if (std::isnan(t)) return in.make_string("Invalid Date");
  return in.make_string(date::date_part(t));
}

JsResult<JsValue> native_date_to_time_string(Interpreter& in, JsValue self,
                                             std::span<const JsValue>) {
  return in.make_string(date::to_time_string(TRY(this_time(in, self))));
}

JsResult<JsValue> native_date_to_utc_string(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  return in.make_string(date::to_utc_string(TRY(this_time(in, self))));
}

// The old time plays no part in the result, so this can make an invalid date valid again.
JsResult<JsValue> native_date_set_time(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  double t = TRY(in.coerce_to_number(arg(args, 0)));
  return set_time_value(in, self, t);
}

// Converts the arguments actually passed, up to `count`, in order; a missing one stays none.
JsResult<void> convert_passed(Interpreter& in, std::span<const JsValue> args, size_t count,
                              std::optional<double>* out) {
  // Conversion can run script, so it goes left to right and stops at the first error. Arguments
  // beyond `count` are not converted at all, and `out` must have room for `count` entries.
  for (size_t i = 0; i < count && i < args.size(); ++i) out[i] = TRY(in.coerce_to_number(args[i]));
  return {};
}

// setMilliseconds, setSeconds, setMinutes, setHours: `first` is the position of the first
// field given (0 hour, 1 minute, 2 second, 3 millisecond) and `count` how many it takes.
template <int First, int Count>
JsResult<JsValue> time_setter(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  double t = TRY(this_time(in, self));
  std::optional<double> given[Count];
  TRY(convert_passed(in, args, Count, given));
  // The test comes after the conversions, so the arguments' script runs and its errors surface
  // even when the date is invalid.
  if (std::isnan(t)) return set_time_value(in, self, kNaN);
  double f[4] = {
      static_cast<double>(date::hour_from_time(t)), static_cast<double>(date::min_from_time(t)),
      static_cast<double>(date::sec_from_time(t)), static_cast<double>(date::ms_from_time(t))};
  // The first field is always passed (a missing one converts undefined: NaN).
  f[First] = given[0].value_or(kNaN);
  // First + Count is 4 in every table row, which keeps First + i within f. A field that was not
  // passed keeps the value taken from the old time.
  for (int i = 1; i < Count; ++i) {
    if (given[i]) f[First + i] = *given[i];
  }
  // Values outside a field's usual range carry over. With setSeconds(90) at 10:15:20.007, f is 10,
  // 15, 90, 7, make_time gives 36990007 ms, and the clock reads 10:16:30.007 on the same day.
  double nt = date::make_date(date::day(t), date::make_time(f[0], f[1], f[2], f[3]));
  return set_time_value(in, self, nt);
}

JsResult<JsValue> native_date_set_date(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  double t = TRY(this_time(in, self));
  double d = TRY(in.coerce_to_number(arg(args, 0)));
  if (std::isnan(t)) return set_time_value(in, self, kNaN);
  // Only the day of the month is replaced; the time within the day is added back unchanged. A day
  // outside the month rolls over, so 0 means the last day of the month before.
  double nt = date::make_date(date::make_day(date::year_from_time(t), date::month_from_time(t), d),
                              date::time_within_day(t));
  return set_time_value(in, self, nt);
}

JsResult<JsValue> native_date_set_month(Interpreter& in, JsValue self,
                                        std::span<const JsValue> args) {
  double t = TRY(this_time(in, self));
  std::optional<double> given[2];
  given[0] = TRY(in.coerce_to_number(arg(args, 0)));
  // The day is converted only when passed, since a passed undefined must become NaN while a
  // missing day keeps the current one. The month above is converted either way, so leaving it out
  // gives NaN.
  if (args.size() > 1) given[1] = TRY(in.coerce_to_number(args[1]));
  if (std::isnan(t)) return set_time_value(in, self, kNaN);
  double day = given[1].value_or(date::date_from_time(t));
  // The old day is kept even if the new month is shorter: setMonth(1) on 31 January 2023 asks for
  // day 31 of February and lands on 3 March.
  double nt = date::make_date(date::make_day(date::year_from_time(t), *given[0], day),
                              date::time_within_day(t));
  return set_time_value(in, self, nt);
}

JsResult<JsValue> native_date_set_full_year(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args) {
  double t = TRY(this_time(in, self));
  // Unlike the other field setters, this one revives an invalid date by starting from time 0:
  // setFullYear(2020) on it gives midnight of 1 January 2020, 1577836800000.
  if (std::isnan(t)) t = 0;
  std::optional<double> given[3];
  given[0] = TRY(in.coerce_to_number(arg(args, 0)));
  for (size_t i = 1; i < 3 && i < args.size(); ++i) given[i] = TRY(in.coerce_to_number(args[i]));
  double month = given[1].value_or(date::month_from_time(t));
  double day = given[2].value_or(date::date_from_time(t));
  // The year is used as given, without the 1900 shift of date_from_fields, so setFullYear(99)
  // means the year 99.
  double nt = date::make_date(date::make_day(*given[0], month, day), date::time_within_day(t));
  return set_time_value(in, self, nt);
}

JsResult<JsValue> native_date_to_primitive(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args) {
  // No Date slot is asked for: the method works on any object or function through its toString and
  // valueOf properties.
  if (!self.is_object_like()) {
    return std::unexpected(
        JsError::type_error("Date.prototype[Symbol.toPrimitive] called on a non-object"));
  }
  const JsValue& hint = arg(args, 0);
  std::string_view h = hint.is_string() ? hint.as_string() : std::string_view();
  if (!hint.is_string() || (h != "string" && h != "default" && h != "number")) {
    return std::unexpected(JsError::type_error("Invalid hint to Date[Symbol.toPrimitive]"));
  }
  // "default" takes the same order as "string", which is why adding to a Date with + joins text
  // unless its methods are changed.
  bool number_first = h == "number";
  const std::string_view order[2] = {number_first ? "valueOf" : "toString",
                                     number_first ? "toString" : "valueOf"};
  // A property that is not callable is skipped, and a result that is an object moves on to the
  // second name. An error thrown by either method ends the call at once; the TypeError below is
  // for when both names yield no primitive.
  for (std::string_view name : order) {
    JsValue method = TRY(in.get_property(self, name));
    if (!method.is_function()) continue;
    JsValue result = TRY(in.call_function(method.as_function(), self, {}));
    if (!result.is_object_like()) return result;
  }
  return std::unexpected(JsError::type_error("Cannot convert Date to a primitive value"));
}

// Several names share one native, so a change to it shows under all of them: valueOf is getTime,
// and the toLocale names are the plain text natives, which ignore any locale arguments.
constexpr BuiltinNative kDateBuiltins[] = {
    {"Date", native_date_ctor, 7},
    {"Date.now", native_date_now, 0},
    {"Date.UTC", native_date_utc, 7},
    {"Date.parse", native_date_parse, 1},
    {"Date.prototype.getTime", native_date_get_time, 0},
    {"Date.prototype.valueOf", native_date_get_time, 0},
    {"Date.prototype.toISOString", native_date_to_iso_string, 0},
    {"Date.prototype.toJSON", native_date_to_json, 1},
    {"Date.prototype.getUTCFullYear", date_getter<year_field>, 0},
    {"Date.prototype.getUTCMonth", date_getter<month_field>, 0},
    {"Date.prototype.getUTCDate", date_getter<date_field>, 0},
    {"Date.prototype.getUTCDay", date_getter<day_field>, 0},
    {"Date.prototype.getUTCHours", date_getter<hours_field>, 0},
    {"Date.prototype.getUTCMinutes", date_getter<minutes_field>, 0},
    {"Date.prototype.getUTCSeconds", date_getter<seconds_field>, 0},
    {"Date.prototype.getUTCMilliseconds", date_getter<ms_field>, 0},
    {"Date.prototype.getFullYear", date_getter<year_field>, 0},
    {"Date.prototype.getMonth", date_getter<month_field>, 0},
    {"Date.prototype.getDate", date_getter<date_field>, 0},
    {"Date.prototype.getDay", date_getter<day_field>, 0},
    {"Date.prototype.getHours", date_getter<hours_field>, 0},
    {"Date.prototype.getMinutes", date_getter<minutes_field>, 0},
    {"Date.prototype.getSeconds", date_getter<seconds_field>, 0},
    {"Date.prototype.getMilliseconds", date_getter<ms_field>, 0},
    {"Date.prototype.getTimezoneOffset", date_getter<offset_field>, 0},
    {"Date.prototype.toString", native_date_to_string, 0},
    {"Date.prototype.toDateString", native_date_to_date_string, 0},
    {"Date.prototype.toTimeString", native_date_to_time_string, 0},
    {"Date.prototype.toUTCString", native_date_to_utc_string, 0},
    {"Date.prototype.toLocaleString", native_date_to_string, 0},
    {"Date.prototype.toLocaleDateString", native_date_to_date_string, 0},
    {"Date.prototype.toLocaleTimeString", native_date_to_time_string, 0},
    {"Date.prototype.setTime", native_date_set_time, 1},
    {"Date.prototype.setMilliseconds", time_setter<3, 1>, 1},
    {"Date.prototype.setUTCMilliseconds", time_setter<3, 1>, 1},
    {"Date.prototype.setSeconds", time_setter<2, 2>, 2},
    {"Date.prototype.setUTCSeconds", time_setter<2, 2>, 2},
    {"Date.prototype.setMinutes", time_setter<1, 3>, 3},
    {"Date.prototype.setUTCMinutes", time_setter<1, 3>, 3},
    {"Date.prototype.setHours", time_setter<0, 4>, 4},
    {"Date.prototype.setUTCHours", time_setter<0, 4>, 4},
    {"Date.prototype.setDate", native_date_set_date, 1},
    {"Date.prototype.setUTCDate", native_date_set_date, 1},
    {"Date.prototype.setMonth", native_date_set_month, 2},
    {"Date.prototype.setUTCMonth", native_date_set_month, 2},
    {"Date.prototype.setFullYear", native_date_set_full_year, 3},
    {"Date.prototype.setUTCFullYear", native_date_set_full_year, 3},
    {"Date.prototype[Symbol.toPrimitive]", native_date_to_primitive, 1},
};

}  // namespace

std::span<const BuiltinNative> date_builtins() { return kDateBuiltins; }

// Clips the time itself, so callers may pass an unclipped one. If the realm has no Date prototype
// the object is made without a prototype.
JsValue Interpreter::date_create(double t) {
  ObjId o = heap.alloc(intrinsics.get(Intrinsic::DatePrototype).value_or(object::kNoProto));
  heap.set_internal(o, heap.make_internal<object::DateSlot>(date::time_clip(t)));
  return JsValue::object(o);
}

JsResult<double> Interpreter::date_from_fields(std::span<const JsValue> args) {
  // Defaults for missing fields: the day is 1, month and time fields are 0, and the year is NaN,
  // so a list without a year gives an invalid time.
  double f[7] = {kNaN, 0, 1, 0, 0, 0, 0};
  for (size_t i = 0; i < 7 && i < args.size(); ++i) f[i] = TRY(coerce_to_number(args[i]));
  if (!std::isnan(f[0])) {
    double yi = std::trunc(f[0]);
    // The test uses the truncated year, so 99.9 becomes 1999 and -0.5 becomes 1900, while 100 and
    // -1 stay as they are.
    if (yi >= 0 && yi <= 99) f[0] = 1900 + yi;
  }
  return date::make_date(date::make_day(f[0], f[1], f[2]), date::make_time(f[3], f[4], f[5], f[6]));
}

}  // namespace fenk_js_engine::interpreter
