// What Temporal reads from script values: options bags, property bags of fields, durations,
// dates, times and time zones given as Temporal objects, bags or ISO strings. Every property
// is read once, through [[Get]], in the order the natives' steps fix, so a getter on a bag
// runs exactly once per read.

#include <cmath>

#include "builtins/temporal/temporal_support.h"
#include "temporal/iso_grammar.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::interpreter {

namespace {

using temporal::ProductionKind;
using temporal::TemporalOverflow;

// A string option: absent (undefined) or its ToString text.
JsResult<std::optional<std::string>> string_option(Interpreter& in, const JsValue& options,
                                                   std::string_view name) {
  JsValue v = TRY(in.get_property(options, name));
  // Only undefined counts as absent. A null goes on to the string conversion and becomes the text
  // "null", which matches none of the names that callers such as get_temporal_overflow accept.
  if (v.is_undefined()) return std::nullopt;
  JsValue s = TRY(in.coerce_to_string(v));
  // The text is copied out because s is local, and a view into it would dangle once this function
  // returns.
  return std::string(s.as_string());
}

// A string with no calendar annotation passes, and one that names the ISO calendar passes in any
// letter case. The message comes from the caller so that the error can name the kind of string
// being read.
JsResult<void> check_calendar_annotation(const temporal::ParsedDateTime& p, const char* message) {
  if (p.calendar && !ascii_iequals(*p.calendar, "iso8601")) {
    return std::unexpected(range_error(message));
  }
  return {};
}

// The value goes through two saturating steps because casting an out-of-range double straight to
// int32_t is undefined behaviour. Whether the resulting year is usable is left to the later
// regulate and limit checks.
int32_t year_of(double y) { return saturating_i32(saturating_i64_from_double(y)); }

}  // namespace

// Folds only A to Z by hand, so the result does not depend on the locale and bytes outside ASCII
// must match exactly. "ISO8601" equals "iso8601", and strings of different length fail before any
// byte is compared.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Text work on an ISO string is charged like any other text a native reads.
JsResult<std::string_view> iso_text(Interpreter& in, const JsValue& v) {
  std::string_view s = v.as_string();
  // The charge comes before the view is handed out, so no parser runs over text that has not been
  // accounted for. The view is not a copy, so v has to outlive every use of it.
  TRY(in.charge_text(s.size()));
  return s;
}

// Rejects primitives such as strings and numbers with a TypeError. Undefined passes, so a caller
// must still test for it before reading a property.
JsResult<void> check_options_value(const JsValue& options) {
  if (!options.is_undefined() && !options.is_object()) {
    return std::unexpected(type_error("options must be an object or undefined"));
  }
  return {};
}

// Undefined options and an undefined overflow property both mean constrain. Several callers drop
// the result and call this only for its effects: the getter still runs, and a bad value still
// throws, even where there is nothing to regulate.
JsResult<TemporalOverflow> get_temporal_overflow(Interpreter& in, const JsValue& options) {
  TRY(check_options_value(options));
  if (options.is_undefined()) return TemporalOverflow::constrain;
  auto text = TRY(string_option(in, options, "overflow"));
  if (!text || *text == "constrain") return TemporalOverflow::constrain;
  if (*text == "reject") return TemporalOverflow::reject;
  return std::unexpected(range_error("invalid overflow option"));
}

// Only validates, so the caller never learns which of the four names was given. The zones read by
// to_temporal_time_zone_slot are UTC and numeric offsets, where no local time is skipped or
// repeated, so the names would all pick the same instant.
JsResult<void> get_temporal_disambiguation(Interpreter& in, const JsValue& options) {
  TRY(check_options_value(options));
  if (options.is_undefined()) return {};
  auto text = TRY(string_option(in, options, "disambiguation"));
  if (!text || *text == "compatible" || *text == "earlier" || *text == "later" ||
      *text == "reject") {
    return {};
  }
  return std::unexpected(range_error("invalid disambiguation option"));
}

