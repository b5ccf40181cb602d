#pragma once
// The scanner for Temporal strings: dates, times, UTC offsets, bracketed annotations and
// durations as ISO 8601 and RFC 9557 write them. It works on the bytes of the text (ASCII
// digits, signs and letters only), raises no error and allocates nothing: each entry point
// gives a record or none, and the caller raises its own RangeError. Text fields of a result
// are views into the text, valid as long as it is.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "temporal/i128.h"
#include "temporal/records.h"

namespace fenk_js_engine::temporal {

/// The productions of Temporal strings, tried in the order a caller lists them.
enum class ProductionKind : uint8_t {
  date_time = 0,
  zoned_date_time = 1,
  instant = 2,
  time = 3,
  year_month = 4,
  month_day = 5,
};

/// The zone part of a parsed string, as written.
struct TimeZoneParse {
  std::optional<std::string_view> offset;      // sign included
  std::optional<std::string_view> annotation;  // without brackets and "!"
};

/// What `parse_iso_date_time` read. A month-day form has no year; a year-month form has day
/// 1; a time alone leaves the date at year none, month 1, day 1.
struct ParsedDateTime {
  TimeZoneParse zone;
  bool z = false;                            // the UTC designator Z
  std::optional<std::string_view> calendar;  // the first u-ca annotation's value
  std::optional<int32_t> year;
  std::optional<IsoTime> time;
  uint8_t month = 1;
  uint8_t day = 1;
};

/// Reads the whole text by the first listed production whose grammar matches it; none when
/// none matches, or when the matching production's annotations are refused.
std::optional<ParsedDateTime> parse_iso_date_time(std::string_view text,
                                                  std::span<const ProductionKind> kinds);

/// The same, for a list written in place.
inline std::optional<ParsedDateTime> parse_iso_date_time(
    std::string_view text, std::initializer_list<ProductionKind> kinds) {
  return parse_iso_date_time(text, std::span<const ProductionKind>(kinds.begin(), kinds.size()));
}

/// A whole text that is a UTC offset (±HH, ±HH:MM, ±HHMM, ±HH:MM:SS[.f], ±HHMMSS[.f]) as
/// signed nanoseconds.
std::optional<i128> parse_utc_offset_ns(std::string_view text);

/// An ISO 8601 duration ("P1Y2M3W4DT5H6M7.008S", case-insensitive letters, optional sign);
/// fields as correctly rounded doubles, range left to the caller.
std::optional<DurationRecord> parse_duration(std::string_view text);

}  // namespace fenk_js_engine::temporal
