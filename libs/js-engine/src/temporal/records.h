#pragma once
// The payload records of Temporal values and the range rules they must satisfy.

#include <cstdint>

#include "temporal/i128.h"

namespace fenk_js_engine::temporal {

/// A calendar date of the proleptic Gregorian calendar. Fields are stored as given; the
/// operations that build one validate or regulate them first.
struct IsoDate {
  int32_t year = 1970;
  uint8_t month = 1;  // 1-12
  uint8_t day = 1;    // 1-31
  friend bool operator==(const IsoDate&, const IsoDate&) = default;
};

/// A wall-clock time of day (no leap second).
struct IsoTime {
  uint8_t hour = 0;          // 0-23
  uint8_t minute = 0;        // 0-59
  uint8_t second = 0;        // 0-59
  uint16_t millisecond = 0;  // 0-999
  uint16_t microsecond = 0;  // 0-999
  uint16_t nanosecond = 0;   // 0-999
  friend bool operator==(const IsoTime&, const IsoTime&) = default;
};

/// A date with a time of day.
struct IsoDateTime {
  IsoDate date;
  IsoTime time;
  friend bool operator==(const IsoDateTime&, const IsoDateTime&) = default;
};

/// The ten fields of a Temporal.Duration, in their order. Valid records
/// (`is_valid_duration`) hold finite whole numbers of one sign.
struct DurationRecord {
  double years = 0;
  double months = 0;
  double weeks = 0;
  double days = 0;
  double hours = 0;
  double minutes = 0;
  double seconds = 0;
  double milliseconds = 0;
  double microseconds = 0;
  double nanoseconds = 0;
  friend bool operator==(const DurationRecord&, const DurationRecord&) = default;
};

/// The date part of a duration: years, months, weeks and days, each a whole number.
struct DateDuration {
  double years = 0;
  double months = 0;
  double weeks = 0;
  double days = 0;
  friend bool operator==(const DateDuration&, const DateDuration&) = default;
};

/// A duration as arithmetic sees it: a date part and a time part in nanoseconds. The
/// durations built from a `DurationRecord` have days 0 in their date part (the days are
/// folded into the time part as 24-hour days); differences of dates keep their days.
struct InternalDuration {
  DateDuration date;
  i128 time = 0;
  friend bool operator==(const InternalDuration&, const InternalDuration&) = default;
};

/// A time zone: UTC, or a fixed offset from UTC in whole minutes (-1439 to 1439). An offset
/// zone of zero minutes is a different zone from UTC (its identifier is +00:00).
struct TimeZoneSlot {
  enum class Kind : uint8_t { utc, offset };
  Kind kind = Kind::utc;
  int32_t offset_minutes = 0;  // 0 for UTC
  friend bool operator==(const TimeZoneSlot&, const TimeZoneSlot&) = default;
};

/// The largest magnitude of a time duration: 2^53 × 10^9 - 1 nanoseconds.
inline constexpr i128 kMaxTimeDuration =
    static_cast<i128>(9'007'199'254'740'992) * 1'000'000'000 - 1;

/// Whether a nanosecond count lies within the time-duration limit (inclusive).
inline bool time_duration_in_range(i128 ns) {
  return ns <= kMaxTimeDuration && ns >= -kMaxTimeDuration;
}

/// The validity of a duration: finite fields of one sign, years, months and weeks below
/// 2^32, and the days-to-nanoseconds total within the time-duration limit.
bool is_valid_duration(const DurationRecord& d);

/// The sign of a duration: that of its non-zero fields, 0 when all are zero.
int duration_sign(const DurationRecord& d);

/// The year-month rule of PlainYearMonth: years -271821 (from April) to 275760 (to
/// September).
bool iso_year_month_within_limits(int32_t year, int month);

/// The bound of Instant and ZonedDateTime epoch nanoseconds: 8.64e21 either way.
inline constexpr i128 kMaxEpochNs = static_cast<i128>(8'640'000'000'000) * 1'000'000'000;

/// The epoch rule of Instant and ZonedDateTime: |ns| <= 8.64e21, both ends inclusive.
inline bool is_valid_epoch_ns(i128 ns) { return ns <= kMaxEpochNs && ns >= -kMaxEpochNs; }

}  // namespace fenk_js_engine::temporal
