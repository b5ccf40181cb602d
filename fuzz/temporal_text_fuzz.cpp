// Arbitrary text through the Temporal string grammar (every production kind alone, and the
// time-zone order of kinds), the duration grammar and Date's string grammar. Whatever parses
// is printed and must parse back to the same value.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "date/date.h"
#include "temporal/calendar.h"
#include "temporal/format.h"
#include "temporal/iso_grammar.h"
#include "temporal/records.h"
#include "temporal/time_zone.h"

using namespace fenk_js_engine;
using namespace fenk_js_engine::temporal;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A canonical text of what a production read: the date (or month-day), the time, the offset
// or Z, the zone annotation and the calendar annotation.
std::string reprint(const ParsedDateTime& p) {
  std::string out;
  // A missing year has two meanings: with no time the value is a month-day, and with a time it is
  // a bare time, for which no date is printed.
  if (p.year) {
    out = temporal_date_to_string(IsoDate{*p.year, p.month, p.day}, "");
  } else if (!p.time) {
    // 1972 is a leap year, so 02-29 is a real date in it.
    out = temporal_month_day_to_string(IsoDate{1972, p.month, p.day}, "");
  }
  if (p.time) {
    // Joins the three fields into nanoseconds: 12 ms, 34 µs and 56 ns make 12,034,056. The largest
    // sum, 999,999,999, fits in 32 bits.
    uint32_t sub =
        p.time->millisecond * 1'000'000u + p.time->microsecond * 1'000u + p.time->nanosecond;
    out += "T";
    // Nine fixed digits keep every nanosecond, so the time can be compared exactly after
    // reparsing.
    out += format_time_string(p.time->hour, p.time->minute, p.time->second, sub,
                              SecondsPrecision::fixed(9));
  }
  if (p.z) out += "Z";
  if (p.zone.offset) out += *p.zone.offset;
  if (p.zone.annotation) out += "[" + std::string(*p.zone.annotation) + "]";
  if (p.calendar) out += "[u-ca=" + std::string(*p.calendar) + "]";
  return out;
}

// The offset is compared as it was read and not as an amount, which is why reprint() copies it
// unchanged.
bool same(const ParsedDateTime& a, const ParsedDateTime& b) {
  return a.zone.offset == b.zone.offset && a.zone.annotation == b.zone.annotation && a.z == b.z &&
         a.calendar == b.calendar && a.year == b.year && a.time == b.time && a.month == b.month &&
         a.day == b.day;
}

void round_trip(std::string_view text, std::span<const ProductionKind> kinds) {
  auto parsed = parse_iso_date_time(text, kinds);
  if (!parsed) return;
  // This holds for a bare time too, so the parser must leave month and day in range even when the
  // text has no date.
  check(parsed->month >= 1 && parsed->month <= 12 && parsed->day >= 1 && parsed->day <= 31);
  if (parsed->year) check(is_valid_iso_date(*parsed->year, parsed->month, parsed->day));
  // An offset the date-time grammar accepts must also be readable by the separate offset parser.
  if (parsed->zone.offset) check(parse_utc_offset_ns(*parsed->zone.offset).has_value());
  std::string again = reprint(*parsed);
  // The same kinds in the same order are used again, so a text that fits several of them has to
  // settle on the same reading.
  auto reparsed = parse_iso_date_time(again, kinds);
  check(reparsed.has_value() && same(*parsed, *reparsed));
  // The annotation may be refused as an identifier; only a crash counts here.
  if (parsed->zone.annotation) (void)parse_time_zone_identifier(*parsed->zone.annotation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The cast relies on the kinds being numbered 0 to 5; one numbered higher would not be tried
  // alone.
  for (int k = 0; k <= 5; ++k) {
    const ProductionKind kind = static_cast<ProductionKind>(k);
    round_trip(text, std::span<const ProductionKind>(&kind, 1));
  }
  static constexpr ProductionKind kZoneOrder[] = {
      ProductionKind::zoned_date_time, ProductionKind::date_time,
      ProductionKind::instant,         ProductionKind::time,
      ProductionKind::year_month,      ProductionKind::month_day};
  round_trip(text, kZoneOrder);

  if (auto offset = parse_utc_offset_ns(text)) {
    std::string printed = format_utc_offset_ns(*offset);
    // Both sides are optionals, so printed text that fails to parse compares unequal and aborts.
    check(parse_utc_offset_ns(printed) == offset);
  }
  if (auto zone = parse_time_zone_identifier(text)) {
    check(parse_time_zone_identifier(format_time_zone_identifier(*zone)) == zone);
  }

  if (auto duration = parse_duration(text)) {
    if (is_valid_duration(*duration)) {
      std::string printed = format_temporal_duration(*duration, std::nullopt);
      auto again = parse_duration(printed);
      check(again.has_value() && is_valid_duration(*again));
      // Sub-second fields balance into the seconds when printed: compare the totals.
      check(again->years == duration->years && again->months == duration->months &&
            again->weeks == duration->weeks && again->days == duration->days &&
            again->hours == duration->hours && again->minutes == duration->minutes);
      // Seconds and smaller fields are left out of the comparison above; printing the same text
      // again covers them.
      check(format_temporal_duration(*again, std::nullopt) == printed);
    } else {
      (void)format_temporal_duration(*duration, 3);
    }
  }

  // NaN is the parser's way of refusing a text.
  double t = date::parse_date_string(text);
  if (!std::isnan(t)) {
    check(std::fabs(t) <= date::kMaxTimeValue && t == std::trunc(t));
    auto iso = date::iso_string(t);
    // t is a whole number of milliseconds, as checked above, so the comparison can be exact.
    check(iso.has_value() && date::parse_date_string(*iso) == t);
    (void)date::to_string(t);
    (void)date::to_utc_string(t);
  }
  return 0;
}
