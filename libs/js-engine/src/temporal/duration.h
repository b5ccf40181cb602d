#pragma once
// Durations as arithmetic sees them: a date part and an exact nanosecond time part.

#include <optional>

#include "temporal/i128.h"
#include "temporal/records.h"
#include "temporal/units.h"

namespace fenk_js_engine::temporal {

/// The duration with its days folded into the time part as 24-hour days; none when the time
/// part leaves the time-duration limit or the date part is not a valid duration.
std::optional<InternalDuration> to_internal_with_24h_days(const DurationRecord& d);

/// The ten fields of a date part and a time part, the time balanced up to `largest` (days for
/// a date unit). Not validated: callers validate when they create the Duration.
DurationRecord temporal_duration_from_internal(const DateDuration& date, i128 time, Unit largest);

/// A time part as a number of `unit` (day or a time unit): whole units exactly, the remainder
/// as a fraction.
double total_time_duration(i128 time, Unit unit);

/// The unit of the first non-zero field, years to microseconds; nanosecond otherwise.
Unit default_temporal_largest_unit(const DurationRecord& d);

/// Days × 24 hours plus a time part; none on overflow or outside the time-duration limit.
std::optional<i128> add_24h_days_to_time_duration(i128 time, double days);

}  // namespace fenk_js_engine::temporal
