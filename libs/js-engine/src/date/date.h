#pragma once
// The arithmetic and text layer under Date: time values (milliseconds since the epoch as a
// double, NaN when invalid), the field arithmetic of ECMA-262 (21.4.1) in double precision
// with floor-based modulo, the one string form Date accepts, and the texts Date prints.
// Local time is UTC: the local offset is always zero and the zone is named "Coordinated
// Universal Time". Nothing here fails loudly: bad input gives NaN or "Invalid Date".

#include <optional>
#include <string>
#include <string_view>

namespace fenk_js_engine::date {

inline constexpr double kMsPerDay = 86'400'000.0;
inline constexpr double kMsPerHour = 3'600'000.0;
inline constexpr double kMsPerMinute = 60'000.0;
inline constexpr double kMsPerSecond = 1'000.0;
/// The largest magnitude of a time value: 8.64e15 ms, 100,000,000 days.
inline constexpr double kMaxTimeValue = 8.64e15;

/// Day(t) = floor(t / msPerDay) (ECMA-262 21.4.1.3).
double day(double t);
/// t - Day(t) × msPerDay: milliseconds into the day, never negative.
double time_within_day(double t);
/// Days from the epoch to 1 January of year y.
double day_from_year(double y);
/// Milliseconds from the epoch to 1 January of year y.
double time_from_year(double y);
/// The year of a finite time value.
double year_from_time(double t);
/// Year, month (0-11) and day of the month (1-31) of a finite time value, found together.
struct CalendarDate {
  double year;
  int month;
  int date;
};
CalendarDate calendar_date(double t);
/// 1 when the year of t is a leap year, else 0 (finite t).
int in_leap_year(double t);
/// The month of a finite time value, 0 to 11.
int month_from_time(double t);
/// The day of the month of a finite time value, 1 to 31.
int date_from_time(double t);
/// The weekday of a finite time value, 0 (Sunday) to 6.
int week_day(double t);
/// Hour 0-23, minute 0-59, second 0-59 and millisecond 0-999 of a finite time value.
int hour_from_time(double t);
int min_from_time(double t);
int sec_from_time(double t);
int ms_from_time(double t);

/// MakeTime: NaN unless every argument is finite; the truncated fields summed in order.
double make_time(double hour, double minute, double second, double ms);
/// MakeDay: NaN unless every argument is finite; days of the (balanced) year, month and date.
double make_day(double year, double month, double date);
/// MakeDate: day × msPerDay + time, NaN unless both are finite.
double make_date(double day, double time);
/// TimeClip: NaN for a non-finite t or |t| > 8.64e15, else trunc(t) with -0 as +0.
double time_clip(double t);

/// The time value of a text in the Date Time String Format (ECMA-262 21.4.1.32), read as UTC
/// when it names no offset; NaN for any other text.
double parse_date_string(std::string_view text);

/// YYYY-MM-DDTHH:mm:ss.sssZ (a sign and six year digits outside 0-9999); none unless t is a
/// time value (finite and within 8.64e15).
std::optional<std::string> iso_string(double t);
/// Room for the longest ISO text ("+275760-09-13T00:00:00.000Z" is 27 characters).
inline constexpr size_t kIsoTextMax = 32;
/// iso_string's text written to `out` (kIsoTextMax bytes); its length, 0 unless t is a time
/// value.
size_t iso_text(double t, char* out);
/// "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)"; "Invalid Date" for NaN.
std::string to_string(double t);
/// "Thu Jan 01 1970" of a time value (the caller prints "Invalid Date" itself).
std::string date_part(double t);
/// "00:00:00 GMT+0000 (Coordinated Universal Time)"; "Invalid Date" for NaN.
std::string to_time_string(double t);
/// "Thu, 01 Jan 1970 00:00:00 GMT"; "Invalid Date" for NaN.
std::string to_utc_string(double t);

}  // namespace fenk_js_engine::date