// Returns the suffix to append to a formatted date, with an empty view for no suffix. The views
// refer to string literals, so they stay valid after the local option text is gone.
JsResult<std::string_view> temporal_show_calendar_annotation(Interpreter& in,
                                                             const JsValue& options) {
  TRY(check_options_value(options));
  if (options.is_undefined()) return std::string_view();
  auto text = TRY(string_option(in, options, "calendarName"));
  if (!text || *text == "auto" || *text == "never") return std::string_view();
  if (*text == "always") return std::string_view("[u-ca=iso8601]");
  if (*text == "critical") return std::string_view("[!u-ca=iso8601]");
  return std::unexpected(range_error("invalid calendarName option"));
}

JsResult<temporal::RoundingMode> get_rounding_mode_option(Interpreter& in, const JsValue& options,
                                                          temporal::RoundingMode fallback) {
  // A value that is not an object gives the fallback without an error, so a caller that must
  // refuse primitives has to run check_options_value itself.
  if (!options.is_object()) return fallback;
  auto text = TRY(string_option(in, options, "roundingMode"));
  if (!text) return fallback;
  auto mode = temporal::RoundingMode::from_name(*text);
  if (!mode) return std::unexpected(range_error("invalid roundingMode"));
  return *mode;
}

JsResult<std::optional<Unit>> read_unit_option(Interpreter& in, const JsValue& options,
                                               std::string_view name, bool auto_allowed,
                                               UnitGroup group) {
  // An empty result covers three cases that the caller cannot tell apart: options that are not an
  // object, an undefined property, and a permitted "auto".
  if (!options.is_object()) return std::nullopt;
  auto text = TRY(string_option(in, options, name));
  if (!text) return std::nullopt;
  if (*text == "auto") {
    if (auto_allowed) return std::nullopt;
    return std::unexpected(range_error("'auto' is not a valid unit for this option"));
  }
  auto unit = Unit::from_name(*text);
  if (!unit) return std::unexpected(range_error("invalid Temporal unit"));
  // The group narrows the units in one direction only: date refuses time units, time refuses date
  // units, and any other group value lets both through. With UnitGroup::date, "hour" is a
  // RangeError even though it is a valid unit name.
  if ((group == UnitGroup::date && unit->is_time()) ||
      (group == UnitGroup::time && unit->is_date())) {
    return std::unexpected(range_error("Temporal unit is not allowed for this operation"));
  }
  return unit;
}

JsResult<int64_t> read_rounding_increment_option(Interpreter& in, const JsValue& options) {
  if (!options.is_object()) return 1;
  JsValue v = TRY(in.get_property(options, "roundingIncrement"));
  if (v.is_undefined()) return 1;
  double x = TRY(in.coerce_to_number(v));
  // The test is written as a negated range so that NaN, which fails every comparison, is refused
  // too. It runs before the floor: 0.5 is refused, while 2.7 passes and becomes 2. The upper bound
  // also keeps the cast to int64_t in range.
  if (!(x >= 1 && x <= 1e9)) {
    return std::unexpected(range_error("roundingIncrement must be between 1 and 1e9"));
  }
  return static_cast<int64_t>(std::floor(x));
}

JsResult<temporal::FractionDigits> read_fractional_second_digits(Interpreter& in,
                                                                 const JsValue& options) {
  if (!options.is_object()) return std::nullopt;
  JsValue v = TRY(in.get_property(options, "fractionalSecondDigits"));
  if (v.is_undefined()) return std::nullopt;
  // Only a real number is read as a digit count. Any other type is converted to text below, where
  // "auto" is the sole accepted value, so the string "3" is a RangeError.
  if (v.is_number()) {
    // Flooring comes before the range test, so 9.9 is accepted as 9 while -0.5 becomes -1 and is
    // refused. NaN and the infinities fail the negated test, which keeps the cast to uint8_t
    // defined.
    double f = std::floor(v.as_number());
    if (!(f >= 0 && f <= 9)) {
      return std::unexpected(range_error("fractionalSecondDigits must be between 0 and 9"));
    }
    return static_cast<uint8_t>(f);
  }
  JsValue s = TRY(in.coerce_to_string(v));
  if (s.as_string() == "auto") return std::nullopt;
  return std::unexpected(range_error("fractionalSecondDigits must be 'auto' or an integer 0-9"));
}

