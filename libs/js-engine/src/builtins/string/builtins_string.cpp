// String, its statics and String.prototype: positions and searching, building and
// transforming, the String Iterator, and the plain-string paths of the pattern methods.
// Every index counts Unicode scalar values (code points).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "builtins/builtins.h"
#include "builtins/iterator/iterator_slots.h"
#include "builtins/string/text.h"

namespace fenk_js_engine::interpreter {

namespace {

using value::StrBuf;

// Two methods share this ceiling but measure different things against it. repeat compares the
// bytes of its result, while string_pad compares the target length in code points and leaves the
// byte size to check_string_size. Both test it before narrowing to 32 bits, so those casts cannot
// wrap.
constexpr uint64_t kPadLimit = 16'777'216;

// The caller has already proved that index is below buf.count; nothing is checked here. In an
// ASCII buffer a code point is one byte, so the index is also the byte offset and no walk over the
// text is needed.
JsValue one_code_point(Interpreter& in, StrBuf& buf, uint32_t index) {
  if (buf.ascii) return in.make_string(std::string_view(buf.data() + index, 1));
  return in.make_string(value::scalar_slice(buf, index, index + 1));
}

// Same precondition as one_code_point: index must be inside the string. This returns the number
// itself and builds no string.
char32_t code_point_at(StrBuf& buf, uint32_t index) {
  if (buf.ascii) return static_cast<unsigned char>(buf.data()[index]);
  return value::scalar_at(buf, index);
}

// The usual call of charAt, charCodeAt, codePointAt and at: a string receiver and a Number
// position that is an integer inside it, which the conversions would leave as it is.
bool plain_position(const JsValue& t, std::span<const JsValue> args, uint32_t& index) {
  // A false result does not mean an error. It sends the caller to the general path, which does the
  // conversions and reports bad receivers. index may have been written even then, so callers read
  // it only after true.
  if (!t.is_string() || args.empty() || !args[0].is_number()) return false;
  const double d = args[0].as_number();
  // The range test has to come before the cast, because converting an out-of-range double to
  // uint32_t is undefined behaviour.
  if (!(d >= 0 && d < t.str_buf()->count)) return false;  // NaN and every other case
  // The cast drops a fraction and the comparison then detects it: 1.5 gives index 1, which is not
  // 1.5, so the call falls back to the general path. Negative zero passes and gives index 0.
  index = static_cast<uint32_t>(d);
  return static_cast<double>(index) == d;
}

// Expects from <= to <= length, in code points. Asking for the whole string hands back the same
// value, so calls such as slice(0) make no new text.
JsValue slice_value(Interpreter& in, const JsValue& s, uint32_t from, uint32_t to) {
  if (from == 0 && to == value::str_length(s)) return s;
  return in.make_string(value::scalar_slice(*s.str_buf(), from, to));
}

// The result may be plus or minus infinity, so callers clamp or range-check it as a double before
// casting to uint32_t. An absent argument reads as undefined, which converts to 0.
JsResult<double> integer_of(Interpreter& in, const JsValue& v) {
  return in.coerce_to_integer_or_infinity(&v);
}

// Infinities end up on the nearer bound. NaN would pass through both comparisons, so it has to be
// ruled out beforehand, as lastIndexOf does with its own test.
double clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// No argument and an undefined argument differ: String() is the empty string, whereas
// String(undefined) goes through the conversion.
JsResult<JsValue> native_string_ctor(Interpreter& in, JsValue, std::span<const JsValue> args) {
  if (args.empty()) return in.make_string("");
  const JsValue& v = args[0];
  // Symbols are handled before the general conversion because the language lets String(sym)
  // produce text where an implicit conversion to string throws.
  if (v.is_symbol()) {
    // The symbol value is an index into in.symbols. An index past the end, or an entry that is not
    // a string, leaves the description out and the result is "Symbol()".
    const JsValue& d = v.as_symbol() < in.symbols.size() ? in.symbols[v.as_symbol()] : JsValue();
    std::string text = "Symbol(";
    if (d.is_string()) text += d.as_string();
    text += ")";
    TRY(Interpreter::check_string_size(text.size()));
    return in.make_string(text);
  }
  return in.coerce_to_string(v);
}

// ToUint16 of a fromCharCode argument, with a lone surrogate replaced (strings hold scalar
// values only).
uint32_t char_code_unit(const JsValue& a) {
  double d = a.is_number() ? a.as_number() : quiet_number(a);
  uint32_t unit = 0;
  // NaN leaves unit at 0, so an argument that is not numeric contributes U+0000 and is not
  // skipped.
  if (!std::isnan(d)) {
    double t = std::trunc(d);
    int64_t i;
    // The two bounds exist because casting a double outside the int64_t range is undefined. As a
    // double, the upper literal is 2^63, the first value that no longer fits, hence >= here.
    if (t >= 9223372036854775807.0) {
      i = std::numeric_limits<int64_t>::max();
    } else if (t <= -9223372036854775808.0) {
      i = std::numeric_limits<int64_t>::min();
    } else {
      i = static_cast<int64_t>(t);
    }
    // Going through uint64_t makes the mask wrap modulo 65536 for negative numbers too: 65601
    // becomes 65, and -1 becomes 0xFFFF.
    unit = static_cast<uint32_t>(static_cast<uint64_t>(i) & 0xFFFF);
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
  return unit;
}

// Both branches give the same text. The first appends through a TextBuilder; the second measures
// the arguments, then encodes them straight into a buffer of known size.
JsResult<JsValue> native_string_from_char_code(Interpreter& in, JsValue,
                                               std::span<const JsValue> args) {
  if (!in.builder_fast_paths) {
    TextBuilder out(in);
    for (const JsValue& a : args) TRY(out.append_code_point(char_code_unit(a)));
    return out.finish(in);
  }
  // The size first (every unit is one scalar of one to three bytes), then the text is
  // written once into its buffer. A short result goes through make_string, which shares
  // equal short strings.
  uint64_t bytes = 0;
  for (const JsValue& a : args) {
    // The arguments 65, 233 and 8364 need 1, 2 and 3 bytes, 6 in all. The encoding pass calls
    // char_code_unit again and must get the same units, since nothing checks the buffer's end
    // while writing.
    uint32_t unit = char_code_unit(a);
    bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  }
  TRY(Interpreter::check_string_size(bytes));
  constexpr uint64_t kShort = 32;
  char small[kShort];
  char* out = small;
  value::StrBuf* buf = nullptr;
  if (bytes > kShort) {
    // The capacity is rounded up to a multiple of 8, so 33 bytes of text get 40. len is set later
    // to the exact byte count.
    buf = value::alloc_string_buf(&in.meter, static_cast<uint32_t>((bytes + 7) & ~uint64_t{7}));
    out = buf->data();
  }
  size_t n = 0;
  for (const JsValue& a : args) n += value::encode_utf8(char_code_unit(a), out + n);
  // A null buf means the text went into the stack array, which is large enough because bytes was
  // at most kShort.
  if (buf == nullptr) return in.make_string(std::string_view(small, n));
  buf->len = static_cast<uint32_t>(n);
  // Every argument yields exactly one scalar, so the argument count is the scalar count. The text
  // is ASCII exactly when each scalar took one byte, that is, when n equals that count. The flag
  // must be right, because other methods use it to treat indexes as byte offsets.
  buf->count = static_cast<uint32_t>(args.size());
  buf->ascii = n == args.size() ? 1 : 0;
  return JsValue::adopt_string(buf);
}

// Unlike fromCharCode, this does not wrap: a value that is not a whole number from 0 to 0x10FFFF
// ends the call with a RangeError, and the text built so far is dropped.
JsResult<JsValue> native_string_from_code_point(Interpreter& in, JsValue,
                                                std::span<const JsValue> args) {
  TextBuilder out(in);
  for (const JsValue& a : args) {
    double d = a.is_undefined() ? std::numeric_limits<double>::quiet_NaN() : quiet_number(a);
    // NaN is unequal to itself, so the negated comparison rejects it along with fractions.
    // Infinity equals its own truncation and is caught by the upper bound instead.
    if (!(d == std::trunc(d)) || d < 0 || d > 0x10FFFF) {
      return std::unexpected(
          JsError::range_error("Invalid code point " + value::number_to_string(d)));
    }
    auto cp = static_cast<char32_t>(d);
    // Surrogates pass the range test but are not scalar values, so they are replaced before being
    // encoded, as in char_code_unit.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    TRY(out.append_code_point(cp));
  }
  return out.finish(in);
}

// Joins the raw parts of a template with the substitutions between them. args[0] is the template
// object, so the substitution that follows part k is args[k + 1]. With two parts and one
// substitution the order is part 0, args[1], part 1.
JsResult<JsValue> native_string_raw(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue raw = TRY(in.get_property(arg_at(args, 0), "raw"));
  double count = TRY(in.coerce_to_number(TRY(in.get_property(raw, "length"))));
  // Written as a negation so that a NaN length gives the empty string too, as zero and negative
  // lengths do.
  if (!(count > 0) || std::isinf(count)) return in.make_string("");
  count = std::trunc(count);
  // A length such as 0.5 truncates to 0. The loop below tests for its end only after appending a
  // part, so it needs a count of at least 1 or the equality would never hold.
  if (count < 1) return in.make_string("");
  TextBuilder out(in);
  for (uint64_t k = 0;; ++k) {
    // The length comes from the script and need not match the parts that exist, so each round is
    // counted by tick even when it adds little text.
    TRY(in.tick());
    JsValue part = TRY(in.coerce_to_string(TRY(in.get_property(raw, std::to_string(k)))));
    TRY(out.append(part.as_string()));
    // Leaving here, before the substitution is looked at, keeps surplus arguments out of the
    // result: nothing is appended after the last part.
    if (static_cast<double>(k + 1) == count) return out.finish(in);
    if (k + 1 < args.size()) {
      JsValue sub = TRY(in.coerce_to_string(args[k + 1]));
      TRY(out.append(sub.as_string()));
    }
  }
}

JsResult<JsValue> native_string_to_string(Interpreter& in, JsValue t, std::span<const JsValue>) {
  return expect_string(in, t, "toString");
}

JsResult<JsValue> native_string_value_of(Interpreter& in, JsValue t, std::span<const JsValue>) {
  return expect_string(in, t, "valueOf");
}

// ---- positions and searching ----

JsResult<JsValue> native_string_at(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  // A receiver that is not a string is converted before the position is, an order scripts can
  // observe through their own conversion functions. The other methods that use this_string keep
  // the same order.
  JsValue s = TRY(this_string(in, t, "at"));
  double len = value::str_length(s);
  double k = TRY(integer_of(in, arg_at(args, 0)));
  // A negative position counts from the end: with length 5, -1 becomes 4, while -7 becomes -2 and
  // gives undefined. The arithmetic stays in doubles, so infinities fail the range test as well.
  if (k < 0) k += len;
  if (k < 0 || k >= len) return JsValue();
  return one_code_point(in, *s.str_buf(), static_cast<uint32_t>(k));
}

JsResult<JsValue> native_string_char_at(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  // The shortcut skips both conversions. Whatever plain_position refuses is handled below,
  // including positions outside the string, which give an empty string.
  if (uint32_t i; plain_position(t, args, i)) return one_code_point(in, *t.str_buf(), i);
  JsValue s = TRY(this_string(in, t, "charAt"));
  double p = TRY(integer_of(in, arg_at(args, 0)));
  if (p < 0 || p >= value::str_length(s)) return in.make_string("");
  return one_code_point(in, *s.str_buf(), static_cast<uint32_t>(p));
}

JsResult<JsValue> native_string_char_code_at(Interpreter& in, JsValue t,
                                             std::span<const JsValue> args) {
  // The result is the whole code point, even above 0xFFFF: U+1F600 gives 128512, not half of a
  // surrogate pair.
  if (uint32_t i; plain_position(t, args, i)) return num(code_point_at(*t.str_buf(), i));
  JsValue s = TRY(this_string(in, t, "charCodeAt"));
  double p = TRY(integer_of(in, arg_at(args, 0)));
  if (p < 0 || p >= value::str_length(s)) return num(std::numeric_limits<double>::quiet_NaN());
  return num(value::scalar_at(*s.str_buf(), static_cast<uint32_t>(p)));
}

JsResult<JsValue> native_string_code_point_at(Interpreter& in, JsValue t,
                                              std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "codePointAt"));
  double p = TRY(integer_of(in, arg_at(args, 0)));
  // Out of range gives undefined here, where charCodeAt gives NaN and charAt an empty string.
  if (p < 0 || p >= value::str_length(s)) return JsValue();
  return num(value::scalar_at(*s.str_buf(), static_cast<uint32_t>(p)));
}

// A relative start or end: negative counts from the end.
double relative(double x, double len) { return x < 0 ? std::max(len + x, 0.0) : std::min(x, len); }

// For "hello".slice(-3, -1) the bounds become 2 and 4, giving "ll". Bounds that cross or meet give
// an empty string; they are not swapped as in substring.
JsResult<JsValue> native_string_slice(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "slice"));
  double len = value::str_length(s);
  double from = relative(TRY(integer_of(in, arg_at(args, 0))), len);
  double to = len;
  if (!arg_at(args, 1).is_undefined()) to = relative(TRY(integer_of(in, args[1])), len);
  if (from >= to) return in.make_string("");
  return slice_value(in, s, static_cast<uint32_t>(from), static_cast<uint32_t>(to));
}

