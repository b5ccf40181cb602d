#pragma once
// The script side of Temporal: the record table behind every Temporal object, the brand
// checks, the option readers, the property-bag readers and the conversions that the
// natives of the eight classes share. All arithmetic, parsing and printing is the kernel's
// (src/temporal); this layer reads script values, runs the checks and builds objects.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "temporal/calendar.h"
#include "temporal/format.h"
#include "temporal/i128.h"
#include "temporal/records.h"
#include "temporal/units.h"

namespace fenk_js_engine::interpreter {

using temporal::DurationRecord;
using temporal::IsoDate;
using temporal::IsoDateTime;
using temporal::IsoTime;
using temporal::TimeZoneSlot;
using temporal::Unit;

/// The Temporal built-ins' short forms of the two errors they raise.
inline JsError type_error(const char* text) { return JsError::type_error(text); }
inline JsError range_error(const char* text) { return JsError::range_error(text); }

/// The class of a Temporal record, in tag order.
enum class TemporalTag : uint16_t {
  plain_date,
  plain_time,
  plain_date_time,
  plain_year_month,
  plain_month_day,
  duration,
  instant,
  zoned_date_time,
};

/// An exact instant, and for a ZonedDateTime its zone.
struct ExactTime {
  i128 epoch_ns = 0;
  TimeZoneSlot zone;
};

/// One record of the table: every record has the size of the largest variant, is appended
/// once and never changes.
struct TemporalValue {
  TemporalTag tag = TemporalTag::plain_date;
  union Payload {
    Payload() : duration() {}
    IsoDate date;  // PlainDate, PlainYearMonth (reference day), PlainMonthDay (reference year)
    IsoTime time;
    IsoDateTime date_time;
    DurationRecord duration;
    ExactTime exact;  // Instant (zone unused) and ZonedDateTime
  } u;
};

// ---- brand checks: the payload of a Temporal object of the named class, else the
// TypeError "receiver is not a Temporal.<Class>" ----
JsResult<IsoDate> require_plain_date(Interpreter& in, const JsValue& v);
JsResult<IsoTime> require_plain_time(Interpreter& in, const JsValue& v);
JsResult<IsoDateTime> require_plain_date_time(Interpreter& in, const JsValue& v);
JsResult<IsoDate> require_plain_year_month(Interpreter& in, const JsValue& v);
JsResult<IsoDate> require_plain_month_day(Interpreter& in, const JsValue& v);
JsResult<DurationRecord> require_duration(Interpreter& in, const JsValue& v);
JsResult<i128> require_instant(Interpreter& in, const JsValue& v);
JsResult<ExactTime> require_zoned_date_time(Interpreter& in, const JsValue& v);

/// The record of a Temporal object of any class, else null.
const TemporalValue* temporal_record(Interpreter& in, const JsValue& v);

/// The date unchanged when its noon is within the limits, else the RangeError.
JsResult<IsoDate> check_within_limits(const IsoDate& date);
/// The epoch nanoseconds unchanged when within the inclusive epoch rule, else the RangeError.
JsResult<i128> range_check_epoch(i128 ns);

/// ASCII case-insensitive equality (calendar and unit names).
bool ascii_iequals(std::string_view a, std::string_view b);
/// The text of an ISO string argument, its length charged as text work.
JsResult<std::string_view> iso_text(Interpreter& in, const JsValue& v);

// ---- options ----
JsResult<temporal::TemporalOverflow> get_temporal_overflow(Interpreter& in, const JsValue& options);
JsResult<void> get_temporal_disambiguation(Interpreter& in, const JsValue& options);
JsResult<std::string_view> temporal_show_calendar_annotation(Interpreter& in,
                                                             const JsValue& options);
JsResult<temporal::RoundingMode> get_rounding_mode_option(Interpreter& in, const JsValue& options,
                                                          temporal::RoundingMode fallback);
enum class UnitGroup : uint8_t { date, time, datetime };
JsResult<std::optional<Unit>> read_unit_option(Interpreter& in, const JsValue& options,
                                               std::string_view name, bool auto_allowed,
                                               UnitGroup group);
JsResult<int64_t> read_rounding_increment_option(Interpreter& in, const JsValue& options);
JsResult<temporal::FractionDigits> read_fractional_second_digits(Interpreter& in,
                                                                 const JsValue& options);
/// TypeError "options must be an object or undefined" unless undefined or an object.
JsResult<void> check_options_value(const JsValue& options);

// ---- property bags ----
enum class FieldKey : uint8_t {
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
};
struct CalendarFields {
  std::optional<double> year, month, day, hour, minute, second, millisecond, microsecond,
      nanosecond;
  std::optional<std::string> month_code;
  bool any() const {
    return year || month || day || hour || minute || second || millisecond || microsecond ||
           nanosecond || month_code;
  }
};
inline constexpr FieldKey kDateFields[] = {FieldKey::day, FieldKey::month, FieldKey::month_code,
                                           FieldKey::year};
inline constexpr FieldKey kYearMonthFields[] = {FieldKey::month, FieldKey::month_code,
                                                FieldKey::year};
inline constexpr FieldKey kDateTimeFields[] = {
    FieldKey::day,    FieldKey::hour,  FieldKey::microsecond, FieldKey::millisecond,
    FieldKey::minute, FieldKey::month, FieldKey::month_code,  FieldKey::nanosecond,
    FieldKey::second, FieldKey::year};
JsResult<CalendarFields> prepare_calendar_fields(Interpreter& in, const JsValue& item,
                                                 std::span<const FieldKey> keys);
JsResult<void> check_iso_calendar_field(Interpreter& in, const JsValue& item);
JsResult<int32_t> resolve_iso_month(const std::optional<double>& month,
                                    const std::optional<std::string>& month_code);
JsResult<std::optional<double>> read_time_field_opt(Interpreter& in, const JsValue& item,
                                                    std::string_view name, bool& seen);
/// The six time fields of a PlainTime bag in their reading order; none present is left to
/// the caller.
struct TimeFields {
  std::optional<double> hour, minute, second, millisecond, microsecond, nanosecond;
};
JsResult<TimeFields> read_time_fields(Interpreter& in, const JsValue& item, bool& seen);
/// The with() preamble shared by the Plain types: an object, not a Temporal object, with no
/// calendar or timeZone property.
JsResult<void> check_with_fields(Interpreter& in, const JsValue& fields);

// ---- conversions of script values ----
JsResult<DurationRecord> coerce_to_temporal_duration(Interpreter& in, const JsValue& v);
/// The ten duration properties of a bag in their reading order over `base`; `seen` is set
/// when one is present.
JsResult<DurationRecord> read_duration_bag(Interpreter& in, const JsValue& item, bool& seen,
                                           const DurationRecord& base);
JsResult<IsoDate> coerce_to_temporal_date(Interpreter& in, const JsValue& item,
                                          const JsValue& options);
JsResult<IsoTime> coerce_to_temporal_time(Interpreter& in, const JsValue& item,
                                          const JsValue& options);
JsResult<IsoDateTime> coerce_to_temporal_date_time(Interpreter& in, const JsValue& item,
                                                   const JsValue& options);
JsResult<IsoDate> coerce_to_temporal_year_month(Interpreter& in, const JsValue& item,
                                                const JsValue& options);
JsResult<IsoDate> coerce_to_temporal_month_day(Interpreter& in, const JsValue& item,
                                               const JsValue& options);
JsResult<TimeZoneSlot> to_temporal_time_zone_slot(Interpreter& in, const JsValue& v);
/// The epoch nanoseconds of an Instant or ZonedDateTime, or of an ISO string with Z or an
/// offset (objects through ToPrimitive).
JsResult<i128> coerce_to_temporal_instant(Interpreter& in, const JsValue& value);
/// The instant and zone of a ZonedDateTime, an ISO string with a zone annotation or a bag.
JsResult<ExactTime> coerce_to_temporal_zoned_date_time(Interpreter& in, const JsValue& value,
                                                       const JsValue& options);

/// The duration with every field negated (zeros stay +0).
DurationRecord negate_duration(const DurationRecord& d);
/// A double from a 128-bit integer, +0 for zero.
inline double num_of(i128 v) { return fenk_js_engine::to_double(v); }

}  // namespace fenk_js_engine::interpreter