// ---- property bags ----

JsResult<CalendarFields> prepare_calendar_fields(Interpreter& in, const JsValue& item,
                                                 std::span<const FieldKey> keys) {
  // Keys are visited in the order the caller's span gives, and each value is converted right after
  // it is read. Scripts can observe that interleaving through getters and valueOf, so splitting
  // this into a read pass and a convert pass would change behaviour.
  CalendarFields out;
  for (FieldKey k : keys) {
    static constexpr std::string_view kNames[] = {
        "year",   "month",  "monthCode",   "day",         "hour",
        "minute", "second", "millisecond", "microsecond", "nanosecond"};
    // The name is looked up by the numeric value of the key, so the FieldKey enumerators must stay
    // in the same order as kNames and as the slot table below.
    JsValue v = TRY(in.get_property(item, kNames[static_cast<int>(k)]));
    // An undefined property leaves its field empty. Whether that is an error is decided by the
    // caller, which knows which fields it requires.
    if (v.is_undefined()) continue;
    switch (k) {
      case FieldKey::month_code: {
        JsValue s = TRY(in.coerce_to_string(v));
        out.month_code = std::string(s.as_string());
        break;
      }
      case FieldKey::month:
        out.month = TRY(in.coerce_to_positive_integer(v));
        break;
      case FieldKey::day:
        out.day = TRY(in.coerce_to_positive_integer(v));
        break;
      default: {
        // Adding 0.0 turns a negative zero into a positive one and leaves every other value
        // unchanged.
        double x = TRY(in.coerce_to_integer_with_truncation(v)) + 0.0;
        // The null entries at indexes 1 to 3 belong to month, monthCode and day, which have their
        // own cases above. Removing one of those cases would send its key here and dereference a
        // null pointer.
        std::optional<double>* slot[] = {
            &out.year,   nullptr,     nullptr,          nullptr,          &out.hour,
            &out.minute, &out.second, &out.millisecond, &out.microsecond, &out.nanosecond};
        *slot[static_cast<int>(k)] = x;
      }
    }
  }
  return out;
}

JsResult<void> check_iso_calendar_field(Interpreter& in, const JsValue& item) {
  // A Temporal object is not asked for a calendar property, so that lookup happens only for plain
  // bags. There a missing calendar is accepted, a value that is not a string is a TypeError, and
  // an unknown name is a RangeError.
  if (temporal_record(in, item) != nullptr) return {};
  JsValue v = TRY(in.get_property(item, "calendar"));
  if (v.is_undefined()) return {};
  if (!v.is_string()) return std::unexpected(type_error("calendar must be a string"));
  if (!temporal::canonicalize_calendar(v.as_string())) {
    return std::unexpected(range_error("unsupported calendar"));
  }
  return {};
}

JsResult<int32_t> resolve_iso_month(const std::optional<double>& month,
                                    const std::optional<std::string>& month_code) {
  // When a month code is present it decides the result, and month serves only as a cross-check.
  // "M07" gives 0 * 10 + 7 = 7, which agrees with month 7 and is a RangeError with month 8.
  if (month_code) {
    const std::string& c = *month_code;
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    // The length is tested first, so the indexing here and the read of c[3] below stay inside the
    // string.
    if ((c.size() != 3 && c.size() != 4) || c[0] != 'M' || !digit(c[1]) || !digit(c[2])) {
      return std::unexpected(range_error("invalid monthCode"));
    }
    int number = (c[1] - '0') * 10 + (c[2] - '0');
    // No four-character code is accepted. A trailing L, as in "M05L", marks a leap month, which
    // the ISO calendar does not have, so it gets a more specific message than other trailing
    // characters.
    if (c.size() == 4) {
      if (c[3] == 'L')
        return std::unexpected(range_error("invalid monthCode for the ISO 8601 calendar"));
      return std::unexpected(range_error("invalid monthCode"));
    }
    if (number == 0) return std::unexpected(range_error("invalid monthCode"));
    if (number > 12)
      return std::unexpected(range_error("invalid monthCode for the ISO 8601 calendar"));
    // The comparison is made on the double, so a huge month is seen as a mismatch without being
    // narrowed first.
    if (month && *month != number)
      return std::unexpected(range_error("month does not match monthCode"));
    return number;
  }
  // A bare month has no upper limit here. A value of 13 is returned as 13, and regulate_iso_date
  // then deals with it according to the overflow option.
  if (month) return year_of(*month);
  return std::unexpected(type_error("missing required Temporal field: month or monthCode"));
}

