#include "date/date.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace fenk_js_engine::date {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// x modulo y with the sign of y (y > 0): fmod is exact, and the adjustment keeps it so for
// the integral values time values are.
double floor_mod(double x, double y) {
  double r = std::fmod(x, y);
  if (r < 0) r += y;
  return r;
}

// floor(x / y) for y > 0, corrected so that it is the mathematical floor even where the
// rounded quotient lands on the next integer.
double floor_div(double x, double y) {
  double q = std::floor(x / y);
  if (std::isfinite(q) && std::fabs(q) < 0x1p53) {
    if (q * y > x) {
      q -= 1;
    } else if ((q + 1) * y <= x) {
      q += 1;
    }
  }
  return q;
}

// Time values are integers of magnitude at most 8.64e15, below 2^53, where a double holds
// every integer exactly: for them the field arithmetic runs on int64 (the same results as
// the floor-based double arithmetic, without fmod). Other values take the double path.
bool exact_int(double x, int64_t& out) {
  if (!(x >= -0x1p53 && x <= 0x1p53)) return false;
  auto i = static_cast<int64_t>(x);
  if (static_cast<double>(i) != x) return false;
  out = i;
  return true;
}

// floor(a / b) and a modulo b with the sign of b, for b > 0.
int64_t floor_div_i(int64_t a, int64_t b) {
  int64_t q = a / b;
  return a % b < 0 ? q - 1 : q;
}

int64_t floor_mod_i(int64_t a, int64_t b) {
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

constexpr int64_t kMsPerDayI = 86'400'000;

bool is_leap_i(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

bool is_leap(double y) {
  int64_t i;
  if (exact_int(y, i)) return is_leap_i(i);
  return floor_mod(y, 4) == 0 && (floor_mod(y, 100) != 0 || floor_mod(y, 400) == 0);
}

// Day of the year at which each month starts, common and leap years.
constexpr int kMonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Year, month (0-11) and day of the month (1-31) of a day number (0 at 1 January 1970) in
// the proleptic Gregorian calendar, by whole 400-year eras of 146,097 days.
struct Civil {
  int64_t year;
  int month;
  int date;
};

Civil civil_from_days(int64_t days) {
  int64_t z = days + 719'468;  // days since 1 March of year 0
  int64_t era = floor_div_i(z, 146'097);
  auto doe = static_cast<int64_t>(z - era * 146'097);                     // [0, 146096]
  int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;  // [0, 399]
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                  // [0, 365]
  int64_t mp = (5 * doy + 2) / 153;                                       // March = 0
  auto date = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
  return {yoe + era * 400 + (month <= 1 ? 1 : 0), month, date};
}

// The calendar fields of a time value held exactly as an integer.
Civil civil_of(int64_t t) { return civil_from_days(floor_div_i(t, kMsPerDayI)); }

}  // namespace

double day(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<double>(floor_div_i(i, kMsPerDayI));
  return floor_div(t, kMsPerDay);
}

double time_within_day(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<double>(floor_mod_i(i, kMsPerDayI));
  return floor_mod(t, kMsPerDay);
}

double day_from_year(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double time_from_year(double y) { return kMsPerDay * day_from_year(y); }

double year_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<double>(civil_of(i).year);
  double y = std::floor(day(t) / 365.2425) + 1970;
  // The estimate is off by at most one year for every time value; the bounds keep the loops
  // finite for values too large for whole years to be told apart.
  for (int k = 0; k < 8 && time_from_year(y) > t; ++k) y -= 1;
  for (int k = 0; k < 8 && time_from_year(y + 1) <= t; ++k) y += 1;
  return y;
}

CalendarDate calendar_date(double t) {
  int64_t i;
  if (exact_int(t, i)) {
    Civil c = civil_of(i);
    return {static_cast<double>(c.year), c.month, c.date};
  }
  return {year_from_time(t), month_from_time(t), date_from_time(t)};
}

int in_leap_year(double t) { return is_leap(year_from_time(t)) ? 1 : 0; }

int month_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return civil_of(i).month;
  double y = year_from_time(t);
  double d = day(t) - day_from_year(y);
  const int* starts = kMonthStart[is_leap(y) ? 1 : 0];
  for (int m = 0; m < 12; ++m) {
    if (d < starts[m + 1]) return m;
  }
  return 11;
}

int date_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return civil_of(i).date;
  double y = year_from_time(t);
  double d = day(t) - day_from_year(y);
  const int* starts = kMonthStart[is_leap(y) ? 1 : 0];
  for (int m = 0; m < 12; ++m) {
    if (d < starts[m + 1]) return static_cast<int>(d - starts[m] + 1);
  }
  return static_cast<int>(d - starts[11] + 1);
}

int week_day(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<int>(floor_mod_i(floor_div_i(i, kMsPerDayI) + 4, 7));
  return static_cast<int>(floor_mod(day(t) + 4, 7));
}

int hour_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<int>(floor_mod_i(i, kMsPerDayI) / 3'600'000);
  return static_cast<int>(floor_mod(floor_div(t, kMsPerHour), 24));
}

