/*
 * Reads ISO date-time, offset and duration text by recursive descent over a cursor, with no
 * exceptions: a piece that does not fit returns none or false. For date-times the caller lists the
 * kinds it accepts; each is tried from the start of the text with a fresh RawCore, and the first
 * that consumes the whole text decides the result. Offsets and time zone names are kept as views
 * into the input, so that text must outlive the parsed result. Durations and stand-alone offsets
 * have their own entry points and share the low-level digit helpers.
 */
#include "temporal/iso_grammar.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "temporal/calendar.h"

namespace fenk_js_engine::temporal {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// A read position in the text. Every piece below reads forward from it and, when it fails,
/// leaves the caller to restore the position it saved.
struct Cursor {
  std::string_view text;
  size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  // The end reads as NUL, which the text may also contain, so callers that must tell the two apart
  // ask at_end() as well.
  char peek() const { return pos < text.size() ? text[pos] : '\0'; }
  bool eat(char c) {
    if (peek() != c || at_end()) return false;
    ++pos;
    return true;
  }
  /// Exactly two ASCII digits as 0-99; advances only on success.
  std::optional<int> digits() {
    if (!two_digits_ahead()) return std::nullopt;
    int v = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
    pos += 2;
    return v;
  }
  /// Whether the next two bytes are digits, without advancing.
  bool two_digits_ahead() const {
    return pos + 1 < text.size() && is_digit(text[pos]) && is_digit(text[pos + 1]);
  }
};

/// What a production read before its annotations are judged. Annotations are judged as they
/// are read, so no list is kept: the first u-ca value, whether it was critical, and whether
/// any annotation was refused.
struct RawCore {
  // Holds the bracketed zone name and the numeric offset separately, since a text may carry both.
  TimeZoneParse zone;
  bool z = false;
  // Stays empty for a short month-day and for a bare time, which tells the caller that no year was
  // written.
  std::optional<int32_t> year;
  std::optional<IsoTime> time;
  uint8_t month = 1;
  uint8_t day = 1;
  std::optional<std::string_view> calendar;
  bool calendar_critical = false;
  bool annotations_refused = false;

  // The first u-ca value wins, and later ones are ignored unless it or the repeat is critical.
  // Other keys are ignored too, but a critical one refuses the text. The refusal is just recorded,
  // because the grammar still has to match before it counts.
  void judge_annotation(std::string_view key, std::string_view value, bool critical) {
    if (key == "u-ca") {
      if (!calendar) {
        calendar = value;
        calendar_critical = critical;
      } else if (critical || calendar_critical) {
        annotations_refused = true;
      }
    } else if (critical) {
      annotations_refused = true;
    }
  }
};

// Takes four digits, or a sign and exactly six. The cursor moves only on success.
std::optional<int32_t> parse_year(Cursor& c) {
  char first = c.peek();
  if (first == '+' || first == '-') {
    if (c.pos + 7 > c.text.size()) return std::nullopt;
    int32_t v = 0;
    for (size_t i = 1; i <= 6; ++i) {
      char d = c.text[c.pos + i];
      if (!is_digit(d)) return std::nullopt;
      v = v * 10 + (d - '0');
    }
    // Year zero has no negative form, so -000000 is refused while +000000 is year 0.
    if (first == '-' && v == 0) return std::nullopt;
    c.pos += 7;
    return first == '-' ? -v : v;
  }
  if (c.pos + 4 > c.text.size()) return std::nullopt;
  int32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    char d = c.text[c.pos + i];
    if (!is_digit(d)) return std::nullopt;
    v = v * 10 + (d - '0');
  }
  c.pos += 4;
  return v;
}

bool parse_date(Cursor& c, RawCore& core) {
  auto year = parse_year(c);
  if (!year) return false;
  std::optional<int> month, day;
  // The separators come both or not at all: 2024-05-01 and 20240501 pass, while 2024-0501 fails at
  // the missing second hyphen and 202405-01 fails because digits() meets a hyphen.
  if (c.eat('-')) {
    month = c.digits();
    if (!month || !c.eat('-')) return false;
    day = c.digits();
  } else {
    month = c.digits();
    if (month) day = c.digits();
  }
  // Checked against the year, so 29 February passes in leap years alone. core is untouched until
  // this succeeds.
  if (!month || !day || !is_valid_iso_date(*year, *month, *day)) return false;
  core.year = *year;
  core.month = static_cast<uint8_t>(*month);
  core.day = static_cast<uint8_t>(*day);
  return true;
}