JsResult<std::optional<double>> read_time_field_opt(Interpreter& in, const JsValue& item,
                                                    std::string_view name, bool& seen) {
  JsValue v = TRY(in.get_property(item, name));
  if (v.is_undefined()) return std::nullopt;
  // The flag is set before the conversion and is never cleared here, so one variable can gather
  // the answer over several reads. The caller must start it at false.
  seen = true;
  return TRY(in.coerce_to_integer_with_truncation(v)) + 0.0;
}

JsResult<TimeFields> read_time_fields(Interpreter& in, const JsValue& item, bool& seen) {
  TimeFields t;
  // The reads go in alphabetical order of property name, not in order of size. Sorting them from
  // hour to nanosecond would change the getter order that scripts can observe.
  t.hour = TRY(read_time_field_opt(in, item, "hour", seen));
  t.microsecond = TRY(read_time_field_opt(in, item, "microsecond", seen));
  t.millisecond = TRY(read_time_field_opt(in, item, "millisecond", seen));
  t.minute = TRY(read_time_field_opt(in, item, "minute", seen));
  t.nanosecond = TRY(read_time_field_opt(in, item, "nanosecond", seen));
  t.second = TRY(read_time_field_opt(in, item, "second", seen));
  return t;
}

JsResult<void> check_with_fields(Interpreter& in, const JsValue& fields) {
  if (!fields.is_object()) return std::unexpected(type_error("with() requires an object"));
  // Any Temporal object is refused, whatever its kind, before a single property is read from it.
  if (temporal_record(in, fields) != nullptr) {
    return std::unexpected(type_error("with() does not accept a Temporal object"));
  }
  JsValue cal = TRY(in.get_property(fields, "calendar"));
  bool refused = !cal.is_undefined();
  // The timeZone property is read only when calendar is undefined, so a bag with both runs just
  // the calendar getter before the TypeError.
  if (!refused) {
    JsValue tz = TRY(in.get_property(fields, "timeZone"));
    refused = !tz.is_undefined();
  }
  if (refused) {
    return std::unexpected(type_error("with() does not accept a calendar or timeZone property"));
  }
  return {};
}

// ---- durations ----

namespace {

JsResult<std::optional<double>> read_duration_field_opt(Interpreter& in, const JsValue& item,
                                                        std::string_view name, bool& seen) {
  JsValue v = TRY(in.get_property(item, name));
  if (v.is_undefined()) return std::nullopt;
  seen = true;
  double x = TRY(in.coerce_to_number(v));
  // Unlike time fields, which use a truncating conversion, a duration field must already be whole.
  // A value of 1.5 is a RangeError, and so are NaN and the infinities.
  if (!std::isfinite(x) || std::trunc(x) != x) {
    return std::unexpected(range_error("Temporal.Duration field must be an integer"));
  }
  return x + 0.0;
}

}  // namespace