// Negative bounds become 0 and do not count from the end. Crossed bounds are swapped, so
// substring(4, 1) takes code points 1 to 4, the last one excluded.
JsResult<JsValue> native_string_substring(Interpreter& in, JsValue t,
                                          std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "substring"));
  double len = value::str_length(s);
  double a = clamp(TRY(integer_of(in, arg_at(args, 0))), 0, len);
  double b = len;
  if (!arg_at(args, 1).is_undefined()) b = clamp(TRY(integer_of(in, args[1])), 0, len);
  return slice_value(in, s, static_cast<uint32_t>(std::min(a, b)),
                     static_cast<uint32_t>(std::max(a, b)));
}

// The second argument is a count, not an end. "hello".substr(-3, 2) starts at 2 and takes two code
// points. The count is limited to what remains after from, so from + count cannot pass the end of
// the string.
JsResult<JsValue> native_string_substr(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "substr"));
  double len = value::str_length(s);
  double from = relative(TRY(integer_of(in, arg_at(args, 0))), len);
  double count = len - from;
  if (!arg_at(args, 1).is_undefined())
    count = std::min(std::max(TRY(integer_of(in, args[1])), 0.0), len - from);
  if (count <= 0) return in.make_string("");
  return slice_value(in, s, static_cast<uint32_t>(from), static_cast<uint32_t>(from + count));
}

