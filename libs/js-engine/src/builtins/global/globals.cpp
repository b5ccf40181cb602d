// The console, the number globals (isNaN, isFinite, parseInt, parseFloat) and the URI
// functions.

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "builtins/builtins.h"
#include "realm/core_natives.h"

namespace fenk_js_engine::interpreter {

namespace {

// These natives turn script values into text or numbers through the interpreter's coercions, then
// work on the UTF-8 bytes directly. The number parsers trim white space, take a sign, find the
// longest valid prefix and convert it with correct rounding where the radix allows, while the URI
// functions are thin wrappers over one encoder and one decoder that differ by a component flag.
// Parsing and URI work is charged by input length before the result is built, and console output
// draws on a byte budget kept in the interpreter. Coercion can fail, so it comes first and its
// error goes straight to the caller.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One UTF-8 scalar value at `i` of valid text: its code point and byte count.
std::pair<char32_t, size_t> decode_at(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. For C2 A0, 0xC2 & 0x1F is 2, and (2 << 6) | 0x20 gives 0xA0, the no-break
  // space.
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

// WhiteSpace and LineTerminator of ECMA-262.
bool is_js_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Returns a view into the same buffer, so the string behind it must outlive the result. Text that
// is all white space yields an empty view.
std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto [c, n] = decode_at(s, i);
    if (!is_js_space(c)) break;
    i += n;
  }
  return s.substr(i);
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above the largest radix, 36, so one `< radix` test rejects both foreign characters and
  // digits too big for the radix.
  return 99;
}

// The correctly rounded value of a digit string in a power-of-two radix.
double binary_digits_value(std::string_view digits, unsigned bits_per_digit) {
  uint64_t m = 0;
  int exponent = 0;
  bool sticky = false;
  for (char ch : digits) {
    auto d = static_cast<uint64_t>(digit_value(ch));
    // Below 2^59 a shift by up to 5 bits still fits in 64. Once the limit is reached, m holds at
    // least 60 bits, more than a double's 53, so later digits merely scale the exponent and leave
    // a trace in sticky if they are not zero.
    if (m < (uint64_t{1} << 59)) {
      m = (m << bits_per_digit) | d;
    } else {
      exponent += static_cast<int>(bits_per_digit);
      sticky |= d != 0;
    }
  }
  int width = 64 - std::countl_zero(m);
  // Digits are dropped only after m has 60 bits, so a value this narrow is exact. An empty or
  // all-zero run has width 0 and gives 0.
  if (width <= 53) return std::ldexp(static_cast<double>(m), exponent);
  int shift = width - 53;
  uint64_t keep = m >> shift;
  uint64_t rest = m & ((uint64_t{1} << shift) - 1);
  uint64_t half = uint64_t{1} << (shift - 1);
  // Rounds to nearest, ties to even, with sticky breaking a tie upwards. Hex 20000000000001 (2^53
  // + 1) has width 54 and shift 1: rest equals half, keep is the even 2^52, so the result stays
  // 2^53.
  if (rest > half || (rest == half && (sticky || (keep & 1) != 0))) ++keep;
  return std::ldexp(static_cast<double>(keep), shift + exponent);
}

// Decimal digits read from their first 20 significant digits (later ones count as 0),
// correctly rounded.
double decimal_digits_value(std::string_view digits) {
  // Leading zeros must go first, or they would use up the 20 digits that are kept.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  std::string_view sig = digits.substr(first);
  std::string text(sig.substr(0, 20));
  // The cut digits come back as a power of ten: a 23-digit run becomes its first 20 digits
  // followed by "e3".
  if (sig.size() > 20) {
    text += 'e';
    text += std::to_string(sig.size() - 20);
  }
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The text spells a whole number of at least 1, so out of range can only mean too large.
  // from_chars leaves v untouched in that case, hence the explicit infinity.
  if (r.ec == std::errc::result_out_of_range) return kInf;
  return v;
}

}  // namespace

// Parses the longest prefix of digits valid in the radix and reports its length in `used`. An
// empty run returns 0 with `used` at 0, which is how a caller tells "no digits" from a real zero.
double parse_int_digits(std::string_view digits, uint32_t radix, size_t& used) {
  used = 0;
  while (used < digits.size() && static_cast<uint32_t>(digit_value(digits[used])) < radix) ++used;
  std::string_view run = digits.substr(0, used);
  switch (radix) {
    case 2:
      return binary_digits_value(run, 1);
    case 4:
      return binary_digits_value(run, 2);
    case 8:
      return binary_digits_value(run, 3);
    case 16:
      return binary_digits_value(run, 4);
    case 32:
      return binary_digits_value(run, 5);
    case 10:
      return decimal_digits_value(run);
    // Other radices have no exact shortcut and add up in a double, so long runs may round at
    // several steps. "zz" in radix 36 gives 35 * 36 + 35 = 1295.
    default: {
      double acc = 0;
      for (char ch : run) acc = acc * radix + digit_value(ch);
      return acc;
    }
  }
}