/// "." or "," and 1 to 9 digits as nanoseconds; 0 without a separator; none for a separator
/// without a digit. A tenth digit stays unread.
std::optional<uint32_t> parse_fraction(Cursor& c) {
  char sep = c.peek();
  if (c.at_end() || (sep != '.' && sep != ',')) return 0;
  size_t p = c.pos + 1;
  uint32_t v = 0;
  int n = 0;
  while (n < 9 && p < c.text.size() && is_digit(c.text[p])) {
    v = v * 10 + static_cast<uint32_t>(c.text[p] - '0');
    ++p;
    ++n;
  }
  if (n == 0) return std::nullopt;
  // Missing places are filled with zeros: .5 reads as 5 with n = 1 and becomes 500,000,000.
  for (int i = n; i < 9; ++i) v *= 10;
  c.pos = p;
  return v;
}

std::optional<int> parse_time_second(Cursor& c) {
  auto s = c.digits();
  if (!s || *s > 60) return std::nullopt;
  return *s == 60 ? 59 : *s;
}

std::optional<IsoTime> parse_time(Cursor& c) {
  auto hour = c.digits();
  if (!hour || *hour > 23) return std::nullopt;
  IsoTime t{static_cast<uint8_t>(*hour), 0, 0, 0, 0, 0};
  std::optional<int> minute;
  // The choice made before the minutes binds the seconds: after 12:30 another colon must follow,
  // after 1230 two bare digits. In 12:3045 the time therefore ends at 12:30, and the unread 45
  // makes the caller's end-of-text check fail.
  bool extended = false;
  if (c.eat(':')) {
    extended = true;
    minute = c.digits();
    if (!minute) return std::nullopt;
  } else if (c.two_digits_ahead()) {
    minute = c.digits();
  } else {
    return t;
  }
  if (*minute > 59) return std::nullopt;
  t.minute = static_cast<uint8_t>(*minute);
  std::optional<int> second;
  if (extended ? c.eat(':') : c.two_digits_ahead()) {
    second = parse_time_second(c);
    if (!second) return std::nullopt;
  } else {
    return t;
  }
  t.second = static_cast<uint8_t>(*second);
  auto fraction = parse_fraction(c);
  if (!fraction) return std::nullopt;
  // The nine-digit count splits into thousands: 123,456,789 gives 123 ms, 456 µs and 789 ns.
  t.millisecond = static_cast<uint16_t>(*fraction / 1'000'000);
  t.microsecond = static_cast<uint16_t>(*fraction / 1'000 % 1000);
  t.nanosecond = static_cast<uint16_t>(*fraction % 1000);
  return t;
}

struct MonthDay {
  int month;
  int day;
};

std::optional<MonthDay> parse_month_day(Cursor& c) {
  // The leading double hyphen is optional, as is the hyphen between the fields, so --12-25, 12-25
  // and 1225 read alike.
  if (c.peek() == '-' && c.pos + 1 < c.text.size() && c.text[c.pos + 1] == '-') c.pos += 2;
  auto month = c.digits();
  if (!month) return std::nullopt;
  c.eat('-');
  auto day = c.digits();
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // There is no year to check against, so each month gets its longest length and 29 February is
  // valid.
  if (*day == 31 && (*month == 2 || *month == 4 || *month == 6 || *month == 9 || *month == 11)) {
    return std::nullopt;
  }
  if (*day == 30 && *month == 2) return std::nullopt;
  return MonthDay{*month, *day};
}

/// Checks and skips a UTC offset; the caller keeps the text as written.
bool parse_utc_offset(Cursor& c, bool with_seconds) {
  if (!c.eat('+') && !c.eat('-')) return false;
  auto hour = c.digits();
  if (!hour || *hour > 23) return false;
  bool extended;
  if (c.eat(':')) {
    extended = true;
  } else if (c.two_digits_ahead()) {
    extended = false;
  } else {
    return true;  // the hour alone
  }
  auto minute = c.digits();
  if (!minute || *minute > 59) return false;
  // Without seconds the reading stops here. Any seconds stay unread, so a bracketed +01:00:00
  // fails when the caller looks for the closing bracket.
  if (!with_seconds) return true;
  // The separator style of the minutes must continue. If it does not, the offset ends here and the
  // rest is left to the caller.
  if (extended ? !c.eat(':') : !c.two_digits_ahead()) return true;
  auto second = c.digits();
  if (!second || *second > 59) return false;
  return parse_fraction(c).has_value();
}

bool tz_leading(char c) { return is_alpha(c) || c == '_' || c == '.'; }
bool tz_char(char c) { return tz_leading(c) || is_digit(c) || c == '+' || c == '-'; }

// Reads names such as Area/City: each part must start with a letter, underscore or dot. After a
// slash the loop demands another part, so a trailing or doubled slash fails. Whether the zone
// exists is not decided here.
bool parse_tz_name(Cursor& c) {
  for (;;) {
    if (!tz_leading(c.peek()) || c.at_end()) return false;
    ++c.pos;
    while (!c.at_end() && tz_char(c.peek())) ++c.pos;
    if (!c.eat('/')) return true;
  }
}

// Runs of letters and digits joined by single hyphens, as in islamic-civil; an empty run, also
// after a final hyphen, fails.
bool parse_annotation_value(Cursor& c) {
  for (;;) {
    size_t start = c.pos;
    while (!c.at_end() && (is_alpha(c.peek()) || is_digit(c.peek()))) ++c.pos;
    if (c.pos == start) return false;
    if (!c.eat('-')) return true;
  }
}

// Reads the bracketed parts that may end a text: at most one zone, which must come first, then any
// number of key=value annotations. The caller must still check that the text ends here.
bool parse_suffix(Cursor& c, bool zone_required, RawCore& core) {
  if (c.peek() == '[') {
    size_t save = c.pos;
    ++c.pos;
    c.eat('!');
    size_t start = c.pos;
    char first = c.peek();
    // The first bracket may be a zone or an annotation, and only its end tells which. In
    // [u-ca=iso8601] the name reader takes u-ca and stops at the equals sign, so the cursor goes
    // back and the loop below reads it as an annotation.
    bool ok = (first == '+' || first == '-') ? parse_utc_offset(c, false) : parse_tz_name(c);
    if (ok && c.peek() == ']' && !c.at_end()) {
      // The view leaves out the brackets and the critical mark.
      core.zone.annotation = c.text.substr(start, c.pos - start);
      ++c.pos;
    } else {
      c.pos = save;
    }
  }
  // A zoned text needs its bracketed name; an offset or Z alone is not enough.
  if (zone_required && !core.zone.annotation) return false;
  while (!c.at_end() && c.peek() == '[') {
    ++c.pos;
    bool critical = c.eat('!');
    size_t key_start = c.pos;
    char k = c.peek();
    // Keys are lower case, so a second zone bracket, which has no equals sign either, cannot pass
    // as an annotation.
    if (c.at_end() || !(is_lower(k) || k == '_')) return false;
    ++c.pos;
    while (!c.at_end()) {
      char ch = c.peek();
      if (!(is_lower(ch) || is_digit(ch) || ch == '_' || ch == '-')) break;
      ++c.pos;
    }
    std::string_view key = c.text.substr(key_start, c.pos - key_start);
    if (!c.eat('=')) return false;
    size_t value_start = c.pos;
    if (!parse_annotation_value(c)) return false;
    std::string_view value = c.text.substr(value_start, c.pos - value_start);
    if (!c.eat(']')) return false;
    core.judge_annotation(key, value, critical);
  }
  return true;
}

/// A time and, after it, an optional UTC offset (seconds allowed) or, when zoned, Z.
bool parse_time_and_offset(Cursor& c, bool zoned, RawCore& core) {
  auto time = parse_time(c);
  if (!time) return false;
  core.time = *time;
  char next = c.peek();
  if (!c.at_end() && (next == '+' || next == '-')) {
    size_t start = c.pos;
    if (!parse_utc_offset(c, true)) return false;
    // Kept as written, so the consumer can see whether seconds were given.
    core.zone.offset = c.text.substr(start, c.pos - start);
  } else if (zoned && !c.at_end() && (next == 'Z' || next == 'z')) {
    ++c.pos;
    core.z = true;
  }
  return true;
}

bool parse_annotated_date_time(std::string_view text, bool zoned, bool time_required,
                               RawCore& core) {
  Cursor c{text};
  if (!parse_date(c, core)) return false;
  char sep = c.peek();
  if (!c.at_end() && (sep == ' ' || sep == 'T' || sep == 't')) {
    // Once the separator is read, a time has to follow; a date with a dangling T is refused.
    ++c.pos;
    if (!parse_time_and_offset(c, zoned, core)) return false;
  } else if (time_required) {
    return false;
  }
  // zoned doubles as the flag that makes the bracketed zone mandatory.
  return parse_suffix(c, zoned, core) && c.at_end();
}

// Stricter than the annotated date-time: both the time and an offset or Z are required, since
// without them the text names no exact moment. A bracketed zone is optional and does not replace
// the offset.
bool parse_instant(std::string_view text, RawCore& core) {
  Cursor c{text};
  if (!parse_date(c, core)) return false;
  char sep = c.peek();
  if (c.at_end() || (sep != ' ' && sep != 'T' && sep != 't')) return false;
  ++c.pos;
  auto time = parse_time(c);
  if (!time) return false;
  core.time = *time;
  char next = c.peek();
  if (c.at_end()) return false;
  if (next == 'Z' || next == 'z') {
    ++c.pos;
    core.z = true;
  } else if (next == '+' || next == '-') {
    size_t start = c.pos;
    if (!parse_utc_offset(c, true)) return false;
    core.zone.offset = c.text.substr(start, c.pos - start);
  } else {
    return false;
  }
  return parse_suffix(c, false, core) && c.at_end();
}

// This and the next helper find out whether a bare time could also be read as a date. They discard
// what they read and accept only a full match.
bool reads_as_month_day(std::string_view text) {
  Cursor c{text};
  return parse_month_day(c) && c.at_end();
}

bool reads_as_year_month(std::string_view text) {
  Cursor c{text};
  if (!parse_year(c)) return false;
  c.eat('-');
  auto month = c.digits();
  return month && *month >= 1 && *month <= 12 && c.at_end();
}

bool parse_bare_time(std::string_view text, RawCore& core) {
  Cursor c{text};
  // The designator removes any doubt, so the ambiguity test below is skipped when it is present.
  bool designator = c.eat('T') || c.eat('t');
  auto time = parse_time(c);
  if (!time) return false;
  core.time = *time;
  if (!c.at_end() && (c.peek() == '+' || c.peek() == '-')) {
    size_t start = c.pos;
    if (!parse_utc_offset(c, true)) return false;
    core.zone.offset = c.text.substr(start, c.pos - start);
  }
  if (!designator) {
    // Only the text before the brackets is compared. 1214 could be 12:14 or 14 December, and
    // 2021-12 could be 20:21 at offset -12 or a month, so both need a leading T. 1314 is accepted
    // as 13:14, because there is no month 13.
    std::string_view read = text.substr(0, c.pos);
    if (reads_as_month_day(read) || reads_as_year_month(read)) return false;
  }
  return parse_suffix(c, false, core) && c.at_end();
}

bool parse_short_year_month(std::string_view text, RawCore& core) {
  Cursor c{text};
  auto year = parse_year(c);
  if (!year) return false;
  c.eat('-');
  auto month = c.digits();
  if (!month || *month < 1 || *month > 12) return false;
  core.year = *year;
  core.month = static_cast<uint8_t>(*month);
  // The missing day becomes the first, so that the result holds a complete ISO date.
  core.day = 1;
  return parse_suffix(c, false, core) && c.at_end();
}

bool parse_short_month_day(std::string_view text, RawCore& core) {
  Cursor c{text};
  auto md = parse_month_day(c);
  if (!md) return false;
  // The year is left empty rather than given a default.
  core.month = static_cast<uint8_t>(md->month);
  core.day = static_cast<uint8_t>(md->day);
  return parse_suffix(c, false, core) && c.at_end();
}

ParsedDateTime finish(const RawCore& core) {
  ParsedDateTime r;
  r.zone = core.zone;
  r.z = core.z;
  r.calendar = core.calendar;
  r.year = core.year;
  r.time = core.time;
  r.month = core.month;
  r.day = core.day;
  return r;
}

// Result of trying one production: no match (try the next kind), or a decided result.
enum class Match { none, matched, short_form };

// Tries one kind, including its alternatives. Where a short form exists it goes first, and the
// full date-time is the fallback. After a match core belongs to that attempt; after none its
// contents mean nothing.
Match try_kind(std::string_view text, ProductionKind kind, RawCore& core) {
  auto attempt = [&](auto&& parse) {
    // A failed attempt may have filled in some fields, so each one starts from an empty core.
    core = RawCore{};
    return parse();
  };
  switch (kind) {
    case ProductionKind::date_time:
      return attempt([&] { return parse_annotated_date_time(text, false, false, core); })
                 ? Match::matched
                 : Match::none;
    case ProductionKind::zoned_date_time:
      return attempt([&] { return parse_annotated_date_time(text, true, false, core); })
                 ? Match::matched
                 : Match::none;
    case ProductionKind::instant:
      return attempt([&] { return parse_instant(text, core); }) ? Match::matched : Match::none;
    case ProductionKind::time:
      if (attempt([&] { return parse_bare_time(text, core); })) return Match::matched;
      // As a fallback a full date-time is fine, but only with a time in it: a date alone gives no
      // time of day.
      return attempt([&] { return parse_annotated_date_time(text, false, true, core); })
                 ? Match::matched
                 : Match::none;
    case ProductionKind::year_month:
      if (attempt([&] { return parse_short_year_month(text, core); })) return Match::short_form;
      return attempt([&] { return parse_annotated_date_time(text, false, false, core); })
                 ? Match::matched
                 : Match::none;
    case ProductionKind::month_day:
      if (attempt([&] { return parse_short_month_day(text, core); })) return Match::short_form;
      return attempt([&] { return parse_annotated_date_time(text, false, false, core); })
                 ? Match::matched
                 : Match::none;
  }
  return Match::none;
}

// Digits to the nearest double; a run too long for the range is infinity (the caller's
// range check refuses it).
double digits_to_double(std::string_view digits) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return v;
}

