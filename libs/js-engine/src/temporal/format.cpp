/*
 * Writes dates, times and durations as ISO text by appending to a string. Small append helpers
 * carry the shared layout rules, and the public printers chain them in text order: date, T, time,
 * then the offset, zone and annotation that apply. Digits beyond the wanted precision are cut, so
 * any rounding has to happen before the call, with the unit and increment that the precision table
 * hands out. Durations take a path of their own, since their fields are doubles that can exceed 64
 * bits.
 */
#include "temporal/format.h"

#include <cmath>
#include <vector>

#include "temporal/time_zone.h"

namespace fenk_js_engine::temporal {
namespace {

// Digits are produced last first into buf and written back in reverse, after zeros that fill up to
// width. A value longer than width is written whole, zero gives one digit, and 24 characters hold
// the 20 digits of the largest uint64_t.
void append_padded(std::string& out, uint64_t value, int width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

void append_two(std::string& out, int value) {
  append_padded(out, static_cast<uint64_t>(value), 2);
}

void append_date(std::string& out, const IsoDate& date) {
  append_iso_year(out, date.year);
  out.push_back('-');
  append_two(out, date.month);
  out.push_back('-');
  append_two(out, date.day);
}

// ns must be below 10^9: nine digits are taken, and higher ones would be dropped. For 120,000,000
// the automatic form gives .12, three digits give .120, and a count of 0 leaves out the point as
// well.
void append_fraction(std::string& out, uint32_t ns, FractionDigits digits) {
  char nine[9];
  for (int i = 8; i >= 0; --i) {
    nine[i] = static_cast<char>('0' + ns % 10);
    ns /= 10;
  }
  int count;
  if (digits) {
    count = *digits > 9 ? 9 : *digits;
  } else {
    count = 9;
    while (count > 0 && nine[count - 1] == '0') --count;
  }
  if (count == 0) return;
  out.push_back('.');
  out.append(nine, static_cast<size_t>(count));
}

void append_time(std::string& out, const IsoTime& t, SecondsPrecision precision) {
  // The three fields merge into one count, so 12 ms, 345 µs and 678 ns become 12,345,678 and print
  // as .012345678 at full length.
  uint32_t sub = static_cast<uint32_t>(t.millisecond) * 1'000'000 +
                 static_cast<uint32_t>(t.microsecond) * 1'000 + t.nanosecond;
  append_two(out, t.hour);
  out.push_back(':');
  append_two(out, t.minute);
  if (precision.kind == SecondsPrecision::Kind::minute) return;
  out.push_back(':');
  append_two(out, t.second);
  append_fraction(out, sub,
                  precision.kind == SecondsPrecision::Kind::digits
                      ? FractionDigits(precision.digits)
                      : FractionDigits());
}

// Appends the magnitude of a whole double exactly, in decimal. Values below 2^127 go through
// the 128-bit integer; larger ones (never in a valid duration, but a printer cannot fail)
// through a small base-10^9 big number: mantissa × 2^exponent.
void append_whole_magnitude(std::string& out, double v) {
  v = std::trunc(std::fabs(v));
  if (!std::isfinite(v)) v = 0;  // printers receive finite fields; keep the text numeric
  // The cast to u128 loses nothing here, because the fraction is already cut off.
  if (v < 0x1p127) {
    append_decimal(out, static_cast<u128>(v));
    return;
  }
  int exponent;
  double frac = std::frexp(v, &exponent);
  // frexp gives a fraction in [0.5, 1), so scaling by 2^53 makes the mantissa a whole number with
  // no bit lost. For 2^127 that is 2^52 with 75 doublings left; the remaining exponent is positive
  // for every value that gets here.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(frac, 53));
  exponent -= 53;
  std::vector<uint32_t> limbs;  // little-endian, base 10^9
  while (mantissa != 0) {
    limbs.push_back(static_cast<uint32_t>(mantissa % 1'000'000'000));
    mantissa /= 1'000'000'000;
  }
  // Each round doubles the whole number. A doubled limb plus carry is at most 1,999,999,999, so
  // the carry is 0 or 1.
  for (int i = 0; i < exponent; ++i) {
    uint32_t carry = 0;
    for (auto& limb : limbs) {
      uint64_t x = uint64_t{limb} * 2 + carry;
      limb = static_cast<uint32_t>(x % 1'000'000'000);
      carry = static_cast<uint32_t>(x / 1'000'000'000);
    }
    if (carry != 0) limbs.push_back(carry);
  }
  // The top limb goes out unpadded; the lower ones need all nine digits, or zeros would vanish
  // from the middle of the number.
  append_padded(out, limbs.back(), 0);
  for (size_t i = limbs.size() - 1; i-- > 0;) append_padded(out, limbs[i], 9);
}

}  // namespace

std::optional<SecondsStringPrecision> to_seconds_string_precision_record(
    std::optional<Unit> smallest_unit, FractionDigits digits) {
  // A given unit wins, and digits is then not read.
  if (smallest_unit) {
    switch (*smallest_unit) {
      case Unit::minute:
        return SecondsStringPrecision{SecondsPrecision::minute(), Unit::minute, 1};
      case Unit::second:
        return SecondsStringPrecision{SecondsPrecision::fixed(0), Unit::second, 1};
      case Unit::millisecond:
        return SecondsStringPrecision{SecondsPrecision::fixed(3), Unit::millisecond, 1};
      case Unit::microsecond:
        return SecondsStringPrecision{SecondsPrecision::fixed(6), Unit::microsecond, 1};
      case Unit::nanosecond:
        return SecondsStringPrecision{SecondsPrecision::fixed(9), Unit::nanosecond, 1};
      default:
        return std::nullopt;
    }
  }
  if (!digits) return SecondsStringPrecision{SecondsPrecision::automatic(), Unit::nanosecond, 1};
  int d = *digits > 9 ? 9 : *digits;
  // Two digits mean steps of 10 ms (kPow10[3 - 2]), four mean steps of 100 µs (kPow10[6 - 4]).
  static constexpr int64_t kPow10[] = {1, 10, 100};
  SecondsPrecision p = SecondsPrecision::fixed(static_cast<uint8_t>(d));
  if (d == 0) return SecondsStringPrecision{p, Unit::second, 1};
  if (d <= 3) return SecondsStringPrecision{p, Unit::millisecond, kPow10[3 - d]};
  if (d <= 6) return SecondsStringPrecision{p, Unit::microsecond, kPow10[6 - d]};
  return SecondsStringPrecision{p, Unit::nanosecond, kPow10[9 - d]};
}

void append_iso_year(std::string& out, int32_t year) {
  if (year >= 0 && year <= 9999) {
    append_padded(out, static_cast<uint64_t>(year), 4);
    return;
  }
  out.push_back(year < 0 ? '-' : '+');
  // Widening before negating keeps this exact for the smallest int32_t; year -5 becomes -000005.
  append_padded(out, year < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{year}) : uint64_t(year),
                6);
}

std::string format_fractional_seconds(uint32_t subsecond_ns, FractionDigits digits) {
  std::string out;
  // The modulo keeps the value within the nine digits append_fraction can show.
  append_fraction(out, subsecond_ns % 1'000'000'000, digits);
  return out;
}

std::string format_time_string(int hour, int minute, int second, uint32_t subsecond_ns,
                               SecondsPrecision precision) {
  std::string out;
  append_two(out, hour);
  out.push_back(':');
  append_two(out, minute);
  if (precision.kind == SecondsPrecision::Kind::minute) return out;
  out.push_back(':');
  append_two(out, second);
  append_fraction(out, subsecond_ns % 1'000'000'000,
                  precision.kind == SecondsPrecision::Kind::digits
                      ? FractionDigits(precision.digits)
                      : FractionDigits());
  return out;
}

std::string temporal_date_to_string(const IsoDate& date, std::string_view annotation) {
  std::string out;
  append_date(out, date);
  out.append(annotation);
  return out;
}

std::string temporal_date_time_to_string(const IsoDateTime& dt, FractionDigits digits,
                                         std::string_view annotation) {
  std::string out;
  out.reserve(32 + annotation.size());
  append_date(out, dt.date);
  out.push_back('T');
  append_time(out, dt.time, SecondsPrecision::of(digits));
  out.append(annotation);
  return out;
}

std::string temporal_year_month_to_string(const IsoDate& date, std::string_view annotation) {
  std::string out;
  append_iso_year(out, date.year);
  out.push_back('-');
  append_two(out, date.month);
  // With an annotation the day is written too, because ISO year and month alone do not pin down a
  // month of another calendar.
  if (!annotation.empty()) {
    out.push_back('-');
    append_two(out, date.day);
    out.append(annotation);
  }
  return out;
}

std::string temporal_month_day_to_string(const IsoDate& date, std::string_view annotation) {
  if (!annotation.empty()) return temporal_date_to_string(date, annotation);
  std::string out;
  append_two(out, date.month);
  out.push_back('-');
  append_two(out, date.day);
  return out;
}

std::string temporal_instant_to_string(const IsoDateTime& utc, SecondsPrecision precision) {
  std::string out;
  append_date(out, utc.date);
  out.push_back('T');
  append_time(out, utc.time, precision);
  out.push_back('Z');
  return out;
}

std::string temporal_zdt_to_string(const IsoDateTime& local, SecondsPrecision precision,
                                   const TimeZoneSlot& zone, bool show_offset, bool show_zone,
                                   bool critical_zone, std::string_view annotation) {
  std::string out;
  append_date(out, local.date);
  out.push_back('T');
  append_time(out, local.time, precision);
  // The offset is printed, not applied: local must already be the wall-clock time.
  if (show_offset) out += format_offset_time_zone_identifier(zone.offset_minutes);
  if (show_zone) {
    out.push_back('[');
    if (critical_zone) out.push_back('!');
    out += format_time_zone_identifier(zone);
    out.push_back(']');
  }
  out.append(annotation);
  return out;
}

std::string format_temporal_duration(const DurationRecord& d, FractionDigits digits) {
  const double fields[] = {d.years,   d.months,  d.weeks,        d.days,         d.hours,
                           d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
  // The first non-zero field sets the sign for the whole text. After that only magnitudes are
  // printed, so the fields must agree in sign.
  bool negative = false;
  for (double v : fields) {
    if (v != 0) {
      negative = v < 0;
      break;
    }
  }
  std::string out;
  if (negative) out.push_back('-');
  out.push_back('P');
  static constexpr char kDateLetters[] = {'Y', 'M', 'W', 'D'};
  for (int i = 0; i < 4; ++i) {
    if (fields[i] != 0) {
      append_whole_magnitude(out, fields[i]);
      out.push_back(kDateLetters[i]);
    }
  }
  // Collected apart so that T is written just when a time part follows it.
  std::string time;
  if (d.hours != 0) {
    append_whole_magnitude(time, d.hours);
    time.push_back('H');
  }
  if (d.minutes != 0) {
    append_whole_magnitude(time, d.minutes);
    time.push_back('M');
  }
  // The sub-second fields balance into the seconds: one exact 128-bit total.
  i128 total = 0;
  const struct {
    double value;
    int64_t scale;
  } parts[] = {{d.seconds, 1'000'000'000},
               {d.milliseconds, 1'000'000},
               {d.microseconds, 1'000},
               {d.nanoseconds, 1}};
  // 1 s and 2500 ms total 3,500,000,000 ns and print as 3.5S. Saturating arithmetic clamps an
  // oversized field instead of overflowing.
  for (const auto& p : parts) {
    total = saturating_add(total, saturating_mul(saturating_i128_from_double(p.value), p.scale));
  }
  bool date_and_hm_zero = d.years == 0 && d.months == 0 && d.weeks == 0 && d.days == 0 &&
                          d.hours == 0 && d.minutes == 0;
  // A zero duration still needs one field and prints PT0S. A fixed digit count forces the seconds:
  // one hour with two digits is PT1H0.00S, while one day in automatic form stays P1D.
  if (digits || total != 0 || date_and_hm_zero) {
    u128 mag = magnitude(total);
    append_decimal(time, mag / 1'000'000'000);
    append_fraction(time, static_cast<uint32_t>(mag % 1'000'000'000), digits);
    time.push_back('S');
  }
  if (!time.empty()) {
    out.push_back('T');
    out += time;
  }
  return out;
}

}  // namespace fenk_js_engine::temporal
