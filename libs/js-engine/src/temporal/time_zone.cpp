/*
 * Reads zone identifiers into a TimeZoneSlot and writes offsets back as text. The parser yields
 * either the utc kind or signed whole minutes, and the identifier formatter takes the same slot
 * back to text. Offsets in nanoseconds have their own formatter, which can also show seconds and a
 * fraction. The last function turns an instant into wall-clock fields by adding the zone's offset
 * first.
 */
#include "temporal/time_zone.h"

#include "temporal/calendar.h"
#include "temporal/format.h"
#include "temporal/units.h"

namespace fenk_js_engine::temporal {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int two_digits(std::string_view t, size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }

void append_two(std::string& out, uint64_t v) {
  if (v < 10) out.push_back('0');
  append_decimal(out, v);
}

}  // namespace

std::optional<TimeZoneSlot> parse_time_zone_identifier(std::string_view text) {
  if (text.size() == 3) {
    bool utc = true;
    for (size_t i = 0; i < 3; ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      utc = utc && c == "utc"[i];
    }
    if (utc) return TimeZoneSlot{TimeZoneSlot::Kind::utc, 0};
  }
  // The length test comes first because the digit checks below read text[1] and text[2].
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  int sign = text[0] == '+' ? 1 : -1;
  if (!is_digit(text[1]) || !is_digit(text[2])) return std::nullopt;
  int hours = two_digits(text, 1);
  if (hours > 23) return std::nullopt;
  int minutes = 0;
  if (text.size() == 5) {
    if (!is_digit(text[3]) || !is_digit(text[4])) return std::nullopt;
    minutes = two_digits(text, 3);
  } else if (text.size() == 6) {
    if (text[3] != ':' || !is_digit(text[4]) || !is_digit(text[5])) return std::nullopt;
    minutes = two_digits(text, 4);
  } else if (text.size() != 3) {
    return std::nullopt;
  }
  if (minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330. "-00:00"
  // gives 0, which prints back as "+00:00".
  return TimeZoneSlot{TimeZoneSlot::Kind::offset, sign * (hours * 60 + minutes)};
}

std::string format_offset_time_zone_identifier(int32_t minutes) {
  std::string out;
  out.push_back(minutes >= 0 ? '+' : '-');
  // Negating in unsigned 64-bit arithmetic keeps even the smallest int32_t defined.
  uint64_t abs =
      minutes >= 0 ? uint64_t(minutes) : uint64_t{0} - static_cast<uint64_t>(int64_t{minutes});
  append_two(out, abs / 60);
  out.push_back(':');
  append_two(out, abs % 60);
  return out;
}

std::string format_time_zone_identifier(const TimeZoneSlot& zone) {
  if (zone.kind == TimeZoneSlot::Kind::utc) return "UTC";
  return format_offset_time_zone_identifier(zone.offset_minutes);
}

std::string format_utc_offset_ns(i128 ns) {
  std::string out;
  out.push_back(ns >= 0 ? '+' : '-');
  u128 abs = magnitude(ns);
  u128 hours = abs / 3'600'000'000'000;
  u128 minutes = abs / 60'000'000'000 % 60;
  u128 seconds = abs / 1'000'000'000 % 60;
  uint32_t sub = static_cast<uint32_t>(abs % 1'000'000'000);
  // Hours stay 128-bit and are padded here, since append_two takes a uint64_t and a huge count
  // would be cut.
  if (hours < 10) out.push_back('0');
  append_decimal(out, hours);
  out.push_back(':');
  append_two(out, static_cast<uint64_t>(minutes));
  // A non-zero fraction forces the seconds out even when they are 0, so half a second starts
  // "+00:00:00".
  if (seconds != 0 || sub != 0) {
    out.push_back(':');
    append_two(out, static_cast<uint64_t>(seconds));
    out += format_fractional_seconds(sub, std::nullopt);
  }
  return out;
}

IsoDateTime get_iso_date_time_for(const TimeZoneSlot& zone, i128 epoch_ns) {
  return epoch_ns_to_iso_date_time(saturating_add(epoch_ns, time_zone_offset_ns(zone)));
}

}  // namespace fenk_js_engine::temporal
