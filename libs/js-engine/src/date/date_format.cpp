// The texts Date prints: the ISO form, toString, toTimeString and toUTCString. Local time is
// UTC, so every text shows the UTC fields and the offset +0000.

#include <cmath>
#include <cstdint>

#include "date/date.h"

namespace fenk_js_engine::date {
namespace {

// Turns time values into the texts a script sees. Each public function refuses a value outside the
// time value range, directly or through iso_text, and then takes the date from calendar_date and
// the clock from the hour, minute, second and millisecond functions. The readable texts grow a
// string through the append helpers, while iso_text writes fixed-width digits into the caller's
// buffer and iso_string wraps the result. The helpers do not repeat the range test, so it has to
// come first.
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char kInvalid[] = "Invalid Date";

// NaN and the infinities fail, and both ends, 8.64e15 and -8.64e15, pass. This bound keeps the
// year cast and the name table lookups below within range.
bool is_time_value(double t) { return std::isfinite(t) && std::fabs(t) <= kMaxTimeValue; }

// The width is a minimum: 7 at width 2 gives "07", while 12345 at width 4 keeps all five digits.
// Digits are collected lowest first and popped in reverse. The value must not be negative, since
// the unsigned cast would turn -1 into a 20-digit number.
void append_padded(std::string& out, int64_t value, int width) {
  char buf[24];
  int n = 0;
  uint64_t v = static_cast<uint64_t>(value);
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// The year of the readable texts: at least four digits, "-" before a negative year.
void append_readable_year(std::string& out, int64_t year) {
  // The sign stands outside the padding, so year -1 prints as "-0001".
  if (year < 0) out.push_back('-');
  append_padded(out, year < 0 ? -year : year, 4);
}

struct YearMonthDate {
  int64_t year;
  int month;
  int date;
};

YearMonthDate year_month_date(double t) {
  CalendarDate c = calendar_date(t);
  return {static_cast<int64_t>(c.year), c.month, c.date};
}

// `width` digits of a non-negative value below 10^width, zero-padded, at `p`.
char* put_digits(char* p, int64_t value, int width) {
  // Filling from the right gives the leading zeros for free; digits beyond the width would be
  // dropped, unlike in append_padded.
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

void append_hms(std::string& out, double t) {
  append_padded(out, hour_from_time(t), 2);
  out.push_back(':');
  append_padded(out, min_from_time(t), 2);
  out.push_back(':');
  append_padded(out, sec_from_time(t), 2);
}

void append_date_part(std::string& out, double t) {
  YearMonthDate ymd = year_month_date(t);
  out += kWeekdays[week_day(t)];
  out.push_back(' ');
  out += kMonths[ymd.month];
  out.push_back(' ');
  append_padded(out, ymd.date, 2);
  out.push_back(' ');
  append_readable_year(out, ymd.year);
}

constexpr const char kZoneSuffix[] = " GMT+0000 (Coordinated Universal Time)";

}  // namespace

// No terminating NUL is written, so the returned length alone marks the end of the text.
size_t iso_text(double t, char* out) {
  if (!is_time_value(t)) return 0;
  YearMonthDate ymd = year_month_date(t);
  int64_t year = ymd.year;
  char* p = out;
  if (year >= 0 && year <= 9999) {
    p = put_digits(p, year, 4);
  } else {
    // Time values reach years of six digits at most.
    *p++ = year < 0 ? '-' : '+';
    // Year 10000 becomes "+010000" and year -1 becomes "-000001".
    p = put_digits(p, year < 0 ? -year : year, 6);
  }
  *p++ = '-';
  // Months count from 0 in the fields but from 1 in the ISO text.
  p = put_digits(p, ymd.month + 1, 2);
  *p++ = '-';
  p = put_digits(p, ymd.date, 2);
  *p++ = 'T';
  p = put_digits(p, hour_from_time(t), 2);
  *p++ = ':';
  p = put_digits(p, min_from_time(t), 2);
  *p++ = ':';
  p = put_digits(p, sec_from_time(t), 2);
  *p++ = '.';
  p = put_digits(p, ms_from_time(t), 3);
  *p++ = 'Z';
  return static_cast<size_t>(p - out);
}

std::optional<std::string> iso_string(double t) {
  char buf[kIsoTextMax];
  size_t n = iso_text(t, buf);
  // Zero can only mean a refused value, because an accepted one yields at least 24 characters.
  if (n == 0) return std::nullopt;
  return std::string(buf, n);
}

std::string date_part(double t) {
  if (!is_time_value(t)) return kInvalid;
  std::string out;
  append_date_part(out, t);
  return out;
}

std::string to_time_string(double t) {
  if (!is_time_value(t)) return kInvalid;
  std::string out;
  append_hms(out, t);
  out += kZoneSuffix;
  return out;
}

std::string to_string(double t) {
  if (!is_time_value(t)) return kInvalid;
  std::string out;
  append_date_part(out, t);
  out.push_back(' ');
  append_hms(out, t);
  out += kZoneSuffix;
  return out;
}

std::string to_utc_string(double t) {
  if (!is_time_value(t)) return kInvalid;
  std::string out;
  YearMonthDate ymd = year_month_date(t);
  out += kWeekdays[week_day(t)];
  out += ", ";
  append_padded(out, ymd.date, 2);
  out.push_back(' ');
  out += kMonths[ymd.month];
  out.push_back(' ');
  append_readable_year(out, ymd.year);
  out.push_back(' ');
  append_hms(out, t);
  out += " GMT";
  return out;
}

}  // namespace fenk_js_engine::date