JsResult<DurationRecord> read_duration_bag(Interpreter& in, const JsValue& item, bool& seen,
                                           const DurationRecord& base) {
  // Starting from a copy of base means a property that is undefined keeps the base value. With an
  // all-default base, as coerce_to_temporal_duration passes, the result holds only what the bag
  // supplied.
  DurationRecord d = base;
  struct Field {
    std::string_view name;
    double DurationRecord::*member;
  };
  // The table order is the alphabetical order in which getters run. Each name is tied to its
  // member by a pointer, so the order does not depend on the layout of DurationRecord, but moving
  // a row is visible to scripts.
  static constexpr Field kOrder[] = {{"days", &DurationRecord::days},
                                     {"hours", &DurationRecord::hours},
                                     {"microseconds", &DurationRecord::microseconds},
                                     {"milliseconds", &DurationRecord::milliseconds},
                                     {"minutes", &DurationRecord::minutes},
                                     {"months", &DurationRecord::months},
                                     {"nanoseconds", &DurationRecord::nanoseconds},
                                     {"seconds", &DurationRecord::seconds},
                                     {"weeks", &DurationRecord::weeks},
                                     {"years", &DurationRecord::years}};
  for (const Field& f : kOrder) {
    auto v = TRY(read_duration_field_opt(in, item, f.name, seen));
    if (v) d.*f.member = *v;
  }
  return d;
}

// Strings are parsed, duration objects are returned as stored, and other objects are read as bags.
// The validity test at the end covers the parsed and bag results, since the stored record returns
// before it.
JsResult<DurationRecord> coerce_to_temporal_duration(Interpreter& in, const JsValue& v) {
  DurationRecord d;
  if (v.is_string()) {
    std::string_view s = TRY(iso_text(in, v));
    auto parsed = temporal::parse_duration(s);
    if (!parsed) return std::unexpected(range_error("invalid ISO 8601 duration string"));
    d = *parsed;
  } else if (!v.is_object()) {
    return std::unexpected(type_error("cannot convert value to a Temporal.Duration"));
  } else if (const TemporalValue* rec = temporal_record(in, v)) {
    // A Temporal object of another kind is refused outright instead of being read as a bag of
    // duration properties.
    if (rec->tag != TemporalTag::duration) {
      return std::unexpected(type_error("expected a Temporal.Duration"));
    }
    return rec->u.duration;
  } else {
    bool seen = false;
    d = TRY(read_duration_bag(in, v, seen, DurationRecord{}));
    // An object with none of the ten names, such as {}, is a TypeError, whereas {hours: 0} passes
    // because the flag records presence and not value.
    if (!seen)
      return std::unexpected(type_error("duration-like object has no recognized properties"));
  }
  if (!temporal::is_valid_duration(d)) return std::unexpected(range_error("invalid duration"));
  return d;
}

// ---- dates, times and date-times ----

namespace {

// The caller must have checked that year and day are present, because both are dereferenced here
// without a test. Month arrives already resolved from month or monthCode.
JsResult<IsoDate> regulate_date(const CalendarFields& f, int32_t month, TemporalOverflow overflow) {
  auto date = temporal::regulate_iso_date(year_of(*f.year), month,
                                          saturating_i64_from_double(*f.day), overflow);
  if (!date) return std::unexpected(range_error("invalid ISO date"));
  return *date;
}

// Expects six entries from hour down to nanosecond, with missing ones counted as zero. A bag with
// hour 7 and minute 30 is regulated as 7, 30, 0, 0, 0, 0. The entries are known only by position,
// so callers must keep this order.
JsResult<IsoTime> regulate_fields(const std::optional<double>* t, TemporalOverflow overflow) {
  auto v = [&](int i) { return t[i] ? saturating_i64_from_double(*t[i]) : int64_t{0}; };
  auto time = temporal::regulate_time(v(0), v(1), v(2), v(3), v(4), v(5), overflow);
  if (!time) return std::unexpected(range_error("invalid time"));
  return *time;
}

// compare and equals read a date-time without creating one: the creator's limit applies.
JsResult<IsoDateTime> check_date_time_limits(const IsoDateTime& dt) {
  if (!temporal::iso_date_time_within_limits(dt)) {
    return std::unexpected(range_error("date-time is outside the representable Temporal range"));
  }
  return dt;
}

}  // namespace

