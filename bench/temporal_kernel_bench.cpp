// The Temporal and Date kernel on the workloads of bench/temporal/: date additions,
// month-largest differences, relative Duration rounding, ISO parse-and-print and Date text
// round trips, 100,000 operations each, best of three runs. Prints one JSON line per
// workload (name, nanoseconds per operation, checksum), the same lines the polyfill and
// duk scripts print, so bench/temporal_bench.py can compare them.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "date/date.h"
#include "temporal/calendar.h"
#include "temporal/duration.h"
#include "temporal/format.h"
#include "temporal/iso_grammar.h"
#include "temporal/rounding.h"

namespace {

using namespace fenk_js_engine;
using namespace fenk_js_engine::temporal;

// Sizes the input arrays and divides the time in run, so a workload must loop exactly this many
// times for ns_per_op to hold.
constexpr int kN = 100'000;

// The input formulas of bench/temporal/inputs.js.
IsoDate date_a(int i) {
  // Days stop at 28, so the date exists in whatever month it lands in; i = 1 gives 1937-08-14.
  return IsoDate{1900 + (i * 37) % 250, static_cast<uint8_t>(1 + (i * 7) % 12),
                 static_cast<uint8_t>(1 + (i * 13) % 28)};
}
IsoDate date_b(int i) {
  // Nothing orders this date after date_a: i = 5 gives year 1915 here against 2085 there, so
  // differences run in both directions.
  return IsoDate{1900 + (i * 53) % 250, static_cast<uint8_t>(1 + (i * 5) % 12),
                 static_cast<uint8_t>(1 + (i * 17) % 28)};
}

std::string pad(int64_t v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

std::string iso_text(int i) {
  IsoDate a = date_a(i);
  return pad(a.year, 4) + "-" + pad(a.month, 2) + "-" + pad(a.day, 2) + "T" + pad((i * 7) % 24, 2) +
         ":" + pad((i * 11) % 60, 2) + ":" + pad((i * 13) % 60, 2) + "." +
         pad((int64_t{i} * 7919) % 1'000'000'000, 9);
}

// The Z matters: JavaScript reads a date-time without an offset as local time, which would tie the
// checksum to the machine's zone.
std::string date_text(int i) {
  IsoDate a = date_a(i);
  return pad(a.year, 4) + "-" + pad(a.month, 2) + "-" + pad(a.day, 2) + "T" + pad((i * 7) % 24, 2) +
         ":" + pad((i * 11) % 60, 2) + ":" + pad((i * 13) % 60, 2) + "." + pad((i * 31) % 1000, 3) +
         "Z";
}

// Unsigned arithmetic wraps modulo 2^32, and passing the previous h back in chains the texts, so
// their order counts. From h = 0, "ab" gives 97 * 31 + 98 = 3105.
uint32_t hash(uint32_t h, const std::string& s) {
  for (unsigned char c : s) h = h * 31 + c;
  return h;
}

void run(const char* name, const std::function<double()>& fn) {
  double best = INFINITY, checksum = 0;
  for (int r = 0; r < 3; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    // Keeping the result and printing it later makes the work observable, so the optimizer can't
    // discard it.
    checksum = fn();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  std::printf("{\"name\":\"%s\",\"ns_per_op\":%.3f,\"checksum\":%.0f}\n", name, best / kN,
              checksum);
}

}  // namespace

int main() {
  // Inputs are built before any clock starts, so the formulas and string building stay out of the
  // timings.
  std::vector<IsoDate> a(kN), b(kN);
  std::vector<DateDuration> add(kN);
  std::vector<DurationRecord> round(kN);
  std::vector<std::string> iso(kN), dates(kN);
  for (int i = 0; i < kN; ++i) {
    a[i] = date_a(i);
    b[i] = date_b(i);
    add[i] = DateDuration{static_cast<double>(i % 5), static_cast<double>((i * 3) % 17), 0,
                          static_cast<double>((i * 11) % 40)};
    round[i] =
        DurationRecord{static_cast<double>(i % 3), static_cast<double>((i * 5) % 13), 0,
                       static_cast<double>((i * 7) % 30), static_cast<double>((i * 11) % 24)};
    iso[i] = iso_text(i);
    dates[i] = date_text(i);
  }

  run("date_add", [&] {
    double sum = 0;
    for (int i = 0; i < kN; ++i) {
      auto r = calendar_date_add(a[i], add[i], TemporalOverflow::constrain);
      // NaN ends the pass at the first failure and equals no other checksum, so a workload cut
      // short can't pass for a fast one.
      if (!r) return static_cast<double>(NAN);
      // 372 is 12 * 31, which gives each valid date its own number: 2000-01-01 adds 744032. The
      // total stays far below 2^53, so the double holds it exactly.
      sum += r->year * 372 + r->month * 31 + r->day;
    }
    return sum;
  });

  // PlainDate.until: the date-times at midnight, largest unit month, no rounding.
  run("date_until_months", [&] {
    double sum = 0;
    for (int i = 0; i < kN; ++i) {
      auto d = difference_plain_date_time_with_rounding(IsoDateTime{a[i], {}},
                                                        IsoDateTime{b[i], {}}, Unit::month, 1,
                                                        Unit::nanosecond, RoundingMode::trunc);
      if (!d) return static_cast<double>(NAN);
      DurationRecord r = temporal_duration_from_internal(d->date, d->time, Unit::month);
      // A signed weight, not a day count: 14 months and 3 days adds 437, and a span running
      // backwards subtracts.
      sum += r.months * 31 + r.days;
    }
    return sum;
  });

  // Duration.round({largestUnit: "year", smallestUnit: "month", relativeTo}).
  run("duration_round_relative", [&] {
    double sum = 0;
    for (int i = 0; i < kN; ++i) {
      auto internal = to_internal_with_24h_days(round[i]);
      if (!internal) return static_cast<double>(NAN);
      // Applying the duration to a[i] yields a start and end pair, and rounding then works on the
      // span between them, because month and year lengths depend on the date.
      auto target = relative_target_date_time(a[i], *internal);
      if (!target) return static_cast<double>(NAN);
      auto rounded = difference_plain_date_time_with_rounding(
          target->first, target->second, Unit::year, 1, Unit::month, RoundingMode::half_expand);
      if (!rounded) return static_cast<double>(NAN);
      DurationRecord r = temporal_duration_from_internal(rounded->date, rounded->time, Unit::year);
      if (!is_valid_duration(r)) return static_cast<double>(NAN);
      sum += r.years * 12 + r.months;
    }
    return sum;
  });

  // PlainDateTime.from(text).toString().
  run("iso_parse_print", [&] {
    uint32_t h = 0;
    const ProductionKind kinds[] = {ProductionKind::date_time};
    for (int i = 0; i < kN; ++i) {
      auto p = parse_iso_date_time(iso[i], kinds);
      if (!p || !p->year) return static_cast<double>(NAN);
      // The year is optional in the parse result, hence the test before it is dereferenced; a
      // missing time becomes a default IsoTime.
      IsoDateTime dt{IsoDate{*p->year, p->month, p->day}, p->time.value_or(IsoTime{})};
      if (!iso_date_time_within_limits(dt)) return static_cast<double>(NAN);
      h = hash(h, temporal_date_time_to_string(dt, std::nullopt, ""));
    }
    return static_cast<double>(h);
  });

  // new Date(text).toISOString().
  run("date_text_round_trip", [&] {
    uint32_t h = 0;
    for (int i = 0; i < kN; ++i) {
      auto text = date::iso_string(date::parse_date_string(dates[i]));
      if (!text) return static_cast<double>(NAN);
      h = hash(h, *text);
    }
    // A double holds any 32-bit value exactly, so the hash reaches the printed line unchanged.
    return static_cast<double>(h);
  });
  return 0;
}