/// The byte offset of `search` in `s` at or after code point `start` (npos when absent).
/// Only the bytes looked at are paid for, so that a loop that walks a long text match by
/// match from the last position pays for the text once; a text beyond ASCII is also walked
/// from its start to turn positions into offsets.
JsResult<size_t> find_from(Interpreter& in, const JsValue& s, const JsValue& search,
                           uint32_t start) {
  std::string_view hay = s.as_string();
  size_t needle = search.str_buf()->len;
  // start must not exceed the string's length in code points; the callers clamp it. From here on
  // everything is in bytes, and index_of_byte converts a hit back.
  size_t from = value::scalar_byte_offset(*s.str_buf(), start);
  size_t at = find_text(hay, search.as_string(), from);
  // On a hit the bytes looked at end with the match; on a miss they run to the end of the text. In
  // ASCII text, searching from 10 for three bytes found at 14 gives end 17 and charges 7; in other
  // text the full 17 are charged.
  size_t end = at == std::string_view::npos ? hay.size() : std::min(hay.size(), at + needle);
  TRY(charge_search(in, s.str_buf()->ascii ? end - from : end, needle));
  return at;
}

JsResult<JsValue> native_string_index_of(Interpreter& in, JsValue t,
                                         std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "indexOf"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t len = value::str_length(s);
  auto start = static_cast<uint32_t>(clamp(TRY(integer_of(in, arg_at(args, 1))), 0, len));
  // An empty search text matches at the clamped start, so indexOf("", 99) on a string of length 5
  // gives 5.
  if (search.str_buf()->len == 0) return num(start);
  size_t at = TRY(find_from(in, s, search, start));
  if (at == std::string_view::npos) return num(-1);
  return num(index_of_byte(s, at));
}

