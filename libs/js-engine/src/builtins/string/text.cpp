// Text cores of the String natives: linear-time searches, case mapping with Final_Sigma,
// trimming; and the helpers that the String and RegExp pattern methods share.

#include "builtins/string/text.h"

#include <string.h>

#include <cmath>
#include <vector>

#include "unicode/unicode.h"
#include "unicode/unicode_tables.h"

namespace fenk_js_engine::interpreter {

namespace {

// Needles up to this length are searched by the library (at most this many comparisons
// per position); longer ones by Knuth-Morris-Pratt, linear in both lengths.
constexpr size_t kShortNeedle = 16;

// Entry i holds the length of the longest proper prefix of the needle that also ends at byte i, so
// "abab" gives 0, 0, 1, 2. With reversed set, the needle is read from its last byte to its first,
// as rfind_text needs.
std::vector<uint32_t> failure_table(std::string_view needle, bool reversed) {
  size_t m = needle.size();
  auto at = [&](size_t i) { return reversed ? needle[m - 1 - i] : needle[i]; };
  std::vector<uint32_t> fail(m, 0);
  uint32_t k = 0;
  // Starts at 1 because a single byte has no proper prefix, so fail[0] stays 0. k grows by at most
  // one per byte and each fallback shrinks it, which keeps the whole build linear.
  for (size_t i = 1; i < m; ++i) {
    while (k > 0 && at(i) != at(k)) k = fail[k - 1];
    if (at(i) == at(k)) ++k;
    fail[i] = k;
  }
  return fail;
}

bool cased(char32_t c) { return unicode::binary_contains(unicode::PROPERTY_CASED, c); }
bool case_ignorable(char32_t c) {
  return unicode::binary_contains(unicode::PROPERTY_CASE_IGNORABLE, c);
}

void append_cp(std::pmr::string& out, char32_t c) {
  char buf[4];
  out.append(buf, value::encode_utf8(c, buf));
}

// Final_Sigma at the sigma occupying bytes [at, after) of s.
bool final_sigma(std::string_view s, size_t at, size_t after) {
  // Backward: skip case-ignorable code points; the first other one must exist and be cased.
  bool before = false;
  size_t i = at;
  while (i > 0) {
    size_t j = i - 1;
    while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    // decode_utf8 advances the pointer it is given, so p is a throwaway and i takes over the start
    // offset j for the next step back.
    const char* p = s.data() + j;
    char32_t c = value::decode_utf8(p);
    i = j;
    // A code point can be both case-ignorable and cased; testing this first makes such a one count
    // as skipped.
    if (case_ignorable(c)) continue;
    before = cased(c);
    break;
  }
  if (!before) return false;
  const char* p = s.data() + after;
  const char* end = s.data() + s.size();
  while (p < end) {
    char32_t c = value::decode_utf8(p);
    if (case_ignorable(c)) continue;
    return !cased(c);
  }
  // Nothing but ignorable code points follows, so the sigma ends its word and takes the final
  // form.
  return true;
}

// Maps one code point at a time into storage from res. The reserve is just a first guess, since a
// full mapping can change the byte length.
std::pmr::string map_case(std::string_view s, bool upper, std::pmr::memory_resource* res) {
  std::pmr::string out(res);
  out.reserve(s.size());
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    auto c = static_cast<unsigned char>(*p);
    // A byte below 0x80 is a whole code point, so ASCII skips the decoding and the table lookup;
    // the two cases lie 32 apart ('a' is 97, 'A' is 65).
    if (c < 0x80) {
      ++p;
      if (upper && c >= 'a' && c <= 'z') c -= 32;
      if (!upper && c >= 'A' && c <= 'Z') c += 32;
      out.push_back(static_cast<char>(c));
      continue;
    }
    const char* start = p;
    char32_t cp = value::decode_utf8(p);
    // Capital sigma is the one letter here whose mapping depends on its neighbours. They are read
    // from the source s, not from the partly mapped output.
    if (!upper && cp == 0x03A3) {
      bool fin = final_sigma(s, start - s.data(), p - s.data());
      append_cp(out, fin ? 0x03C2 : 0x03C3);
      continue;
    }
    unicode::CaseMapping m = upper ? unicode::to_upper_full(cp) : unicode::to_lower_full(cp);
    // A mapping of size zero means the code point stays as it is, so its original bytes are
    // copied.
    if (m.size == 0) {
      out.append(start, p - start);
    } else {
      for (uint8_t i = 0; i < m.size; ++i) append_cp(out, m.code_points[i]);
    }
  }
  return out;
}

}  // namespace