JsResult<IsoDate> coerce_to_temporal_date(Interpreter& in, const JsValue& item,
                                          const JsValue& options) {
  if (item.is_string()) {
    std::string_view s = TRY(iso_text(in, item));
    auto p = temporal::parse_iso_date_time(s, {ProductionKind::date_time});
    // The year is optional in the parse result, so it is tested here before the dereference below.
    if (!p || !p->year) return std::unexpected(range_error("invalid ISO 8601 date string"));
    TRY(check_calendar_annotation(*p, "unsupported calendar in date string"));
    // The option is read after the string has been checked, so a bad string is reported without
    // running any getter on options. The value itself is unused, since parsed fields need no
    // regulating.
    TRY(get_temporal_overflow(in, options));
    return check_within_limits(IsoDate{*p->year, p->month, p->day});
  }
  if (!item.is_object())
    return std::unexpected(type_error("cannot convert value to a Temporal.PlainDate"));
  if (const TemporalValue* rec = temporal_record(in, item)) {
    // A date-time contributes its date part. Temporal objects of other kinds, such as a zoned
    // date-time, drop through and are read by property name like a bag.
    if (rec->tag == TemporalTag::plain_date || rec->tag == TemporalTag::plain_date_time) {
      // The date is copied out before the options are read, because that read can run script and
      // rec is not touched afterwards.
      IsoDate d = rec->tag == TemporalTag::plain_date ? rec->u.date : rec->u.date_time.date;
      TRY(get_temporal_overflow(in, options));
      return d;
    }
  }
  TRY(check_iso_calendar_field(in, item));
  CalendarFields f = TRY(prepare_calendar_fields(in, item, kDateFields));
  // The overflow option is read before the missing-field tests, so its getter runs even when the
  // bag turns out to lack a day or year. Moving those tests up would be visible to scripts.
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, options));
  if (!f.day) return std::unexpected(type_error("missing required Temporal field: day"));
  if (!f.year) return std::unexpected(type_error("missing required Temporal field: year"));
  int32_t month = TRY(resolve_iso_month(f.month, f.month_code));
  IsoDate d = TRY(regulate_date(f, month, overflow));
  // Regulating only makes the fields a valid calendar date. Whether that date lies in the
  // representable range is a separate test, which constrain does not soften.
  return check_within_limits(d);
}

JsResult<IsoTime> coerce_to_temporal_time(Interpreter& in, const JsValue& item,
                                          const JsValue& options) {
  if (item.is_string()) {
    std::string_view s = TRY(iso_text(in, item));
    auto p = temporal::parse_iso_date_time(s, {ProductionKind::time});
    // The parse must have produced a time, which is dereferenced below.
    if (!p || !p->time) return std::unexpected(range_error("invalid ISO 8601 time string"));
    TRY(get_temporal_overflow(in, options));
    return *p->time;
  }
  if (!item.is_object())
    return std::unexpected(type_error("cannot convert value to a Temporal.PlainTime"));
  if (const TemporalValue* rec = temporal_record(in, item)) {
    if (rec->tag == TemporalTag::plain_time || rec->tag == TemporalTag::plain_date_time) {
      IsoTime t = rec->tag == TemporalTag::plain_time ? rec->u.time : rec->u.date_time.time;
      TRY(get_temporal_overflow(in, options));
      return t;
    }
  }
  bool seen = false;
  TimeFields t = TRY(read_time_fields(in, item, seen));
  // This test comes before the overflow option is read, the reverse of the order used for date
  // bags, so an empty object fails without touching options.
  if (!seen) return std::unexpected(type_error("time-like object has no recognized properties"));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, options));
  // The fields were read alphabetically and are put back in order of size here, as regulate_fields
  // expects.
  const std::optional<double> ordered[6] = {t.hour,        t.minute,      t.second,
                                            t.millisecond, t.microsecond, t.nanosecond};
  return regulate_fields(ordered, overflow);
}