JsResult<JsValue> native_string_last_index_of(Interpreter& in, JsValue t,
                                              std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "lastIndexOf"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  // Converted to a plain number, not through integer_of, because NaN must stay visible: an absent
  // position means searching from the end, whereas integer conversion would turn it into 0.
  double n = TRY(in.coerce_to_number(arg_at(args, 1)));
  uint32_t len = value::str_length(s);
  uint32_t m = value::str_length(search);
  double start = std::isnan(n) ? len : clamp(std::trunc(n), 0, len);
  if (m == 0) return num(start);
  // Must come before len - m below, which is unsigned and would wrap if the search text were
  // longer.
  if (m > len) return num(-1);
  std::string_view hay = s.as_string();
  TRY(charge_search(in, hay.size(), search.str_buf()->len));
  // The last position at which the search text still fits. With length 10, a search text of 3 and
  // no position given, start is 10 and last is 7.
  auto last = static_cast<uint32_t>(std::min<double>(start, len - m));
  size_t from = value::scalar_byte_offset(*s.str_buf(), last);
  size_t at = rfind_text(hay, search.as_string(), from);
  if (at == std::string_view::npos) return num(-1);
  return num(index_of_byte(s, at));
}

// Used for its error only; the undefined returned on success is ignored. Callers run it before
// converting the argument, because conversion would turn a RegExp into ordinary text and hide what
// it was.
JsResult<JsValue> refuse_regexp(Interpreter& in, const JsValue& v, std::string_view name) {
  if (TRY(is_regexp(in, v))) {
    return std::unexpected(JsError::type_error("String.prototype." + std::string(name) +
                                               " argument must not be a RegExp"));
  }
  return JsValue();
}

JsResult<JsValue> native_string_includes(Interpreter& in, JsValue t,
                                         std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "includes"));
  TRY(refuse_regexp(in, arg_at(args, 0), "includes"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t len = value::str_length(s);
  auto start = static_cast<uint32_t>(clamp(TRY(integer_of(in, arg_at(args, 1))), 0, len));
  // Only presence matters, so the byte offset is never converted back into a code point index.
  return JsValue::boolean(TRY(find_from(in, s, search, start)) != std::string_view::npos);
}

JsResult<JsValue> native_string_starts_with(Interpreter& in, JsValue t,
                                            std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "startsWith"));
  TRY(refuse_regexp(in, arg_at(args, 0), "startsWith"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t len = value::str_length(s);
  auto start = static_cast<uint32_t>(clamp(TRY(integer_of(in, arg_at(args, 1))), 0, len));
  std::string_view rest = s.as_string().substr(value::scalar_byte_offset(*s.str_buf(), start));
  // The comparison reads at most as many bytes as the search text has, so that length is charged
  // and not the receiver's.
  TRY(in.charge_text(search.str_buf()->len));
  return JsValue::boolean(rest.starts_with(search.as_string()));
}

JsResult<JsValue> native_string_ends_with(Interpreter& in, JsValue t,
                                          std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "endsWith"));
  TRY(refuse_regexp(in, arg_at(args, 0), "endsWith"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t len = value::str_length(s);
  uint32_t end = len;
  if (!arg_at(args, 1).is_undefined())
    end = static_cast<uint32_t>(clamp(TRY(integer_of(in, args[1])), 0, len));
  // The text is cut at the end position and the suffix is tested on what is left:
  // "abcdef".endsWith("cd", 4) looks at "abcd" and is true. An undefined position keeps the whole
  // string.
  std::string_view head = s.as_string().substr(0, value::scalar_byte_offset(*s.str_buf(), end));
  TRY(in.charge_text(search.str_buf()->len));
  return JsValue::boolean(head.ends_with(search.as_string()));
}

// ---- building and transforming ----

JsResult<JsValue> native_string_concat(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "concat"));
  // Arguments are converted and joined one at a time from the left. s is moved into in.concat and
  // replaced by its result; on failure TRY returns at once, so the moved-from value is never read.
  for (const JsValue& a : args) {
    JsValue part = TRY(in.coerce_to_string(a));
    s = TRY(in.concat(std::move(s), part));
  }
  return s;
}

