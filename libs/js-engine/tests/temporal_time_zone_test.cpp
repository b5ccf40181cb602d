/*
 * Pins down how time zone identifiers are parsed and printed and how an instant becomes a
 * wall-clock date and time. Slots are built either by default, which means UTC, or through a
 * helper that takes signed minutes. The first test goes from text to slot, the second from slot or
 * nanosecond offset to text, and the third applies a slot to nanoseconds since the epoch.
 */
#include <gtest/gtest.h>

#include "temporal/time_zone.h"

namespace fenk_js_engine::temporal {
namespace {

TimeZoneSlot offset(int minutes) { return TimeZoneSlot{TimeZoneSlot::Kind::offset, minutes}; }

TEST(TemporalTimeZone, Identifiers) {
  const TimeZoneSlot utc{};
  const struct {
    const char* text;
    // An empty {} in this column is nullopt, not the default slot, so those rows must be refused.
    std::optional<TimeZoneSlot> zone;
  } rows[] = {
      {"UTC", utc},
      {"utc", utc},
      {"uTc", utc},
      {"+05", offset(300)},
      {"-0530", offset(-330)},
      {"+05:30", offset(330)},
      {"-00:00", offset(0)},
      {"+23:59", offset(1439)},
      {"-23:59", offset(-1439)},
      {"+24:00", {}},
      {"+05:60", {}},
      {"+5:30", {}},
      {"+05:3", {}},
      {"+0530:", {}},
      {"05:30", {}},
      {"+05:30:00", {}},
      {"UTC+1", {}},
      {"Europe/Paris", {}},
      {"GMT", {}},
      {"Etc/UTC", {}},
      {"Z", {}},
      {" UTC", {}},
      {"UTC ", {}},
      {"\xe2\x88\x92"
       "05:00",
       {}},
      {"+", {}},
      {"+0", {}},
      {"", {}},
      {"+05.5", {}},
      {"+0a", {}},
      {"+05-30", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_time_zone_identifier(r.text), r.zone) << r.text;
  // A zero offset stays distinct from UTC, although both give the same wall clock.
  EXPECT_NE(parse_time_zone_identifier("-00:00"), utc);
}

TEST(TemporalTimeZone, Texts) {
  EXPECT_EQ(format_offset_time_zone_identifier(0), "+00:00");
  EXPECT_EQ(format_offset_time_zone_identifier(330), "+05:30");
  EXPECT_EQ(format_offset_time_zone_identifier(-1), "-00:01");
  EXPECT_EQ(format_offset_time_zone_identifier(-1439), "-23:59");
  EXPECT_EQ(format_time_zone_identifier(TimeZoneSlot{}), "UTC");
  EXPECT_EQ(format_time_zone_identifier(offset(0)), "+00:00");
  EXPECT_EQ(format_utc_offset_ns(-1'800'000'000'000), "-00:30");
  // 3661.5 seconds is 1 h, 1 min and 1.5 s; trailing zeros of the fraction are dropped.
  EXPECT_EQ(format_utc_offset_ns(3'661'500'000'000), "+01:01:01.5");
  EXPECT_EQ(format_utc_offset_ns(0), "+00:00");
  EXPECT_EQ(format_utc_offset_ns(-1), "-00:00:00.000000001");
  // Hours are not wrapped at 24 here, unlike the range the parser accepts.
  EXPECT_EQ(format_utc_offset_ns(static_cast<i128>(100) * 3'600'000'000'000), "+100:00");
}

TEST(TemporalTimeZone, WallClock) {
  // One minute before the epoch falls on the previous day, so the date has to borrow as well as
  // the time.
  IsoDateTime t = get_iso_date_time_for(offset(-1), 0);
  EXPECT_EQ(t.date, (IsoDate{1969, 12, 31}));
  EXPECT_EQ(t.time, (IsoTime{23, 59, 0, 0, 0, 0}));
  t = get_iso_date_time_for(offset(330), 0);
  EXPECT_EQ(t.time, (IsoTime{5, 30, 0, 0, 0, 0}));
  t = get_iso_date_time_for(TimeZoneSlot{}, -1);
  EXPECT_EQ(t.date, (IsoDate{1969, 12, 31}));
  EXPECT_EQ(t.time, (IsoTime{23, 59, 59, 999, 999, 999}));
  // Saturates at the 128-bit bound instead of wrapping.
  EXPECT_EQ(get_iso_date_time_for(offset(1439), kI128Max).date.year, INT32_MAX);
}

}  // namespace
}  // namespace fenk_js_engine::temporal