JsResult<IsoDateTime> coerce_to_temporal_date_time(Interpreter& in, const JsValue& item,
                                                   const JsValue& options) {
  if (item.is_string()) {
    std::string_view s = TRY(iso_text(in, item));
    auto p = temporal::parse_iso_date_time(s, {ProductionKind::date_time});
    if (!p || !p->year) return std::unexpected(range_error("invalid ISO 8601 date-time string"));
    TRY(check_calendar_annotation(*p, "unsupported calendar in date-time string"));
    TRY(get_temporal_overflow(in, options));
    // A string with only a date gets a default IsoTime, and the limit is then tested on the
    // combined date and time.
    return check_date_time_limits(
        IsoDateTime{IsoDate{*p->year, p->month, p->day}, p->time.value_or(IsoTime{})});
  }
  if (!item.is_object()) {
    return std::unexpected(type_error("cannot convert value to a Temporal.PlainDateTime"));
  }
  if (const TemporalValue* rec = temporal_record(in, item)) {
    if (rec->tag == TemporalTag::plain_date || rec->tag == TemporalTag::plain_date_time) {
      IsoDateTime dt = rec->tag == TemporalTag::plain_date ? IsoDateTime{rec->u.date, IsoTime{}}
                                                           : rec->u.date_time;
      TRY(get_temporal_overflow(in, options));
      return dt;
    }
  }
  TRY(check_iso_calendar_field(in, item));
  // Date and time fields are gathered in one pass, so their getters interleave in the order of
  // kDateTimeFields.
  CalendarFields f = TRY(prepare_calendar_fields(in, item, kDateTimeFields));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, options));
  if (!f.day) return std::unexpected(type_error("missing required Temporal field: day"));
  if (!f.year) return std::unexpected(type_error("missing required Temporal field: year"));
  int32_t month = TRY(resolve_iso_month(f.month, f.month_code));
  IsoDate d = TRY(regulate_date(f, month, overflow));
  const std::optional<double> ordered[6] = {f.hour,        f.minute,      f.second,
                                            f.millisecond, f.microsecond, f.nanosecond};
  // The time is regulated after the date, so when both are invalid under reject the date error is
  // the one reported.
  IsoTime t = TRY(regulate_fields(ordered, overflow));
  return check_date_time_limits(IsoDateTime{d, t});
}

JsResult<IsoDate> coerce_to_temporal_year_month(Interpreter& in, const JsValue& item,
                                                const JsValue& options) {
  if (item.is_string()) {
    std::string_view s = TRY(iso_text(in, item));
    auto p = temporal::parse_iso_date_time(s, {ProductionKind::year_month});
    if (!p || !p->year) return std::unexpected(range_error("invalid ISO 8601 year-month string"));
    TRY(check_calendar_annotation(*p, "unsupported calendar in year-month string"));
    TRY(get_temporal_overflow(in, options));
    // The limit is tested on the month as a whole and not on the first day returned below, which
    // stands in for a day that a year-month does not have.
    if (!temporal::iso_year_month_within_limits(*p->year, p->month)) {
      return std::unexpected(range_error("year-month is outside the representable Temporal range"));
    }
    return IsoDate{*p->year, p->month, 1};
  }
  if (!item.is_object()) {
    return std::unexpected(type_error("cannot convert value to a Temporal.PlainYearMonth"));
  }
  if (const TemporalValue* rec = temporal_record(in, item)) {
    // Only a year-month is taken directly. A plain date falls through and has its year and month
    // properties read like those of a bag.
    if (rec->tag == TemporalTag::plain_year_month) {
      TRY(get_temporal_overflow(in, options));
      return rec->u.date;
    }
  }
  TRY(check_iso_calendar_field(in, item));
  CalendarFields f = TRY(prepare_calendar_fields(in, item, kYearMonthFields));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, options));
  if (!f.year) return std::unexpected(type_error("missing required Temporal field: year"));
  int32_t month = TRY(resolve_iso_month(f.month, f.month_code));
  // Day 1 exists in every month, so the overflow option can only matter for the month number here.
  auto d = temporal::regulate_iso_date(year_of(*f.year), month, 1, overflow);
  if (!d) return std::unexpected(range_error("invalid ISO date"));
  if (!temporal::iso_year_month_within_limits(d->year, d->month)) {
    return std::unexpected(range_error("year-month is outside the representable Temporal range"));
  }
  return *d;
}