// Writes `unit` over `bytes` bytes at `dst`, again and again (the last copy cut short):
// every copy after the first doubles what is written, so a one-byte unit costs as little
// per byte as a long one.
void repeat_into(char* dst, std::string_view unit, uint64_t bytes) {
  // Stops the first copy at bytes when the unit is longer. An empty unit must not come with a
  // non-zero bytes, since done would stay at 0 and the loop would never end.
  uint64_t done = std::min<uint64_t>(unit.size(), bytes);
  if (done > 0) std::memcpy(dst, unit.data(), done);
  while (done < bytes) {
    // For a 3-byte unit and 10 bytes, done goes 3, 6, 10. n never exceeds done, so source and
    // destination do not overlap and memcpy is allowed. Before the last copy done is a whole
    // number of units, which keeps the pattern in step.
    uint64_t n = std::min(done, bytes - done);
    std::memcpy(dst + done, dst, n);
    done += n;
  }
}

// A string of `pad` bytes of `unit` repeated (see repeat_into) after `before` and before
// `after`, with `count` scalars in all. Its size has been checked.
JsValue repeated_text(Interpreter& in, std::string_view before, std::string_view unit, uint64_t pad,
                      std::string_view after, uint32_t count, bool ascii) {
  // count and ascii are taken on trust from the caller and must describe the three pieces
  // together, since later indexing relies on both.
  const uint64_t bytes = before.size() + pad + after.size();
  value::StrBuf* buf =
      value::alloc_string_buf(&in.meter, static_cast<uint32_t>((bytes + 7) & ~7ull));
  char* out = buf->data();
  // The empty checks avoid calling memcpy with the null pointer that a default string_view
  // carries.
  if (!before.empty()) std::memcpy(out, before.data(), before.size());
  repeat_into(out + before.size(), unit, pad);
  if (!after.empty()) std::memcpy(out + before.size() + pad, after.data(), after.size());
  buf->len = static_cast<uint32_t>(bytes);
  buf->count = count;
  buf->ascii = ascii ? 1 : 0;
  return JsValue::adopt_string(buf);
}

JsResult<JsValue> native_string_repeat(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "repeat"));
  double n = TRY(integer_of(in, arg_at(args, 0)));
  // Negative and infinite counts are refused before the empty-string case, so even an empty
  // receiver throws for them.
  if (n < 0 || std::isinf(n)) return std::unexpected(JsError::range_error("Invalid count value"));
  uint64_t b = s.str_buf()->len;
  if (n == 0 || b == 0) return in.make_string("");
  // The first test bounds n so that its cast is valid and the product cannot overflow 64 bits.
  // Without it, a huge n could wrap to a small product and pass.
  if (n > static_cast<double>(kPadLimit) || b * static_cast<uint64_t>(n) > kPadLimit)
    return std::unexpected(JsError::range_error(kInvalidStringLengthText));
  auto count = static_cast<uint64_t>(n);
  if (count == 1) return s;
  // Writing the result is charged where its buffer is made.
  const StrBuf& sb = *s.str_buf();
  return repeated_text(in, {}, sb.view(), b * count, {},
                       static_cast<uint32_t>(uint64_t{sb.count} * count), sb.ascii != 0);
}

