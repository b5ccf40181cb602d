#pragma once
// The time zones the engine has: UTC and fixed offsets in whole minutes.

#include <optional>
#include <string>
#include <string_view>

#include "temporal/i128.h"
#include "temporal/records.h"

namespace fenk_js_engine::temporal {

/// "UTC" in any ASCII case, or sign HH, sign HHMM or sign HH:MM (HH <= 23, MM <= 59);
/// none for anything else (named regions, seconds, spaces).
std::optional<TimeZoneSlot> parse_time_zone_identifier(std::string_view text);

/// Sign, HH, ":", MM of an offset in minutes ("+00:00" for zero).
std::string format_offset_time_zone_identifier(int32_t minutes);

/// The identifier of a zone: "UTC" or its offset text.
std::string format_time_zone_identifier(const TimeZoneSlot& zone);

/// Sign, HH:MM, and :SS with an automatic fraction when the offset is not whole minutes.
std::string format_utc_offset_ns(i128 ns);

/// The offset of a zone in nanoseconds (0 for UTC).
inline i128 time_zone_offset_ns(const TimeZoneSlot& zone) {
  return static_cast<i128>(zone.offset_minutes) * 60'000'000'000;
}

/// The wall-clock date-time of epoch nanoseconds in a zone.
IsoDateTime get_iso_date_time_for(const TimeZoneSlot& zone, i128 epoch_ns);

}  // namespace fenk_js_engine::temporal
