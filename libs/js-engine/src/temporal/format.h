#pragma once
// The ISO 8601 / RFC 9557 texts of Temporal values. The printers cannot fail; each returns
// a new string.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "temporal/records.h"
#include "temporal/units.h"

namespace fenk_js_engine::temporal {

/// Fraction digits of a printed second: none means auto (no trailing zeros, nothing when
/// zero), a count 0 to 9 means exactly that many digits, cut off (never rounded).
using FractionDigits = std::optional<uint8_t>;

/// How the seconds of a time are printed: auto, minute (no seconds) or a fixed digit count.
struct SecondsPrecision {
  enum class Kind : uint8_t { automatic, minute, digits };
  Kind kind = Kind::automatic;
  uint8_t digits = 0;  // with Kind::digits: 0 to 9

  static constexpr SecondsPrecision automatic() { return {}; }
  static constexpr SecondsPrecision minute() { return {Kind::minute, 0}; }
  static constexpr SecondsPrecision fixed(uint8_t d) { return {Kind::digits, d}; }
  /// The precision of a fraction-digit choice (auto or a count).
  static constexpr SecondsPrecision of(FractionDigits d) { return d ? fixed(*d) : automatic(); }
  friend bool operator==(const SecondsPrecision&, const SecondsPrecision&) = default;
};

/// The precision, rounding unit and increment that toString of Instant and ZonedDateTime use.
struct SecondsStringPrecision {
  SecondsPrecision precision;
  Unit unit = Unit::nanosecond;
  int64_t increment = 1;
  friend bool operator==(const SecondsStringPrecision&, const SecondsStringPrecision&) = default;
};

/// The precision table: smallestUnit decides when given (minute to nanosecond), else the
/// fraction digits; none for hour and the date units (callers raise their own errors).
std::optional<SecondsStringPrecision> to_seconds_string_precision_record(
    std::optional<Unit> smallest_unit, FractionDigits digits);

/// Appends a year: four digits for 0 to 9999, else a sign and six digits.
void append_iso_year(std::string& out, int32_t year);

/// "" or "." and the digits of sub-second nanoseconds (0 to 999,999,999).
std::string format_fractional_seconds(uint32_t subsecond_ns, FractionDigits digits);

/// HH:MM, then :SS and the fraction unless the precision is minute.
std::string format_time_string(int hour, int minute, int second, uint32_t subsecond_ns,
                               SecondsPrecision precision);

/// YYYY-MM-DD and the calendar annotation.
std::string temporal_date_to_string(const IsoDate& date, std::string_view annotation);

/// Date "T" time (never minute precision) and the calendar annotation.
std::string temporal_date_time_to_string(const IsoDateTime& dt, FractionDigits digits,
                                         std::string_view annotation);

/// YYYY-MM, with -DD only when the annotation is not empty, then the annotation.
std::string temporal_year_month_to_string(const IsoDate& date, std::string_view annotation);

/// MM-DD when the annotation is empty, else the reference date and the annotation.
std::string temporal_month_day_to_string(const IsoDate& date, std::string_view annotation);

/// Date "T" time "Z" of a UTC date-time.
std::string temporal_instant_to_string(const IsoDateTime& utc, SecondsPrecision precision);

/// Date "T" time of a local date-time, then the offset, the zone annotation ("!" when
/// critical) and the calendar annotation, as asked.
std::string temporal_zdt_to_string(const IsoDateTime& local, SecondsPrecision precision,
                                   const TimeZoneSlot& zone, bool show_offset, bool show_zone,
                                   bool critical_zone, std::string_view annotation);

/// The ISO 8601 duration text: sign, "P", date part, "T" and time part; sub-second fields
/// balance into the seconds, and every field prints exactly, also above 2^53.
std::string format_temporal_duration(const DurationRecord& d, FractionDigits digits);

}  // namespace fenk_js_engine::temporal