// Shared by padStart and padEnd, which differ only in the side the filler goes on. The requested
// length is the total in code points, not the amount to add.
JsResult<JsValue> string_pad(Interpreter& in, const JsValue& s, std::span<const JsValue> args,
                             bool at_start) {
  double m = TRY(integer_of(in, arg_at(args, 0)));
  uint32_t len = value::str_length(s);
  if (m <= len) return s;
  JsValue filler = in.make_string(" ");
  if (!arg_at(args, 1).is_undefined()) filler = TRY(in.coerce_to_string(args[1]));
  // This comes before the limit check, so an empty filler returns the string unchanged however
  // large the requested length is. It also guarantees that fb.count is not zero for the division
  // below.
  if (filler.str_buf()->len == 0) return s;
  if (m > static_cast<double>(kPadLimit))
    return std::unexpected(JsError::range_error(kInvalidStringLengthText));
  auto pad_count = static_cast<uint32_t>(m) - len;
  StrBuf& fb = *filler.str_buf();
  // For "5".padStart(6, "ab"), pad_count is 5, whole is 2 and part is 1, giving "ababa5". The
  // division is in code points so that the cut never splits a character; the byte size is then
  // whole copies plus the bytes of the partial one.
  uint32_t whole = pad_count / fb.count;
  uint32_t part = pad_count % fb.count;
  std::string_view tail = value::scalar_slice(fb, 0, part);
  uint64_t pad = uint64_t{whole} * fb.len + tail.size();
  uint64_t bytes = pad + s.str_buf()->len;
  TRY(Interpreter::check_string_size(bytes));
  std::string_view text = s.as_string();
  bool ascii = fb.ascii != 0 && s.str_buf()->ascii != 0;
  // Only the scalar slice's size is needed, not its text: it is a prefix of the filler, so
  // repeat_into reproduces it by cutting its last copy at pad bytes.
  return repeated_text(in, at_start ? std::string_view() : text, fb.view(), pad,
                       at_start ? text : std::string_view(), static_cast<uint32_t>(m), ascii);
}

JsResult<JsValue> native_string_pad_start(Interpreter& in, JsValue t,
                                          std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "padStart"));
  return string_pad(in, s, args, true);
}

JsResult<JsValue> native_string_pad_end(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "padEnd"));
  return string_pad(in, s, args, false);
}

JsResult<JsValue> trim_native(Interpreter& in, const JsValue& t, std::string_view name, bool start,
                              bool end) {
  JsValue s = TRY(this_string(in, t, name));
  std::string_view r = trim_text(s.as_string(), start, end);
  // Each white-space character cut was decoded and tested.
  TRY(in.charge_scalars(s.str_buf()->len - r.size()));
  // Trimming only removes text, so equal sizes mean nothing was cut and the same value can be
  // returned. For two spaces, "ab" and one space, 3 is charged and a new string of 2 bytes is
  // made.
  if (r.size() == s.str_buf()->len) return s;
  return in.make_string(r);
}

JsResult<JsValue> native_string_trim(Interpreter& in, JsValue t, std::span<const JsValue>) {
  return trim_native(in, t, "trim", true, true);
}
JsResult<JsValue> native_string_trim_start(Interpreter& in, JsValue t, std::span<const JsValue>) {
  return trim_native(in, t, "trimStart", true, false);
}
JsResult<JsValue> native_string_trim_end(Interpreter& in, JsValue t, std::span<const JsValue>) {
  return trim_native(in, t, "trimEnd", false, true);
}

JsResult<JsValue> native_string_to_upper(Interpreter& in, JsValue t, std::span<const JsValue>) {
  JsValue s = TRY(this_string(in, t, "toUpperCase"));
  // The work is charged and the worst-case size checked before any mapping is done. A text is
  // therefore refused when three times its bytes is too large, even if its real result would be
  // shorter.
  TRY(charge_mapping(in, *s.str_buf()));
  // Full mappings grow a code point to at most three, each at most three times longer.
  TRY(Interpreter::check_string_size(uint64_t{s.str_buf()->len} * 3));
  // The mapped text is built in a temporary string that allocates from in.meter, and make_string
  // then makes the value from it.
  std::pmr::string r = to_upper_text(s.as_string(), &in.meter);
  TRY(Interpreter::check_string_size(r.size()));
  return in.make_string(r);
}

JsResult<JsValue> native_string_to_lower(Interpreter& in, JsValue t, std::span<const JsValue>) {
  JsValue s = TRY(this_string(in, t, "toLowerCase"));
  TRY(charge_mapping(in, *s.str_buf()));
  // The same worst-case factor as for upper case, tested before the temporary text is built.
  TRY(Interpreter::check_string_size(uint64_t{s.str_buf()->len} * 3));
  std::pmr::string r = to_lower_text(s.as_string(), &in.meter);
  TRY(Interpreter::check_string_size(r.size()));
  return in.make_string(r);
}

// Takes only the other string into account; further arguments, such as locales or options, are not
// read. An absent argument is compared as the text of undefined.
JsResult<JsValue> native_string_locale_compare(Interpreter& in, JsValue t,
                                               std::span<const JsValue> args) {
  JsValue s = TRY(this_string(in, t, "localeCompare"));
  JsValue that = TRY(in.coerce_to_string(arg_at(args, 0)));
  return num(value::compare_text(s.as_string(), that.as_string()));
}

// ---- the String Iterator ----