int min_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<int>(floor_mod_i(i, 3'600'000) / 60'000);
  return static_cast<int>(floor_mod(floor_div(t, kMsPerMinute), 60));
}

int sec_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<int>(floor_mod_i(i, 60'000) / 1000);
  return static_cast<int>(floor_mod(floor_div(t, kMsPerSecond), 60));
}

int ms_from_time(double t) {
  int64_t i;
  if (exact_int(t, i)) return static_cast<int>(floor_mod_i(i, 1000));
  return static_cast<int>(floor_mod(t, kMsPerSecond));
}

double make_time(double hour, double minute, double second, double ms) {
  if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second) ||
      !std::isfinite(ms)) {
    return kNaN;
  }
  double h = std::trunc(hour), m = std::trunc(minute), s = std::trunc(second),
         milli = std::trunc(ms);
  return ((h * kMsPerHour + m * kMsPerMinute) + s * kMsPerSecond) + milli;
}

double make_day(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kNaN;
  double y = std::trunc(year), m = std::trunc(month), dt = std::trunc(date);
  double ym = y + std::floor(m / 12);
  if (!std::isfinite(ym)) return kNaN;
  // The month within the year by an exact remainder, so it indexes the table even where
  // m / 12 is no longer exact (such a date is far outside TimeClip's range anyway).
  int64_t mi;
  int mn = static_cast<int>(exact_int(m, mi) ? floor_mod_i(mi, 12) : floor_mod(m, 12));
  return day_from_year(ym) + kMonthStart[is_leap(ym) ? 1 : 0][mn] + dt - 1;
}

double make_date(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return kNaN;
  return day * kMsPerDay + time;
}

double time_clip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue) return kNaN;
  return std::trunc(t) + 0.0;  // -0 becomes +0
}

double parse_date_string(std::string_view text) {
  size_t p = 0;
  const size_t n = text.size();
  auto digits = [&](size_t count, int& out) {
    if (p + count > n) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
      char c = text[p + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    p += count;
    out = v;
    return true;
  };
  auto eat = [&](char c) {
    if (p < n && text[p] == c) {
      ++p;
      return true;
    }
    return false;
  };

  int year;
  if (p < n && (text[p] == '+' || text[p] == '-')) {
    bool negative = text[p] == '-';
    ++p;
    if (!digits(6, year)) return kNaN;
    if (negative && year == 0) return kNaN;
    if (negative) year = -year;
  } else if (!digits(4, year)) {
    return kNaN;
  }
  int month = 1, day_of_month = 1;
  if (eat('-')) {
    if (!digits(2, month)) return kNaN;
    if (eat('-') && !digits(2, day_of_month)) return kNaN;
  }
  int hour = 0, minute = 0, second = 0, millisecond = 0, offset_minutes = 0;
  if (p < n) {
    if (!eat('T') || !digits(2, hour) || !eat(':') || !digits(2, minute)) return kNaN;
    if (eat(':')) {
      if (!digits(2, second)) return kNaN;
      if (eat('.') && !digits(3, millisecond)) return kNaN;
    }
    if (eat('Z')) {
      // UTC
    } else if (p < n && (text[p] == '+' || text[p] == '-')) {
      int sign = text[p] == '-' ? -1 : 1;
      ++p;
      int oh, om;
      if (!digits(2, oh) || !eat(':') || !digits(2, om) || oh > 23 || om > 59) return kNaN;
      offset_minutes = sign * (oh * 60 + om);
    }
    if (p != n) return kNaN;
  }
  if (month < 1 || month > 12) return kNaN;
  int dim =
      kMonthStart[is_leap(year) ? 1 : 0][month] - kMonthStart[is_leap(year) ? 1 : 0][month - 1];
  if (day_of_month < 1 || day_of_month > dim) return kNaN;
  if (hour > 24 || minute > 59 || second > 59) return kNaN;
  if (hour == 24 && (minute != 0 || second != 0 || millisecond != 0)) return kNaN;
  double t = make_date(make_day(year, month - 1, day_of_month),
                       make_time(hour, minute, second, millisecond));
  return time_clip(t - offset_minutes * kMsPerMinute);
}

}  // namespace fenk_js_engine::date