JsResult<JsValue> native_console_log(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // Every line of the run counts against one console limit, as the answer will carry it
  // on the wire: escaped, with its line break. The value being rendered sees what is left
  // after the lines before it and the start of its own line.
  const uint64_t budget = in.console_budget;
  uint64_t wire = kConsoleBreakWireBytes;
  auto over = [&]() -> JsResult<void> {
    if (wire > budget) return std::unexpected(JsError::fatal(kConsoleLimitText));
    return {};
  };
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) {
      line += ' ';
      ++wire;
    }
    TRY(over());
    // Lends the rest of the budget to the rendering of this one value. The full budget is put back
    // before the error test below, so a failed call leaves the field as it found it.
    in.console_budget = budget - wire;
    auto text = in.display_value(args[i], true, 0);
    in.console_budget = budget;
    if (!text) return std::unexpected(std::move(text.error()));
    line += *text;
    wire += json_wire_bytes(*text);
  }
  // The check in the loop runs before a value is rendered, so the last value's bytes are still
  // untested here. Passing it also means the subtraction below cannot wrap.
  TRY(over());
  in.console_lines.emplace_back(line);
  in.console_budget = budget - wire;
  return JsValue();
}

JsResult<JsValue> native_is_nan(Interpreter& in, JsValue, std::span<const JsValue> args) {
  double d = TRY(in.coerce_to_number(arg(args, 0)));
  return JsValue::boolean(std::isnan(d));
}

JsResult<JsValue> native_is_finite(Interpreter& in, JsValue, std::span<const JsValue> args) {
  double d = TRY(in.coerce_to_number(arg(args, 0)));
  return JsValue::boolean(std::isfinite(d));
}

JsResult<JsValue> native_parse_int(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The text is coerced before the radix because either coercion may run script, and that order is
  // visible to it.
  JsValue text = TRY(in.coerce_to_string(arg(args, 0)));
  uint32_t radix = 0;
  if (args.size() > 1) {
    double x = TRY(in.coerce_to_number(args[1]));
    if (std::isfinite(x) && x != 0) {
      // Wraps the radix modulo 2^32, so 4294967298 acts as 2. fmod keeps the sign, so -1 is lifted
      // to 4294967295 and then fails the range test. NaN, infinities and 0 leave the radix at 0,
      // meaning unspecified.
      double t = std::fmod(std::trunc(x), 4294967296.0);
      if (t < 0) t += 4294967296.0;
      radix = static_cast<uint32_t>(t);
    }
  }
  std::string_view s = text.as_string();
  TRY(in.charge_scalars(s.size()));
  s = trim_start(s);
  double sign = 1;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  if (radix != 0 && (radix < 2 || radix > 36)) return JsValue::number(kNaN);
  // A 0x prefix counts when the radix is unspecified or 16. With radix 8, "0x10" stops at the x
  // and gives 0, and a bare "0x" has no digits left and gives NaN.
  if (radix == 0 || radix == 16) {
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s.remove_prefix(2);
      radix = 16;
    } else if (radix == 0) {
      radix = 10;
    }
  }
  size_t used = 0;
  double v = parse_int_digits(s, radix, used);
  if (used == 0) return JsValue::number(kNaN);
  return JsValue::number(sign * v);
}

JsResult<JsValue> native_parse_float(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue text = TRY(in.coerce_to_string(arg(args, 0)));
  std::string_view s = text.as_string();
  TRY(in.charge_scalars(s.size()));
  s = trim_start(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A prefix match is enough, so "Infinityx" is accepted, but the case must match.
  if (s.starts_with("Infinity")) return JsValue::number(negative ? -kInf : kInf);
  auto is_digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  size_t i = 0;
  std::string number = negative ? "-" : "";
  size_t int_start = i;
  while (is_digit(i)) ++i;
  std::string_view int_part = s.substr(int_start, i - int_start);
  std::string_view frac_part;
  // A point needs a digit on at least one side: "5." reads as 5, ".5" as 0.5, and "." ends as NaN.
  if (i < s.size() && s[i] == '.' && (!int_part.empty() || is_digit(i + 1))) {
    size_t f = ++i;
    while (is_digit(i)) ++i;
    frac_part = s.substr(f, i - f);
  }
  if (int_part.empty() && frac_part.empty()) return JsValue::number(kNaN);
  number += int_part.empty() ? std::string_view("0") : int_part;
  if (!frac_part.empty()) {
    number += '.';
    number += frac_part;
  }
  bool exponent_positive = true;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool minus = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) minus = s[j++] == '-';
    // An exponent mark without digits is left out of the number, so "1e+" reads as 1.
    if (is_digit(j)) {
      size_t e = j;
      while (is_digit(j)) ++j;
      number += minus ? "e-" : "e";
      number += s.substr(e, j - e);
      exponent_positive = !minus;
    }
  }
  double v = 0;
  auto r = std::from_chars(number.data(), number.data() + number.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    double big = exponent_positive ? kInf : 0.0;
    v = negative ? -big : big;
  }
  return JsValue::number(v);
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Which ASCII characters each encoder keeps.
bool kept(unsigned char c, bool component) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The longer set also keeps the separators that give a URI its structure: "b&c" stays as it is
  // there, but becomes "b%26c" as a component.
  std::string_view marks = component ? "!'()*-._~" : "!#$&'()*+,-./:;=?@_~";
  return marks.find(static_cast<char>(c)) != std::string_view::npos;
}