JsResult<JsValue> native_string_iterator(Interpreter& in, JsValue t, std::span<const JsValue>) {
  // The check is written out here because this_string puts "String.prototype." before the name,
  // which does not suit a method keyed by a symbol.
  if (t.is_nullish()) {
    return std::unexpected(
        JsError::type_error("String.prototype[Symbol.iterator] called on null or undefined"));
  }
  JsValue s = TRY(in.coerce_to_string(t));
  ObjId o = in.heap.alloc(*in.intrinsics.get(Intrinsic::StringIteratorPrototype));
  // The converted string moves into the iterator's slot, so iteration works on the text as it was
  // at this call and does not convert the receiver again.
  in.heap.set_internal(o, in.heap.make_internal<StringIteratorSlot>(std::move(s)));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

// ---- the HTML methods ----

JsResult<JsValue> string_create_html(Interpreter& in, const JsValue& t, std::string_view name,
                                     std::string_view tag, std::string_view attribute,
                                     const JsValue& value) {
  // The receiver is converted before the attribute value. For "x" with tag a, attribute name and
  // value a"b, the result is <a name="a&quot;b">x</a>.
  JsValue s = TRY(this_string(in, t, name));
  TextBuilder out(in);
  TRY(out.append("<"));
  TRY(out.append(tag));
  // An empty attribute name means the method takes none; the value is then not even converted, so
  // an argument passed to bold or big has no effect.
  if (!attribute.empty()) {
    JsValue v = TRY(in.coerce_to_string(value));
    TRY(out.append(" "));
    TRY(out.append(attribute));
    TRY(out.append("=\""));
    std::string_view rest = v.as_string();
    // Each round copies the text before a quote, writes the entity and drops both from rest. What
    // follows the last quote is appended after the loop. rest is a view into v, which must outlive
    // it. The double quote is the only character replaced, being the one that would end the
    // attribute.
    for (size_t q; (q = rest.find('"')) != std::string_view::npos; rest.remove_prefix(q + 1)) {
      TRY(out.append(rest.substr(0, q)));
      TRY(out.append("&quot;"));
    }
    TRY(out.append(rest));
    TRY(out.append("\""));
  }
  TRY(out.append(">"));
  TRY(out.append(s.as_string()));
  TRY(out.append("</"));
  TRY(out.append(tag));
  TRY(out.append(">"));
  TRY(in.charge_text(out.size()));
  return out.finish(in);
}

// Each use defines one native function that passes its first argument as the attribute value;
// arg_at covers calls without arguments.
#define FENK_HTML(fn, name, tag, attr)                                              \
  JsResult<JsValue> fn(Interpreter& in, JsValue t, std::span<const JsValue> args) { \
    return string_create_html(in, t, name, tag, attr, arg_at(args, 0));             \
  }
FENK_HTML(native_string_anchor, "anchor", "a", "name")
FENK_HTML(native_string_big, "big", "big", "")
FENK_HTML(native_string_blink, "blink", "blink", "")
FENK_HTML(native_string_bold, "bold", "b", "")
FENK_HTML(native_string_fixed, "fixed", "tt", "")
FENK_HTML(native_string_fontcolor, "fontcolor", "font", "color")
FENK_HTML(native_string_fontsize, "fontsize", "font", "size")
FENK_HTML(native_string_italics, "italics", "i", "")
FENK_HTML(native_string_link, "link", "a", "href")
FENK_HTML(native_string_small, "small", "small", "")
FENK_HTML(native_string_strike, "strike", "strike", "")
FENK_HTML(native_string_sub, "sub", "sub", "")
FENK_HTML(native_string_sup, "sup", "sup", "")
#undef FENK_HTML

}  // namespace

// Defined with the pattern methods.
JsResult<JsValue> native_string_split(Interpreter&, JsValue, std::span<const JsValue>);
// These declarations stand outside the unnamed namespace because one inside it would name a
// different function, private to this source file, and the table below could not reach the real
// definitions.
JsResult<JsValue> native_string_search(Interpreter&, JsValue, std::span<const JsValue>);
JsResult<JsValue> native_string_match(Interpreter&, JsValue, std::span<const JsValue>);
JsResult<JsValue> native_string_match_all(Interpreter&, JsValue, std::span<const JsValue>);
JsResult<JsValue> native_string_replace(Interpreter&, JsValue, std::span<const JsValue>);
JsResult<JsValue> native_string_replace_all(Interpreter&, JsValue, std::span<const JsValue>);

// Makes the methods generic: a number receiver is converted, so slice called on 123 with 1 gives
// "23". Only null and undefined are refused, and name serves just for that message.
JsResult<JsValue> this_string(Interpreter& in, const JsValue& this_value, std::string_view name) {
  if (this_value.is_string()) return this_value;
  if (this_value.is_nullish()) {
    return std::unexpected(JsError::type_error("String.prototype." + std::string(name) +
                                               " called on null or undefined"));
  }
  return in.coerce_to_string(this_value);
}

