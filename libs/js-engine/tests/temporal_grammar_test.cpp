/*
 * Checks which ISO-style strings the Temporal parsers accept and what they extract from them:
 * date-times read under one of six production kinds, UTC offsets as nanoseconds, and durations.
 * Accept-or-refuse tables go through check_table, which looks only at whether a value came back,
 * so separate expectations after the tables check the parsed fields. Refusal shows up as an empty
 * optional throughout. The kind matters as much as the text, since the same string may be valid
 * for one kind and refused for another. The tests share small builders for expected values but no
 * mutable state, so their order is irrelevant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "temporal/iso_grammar.h"

namespace fenk_js_engine::temporal {
namespace {

using K = ProductionKind;

// Offers exactly one kind to the parser, so a refusal here can't be hidden by a later kind
// accepting the text. Tests about fallback between kinds call parse_iso_date_time directly with a
// longer list.
std::optional<ParsedDateTime> parse(std::string_view text, K kind) {
  return parse_iso_date_time(text, {kind});
}

// The casts are needed because brace initialisation rejects narrowing from int. They don't check
// ranges: an hour of 256 would silently become 0, so pass only real clock values.
IsoTime tm(int h, int mi, int s = 0, int ms = 0, int us = 0, int ns = 0) {
  return IsoTime{static_cast<uint8_t>(h),   static_cast<uint8_t>(mi),  static_cast<uint8_t>(s),
                 static_cast<uint16_t>(ms), static_cast<uint16_t>(us), static_cast<uint16_t>(ns)};
}

struct Row {
  const char* text;
  bool accepted;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed kind
// number and text identify the failing row, since each failure reports this same line.
void check_table(K kind, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    EXPECT_EQ(parse(r.text, kind).has_value(), r.accepted)
        << "kind " << static_cast<int>(kind) << ": " << r.text;
  }
}

// A date or time must be wholly with separators or wholly without: 2020-0101 and T10:0000 mix
// styles and fail. The date and the time choose separately, so 2020-01-01T1000 passes. Days are
// checked against the month and year, hence 2020-02-29 passes and 2021-02-29 doesn't. A fraction
// needs seconds before it and has one to nine digits. Z is refused for this kind even though
// numeric offsets are fine, and a bracketed zone must come before the key=value annotations.
TEST(TemporalGrammar, DateTimeAcceptAndRefuse) {
  check_table(K::date_time, {
                                {"2020-01-01", true},
                                {"20200101", true},
                                {"+002020-01-01", true},
                                {"2020-01-01T10:30:00.123456789", true},
                                {"+000000-01-01", true},
                                {"2020-02-29", true},
                                {"2020-01-01T23:59:60", true},
                                {"2020-01-01T10", true},
                                {"2020-01-01 10:00", true},
                                {"2020-01-01t10:00", true},
                                {"2020-01-01T1000", true},
                                {"2020-01-01T100000", true},
                                {"2020-01-01T10:00:00,5", true},
                                {"2020-01-01T00:00+01:00", true},
                                {"2020-01-01T00:00-0130", true},
                                {"2020-01-01T00:00+01:00:30.5", true},
                                {"2020-01-01[UTC]", true},
                                {"2020-01-01[Europe/Paris]", true},
                                {"2020-01-01[!UTC]", true},
                                {"2020-01-01[+05:30]", true},
                                {"2020-01-01[foo=bar]", true},
                                {"2020-01-01[u-ca=iso8601][foo=bar-baz1]", true},
                                {"2020-01-01[u-ca=gregory]", true},
                                {"2020-01-01[UTC][u-ca=iso8601]", true},
                                {"2020-0101", false},
                                {"202001-01", false},
                                {"-000000-01-01", false},
                                {"2021-02-29", false},
                                {"2020-04-31", false},
                                {"2020-13-01", false},
                                {"2020-00-01", false},
                                {"2020-01-00", false},
                                {"2020-01-01T24:00", false},
                                {"2020-01-01T10:60", false},
                                {"2020-01-01T10:00:61", false},
                                {"2020-01-01T10:0000", false},
                                {"2020-01-01T1000:00", false},
                                {"2020-01-01T10:00:00.1234567891", false},
                                {"2020-01-01T10:00:00.", false},
                                {"2020-01-01T10:30.5", false},
                                {"2020-01-01T12:30Z", false},
                                {"2020-01-01Z", false},
                                {"2020-01-01T", false},
                                {"2020-01-01T10:00+24:00", false},
                                {"2020-01-01T10:00+01:60", false},
                                {"2020-01-01T10:00\xe2\x88\x92"
                                 "01:00",
                                 false},
                                {"2020-01-01[!foo=bar]", false},
                                {"2020-01-01[u-ca=iso8601][UTC]", false},
                                {"2020-01-01[+05:30:00]", false},
                                {"2020-01-01[U-CA=iso8601]", false},
                                {"2020-01-01[foo=]", false},
                                {"2020-01-01[foo=bar-]", false},
                                {"2020-01-01[u-ca=iso8601]x", false},
                                {"2020-01-01[UTC", false},
                                {" 2020-01-01", false},
                                {"2020-01-01 ", false},
                                {"", false},
                                {"2020", false},
                                {"+20200-01-01", false},
                            });
}

TEST(TemporalGrammar, DateTimeFields) {
  auto p = parse("2020-01-01T10:30:00.123456789", K::date_time);
  // ASSERT stops the test here on a refusal, because the lines below dereference p and reading an
  // empty optional is undefined.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->year, 2020);
  EXPECT_EQ(p->month, 1);
  EXPECT_EQ(p->day, 1);
  EXPECT_EQ(p->time, tm(10, 30, 0, 123, 456, 789));
  EXPECT_FALSE(p->z);
  // Signed years take six digits. Zero is valid only with a plus sign, as the table above refuses
  // -000000, while -000001 yields the year -1.
  EXPECT_EQ(parse("+000000-01-01", K::date_time)->year, 0);
  EXPECT_EQ(parse("-000001-01-01", K::date_time)->year, -1);
  EXPECT_EQ(parse("+275760-09-13", K::date_time)->year, 275760);
  // Second 60 is accepted as a leap second but stored as 59, so 23:59:60 and 23:59:59 give the
  // same time.
  EXPECT_EQ(parse("2020-01-01T23:59:60", K::date_time)->time, tm(23, 59, 59));
  EXPECT_EQ(parse("2020-01-01T10", K::date_time)->time, tm(10, 0));
  EXPECT_EQ(parse("2020-01-01T10:00:00,5", K::date_time)->time, tm(10, 0, 0, 500));
  // A missing time stays empty instead of becoming midnight, so callers can tell 2020-01-01 from
  // 2020-01-01T00:00.
  EXPECT_EQ(parse("2020-01-01", K::date_time)->time, std::nullopt);
  auto zoned = parse("2020-01-01[UTC]", K::date_time);
  EXPECT_EQ(zoned->zone.annotation, "UTC");
  EXPECT_EQ(zoned->zone.offset, std::nullopt);
  // The offset and the bracketed zone are kept separately, and this kind doesn't compare them. The
  // offset keeps its source spelling (-0130 gains no colon), while the critical mark ! is dropped
  // from the annotation.
  auto offset = parse("2020-01-01T00:00-0130[!Europe/Paris]", K::date_time);
  EXPECT_EQ(offset->zone.offset, "-0130");
  EXPECT_EQ(offset->zone.annotation, "Europe/Paris");
  EXPECT_EQ(parse("2020-01-01[+05:30]", K::date_time)->zone.annotation, "+05:30");
}

TEST(TemporalGrammar, AnnotationsAndCriticality) {
  // Folds three outcomes into one comparable value: "refused" when the parse fails, nullopt when
  // it succeeds without a calendar, and otherwise the calendar text. Without the first, a failed
  // parse would look the same as a missing calendar.
  auto cal = [](const char* text) -> std::optional<std::string> {
    auto p = parse(text, K::date_time);
    if (!p) return "refused";
    return p->calendar ? std::optional<std::string>(std::string(*p->calendar)) : std::nullopt;
  };
  // With several calendars the first one wins, but only if none is marked critical. A ! on either
  // of the two makes the whole string fail, as the next two lines show, whereas a single critical
  // calendar is fine.
  EXPECT_EQ(cal("2020-01-01[u-ca=iso8601][u-ca=gregory]"), "iso8601");
  EXPECT_EQ(cal("2020-01-01[!u-ca=iso8601][u-ca=gregory]"), "refused");
  EXPECT_EQ(cal("2020-01-01[u-ca=iso8601][!u-ca=gregory]"), "refused");
  EXPECT_EQ(cal("2020-01-01[!u-ca=iso8601]"), "iso8601");
  EXPECT_EQ(cal("2020-01-01[!foo=bar]"), "refused");
  EXPECT_EQ(cal("2020-01-01[foo=bar]"), std::nullopt);
  // The calendar value keeps its case, so any case folding is left to whoever uses it. Keys are
  // stricter: an upper-case U-CA is refused in the date-time table.
  EXPECT_EQ(cal("2020-01-01[u-ca=ISO8601]"), "ISO8601");
  EXPECT_EQ(cal("2020-01-01[UTC][foo=bar][u-ca=japanese]"), "japanese");
  EXPECT_EQ(cal("2020-01-01[_x-1=A-b-9]"), std::nullopt);
  // A refused annotation ends the parse: no later kind is tried.
  EXPECT_EQ(parse_iso_date_time("2020-01-01[!foo=bar]", {K::date_time, K::year_month}),
            std::nullopt);
}

// A bracketed zone is what makes a string valid here; the time and the offset are optional. Z
// alone isn't enough, and neither is a calendar annotation, because it names no zone.
TEST(TemporalGrammar, ZonedDateTime) {
  check_table(K::zoned_date_time, {
                                      {"2020-01-01T12:30Z[UTC]", true},
                                      {"2020-01-01T12:30z[UTC]", true},
                                      {"2020-01-01[UTC]", true},
                                      {"2020-01-01T12:30+01:00[+01:00]", true},
                                      {"2020-01-01T12:30[America/New_York]", true},
                                      {"2020-01-01", false},
                                      {"2020-01-01T12:30Z", false},
                                      {"2020-01-01T12:30Z[u-ca=iso8601]", false},
                                      {"2020-01-01T12:30Z[1UTC]", false},
                                  });
  auto p = parse("2020-01-01T12:30Z[UTC]", K::zoned_date_time);
  EXPECT_TRUE(p->z);
  EXPECT_EQ(p->zone.annotation, "UTC");
}

// An exact instant needs both a time and either Z or a numeric offset. A bracketed zone may follow
// but can't replace them. Offsets may carry seconds and a fraction, and an unknown critical
// annotation still refuses the text.
TEST(TemporalGrammar, Instant) {
  check_table(K::instant, {
                              {"2020-01-01T00:00+01:00", true},
                              {"2020-01-01T00:00Z", true},
                              {"2020-01-01 00:00z", true},
                              {"2020-01-01T00:00:00.5+01:00:30.25", true},
                              {"2020-01-01T00:00Z[UTC]", true},
                              {"2020-01-01T00:00Z[u-ca=iso8601]", true},
                              {"2020-01-01T00:00", false},
                              {"2020-01-01Z", false},
                              {"2020-01-01", false},
                              {"2020-01-01T00:00Z[!foo=1]", false},
                          });
}

// A time without the T prefix is refused when the same characters also form a valid month-day or
// year-month. So 1214 fails as December 14, while 1314 passes as 13:14 because there is no month
// 13. Likewise 0229 fails, since February 29 exists in some years, but 0230 passes. Annotations
// don't settle the question: 2021-12[-12:00] is still refused. A leading T does, so T1214 passes.
TEST(TemporalGrammar, TimeAndItsAmbiguities) {
  check_table(K::time, {
                           {"12:30:45+01:00", true},
                           {"T10:00:00", true},
                           {"t10", true},
                           {"10:00:00,5", true},
                           {"2020-01-01T10:00", true},  // a date-time with its time
                           {"2021-13", true},
                           {"202113", true},
                           {"2021-13[-13:00]", true},
                           {"0000-00[UTC]", true},
                           {"000000", true},
                           {"1314", true},
                           {"13-14", true},
                           {"1232", true},
                           {"0230", true},
                           {"0631", true},
                           {"0000", true},
                           {"00-00", true},
                           {"T2021-12", true},
                           {"T1214", true},
                           {"T0229[u-ca=iso8601]", true},
                           {"12:30:45Z", false},
                           {"2020-01-01T12:30Z", false},
                           {"2020-01-01", false},
                           {"T10:00:00.1234567891", false},
                           {"2021-12", false},
                           {"2021-12[-12:00]", false},
                           {"1214", false},
                           {"0229", false},
                           {"1130", false},
                           {"12-14", false},
                           {"12-14[-14:00]", false},
                           {"202112", false},
                           {"202112[UTC]", false},
                           {"1214[u-ca=iso8601]", false},
                           {" 1214", false},
                           {"24:00", false},
                       });
  auto p = parse("12:30:45+01:00", K::time);
  EXPECT_EQ(p->time, tm(12, 30, 45));
  EXPECT_EQ(p->zone.offset, "+01:00");
  // A bare time leaves the year empty, but a full date-time accepted under this kind keeps its
  // date, as the last expectation here shows.
  EXPECT_EQ(p->year, std::nullopt);
  EXPECT_EQ(parse("1314", K::time)->time, tm(13, 14));
  // The hyphen starts an offset here, not a month: 2021-13 is 20:21 at offset -13.
  EXPECT_EQ(parse("2021-13", K::time)->zone.offset, "-13");
  EXPECT_EQ(parse("2020-01-01T10:00", K::time)->year, 2020);
}

// Both the short form and a full date or date-time are accepted, but a time can't follow the short
// form. A short form may name only the ISO calendar, in any letter case; gregory needs the full
// date, as in 2020-01-15[u-ca=gregory]. Years such as +999999 pass, so the grammar doesn't enforce
// the range of representable dates.
TEST(TemporalGrammar, YearMonth) {
  check_table(K::year_month, {
                                 {"2020-01", true},
                                 {"202001", true},
                                 {"+002020-01", true},
                                 {"2020-01[UTC]", true},
                                 {"2020-01[u-ca=iso8601]", true},
                                 {"2020-01[u-ca=ISO8601]", true},
                                 {"2020-01-15[u-ca=gregory]", true},
                                 {"2020-01-15T10:00", true},
                                 {"2020-01[u-ca=gregory]", false},
                                 {"2020-13", false},
                                 {"2020-00", false},
                                 {"1976-11[U-CA=iso8601]", false},
                                 {"1976-11[FOO=bar]", false},
                                 {"+999999-01", true},
                                 {"-999999-01", true},
                                 {"2020-1", false},
                                 {"2020-01T10:00", false},
                             });
  auto p = parse("2020-01", K::year_month);
  EXPECT_EQ(p->year, 2020);
  EXPECT_EQ(p->month, 1);
  // The short form has no day, so the parser supplies 1; a full date keeps its own, as the 15
  // below shows.
  EXPECT_EQ(p->day, 1);
  auto full = parse("2020-01-15[u-ca=gregory]", K::year_month);
  EXPECT_EQ(full->day, 15);
  EXPECT_EQ(full->calendar, "gregory");
}

// With no year to check against, February counts 29 days, so 02-29 passes and 02-30 fails. The
// leading double hyphen is optional, but a single one is refused. As with year-months, a calendar
// other than ISO needs a full date.
TEST(TemporalGrammar, MonthDay) {
  check_table(K::month_day, {
                                {"--12-25", true},
                                {"12-25", true},
                                {"1225", true},
                                {"--1225", true},
                                {"02-29", true},
                                {"12-25[u-ca=iso8601]", true},
                                {"2020-12-25[u-ca=gregory]", true},
                                {"02-30", false},
                                {"04-31", false},
                                {"13-01", false},
                                {"00-01", false},
                                {"12-00", false},
                                {"12-32", false},
                                {"-12-25", false},
                                {"12-25[u-ca=gregory]", false},
                            });
  auto p = parse("--12-25", K::month_day);
  // The year stays empty instead of receiving a placeholder, which tells callers that the text
  // gave none.
  EXPECT_EQ(p->year, std::nullopt);
  EXPECT_EQ(p->month, 12);
  EXPECT_EQ(p->day, 25);
}

TEST(TemporalGrammar, KindsAreTriedInOrder) {
  // The first kind that accepts the text decides the result, so this order is part of what is
  // tested.
  const K zone_order[] = {K::zoned_date_time, K::date_time, K::instant, K::time,
                          K::year_month,      K::month_day};
  // The bracketed zone satisfies the first kind. The offset +01:00 disagrees with the zone -02:00,
  // yet both are returned, so reconciling them is left to the caller.
  auto p = parse_iso_date_time("2020-01-01T00:00+01:00[-02:00]", zone_order);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->zone.annotation, "-02:00");
  EXPECT_EQ(p->zone.offset, "+01:00");
  // Falls through two kinds: no bracket rules out zoned_date_time, and date_time refuses Z,
  // leaving instant to accept it.
  p = parse_iso_date_time("2020-01-01T00:00Z", zone_order);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->z);
  // Reaches the last kind: time refuses 12-25 because it's also a valid month-day, and year_month
  // can't read it as a year and month.
  p = parse_iso_date_time("12-25", zone_order);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->month, 12);
  // With no kinds to try, even a valid date gives an empty result.
  EXPECT_EQ(parse_iso_date_time("2020-01-01", std::span<const K>{}), std::nullopt);
}

// The sign applies to the whole sum, not just the hours: -0530 is -(5 h + 30 min), or minus 330
// minutes. A fraction counts parts of a second, so 15.5 seconds adds 15'500'000'000 ns.
TEST(TemporalGrammar, UtcOffsetNanoseconds) {
  constexpr i128 kMinute = 60'000'000'000, kHour = 60 * kMinute;
  EXPECT_EQ(parse_utc_offset_ns("+05"), 5 * kHour);
  EXPECT_EQ(parse_utc_offset_ns("-0530"), -(5 * kHour + 30 * kMinute));
  EXPECT_EQ(parse_utc_offset_ns("+05:30"), 5 * kHour + 30 * kMinute);
  EXPECT_EQ(parse_utc_offset_ns("+05:30:15.5"), 5 * kHour + 30 * kMinute + 15'500'000'000);
  EXPECT_EQ(parse_utc_offset_ns("-053015,123456789"), -(5 * kHour + 30 * kMinute + 15'123'456'789));
  EXPECT_EQ(parse_utc_offset_ns("-00:00"), 0);
  // These cover out-of-range parts, mixed separators, a one-digit hour, a missing sign, a fraction
  // without seconds or with too many digits, and trailing characters. Z is refused too: this
  // function takes numeric offsets only.
  for (const char* bad :
       {"+24:00", "+05:60", "+05:3000", "+0530:00", "+5:30", "05:30", "+05:", "+05:30:60",
        "+05:30.5", "+05:30:15.", "+05:30:15.1234567891", "", "+", "Z", "+05 "}) {
    EXPECT_EQ(parse_utc_offset_ns(bad), std::nullopt) << bad;
  }
}

// Builds an expected record from values listed from years down to nanoseconds; omitted trailing
// fields keep the record's defaults. The list may hold at most ten values, because the index isn't
// checked against the array.
DurationRecord dur(std::initializer_list<double> f) {
  DurationRecord r;
  // This order gives each position its meaning, so changing it would silently alter the expected
  // values in the tables.
  double* fields[] = {&r.years,   &r.months,  &r.weeks,        &r.days,         &r.hours,
                      &r.minutes, &r.seconds, &r.milliseconds, &r.microseconds, &r.nanoseconds};
  int i = 0;
  for (double v : f) *fields[i++] = v;
  return r;
}

// Units must appear from largest to smallest, and T must be followed by at least one time unit.
// Only the last time unit may have a fraction, which is spread over the smaller fields:
// 0.000000001 hours is 3600 ns, stored as 3 microseconds and 600 nanoseconds. A minus sign negates
// each non-zero field, so -PT1H30M gives -1 and -30.
TEST(TemporalGrammar, Durations) {
  const struct {
    const char* text;
    std::optional<DurationRecord> expected;
  } rows[] = {
      {"P1Y2M3W4DT5H6M7.008009010S", dur({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
      {"pt1h", dur({0, 0, 0, 0, 1})},
      {"-P1D", dur({0, 0, 0, -1})},
      {"+P1D", dur({0, 0, 0, 1})},
      {"PT1.5H", dur({0, 0, 0, 0, 1, 30})},
      {"PT0.5M", dur({0, 0, 0, 0, 0, 0, 30})},
      {"PT1,5S", dur({0, 0, 0, 0, 0, 0, 1, 500})},
      {"PT1.000000001H", dur({0, 0, 0, 0, 1, 0, 0, 0, 3, 600})},
      {"P1M", dur({0, 1})},
      {"PT1M", dur({0, 0, 0, 0, 0, 1})},
      {"P1Y1D", dur({1, 0, 0, 1})},
      {"P0D", dur({})},
      {"PT0S", dur({})},
      {"P1DT2H", dur({0, 0, 0, 1, 2})},
      {"-PT1H30M", dur({0, 0, 0, 0, -1, -30})},
      {"P", std::nullopt},
      {"PT", std::nullopt},
      {"P1DT", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"PT1.5H30M", std::nullopt},
      {"P1.5D", std::nullopt},
      {"P1D1Y", std::nullopt},
      {"PT1S1M", std::nullopt},
      {"P1", std::nullopt},
      {"PT1", std::nullopt},
      {"PT1.S", std::nullopt},
      {"PT.5S", std::nullopt},
      {"PT1.1234567891S", std::nullopt},
      {"1D", std::nullopt},
      {"P1D ", std::nullopt},
      {"P1Q", std::nullopt},
      {"\xe2\x88\x92P1D", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_duration(r.text), r.expected) << r.text;
  // Zero fields of a negative duration are +0, and long digit runs round correctly.
  auto neg = parse_duration("-P1D");
  // Comparing doubles treats -0 and +0 as equal, so the sign bit has to be examined directly.
  EXPECT_FALSE(std::signbit(neg->hours));
  // The input is 2^53 + 1, which a double can't hold. It lies midway between 2^53 and 2^53 + 2,
  // and ties go to the even significand, giving 2^53.
  EXPECT_EQ(parse_duration("PT9007199254740993S")->seconds, 9007199254740992.0);
  // Four hundred nines exceed the largest finite double, so the field becomes infinity while the
  // parse still succeeds; callers must do their own range check.
  std::string huge = "P" + std::string(400, '9') + "D";
  EXPECT_EQ(parse_duration(huge)->days, INFINITY);
  // Two thousand leading zeros must neither overflow a buffer nor change the value, which is still
  // 1.
  std::string long_digits = "PT" + std::string(2000, '0') + "1S";
  EXPECT_EQ(parse_duration(long_digits)->seconds, 1);
}

}  // namespace
}  // namespace fenk_js_engine::temporal