size_t find_text(std::string_view hay, std::string_view needle, size_t from) {
  // An offset equal to the size passes, so an empty needle is found at the very end; a larger one
  // would make hay.size() - from wrap.
  if (from > hay.size()) return std::string_view::npos;
  if (needle.size() <= kShortNeedle) {
    // The C library's search is linear in the text for every needle length.
    if (needle.empty()) return from;
    // memmem takes explicit lengths, so zero bytes in the text do not end the search. The offset
    // returned counts from the start of hay, not from `from`.
    const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    if (at == nullptr) return std::string_view::npos;
    return static_cast<size_t>(static_cast<const char*>(at) - hay.data());
  }
  if (needle.size() > hay.size() - from) return std::string_view::npos;
  std::vector<uint32_t> fail = failure_table(needle, false);
  // k is the number of needle bytes matched so far. After a mismatch the table shortens it, and i
  // never moves back.
  size_t k = 0;
  for (size_t i = from; i < hay.size(); ++i) {
    while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
    if (hay[i] == needle[k]) ++k;
    // For a 17-byte needle completed at i = 20 the match starts at 20 + 1 - 17 = 4.
    if (k == needle.size()) return i + 1 - needle.size();
  }
  return std::string_view::npos;
}

size_t rfind_text(std::string_view hay, std::string_view needle, size_t from) {
  // Must come first, because the subtraction hay.size() - m below would wrap for a longer needle.
  if (needle.size() > hay.size()) return std::string_view::npos;
  if (needle.size() <= kShortNeedle) return hay.rfind(needle, from);
  // KMP over both texts read backward, starting at the last byte a match at `from` ends on.
  size_t m = needle.size();
  // With 30 bytes of text and a 20-byte needle, from = 25 is cut to 10 and the scan starts at end
  // 30; from = 3 starts it at 23.
  size_t last_end = std::min(from, hay.size() - m) + m;  // exclusive end of the rightmost try
  std::vector<uint32_t> fail = failure_table(needle, true);
  size_t k = 0;
  for (size_t i = last_end; i-- > 0;) {
    char c = hay[i];
    while (k > 0 && c != needle[m - 1 - k]) k = fail[k - 1];
    if (c == needle[m - 1 - k]) ++k;
    // Reading backward, the byte that completes the match is its first one, so i is already the
    // start offset.
    if (k == m) return i;
  }
  return std::string_view::npos;
}

JsResult<void> charge_search(Interpreter& in, size_t hay, size_t needle) {
  if (needle <= 1) return in.charge_text(hay);
  return in.charge_scalars(uint64_t{hay} + needle);
}

JsResult<void> charge_mapping(Interpreter& in, const value::StrBuf& s) {
  // A scalar beyond ASCII takes two to four bytes: the bytes beyond the count number one
  // to three per such scalar.
  TRY(in.charge_scalars(s.len));
  // For "aé€" that is 6 bytes less 3 scalars, or 3 extra steps.
  return in.charge(s.len - s.count);
}

std::pmr::string to_upper_text(std::string_view s, std::pmr::memory_resource* res) {
  return map_case(s, true, res);
}

std::pmr::string to_lower_text(std::string_view s, std::pmr::memory_resource* res) {
  return map_case(s, false, res);
}

// The result is a view into the bytes of s and lives no longer than they do. Text that is all
// white space ends up empty.
std::string_view trim_text(std::string_view s, bool start, bool end) {
  if (start) {
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
      // Decoding moves q alone, so p stays in front of the first code point that must be kept.
      const char* q = p;
      if (!unicode::is_js_white_space(value::decode_utf8(q))) break;
      p = q;
    }
    s.remove_prefix(p - s.data());
  }
  if (end) {
    while (!s.empty()) {
      size_t j = s.size() - 1;
      while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
      const char* q = s.data() + j;
      if (!unicode::is_js_white_space(value::decode_utf8(q))) break;
      s.remove_suffix(s.size() - j);
    }
  }
  return s;
}

// A Symbol.match property that is not undefined decides by its truthiness, even for a real RegExp;
// the internal slot counts only without one. Reading the property can run script and fail.
JsResult<bool> is_regexp(Interpreter& in, const JsValue& v) {
  if (!v.is_object_like()) return false;
  JsValue m = TRY(in.get_property_sym(v, in.well_known(WellKnown::Match)));
  if (m.is_undefined()) {
    return v.is_object() &&
           in.heap.internal_as<object::IndexSlot>(v.as_object(), object::InternalKind::RegExp);
  }
  return m.to_boolean();
}