// The strict counterpart of this_string, for toString and valueOf. It accepts a string or an
// object wrapping one and converts nothing else; converting an object could call its toString and
// lead straight back here.
JsResult<JsValue> expect_string(Interpreter& in, const JsValue& this_value, std::string_view name) {
  if (this_value.is_string()) return this_value;
  if (this_value.is_object()) {
    auto* w = in.heap.internal_as<object::PrimitiveWrapperSlot>(
        this_value.as_object(), object::InternalKind::PrimitiveWrapper);
    if (w != nullptr && w->value.is_string()) return w->value;
  }
  return std::unexpected(JsError::type_error("String.prototype." + std::string(name) +
                                             " called on a non-string value"));
}

// The path for new String(...). It gives a wrapper object with the given prototype, where
// native_string_ctor gives a plain string, and it has no special case for symbols.
JsResult<JsValue> string_construct(Interpreter& in, std::span<const JsValue> args, ObjId proto) {
  JsValue s = args.empty() ? in.make_string("") : TRY(in.coerce_to_string(args[0]));
  JsValue o = in.make_primitive_wrapper(std::move(s), proto);
  TRY(in.check_allocation());
  return o;
}

// Turns a byte offset found by a search into a code point index. byte must lie on a character
// boundary: in a text of é followed by a, the a is at byte 2 and the scalars before it count 1, so
// the index is 1.
uint32_t index_of_byte(const JsValue& s, size_t byte) {
  const StrBuf& b = *s.str_buf();
  if (b.ascii) return static_cast<uint32_t>(byte);
  return value::count_scalars(b.view().substr(0, byte));
}

// The table is a function-local static, built once on the first call, so the returned span stays
// valid for the rest of the program. The toLocale case methods point at the same functions as the
// plain ones, so no locale affects the mapping.
std::span<const BuiltinNative> string_builtins() {
  static const BuiltinNative kTable[] = {
      {"String", native_string_ctor, 1},
      {"String.prototype.charAt", native_string_char_at, 1},
      {"String.prototype.charCodeAt", native_string_char_code_at, 1},
      {"String.prototype.slice", native_string_slice, 2},
      {"String.prototype.substring", native_string_substring, 2},
      {"String.prototype.indexOf", native_string_index_of, 1},
      {"String.prototype.lastIndexOf", native_string_last_index_of, 1},
      {"String.prototype.includes", native_string_includes, 1},
      {"String.prototype.startsWith", native_string_starts_with, 1},
      {"String.prototype.endsWith", native_string_ends_with, 1},
      {"String.prototype.toUpperCase", native_string_to_upper, 0},
      {"String.prototype.toLowerCase", native_string_to_lower, 0},
      {"String.prototype.toLocaleUpperCase", native_string_to_upper, 0},
      {"String.prototype.toLocaleLowerCase", native_string_to_lower, 0},
      {"String.prototype.trim", native_string_trim, 0},
      {"String.prototype.repeat", native_string_repeat, 1},
      {"String.prototype.split", native_string_split, 2},
      {"String.prototype.search", native_string_search, 1},
      {"String.prototype.match", native_string_match, 1},
      {"String.prototype.matchAll", native_string_match_all, 1},
      {"String.prototype.concat", native_string_concat, 1},
      {"String.prototype.padStart", native_string_pad_start, 1},
      {"String.prototype.padEnd", native_string_pad_end, 1},
      {"String.prototype.trimStart", native_string_trim_start, 0},
      {"String.prototype.trimEnd", native_string_trim_end, 0},
      {"String.prototype.at", native_string_at, 1},
      {"String.prototype.codePointAt", native_string_code_point_at, 1},
      {"String.prototype.replace", native_string_replace, 2},
      {"String.prototype.replaceAll", native_string_replace_all, 2},
      {"String.prototype.substr", native_string_substr, 2},
      {"String.prototype.localeCompare", native_string_locale_compare, 1},
      {"String.prototype.anchor", native_string_anchor, 1},
      {"String.prototype.big", native_string_big, 0},
      {"String.prototype.blink", native_string_blink, 0},
      {"String.prototype.bold", native_string_bold, 0},
      {"String.prototype.fixed", native_string_fixed, 0},
      {"String.prototype.fontcolor", native_string_fontcolor, 1},
      {"String.prototype.fontsize", native_string_fontsize, 1},
      {"String.prototype.italics", native_string_italics, 0},
      {"String.prototype.link", native_string_link, 1},
      {"String.prototype.small", native_string_small, 0},
      {"String.prototype.strike", native_string_strike, 0},
      {"String.prototype.sub", native_string_sub, 0},
      {"String.prototype.sup", native_string_sup, 0},
      {"String.prototype.toString", native_string_to_string, 0},
      {"String.prototype.valueOf", native_string_value_of, 0},
      {"String.fromCharCode", native_string_from_char_code, 1},
      {"String.fromCodePoint", native_string_from_code_point, 1},
      {"String.raw", native_string_raw, 1},
      {"String.prototype[Symbol.iterator]", native_string_iterator, 0},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter
