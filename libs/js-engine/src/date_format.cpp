// The texts Date prints: the ISO form, toString, toTimeString and toUTCString. Local time is
// UTC, so every text shows the UTC fields and the offset +0000.

#include <cmath>
#include <cstdint>

#include "date.h"

namespace fenk_js_engine::date {
namespace {

// Formats time values as ISO and readable texts, all built in a std::string. Each public function
// tests the range first, then year_month_date derives the date from the year and the day within
// it, and append_hms adds the clock fields. The padding helper serves both families of text, which
// differ in field order, separators and how the year is signed. The helpers index tables and
// narrow doubles to integers without a test of their own, so they must run after the range test.
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char kInvalid[] = "Invalid Date";

bool is_time_value(double t) { return std::isfinite(t) && std::fabs(t) <= kMaxTimeValue; }

// Pads on the left to at least the given width and never cuts: 5 at width 3 gives "005". The loop
// body runs once even for 0, which therefore yields a digit. Callers pass magnitudes only, as the
// cast to unsigned would wrap a negative value; 24 bytes hold the 20 digits of the largest one.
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
  if (year < 0) out.push_back('-');
  append_padded(out, year < 0 ? -year : year, 4);
}

// Year, month (0-11) and day of the month of a time value, the year found once for all three.
struct YearMonthDate {
  int64_t year;
  int month;
  int date;
};

YearMonthDate year_month_date(double t) {
  // Day of the year at which each month starts, common years first, then leap years.
  static constexpr int kStart[2][13] = {
      {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
      {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
  };
  double y = year_from_time(t);
  int64_t year = static_cast<int64_t>(y);
  // Zero-based day of the year: 0 on 1 January, at most 365 in a leap year.
  int d = static_cast<int>(day(t) - day_from_year(y));
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int* starts = kStart[leap ? 1 : 0];
  // The scan stops at the last month that starts on or before day d. Day 59 is 1 March in a common
  // year (59 - 59 + 1) but 29 February in a leap year (59 - 31 + 1). The bound of 11 makes
  // December the fallback.
  int m = 0;
  while (m < 11 && d >= starts[m + 1]) ++m;
  return {year, m, d - starts[m] + 1};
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

std::optional<std::string> iso_string(double t) {
  if (!is_time_value(t)) return std::nullopt;
  std::string out;
  // 27 characters is the longest form, with a sign and six year digits; the four-digit form takes
  // 24.
  out.reserve(27);
  YearMonthDate ymd = year_month_date(t);
  int64_t year = ymd.year;
  if (year >= 0 && year <= 9999) {
    append_padded(out, year, 4);
  } else {
    // Outside 0 to 9999 the sign is mandatory, even for positive years, and the year is padded to
    // six digits.
    out.push_back(year < 0 ? '-' : '+');
    append_padded(out, year < 0 ? -year : year, 6);
  }
  out.push_back('-');
  append_padded(out, ymd.month + 1, 2);
  out.push_back('-');
  append_padded(out, ymd.date, 2);
  out.push_back('T');
  append_hms(out, t);
  out.push_back('.');
  append_padded(out, ms_from_time(t), 3);
  out.push_back('Z');
  return out;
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
  // The suffix brings its own leading space, so none is added here.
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

// Here the day comes before the month, after a comma, and the text ends in a bare "GMT" in place
// of the offset and zone name.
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
