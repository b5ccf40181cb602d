// Calendar arithmetic for the report's time texts, valid over the whole 64-bit range.
#include <fmt/core.h>

#include "audit/report.h"

namespace tarv::report {
namespace {

// Rounds towards negative infinity, where C++ division rounds towards zero: -1 by 1000 gives -1,
// not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm, 400-year eras).
Civil civil_from_days(std::int64_t z) {
  // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year. Day 0 gives
  // era 4, yoe 369, doy 306 and mp 10: January 1 of 1969 + 1.
  z += 719468;
  std::int64_t era = floor_div(z, 146097);
  auto doe = static_cast<std::uint64_t>(z - era * 146097);
  std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::uint64_t mp = (5 * doy + 2) / 153;
  auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return Civil{y + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

std::string fmt_utc(std::int64_t at_ms) {
  std::int64_t secs = floor_div(at_ms, 1000);
  std::int64_t days = floor_div(secs, 86400);
  // Flooring the days keeps this within 0 to 86399: at_ms = -1 gives day -1 and second 86399,
  // 1969-12-31 23:59:59.
  std::int64_t sod = secs - days * 86400;
  Civil c = civil_from_days(days);
  std::string year = c.year < 0 ? fmt::format("-{:04}", -c.year) : fmt::format("{:04}", c.year);
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}:{:02}Z", year, c.month, c.day, sod / 3600,
                     sod / 60 % 60, sod % 60);
}

}  // namespace tarv::report