JsResult<IsoDate> coerce_to_temporal_month_day(Interpreter& in, const JsValue& item,
                                               const JsValue& options) {
  if (item.is_string()) {
    std::string_view s = TRY(iso_text(in, item));
    auto p = temporal::parse_iso_date_time(s, {ProductionKind::month_day});
    // No year is demanded, unlike in the other date readers, because a month-day string may leave
    // it out.
    if (!p) return std::unexpected(range_error("invalid ISO 8601 month-day string"));
    TRY(check_calendar_annotation(*p, "unsupported calendar in month-day string"));
    TRY(get_temporal_overflow(in, options));
    // A year in the string is dropped in favour of 1972, a leap year, so that February 29 can be
    // stored.
    return IsoDate{1972, p->month, p->day};
  }
  if (!item.is_object()) {
    return std::unexpected(type_error("cannot convert value to a Temporal.PlainMonthDay"));
  }
  if (const TemporalValue* rec = temporal_record(in, item)) {
    if (rec->tag == TemporalTag::plain_month_day) {
      TRY(get_temporal_overflow(in, options));
      return rec->u.date;
    }
  }
  TRY(check_iso_calendar_field(in, item));
  CalendarFields f = TRY(prepare_calendar_fields(in, item, kDateFields));
  TemporalOverflow overflow = TRY(get_temporal_overflow(in, options));
  if (!f.day) return std::unexpected(type_error("missing required Temporal field: day"));
  int32_t month = TRY(resolve_iso_month(f.month, f.month_code));
  // A supplied year takes part in regulating the day and is then discarded. Under constrain, year
  // 2023 with month 2 and day 29 gives day 28, while the same bag without a year is checked
  // against 1972 and keeps 29.
  auto d = temporal::regulate_iso_date(f.year ? year_of(*f.year) : 1972, month,
                                       saturating_i64_from_double(*f.day), overflow);
  if (!d) return std::unexpected(range_error("invalid ISO date"));
  return IsoDate{1972, d->month, d->day};
}

// ---- time zones ----

JsResult<TimeZoneSlot> to_temporal_time_zone_slot(Interpreter& in, const JsValue& v) {
  if (const TemporalValue* rec = temporal_record(in, v)) {
    // A zoned date-time lends its own zone. Every other Temporal object falls to the string test
    // below and is a TypeError.
    if (rec->tag == TemporalTag::zoned_date_time) return rec->u.exact.zone;
  }
  if (!v.is_string()) return std::unexpected(type_error("Temporal time zone must be a string"));
  std::string_view s = TRY(iso_text(in, v));
  // A bare identifier is tried first, and only text that is not one is parsed as a full ISO string
  // that may carry a zone.
  if (auto zone = temporal::parse_time_zone_identifier(s)) return *zone;
  // The error is built once because the three failing exits below share it.
  const JsError refused = range_error(
      "unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
      "supported)");
  auto p = temporal::parse_iso_date_time(
      s, {ProductionKind::zoned_date_time, ProductionKind::date_time, ProductionKind::instant,
          ProductionKind::time, ProductionKind::year_month, ProductionKind::month_day});
  if (!p) return std::unexpected(refused);
  std::optional<std::string_view> text;
  // A bracketed annotation wins over Z, and Z wins over a numeric offset. In
  // "2024-01-01T00:00Z[+05:30]" the zone is therefore +05:30.
  if (p->zone.annotation) {
    text = p->zone.annotation;
  } else if (p->z) {
    return TimeZoneSlot{};
  } else if (p->zone.offset) {
    text = p->zone.offset;
  }
  // The string was valid ISO text but named no zone, as with a plain date.
  if (!text) return std::unexpected(refused);
  // The extracted text goes through the same identifier parser as a bare string, so a zone name
  // that is refused on its own is also refused inside brackets.
  auto zone = temporal::parse_time_zone_identifier(*text);
  if (!zone) return std::unexpected(refused);
  return *zone;
}

}  // namespace fenk_js_engine::interpreter
