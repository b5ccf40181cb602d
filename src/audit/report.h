#pragma once
// The audit records rendered for leaving the database: a self-contained HTML page for
// people and JSON lines for tools. Pure functions: they open nothing and write nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audit/audit_record.h"

namespace tarv::report {

/// The verification verdict shown on the page: the verified count, or the error's text.
using Verdict = std::variant<std::int64_t, std::string>;

/// The page: head and styles, the source and verdict banner, one table row per record.
/// Loads nothing from outside itself.
std::string render_html(std::string_view source, const std::vector<audit::Record>& records,
                        const Verdict& verdict, bool keyed = false);

/// One compact JSON object (sorted keys) per record, each followed by a line feed.
std::string render_jsonl(const std::vector<audit::Record>& records);

/// The first `n` characters (Unicode scalar values) of a UTF-8 text, all of it when shorter.
std::string first_chars(std::string_view text, std::size_t n);

/// The text with & < > " ' replaced by their HTML entities.
std::string esc(std::string_view text);

/// "YYYY-MM-DD HH:MM:SSZ" in UTC on the proleptic Gregorian calendar, milliseconds dropped
/// towards the past.
std::string fmt_utc(std::int64_t at_ms);

}  // namespace tarv::report