JsResult<uint32_t> string_split_limit(Interpreter& in, const JsValue* limit) {
  if (limit == nullptr || limit->is_undefined()) return 0xFFFFFFFFu;
  double d = TRY(in.coerce_to_number(*limit));
  // NaN and the infinities give 0, which is also what ToUint32 makes of them.
  if (!std::isfinite(d)) return 0u;
  return to_uint32(d);
}

JsResult<JsValue> get_substitution(Interpreter& in, const JsValue& matched, const JsValue& subject,
                                   uint32_t position, std::span<const CaptureText> captures,
                                   const JsValue& named, const JsValue& template_text) {
  std::string_view t = template_text.as_string();
  TRY(in.charge_text(t.size()));
  // Without a dollar sign the template value itself is returned, and just the bulk scan has been
  // charged.
  if (t.find('$') == std::string_view::npos) return template_text;
  TRY(in.charge_scalars(t.size()));
  value::StrBuf& sb = *subject.str_buf();
  uint32_t length_s = sb.count;
  size_t m = captures.size();
  TextBuilder out(in);
  size_t i = 0;
  // Gives -1 past the end of the template, so looking at the second digit needs no bounds test of
  // its own.
  auto digit = [&](size_t k) -> int {
    return k < t.size() && t[k] >= '0' && t[k] <= '9' ? t[k] - '0' : -1;
  };
  while (i < t.size()) {
    size_t dollar = t.find('$', i);
    if (dollar == std::string_view::npos) {
      TRY(out.append(t.substr(i)));
      break;
    }
    TRY(out.append(t.substr(i, dollar - i)));
    i = dollar + 1;
    if (i >= t.size()) {
      TRY(out.append("$"));
      break;
    }
    char c = t[i];
    if (c == '$') {
      TRY(out.append("$"));
      ++i;
    } else if (c == '&') {
      TRY(out.append(matched.as_string()));
      ++i;
    } else if (c == '`') {
      TRY(out.append(value::scalar_slice(sb, 0, std::min(position, length_s))));
      ++i;
    } else if (c == '\'') {
      // The sum is formed in 64 bits so that it cannot wrap, then cut to the subject's length so
      // that the slice start stays in range.
      uint64_t tail = std::min<uint64_t>(uint64_t{position} + value::str_length(matched), length_s);
      TRY(out.append(value::scalar_slice(sb, static_cast<uint32_t>(tail), length_s)));
      ++i;
    } else if (digit(i) >= 0) {
      int d1 = digit(i);
      int d2 = digit(i + 1);
      size_t n = 0;
      size_t used = 0;
      // Two digits win if they name an existing capture. With 12 captures "$12" is capture 12;
      // with 3 it is capture 1 followed by a literal "2".
      if (d2 >= 0 && d1 * 10 + d2 >= 1 && static_cast<size_t>(d1 * 10 + d2) <= m) {
        n = static_cast<size_t>(d1 * 10 + d2);
        used = 2;
      } else if (d1 >= 1 && static_cast<size_t>(d1) <= m) {
        n = static_cast<size_t>(d1);
        used = 1;
      }
      // For "$0", or a number above the capture count, i stays on the digit, and the next pass
      // copies it as plain text.
      if (used == 0) {
        TRY(out.append("$"));
      } else {
        // Capture numbers start at 1 while the span starts at 0. An undefined capture adds
        // nothing, yet its reference is still consumed.
        if (captures[n - 1]) TRY(out.append(captures[n - 1]->as_string()));
        i += used;
      }
    } else if (c == '<') {
      // Without named groups, or without a closing '>', the dollar is literal and the rest follows
      // as ordinary text.
      size_t close = named.is_undefined() ? std::string_view::npos : t.find('>', i + 1);
      if (close == std::string_view::npos) {
        TRY(out.append("$"));
      } else {
        JsValue v = TRY(in.get_property(named, t.substr(i + 1, close - i - 1)));
        if (!v.is_undefined()) {
          JsValue s = TRY(in.coerce_to_string(v));
          TRY(out.append(s.as_string()));
        }
        i = close + 1;
      }
    } else {
      TRY(out.append("$"));
    }
  }
  return out.finish(in);
}

}  // namespace fenk_js_engine::interpreter
