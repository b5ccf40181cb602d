// The anchor's two written forms: the message its authenticator covers and its JSON line.
#include <fmt/core.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "audit/anchor.h"

namespace tarv::anchor {
namespace {

using nlohmann::json;

// JSON that is not an object, such as `[1]`, reads as having no members, so `from_line` reports
// the missing `seq`. The pointer refers into `obj` and is valid only while that lives.
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Refuses -1, and also 5.0, which the parser stores as a floating-point number.
std::optional<std::uint64_t> as_u64(const json* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(v->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::int64_t> as_i64(const json* v) {
  if (v == nullptr) return std::nullopt;
  // The parser stores non-negative integers as unsigned, and `is_number_integer` is true for those
  // too. This branch must come first, so that 9223372036854775808 is refused instead of wrapping
  // to a negative time.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> as_string(const json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

// The separator keeps neighbouring numbers apart: without it, seq 1 with count 23 and seq 12 with
// count 3 would both begin "123". Verification rebuilds this message from each stored line, so a
// change to the order or format invalidates the anchors already written.
std::string anchor_message(const Anchor& a) {
  constexpr char sep = '\x1f';
  return fmt::format("{}{}{}{}{}{}{}{}{}{}{}{}{}", a.seq, sep, a.count, sep, a.head, sep, a.key_fpr,
                     sep, a.at_ms, sep, a.prev, sep, a.scheme);
}

std::string to_line(const Anchor& a) {
  json j = json::object();
  j["at_ms"] = a.at_ms;
  j["count"] = a.count;
  j["head"] = a.head;
  j["key_fpr"] = a.key_fpr;
  j["prev"] = a.prev;
  j["scheme"] = a.scheme;
  j["seq"] = a.seq;
  j["sig"] = a.sig;
  // An indent of -1 keeps the object on one line, and a line feed inside a field is escaped, so
  // one anchor stays one line of the file.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<Anchor, std::string> from_line(std::string_view line) {
  json j;
  try {
    j = json::parse(line);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  Anchor a;
  auto seq = as_u64(member(j, "seq"));
  if (!seq) return std::unexpected("anchor: missing/!u64 seq");
  auto count = as_u64(member(j, "count"));
  if (!count) return std::unexpected("anchor: missing/!u64 count");
  a.seq = *seq;
  a.count = *count;
  // A missing text field reads as empty without an error here; the authenticator covers the value,
  // so it passes `check` only if the field was empty when the anchor was made.
  a.head = as_string(member(j, "head")).value_or("");
  a.key_fpr = as_string(member(j, "key_fpr")).value_or("");
  auto at = as_i64(member(j, "at_ms"));
  if (!at) return std::unexpected("anchor: missing/!i64 at_ms");
  a.at_ms = *at;
  a.prev = as_string(member(j, "prev")).value_or("");
  a.scheme = as_string(member(j, "scheme")).value_or("hmac");
  auto sig = as_string(member(j, "sig"));
  // Lines that carry the authenticator under `mac` are accepted as well. With neither member `sig`
  // stays empty, which matches no MAC and is too short for a signature.
  if (!sig) sig = as_string(member(j, "mac"));
  a.sig = sig.value_or("");
  return a;
}

}  // namespace tarv::anchor
