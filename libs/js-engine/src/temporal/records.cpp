/*
 * Sums a duration's parts exactly in 128-bit nanoseconds to decide its validity, and also gives a
 * duration's sign and the bounds of a year-month. The functions are pure and report failure by
 * their return value.
 */
#include "temporal/records.h"

#include <cmath>

#include "temporal/units.h"

namespace fenk_js_engine::temporal {

// The first non-zero field from years down decides; negative zero counts as zero.
int duration_sign(const DurationRecord& d) {
  for (double v : {d.years, d.months, d.weeks, d.days, d.hours, d.minutes, d.seconds,
                   d.milliseconds, d.microseconds, d.nanoseconds}) {
    if (v < 0) return -1;
    if (v > 0) return 1;
  }
  return 0;
}

bool is_valid_duration(const DurationRecord& d) {
  const double fields[] = {d.years,   d.months,  d.weeks,        d.days,         d.hours,
                           d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
  int sign = 0;
  for (double v : fields) {
    if (!std::isfinite(v)) return false;
    int s = (v > 0) - (v < 0);
    if (s != 0) {
      if (sign != 0 && s != sign) return false;
      sign = s;
    }
  }
  // The date units have no fixed length in nanoseconds, so each is capped by itself instead of
  // joining the total below.
  constexpr double kTwo32 = 4294967296.0;
  if (std::fabs(d.years) >= kTwo32 || std::fabs(d.months) >= kTwo32 ||
      std::fabs(d.weeks) >= kTwo32) {
    return false;
  }
  const struct {
    double value;
    Unit unit;
  } parts[] = {{d.days, Unit::day},
               {d.hours, Unit::hour},
               {d.minutes, Unit::minute},
               {d.seconds, Unit::second},
               {d.milliseconds, Unit::millisecond},
               {d.microseconds, Unit::microsecond},
               {d.nanoseconds, Unit::nanosecond}};
  // With mixed signs already refused, no part can cancel another. 104249991374 days pass, one more
  // exceeds the limit.
  i128 total = 0;
  for (const auto& p : parts) {
    auto product = checked_mul(saturating_i128_from_double(p.value), unit_length_ns(p.unit));
    if (!product) return false;
    auto sum = checked_add(total, *product);
    if (!sum) return false;
    total = *sum;
  }
  return time_duration_in_range(total);
}

// The month itself is not checked against 1-12.
bool iso_year_month_within_limits(int32_t year, int month) {
  if (year < -271821 || year > 275760) return false;
  if (year == -271821 && month < 4) return false;
  if (year == 275760 && month > 9) return false;
  return true;
}

}  // namespace fenk_js_engine::temporal
