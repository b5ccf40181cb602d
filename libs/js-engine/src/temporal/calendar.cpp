/*
 * Converts dates to a count of days since 1970-01-01 and back, and builds weekdays, week numbers,
 * limits, addition and differences on that count. Times of day become nanoseconds in the same way,
 * so a date-time is one 128-bit number. Months and years have no fixed length, so they are moved
 * on the year and month fields first, the day is then fitted to the month, and only after that are
 * weeks and days added to the count. Rounding works on the time alone and hands whole days back to
 * the date. The functions share no mutable state.
 */
#include "temporal/calendar.h"

#include <cmath>

namespace fenk_js_engine::temporal {
namespace {

constexpr int64_t kNsPerHour = 3'600'000'000'000;
constexpr int64_t kNsPerMinute = 60'000'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Division in C++ truncates toward zero, so a negative inexact quotient is lowered by one: -1 / 12
// gives 0 and becomes -1. Months before January need this to land in the preceding year.
int64_t floor_div64(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The result takes the sign of the divisor, so -1 modulo 12 is 11, which matches floor_div64.
int64_t floor_mod64(int64_t a, int64_t b) {
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

int64_t saturating_add64(int64_t a, int64_t b) {
  int64_t r;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which end
  // was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// Days from 1970-01-01 to a balanced date (month 1-12), by the era arithmetic of the
// proleptic Gregorian calendar (400-year eras of 146,097 days). Exact while |year| < 2^50.
template <typename T>
T days_from_civil(T y, T m, T d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  T era = (y >= 0 ? y : y - 399) / 400;
  T yoe = y - era * 400;
  // Days before the month, counted from March: May is month 2, and (153 * 2 + 2) / 5 = 61 covers
  // March and April.
  T doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  T doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves the origin from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the year is
  // 1969, the era 4 and the day of the era 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

int compare3(int64_t a1, int64_t a2, int64_t a3, int64_t b1, int64_t b2, int64_t b3) {
  if (a1 != b1) return a1 < b1 ? -1 : 1;
  if (a2 != b2) return a2 < b2 ? -1 : 1;
  if (a3 != b3) return a3 < b3 ? -1 : 1;
  return 0;
}

// Balances a year and a month that may lie outside 1-12 (the month moved into whole years).
struct YearMonth {
  int64_t year;
  int64_t month;
};

YearMonth balance_iso_year_month(int64_t year, int64_t month) {
  // month - 1 cannot overflow for the callers' sums of a month 1-12 and a count.
  int64_t m0 = month - 1;
  // Month 14 of 2024 gives m0 = 13 and so February 2025; month 0 gives m0 = -1 and so December
  // 2023.
  return {saturating_add64(year, floor_div64(m0, 12)), floor_mod64(m0, 12) + 1};
}

// Each time field carried into the next larger one; all inputs non-negative.
RoundedTime balance_time(i128 hour, i128 minute, i128 second, i128 millisecond, i128 microsecond,
                         i128 nanosecond) {
  // Carries run from the smallest field up, because each one can push the next over its limit:
  // 23:59:60 becomes minute 60, then hour 24, then one day and 00:00:00. Once reduced, the fields
  // fit the narrow types they are cast to.
  microsecond += floor_div(nanosecond, 1000);
  nanosecond = floor_mod(nanosecond, 1000);
  millisecond += floor_div(microsecond, 1000);
  microsecond = floor_mod(microsecond, 1000);
  second += floor_div(millisecond, 1000);
  millisecond = floor_mod(millisecond, 1000);
  minute += floor_div(second, 60);
  second = floor_mod(second, 60);
  hour += floor_div(minute, 60);
  minute = floor_mod(minute, 60);
  i128 days = floor_div(hour, 24);
  hour = floor_mod(hour, 24);
  return {saturating_i64(days),
          IsoTime{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                  static_cast<uint8_t>(second), static_cast<uint16_t>(millisecond),
                  static_cast<uint16_t>(microsecond), static_cast<uint16_t>(nanosecond)}};
}

}  // namespace

int iso_days_in_month(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This also keeps the table index below within bounds.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

bool is_valid_iso_date(int64_t year, int64_t month, int64_t day) {
  // The month is checked at 64 bits before it is narrowed, so a huge value cannot wrap into 1-12.
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= iso_days_in_month(year, static_cast<int>(month));
}

int64_t iso_date_to_epoch_days(int64_t year, int64_t month, int64_t day) {
  // The common case stays in 64 bits; far-out inputs take the 128-bit path and saturate.
  constexpr int64_t kFast = int64_t{1} << 40;
  if (year > -kFast && year < kFast && month > -kFast && month < kFast && day > -kFast &&
      day < kFast) {
    YearMonth ym = balance_iso_year_month(year, month);
    // The day is added as an offset from the first of the month, so day 0 of March is the last day
    // of February and day 32 of January is 1 February.
    return days_from_civil<int64_t>(ym.year, ym.month, 1) + (day - 1);
  }
  // Widening comes before the subtraction, as INT64_MIN - 1 would overflow at 64 bits.
  i128 m0 = static_cast<i128>(month) - 1;
  i128 y = static_cast<i128>(year) + floor_div(m0, 12);
  i128 m = floor_mod(m0, 12) + 1;
  // Far beyond any representable date the exact count no longer matters, only that it
  // stays far out: keep the era arithmetic within 128 bits.
  constexpr i128 kYearClamp = static_cast<i128>(1) << 80;
  if (y > kYearClamp) y = kYearClamp;
  if (y < -kYearClamp) y = -kYearClamp;
  i128 days = days_from_civil<i128>(y, m, 1) + (static_cast<i128>(day) - 1);
  return saturating_i64(days);
}

IsoDate epoch_days_to_iso(int64_t epoch_days) {
  // Beyond 2^62 days the year is far outside 32 bits whatever the exact day: clamp first so
  // that the era arithmetic below cannot overflow, then saturate the year.
  constexpr int64_t kClamp = int64_t{1} << 62;
  int64_t z = epoch_days > kClamp ? kClamp : (epoch_days < -kClamp ? -kClamp : epoch_days);
  // Shifts the origin to 0000-03-01, the inverse of the last step in days_from_civil.
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year of the era, 0 to 399. The last
  // term matters only for the era's final day: 146096 - 100 + 4 - 1 = 145999 gives 399, where
  // 146000 would give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula, with 0 for March and 11 for February. Day 306 gives 1532 / 153 =
  // 10, which is January, and the day of the month comes out as 306 - 306 + 1 = 1.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the civil year that follows their March-based year.
  y += m <= 2;
  return IsoDate{saturating_i32(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

IsoDate add_days_to_iso_date(const IsoDate& date, int64_t days) {
  // Both steps saturate, so a huge day count yields a far-out date instead of wrapping to a
  // plausible one.
  return epoch_days_to_iso(saturating_add64(iso_date_to_epoch_days(date), days));
}

int compare_iso_date(const IsoDate& a, const IsoDate& b) {
  return compare3(a.year, a.month, a.day, b.year, b.month, b.day);
}

int compare_iso_date_time(const IsoDateTime& a, const IsoDateTime& b) {
  if (int c = compare_iso_date(a.date, b.date); c != 0) return c;
  // Only reached for equal dates, so the times alone decide.
  i128 ta = time_of_day_ns(a.time);
  i128 tb = time_of_day_ns(b.time);
  return (ta > tb) - (ta < tb);
}

int iso_day_of_week(const IsoDate& date) {
  // Day 0 was a Thursday, hence the 4. The floored remainder keeps days before 1970 right: day -5
  // gives -1, which becomes 6, a Saturday. Sunday comes out as 0 and is renumbered 7.
  int64_t w = floor_mod64(iso_date_to_epoch_days(date) + 4, 7);
  return w == 0 ? 7 : static_cast<int>(w);
}

int iso_day_of_year(const IsoDate& date) {
  return static_cast<int>(iso_date_to_epoch_days(date) - iso_date_to_epoch_days(date.year, 1, 1) +
                          1);
}

IsoWeek iso_week_of_year(const IsoDate& date) {
  int day_of_year = iso_day_of_year(date);
  int day_of_week = iso_day_of_week(date);
  int week = (day_of_year - day_of_week + 10) / 7;  // the numerator is always positive
  // Week 0 means the date belongs to the last week of the previous year. Friday 1 January 2021
  // gives (1 - 5 + 10) / 7 = 0 and so week 53 of 2020.
  if (week < 1) {
    int jan1 = iso_day_of_week(IsoDate{date.year, 1, 1});
    int32_t prev = saturating_i32(int64_t{date.year} - 1);
    // The previous year has 53 weeks if it ended on a Thursday, or on a Friday in a leap year;
    // seen from here, 1 January is then a Friday or a Saturday.
    if (jan1 == 5 || (jan1 == 6 && is_leap_year(prev))) return {53, prev};
    return {52, prev};
  }
  // Week 53 stands only if its Thursday still falls in this year. Monday 30 December 2024 is day
  // 365 of 366, and the 1 day left is fewer than the 3 needed, so it is in week 1 of 2025.
  if (week == 53 && iso_days_in_year(date.year) - day_of_year < 4 - day_of_week) {
    return {1, saturating_i32(int64_t{date.year} + 1)};
  }
  return {week, date.year};
}

i128 time_of_day_ns(const IsoTime& t) {
  return static_cast<i128>(t.hour) * kNsPerHour + static_cast<i128>(t.minute) * kNsPerMinute +
         static_cast<i128>(t.second) * kNsPerSecond + static_cast<i128>(t.millisecond) * 1'000'000 +
         static_cast<i128>(t.microsecond) * 1'000 + t.nanosecond;
}

IsoTime time_from_ns_of_day(int64_t ns) {
  // Each remainder strips the larger units. The hour has none, so it relies on the count being
  // below one day.
  return IsoTime{
      static_cast<uint8_t>(ns / kNsPerHour),        static_cast<uint8_t>(ns / kNsPerMinute % 60),
      static_cast<uint8_t>(ns / kNsPerSecond % 60), static_cast<uint16_t>(ns / 1'000'000 % 1000),
      static_cast<uint16_t>(ns / 1'000 % 1000),     static_cast<uint16_t>(ns % 1000)};
}

i128 get_utc_epoch_ns(const IsoDateTime& dt) {
  // A 64-bit day count times a day's nanoseconds stays below 2^110: no overflow here.
  return static_cast<i128>(iso_date_to_epoch_days(dt.date)) * kNsPerDay + time_of_day_ns(dt.time);
}

IsoDateTime epoch_ns_to_iso_date_time(i128 ns) {
  // Flooring keeps the time of day non-negative before the epoch: -1 ns is day -1 at
  // 23:59:59.999999999.
  i128 days = floor_div(ns, kNsPerDay);
  int64_t tod = static_cast<int64_t>(floor_mod(ns, kNsPerDay));
  return IsoDateTime{epoch_days_to_iso(saturating_i64(days)), time_from_ns_of_day(tod)};
}

bool iso_date_time_within_limits(const IsoDateTime& dt) {
  int64_t days = iso_date_to_epoch_days(dt.date);
  // A coarse test on days turns away far-out dates early; the nanosecond test below decides the
  // edges.
  if (days > 100'000'001 || days < -100'000'001) return false;
  constexpr i128 kBound = kMaxEpochNs + kNsPerDay;
  i128 ns = get_utc_epoch_ns(dt);
  // Both ends are exclusive, so day -100,000,001 is out at midnight but in one nanosecond later.
  return ns > -kBound && ns < kBound;
}

bool iso_date_within_limits(const IsoDate& date) {
  // Noon lets the earliest day count as a whole date, since its midnight lies exactly on the
  // excluded bound, while day 100,000,001 stays out.
  return iso_date_time_within_limits(IsoDateTime{date, IsoTime{12, 0, 0, 0, 0, 0}});
}

std::optional<IsoDate> regulate_iso_date(int32_t year, int64_t month, int64_t day,
                                         TemporalOverflow overflow) {
  if (overflow == TemporalOverflow::reject) {
    if (!is_valid_iso_date(year, month, day)) return std::nullopt;
    return IsoDate{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
  }
  // The month is clamped first because the day's limit depends on it: month 2, day 31 of 2023
  // becomes 28 February.
  int m = static_cast<int>(month < 1 ? 1 : (month > 12 ? 12 : month));
  int dim = iso_days_in_month(year, m);
  int d = static_cast<int>(day < 1 ? 1 : (day > dim ? dim : day));
  return IsoDate{year, static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

std::optional<IsoTime> regulate_time(int64_t hour, int64_t minute, int64_t second,
                                     int64_t millisecond, int64_t microsecond, int64_t nanosecond,
                                     TemporalOverflow overflow) {
  const int64_t values[6] = {hour, minute, second, millisecond, microsecond, nanosecond};
  static constexpr int64_t kMax[6] = {23, 59, 59, 999, 999, 999};
  int64_t out[6];
  for (int i = 0; i < 6; ++i) {
    int64_t v = values[i];
    if (v < 0 || v > kMax[i]) {
      if (overflow == TemporalOverflow::reject) return std::nullopt;
      // Clamping works on each field alone and never carries: 60 seconds becomes 59, not another
      // minute.
      v = v < 0 ? 0 : kMax[i];
    }
    out[i] = v;
  }
  return IsoTime{static_cast<uint8_t>(out[0]),  static_cast<uint8_t>(out[1]),
                 static_cast<uint8_t>(out[2]),  static_cast<uint16_t>(out[3]),
                 static_cast<uint16_t>(out[4]), static_cast<uint16_t>(out[5])};
}

std::optional<IsoDate> calendar_date_add(const IsoDate& date, const DateDuration& duration,
                                         TemporalOverflow overflow) {
  constexpr double kTwo63 = 0x1p63;
  int64_t counts[4];
  const double values[4] = {duration.years, duration.months, duration.weeks, duration.days};
  for (int i = 0; i < 4; ++i) {
    // NaN, infinities and counts beyond 2^63 end here. Exactly 2^63 passes although int64_t cannot
    // hold it, so the conversion below has to saturate.
    if (!std::isfinite(values[i]) || std::fabs(values[i]) > kTwo63) return std::nullopt;
    counts[i] = saturating_i64_from_double(values[i]);
  }
  int64_t m, y;
  if (__builtin_add_overflow(int64_t{date.month}, counts[1], &m)) return std::nullopt;
  if (__builtin_add_overflow(int64_t{date.year}, counts[0], &y)) return std::nullopt;
  // With date.month at least 1, m is above INT64_MIN even for the lowest count, so m - 1 cannot
  // overflow.
  int64_t carry = floor_div64(m - 1, 12);
  if (__builtin_add_overflow(y, carry, &y)) return std::nullopt;
  int month = static_cast<int>(floor_mod64(m - 1, 12) + 1);
  if (y < INT32_MIN || y > INT32_MAX) return std::nullopt;
  // The day is fitted to the new month before weeks and days are added. 31 January 2023 plus one
  // month and one day goes to 28 February and then 1 March under constrain; under reject it
  // returns none, as there is no 31 February.
  auto regulated = regulate_iso_date(static_cast<int32_t>(y), month, date.day, overflow);
  if (!regulated) return std::nullopt;
  int64_t d, weeks_days;
  if (__builtin_mul_overflow(counts[2], int64_t{7}, &weeks_days)) return std::nullopt;
  if (__builtin_add_overflow(weeks_days, counts[3], &d)) return std::nullopt;
  int64_t epoch_days;
  if (__builtin_add_overflow(iso_date_to_epoch_days(*regulated), d, &epoch_days)) {
    return std::nullopt;
  }
  // This bound is wider than the real limits and keeps the year well within 32 bits, so the exact
  // check below never sees a saturated date.
  if (epoch_days > 150'000'000 || epoch_days < -150'000'000) return std::nullopt;
  IsoDate result = epoch_days_to_iso(epoch_days);
  if (!iso_date_within_limits(result)) return std::nullopt;
  return result;
}

bool iso_date_surpasses(int sign, const IsoDate& base, const IsoDate& target, int64_t years,
                        int64_t months, int64_t days) {
  YearMonth ym = balance_iso_year_month(saturating_add64(base.year, years),
                                        saturating_add64(base.month, months));
  int cmp;
  // Without days, the original day is compared even if the month lacks it. 31 January plus one
  // month is compared as 31 February, which passes 28 February, so that month does not count as
  // complete.
  if (days == 0) {
    cmp = compare3(ym.year, ym.month, base.day, target.year, target.month, target.day);
  } else {
    // Counting days needs a real date to start from, so here the day is clamped to the end of the
    // month.
    int dim = iso_days_in_month(ym.year, static_cast<int>(ym.month));
    int64_t day = base.day > dim ? dim : base.day;
    int64_t moved = saturating_add64(iso_date_to_epoch_days(ym.year, ym.month, day), days);
    int64_t t = iso_date_to_epoch_days(target);
    cmp = (moved > t) - (moved < t);
  }
  // The sign lets one test serve both directions; landing exactly on the target does not count as
  // passing it.
  return sign * cmp > 0;
}

DateDuration calendar_date_until(const IsoDate& one, const IsoDate& two, Unit largest) {
  // The comparison is negated so that the sign is 1 when two is later, the direction in which the
  // counts run.
  int sign = -compare_iso_date(one, two);
  if (sign == 0) return {};
  if (!largest.is_calendar()) {
    return {0, 0, 0,
            static_cast<double>(iso_date_to_epoch_days(two) - iso_date_to_epoch_days(one))};
  }
  if (largest == Unit::week) {
    int64_t days = iso_date_to_epoch_days(two) - iso_date_to_epoch_days(one);
    // Truncation toward zero gives weeks and days the same sign: -10 days is -1 week and -3 days.
    int64_t weeks = days / 7;
    return {0, 0, static_cast<double>(weeks), static_cast<double>(days - weeks * 7)};
  }
  // Years, months and days are counted directly rather than stepped one at a time: each
  // first guess is the exact calendar difference, which overshoots the target by at most one
  // step when the start's later fields lie beyond the target's, so one surpass test settles
  // it. The results equal the stepping definition for every pair of dates.
  int64_t years = 0;
  if (largest == Unit::year) {
    // From 2020-03-15 to 2023-02-10 the guess is 3 years, but 2023-03-15 passes the target, so 2
    // remain.
    years = int64_t{two.year} - one.year;
    if (years != 0 && iso_date_surpasses(sign, one, two, years, 0, 0)) years -= sign;
  }
  // Takes over the years not counted above, or all of them when months are the largest unit. In
  // the same example this is 12 - 1 = 11; 2023-02-15 passes the target, so 10 remain.
  int64_t months = (int64_t{two.year} - one.year - years) * 12 + (int64_t{two.month} - one.month);
  if (months != 0 && iso_date_surpasses(sign, one, two, years, months, 0)) months -= sign;
  // The remaining days run from the start moved by the settled years and months, with its day
  // clamped to that month. In the example this is 2023-01-15, and 26 days are left.
  YearMonth ym = balance_iso_year_month(one.year + years, one.month + months);
  int dim = iso_days_in_month(ym.year, static_cast<int>(ym.month));
  int64_t day = one.day > dim ? dim : one.day;
  int64_t days = iso_date_to_epoch_days(two) - iso_date_to_epoch_days(ym.year, ym.month, day);
  return {static_cast<double>(years), static_cast<double>(months), 0, static_cast<double>(days)};
}

InternalDuration difference_iso_date_time(const IsoDateTime& one, const IsoDateTime& two,
                                          Unit largest) {
  i128 time = time_of_day_ns(two.time) - time_of_day_ns(one.time);
  int time_sign = sign_of(time);
  int date_sign = compare_iso_date(one.date, two.date);
  IsoDate adjusted = two.date;
  // date_sign is 1 when one is the later date, the reverse of time_sign, so equal signs mean that
  // date and time point in opposite directions. One day then moves from the date to the time. From
  // 1 January 22:00 to 3 January 04:00 the time is -18 h; the end date becomes 2 January and the
  // time 6 h, giving one day and 6 h.
  if (time_sign != 0 && time_sign == date_sign) {
    adjusted = add_days_to_iso_date(adjusted, time_sign);
    time -= static_cast<i128>(time_sign) * kNsPerDay;
  }
  Unit date_largest = largest.is_time() ? Unit(Unit::day) : largest;
  DateDuration date = calendar_date_until(one.date, adjusted, date_largest);
  // Days were the largest date unit here, so years, months and weeks are zero and no part of the
  // date is lost.
  if (largest.is_time()) {
    time += static_cast<i128>(date.days) * kNsPerDay;
    date.days = 0;
  }
  return {date, time};
}

RoundedTime round_time_with_days(const IsoTime& time, int64_t increment, Unit unit,
                                 RoundingMode mode) {
  // Keeps the divisor below from being zero or negative.
  if (increment < 1) increment = 1;
  if (unit.is_calendar()) unit = Unit::day;
  const i128 sub_ms = static_cast<i128>(time.microsecond) * 1000 + time.nanosecond;
  const i128 sub_s = static_cast<i128>(time.millisecond) * 1'000'000 + sub_ms;
  i128 quantity;
  // Only the part of the time from the unit downward is rounded; larger fields pass through
  // unchanged. Minutes therefore round within their hour: 10:47:40 in steps of 15 minutes divides
  // 47 min 40 s and gives q = 3 with 2 min 40 s over.
  switch (unit) {
    case Unit::minute:
      quantity = static_cast<i128>(time.minute) * kNsPerMinute + time.second * kNsPerSecond + sub_s;
      break;
    case Unit::second:
      quantity = static_cast<i128>(time.second) * kNsPerSecond + sub_s;
      break;
    case Unit::millisecond:
      quantity = sub_s;
      break;
    case Unit::microsecond:
      quantity = sub_ms;
      break;
    case Unit::nanosecond:
      quantity = time.nanosecond;
      break;
    default:
      quantity = time_of_day_ns(time);
      break;  // day and hour
  }
  const i128 length = unit_length_ns(unit);
  const i128 divisor = static_cast<i128>(increment) * length;
  i128 q = quantity / divisor;
  i128 r = quantity % divisor;
  // The quantity is never negative, so q and r come from plain division. Whether q is odd is
  // passed along for modes that break ties toward even.
  if (rounds_up(get_unsigned_rounding_mode(mode, false), static_cast<u128>(r),
                static_cast<u128>(divisor), (q & 1) != 0)) {
    ++q;
  }
  const i128 result = q * static_cast<i128>(increment);  // q × divisor / length
  switch (unit) {
    // The result replaces the rounded field, the smaller ones become zero, and balancing carries
    // any excess: 11:53 rounded up to 15 minutes has minute 60 and becomes 12:00.
    case Unit::hour:
      return balance_time(result, 0, 0, 0, 0, 0);
    case Unit::minute:
      return balance_time(time.hour, result, 0, 0, 0, 0);
    case Unit::second:
      return balance_time(time.hour, time.minute, result, 0, 0, 0);
    case Unit::millisecond:
      return balance_time(time.hour, time.minute, time.second, result, 0, 0);
    case Unit::microsecond:
      return balance_time(time.hour, time.minute, time.second, time.millisecond, result, 0);
    case Unit::nanosecond:
      return balance_time(time.hour, time.minute, time.second, time.millisecond, time.microsecond,
                          result);
    default:
      // For days the result is itself the day count, 0 or 1 with an increment of 1, and the time
      // is midnight.
      return RoundedTime{saturating_i64(result), IsoTime{}};  // day
  }
}

IsoDateTime round_iso_date_time(const IsoDateTime& dt, int64_t increment, Unit unit,
                                RoundingMode mode) {
  RoundedTime r = round_time_with_days(dt.time, increment, unit, mode);
  // Without this carry, 31 December 23:59:59.9 rounded up to a second would become midnight at the
  // start of 31 December instead of 1 January.
  return IsoDateTime{add_days_to_iso_date(dt.date, r.days), r.time};
}

bool canonicalize_calendar(std::string_view text) {
  static constexpr std::string_view kIso = "iso8601";
  // Equal lengths make the indexing of kIso below valid.
  if (text.size() != kIso.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Folds only A to Z, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kIso[i]) return false;
  }
  return true;
}

MonthCode parse_month_code(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The length is tested first, so the indexed characters exist; empty text is rejected here.
  if ((text.size() != 3 && text.size() != 4) || text[0] != 'M' || !digit(text[1]) ||
      !digit(text[2])) {
    return {};
  }
  int month = (text[1] - '0') * 10 + (text[2] - '0');
  // The default MonthCode is the invalid one. Only zero is refused here: "M13" returns month 13 as
  // plain, so whether a calendar has that month is not decided by this function.
  if (month == 0) return {};
  if (text.size() == 4) {
    if (text[3] != 'L') return {};
    return {month, MonthCode::Kind::leap};
  }
  return {month, MonthCode::Kind::plain};
}

}  // namespace fenk_js_engine::temporal