// Returns the position after the run, which equals pos when there is no digit there.
size_t digit_run(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end;
}

}  // namespace

// The order of kinds matters, because later ones are not tried after a match. That also holds when
// the match is then refused for its annotations.
std::optional<ParsedDateTime> parse_iso_date_time(std::string_view text,
                                                  std::span<const ProductionKind> kinds) {
  RawCore core;
  for (ProductionKind kind : kinds) {
    Match m = try_kind(text, kind, core);
    if (m == Match::none) continue;
    if (core.annotations_refused) return std::nullopt;
    // Only the short forms have their calendar checked here. A full date-time hands its calendar
    // on as written, for the caller to judge.
    if (m == Match::short_form && core.calendar && !canonicalize_calendar(*core.calendar)) {
      return std::nullopt;
    }
    return finish(core);
  }
  return std::nullopt;
}

std::optional<i128> parse_utc_offset_ns(std::string_view text) {
  Cursor c{text};
  // This check is what allows the unchecked indexing below: the sign is at 0 and every field has
  // exactly two digits.
  if (!parse_utc_offset(c, true) || !c.at_end()) return std::nullopt;
  // The text is known good: read its fields back by position.
  const int sign = text[0] == '-' ? -1 : 1;
  size_t p = 1;
  auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  // For -01:30 this gives 3600, the minutes add 1800, and the result is -5,400,000,000,000 ns.
  i128 seconds = static_cast<i128>(two(p)) * 3600;
  p += 2;
  if (p < text.size() && text[p] == ':') ++p;
  if (p < text.size()) {
    seconds += two(p) * 60;
    p += 2;
  }
  if (p < text.size() && text[p] == ':') ++p;
  i128 ns = 0;
  if (p < text.size()) {
    seconds += two(p);
    p += 2;
    Cursor f{text, p};
    // Cannot be empty: parse_utc_offset already accepted the same fraction, and without a
    // separator it is 0.
    ns = *parse_fraction(f);
  }
  return sign * (seconds * 1'000'000'000 + ns);
}

// Reads an optional sign, P, date fields, then optionally T and time fields, with letters in
// either case. Fields stay as written and are not balanced, so PT90M keeps 90 minutes. Too large a
// number becomes infinity instead of a failure here.
std::optional<DurationRecord> parse_duration(std::string_view text) {
  size_t p = 0;
  double sign = 1;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    sign = text[p] == '-' ? -1 : 1;
    ++p;
  }
  if (p >= text.size() || fold(text[p]) != 'p') return std::nullopt;
  ++p;
  DurationRecord r;
  double* const date_fields[4] = {&r.years, &r.months, &r.weeks, &r.days};
  static constexpr char kDateLetters[4] = {'y', 'm', 'w', 'd'};
  int next_date = 0;
  bool any_date = false;
  while (next_date < 4 && p < text.size() && is_digit(text[p])) {
    size_t end = digit_run(text, p);
    if (end >= text.size()) break;
    char letter = fold(text[end]);
    // The search starts after the last letter used, so units must come in descending order and at
    // most once. In P1M2Y the search for Y starts at W and finds nothing, the loop stops, and the
    // leftover 2Y fails the final length check.
    int index = next_date;
    while (index < 4 && kDateLetters[index] != letter) ++index;
    if (index == 4) break;  // digits without a date letter: left for what follows
    *date_fields[index] = digits_to_double(text.substr(p, end - p));
    next_date = index + 1;
    any_date = true;
    p = end + 1;
  }
  if (p < text.size() && fold(text[p]) == 't') {
    ++p;
    double* const time_fields[3] = {&r.hours, &r.minutes, &r.seconds};
    static constexpr char kTimeLetters[3] = {'h', 'm', 's'};
    static constexpr int64_t kUnitSeconds[3] = {3600, 60, 1};
    int next_time = 0;
    bool any_time = false;
    // Same ordering rule as for the dates, but a number without a usable letter fails at once, as
    // nothing else may follow the time part.
    while (p < text.size() && is_digit(text[p])) {
      size_t end = digit_run(text, p);
      std::string_view whole = text.substr(p, end - p);
      std::optional<uint32_t> fraction_ns;
      int fraction_digits = 0;
      if (end < text.size() && (text[end] == '.' || text[end] == ',')) {
        size_t f = end + 1;
        uint32_t v = 0;
        while (fraction_digits < 9 && f < text.size() && is_digit(text[f])) {
          v = v * 10 + static_cast<uint32_t>(text[f] - '0');
          ++f;
          ++fraction_digits;
        }
        if (fraction_digits == 0) return std::nullopt;
        fraction_ns = v;
        end = f;
      }
      if (end >= text.size()) return std::nullopt;
      char letter = fold(text[end]);
      int index = next_time;
      while (index < 3 && kTimeLetters[index] != letter) ++index;
      if (index == 3) return std::nullopt;
      *time_fields[index] = digits_to_double(whole);
      next_time = index + 1;
      any_time = true;
      p = end + 1;
      if (fraction_ns) {
        // Because a fraction is last, the smaller fields it spills into below cannot have been
        // given.
        if (p != text.size()) return std::nullopt;  // a fraction ends the text
        // PT1.5H has unit seconds 3600 and fraction 5 with one digit, so n = 18,000 × 10^8 ns,
        // which is 30 minutes. The largest case stays below 3.6 × 10^12 and fits int64_t.
        int64_t n = kUnitSeconds[index] * int64_t{*fraction_ns};
        for (int i = fraction_digits; i < 9; ++i) n *= 10;
        // n = unit seconds × fraction value × 10^(9 - digits) nanoseconds, below one hour.
        r.minutes += static_cast<double>(n / 60'000'000'000);
        // Added rather than assigned, because the unit that carries the fraction already holds its
        // whole part: in PT1.5M the minutes stay 1 and the seconds gain 30.
        r.seconds += static_cast<double>(n / 1'000'000'000 % 60);
        r.milliseconds += static_cast<double>(n / 1'000'000 % 1000);
        r.microseconds += static_cast<double>(n / 1000 % 1000);
        r.nanoseconds += static_cast<double>(n % 1000);
      }
    }
    // A T with nothing after it is refused, even behind valid date fields as in P1DT.
    if (!any_time) return std::nullopt;
  } else if (!any_date) {
    return std::nullopt;
  }
  if (p != text.size()) return std::nullopt;
  // The sign goes on last, so the parts split off from a fraction get it too: -PT1.5H becomes -1
  // hour and -30 minutes. Adding 0.0 turns the -0 of an unused field into +0.
  for (double* f : {&r.years, &r.months, &r.weeks, &r.days, &r.hours, &r.minutes, &r.seconds,
                    &r.milliseconds, &r.microseconds, &r.nanoseconds}) {
    *f = *f * sign + 0.0;  // a zero field stays +0
  }
  return r;
}

}  // namespace fenk_js_engine::temporal