JsResult<JsValue> encode(Interpreter& in, const JsValue& input, bool component) {
  JsValue text = TRY(in.coerce_to_string(input));
  std::string_view s = text.as_string();
  uint64_t size = 0;
  // Counting the exact output size first lets the charge and the string limit refuse a large
  // result before memory is reserved for it.
  for (char ch : s) size += kept(static_cast<unsigned char>(ch), component) ? 1 : 3;
  // Each byte is tested and written again, up to three bytes for one.
  TRY(in.charge_scalars(s.size() + size));
  TRY(Interpreter::check_string_size(size));
  std::string out;
  out.reserve(size);
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (kept(c, component)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return in.make_string(out);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

JsError uri_malformed() { return JsError::native(NativeErrorKind::UriError, "URI malformed"); }

// The byte an escape at `i` spells, if `s` holds one there.
std::optional<uint8_t> escape_at(std::string_view s, size_t i) {
  if (i + 2 >= s.size() || s[i] != '%') return std::nullopt;
  int hi = hex_value(s[i + 1]);
  int lo = hex_value(s[i + 2]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<uint8_t>(hi * 16 + lo);
}

JsResult<JsValue> decode(Interpreter& in, const JsValue& input, bool component) {
  JsValue text = TRY(in.coerce_to_string(input));
  std::string_view s = text.as_string();
  TRY(in.charge_scalars(s.size()));
  constexpr std::string_view kReserved = "#$&+,/:;=?@";
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '%') {
      out += s[i++];
      continue;
    }
    auto b = escape_at(s, i);
    if (!b) return std::unexpected(uri_malformed());
    if (*b < 0x80) {
      // decodeURI leaves the escape of a reserved character exactly as written, so "%2F" stays
      // "%2F", while the component form yields "/".
      if (!component && kReserved.find(static_cast<char>(*b)) != std::string_view::npos) {
        out.append(s.substr(i, 3));
      } else {
        out += static_cast<char>(*b);
      }
      i += 3;
      continue;
    }
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence and gives
    // 0, which is malformed.
    size_t n = (*b & 0xE0) == 0xC0 ? 2 : (*b & 0xF0) == 0xE0 ? 3 : (*b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0) return std::unexpected(uri_malformed());
    char32_t c = *b & (0x7F >> n);
    std::string bytes(1, static_cast<char>(*b));
    i += 3;
    for (size_t k = 1; k < n; ++k) {
      auto cont = escape_at(s, i);
      if (!cont || (*cont & 0xC0) != 0x80) return std::unexpected(uri_malformed());
      c = (c << 6) | (*cont & 0x3F);
      bytes += static_cast<char>(*cont);
      i += 3;
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past U+10FFFF and surrogates, so that the bytes appended
    // below are valid UTF-8. "%C0%80" decodes to 0, under the two-byte minimum of 0x80;
    // "%ED%A0%80" decodes to 0xD800.
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return std::unexpected(uri_malformed());
    out += bytes;
  }
  return in.make_string(out);
}

}  // namespace

JsResult<JsValue> native_encode_uri(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return encode(in, arg(args, 0), false);
}

JsResult<JsValue> native_encode_uri_component(Interpreter& in, JsValue,
                                              std::span<const JsValue> args) {
  return encode(in, arg(args, 0), true);
}

JsResult<JsValue> native_decode_uri(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return decode(in, arg(args, 0), false);
}

JsResult<JsValue> native_decode_uri_component(Interpreter& in, JsValue,
                                              std::span<const JsValue> args) {
  return decode(in, arg(args, 0), true);
}

}  // namespace fenk_js_engine::interpreter
