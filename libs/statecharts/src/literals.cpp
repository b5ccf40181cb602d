// Literal values, delays and content texts as the literal data models read them.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "fenk_common/text.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {

using fenk_common::split_white_space;
using fenk_common::trim_white_space;

// Rebuilds the text with a single space between pieces, so that "a \n  b" becomes "a b". The space
// is added only once something has been written, so the result never starts with one.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (auto piece : split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out.append(piece);
  }
  return out;
}

bool is_array_or_object(const Value& v) {
  return v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Object;
}

// Only the first argument is lowered, so the second must already be lower case, as the words
// passed below are.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return fenk_common::ascii_lower(a) == b;
}

// A decimal float: an optional sign, then digits with an optional fraction (or a fraction
// alone) and an optional exponent, or one of the words inf, infinity and nan.
std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    // The sign is taken off once and applied at the end. A second sign, as in "+-1", leaves no
    // leading digit and is rejected.
    body.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  size_t i = 0;
  size_t int_digits = 0;
  size_t frac_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++frac_digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "", "." and "e5" do
  // not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // The whole text must be used up. This also keeps out forms that strtod itself would take, such
  // as "0x10", where the scan stops at the x.
  if (i != body.size()) return std::nullopt;
  // strtod saturates to infinity or zero on range errors, which is what the caller wants;
  // the program never changes the C locale, so the decimal point is '.'.
  std::string digits(body);
  double value = std::strtod(digits.c_str(), nullptr);
  return negative ? -value : value;
}

}  // namespace

// The replace handler substitutes invalid UTF-8; the default handler would throw from dump.
std::string json_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Blank text means no delay and a number without a unit counts as milliseconds, while a malformed
// number gives nullopt. "1.5s" becomes 1.5 * 1000 = 1500.
std::optional<uint64_t> parse_delay_ms(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return 0;
  double factor = 1;
  // "ms" must be tested before "s", which it also ends with: otherwise "250ms" would be cut to
  // "250m" and rejected.
  if (t.size() >= 2 && t.ends_with("ms")) {
    t = trim_white_space(t.substr(0, t.size() - 2));
  } else if (t.ends_with("s")) {
    t = trim_white_space(t.substr(0, t.size() - 1));
    factor = 1000;
  }
  auto number = parse_decimal(t);
  if (!number) return std::nullopt;
  double ms = *number * factor;
  if (std::isnan(ms) || ms <= 0) return 0;
  ms = std::trunc(ms);
  // The limit is 2^64, the first double that no longer fits. Casting it or infinity to uint64_t
  // would be undefined, so both saturate here.
  if (ms >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(ms);
}

// Text in single quotes is taken as it stands between them, with no escape handling. Everything
// else must parse as JSON.
std::optional<Value> parse_json_literal(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    return Value::string(std::string(t.substr(1, t.size() - 2)));
  }
  auto value = data_model::value_from_json_text(t);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Value interpret_content(std::string_view text) {
  std::string_view t = trim_white_space(text);
  auto value = data_model::value_from_json_text(t);
  // Only arrays and objects keep their JSON form; "42" parses as well, but comes back as the
  // string "42".
  if (value && is_array_or_object(*value)) return std::move(*value);
  return Value::string(collapse_white_space(t));
}

std::string data_content_init_expr(std::string_view text) {
  std::string_view t = trim_white_space(text);
  auto value = data_model::value_from_json_text(t);
  if (value && is_array_or_object(*value)) return std::string(t);
  return json_string_literal(collapse_white_space(t));
}

// Each start is the index of a block's first action, in ascending order: with starts 0 and 2 and
// five actions, the blocks hold actions 0-1 and 2-4. With fewer than two starts the list stays
// flat. Separate blocks matter when they run, since a script error ends only the block it occurs
// in.
std::vector<Action> into_blocks(std::vector<Action> actions, const std::vector<size_t>& starts) {
  if (starts.size() <= 1) return actions;
  std::vector<Action> blocks;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t from = std::min(starts[k], actions.size());
    size_t to = k + 1 < starts.size() ? std::min(starts[k + 1], actions.size()) : actions.size();
    Action::Block block;
    for (size_t i = from; i < to; ++i) block.actions.push_back(std::move(actions[i]));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace fenk_statecharts::scxml_parse
