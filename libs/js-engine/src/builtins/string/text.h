#pragma once
// Shared pieces of the String and RegExp natives: receiver steps, argument access, a
// string builder held to the per-string ceiling, linear-time searches over UTF-8 text,
// case mapping and trimming, and the helpers the pattern protocols share.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

/// Argument i, or undefined when absent.
inline const JsValue& arg_at(std::span<const JsValue> args, size_t i) {
  static const JsValue kUndefined;
  return i < args.size() ? args[i] : kUndefined;
}

/// The receiver step of the String.prototype methods: RequireObjectCoercible, then
/// ToString ("String.prototype.{} called on null or undefined").
JsResult<JsValue> this_string(Interpreter& in, const JsValue& this_value, std::string_view name);
/// thisStringValue of toString and valueOf ("String.prototype.{} called on a non-string
/// value").
JsResult<JsValue> expect_string(Interpreter& in, const JsValue& this_value, std::string_view name);

/// A string under construction in the run's storage, refused above the per-string ceiling
/// before each append.
class TextBuilder {
 public:
  explicit TextBuilder(Interpreter& in) : text_(&in.meter) {}
  JsResult<void> append(std::string_view t) {
    TRY(Interpreter::check_string_size(uint64_t{text_.size()} + t.size()));
    text_.append(t);
    return {};
  }
  JsResult<void> append_code_point(char32_t c) {
    char buf[4];
    return append(std::string_view(buf, value::encode_utf8(c, buf)));
  }
  /// Reserves room for `bytes` more once the caller has checked the final size.
  void reserve(size_t bytes) { text_.reserve(text_.size() + bytes); }
  size_t size() const { return text_.size(); }
  std::string_view view() const { return text_; }
  JsValue finish(Interpreter& in) const { return in.make_string(text_); }

 private:
  std::pmr::string text_;
};

/// The first byte offset at or after `from` where `needle` occurs in `hay`, in time linear
/// in their lengths; npos when none.
size_t find_text(std::string_view hay, std::string_view needle, size_t from);
/// The last byte offset at or before `from` where `needle` occurs; npos when none.
size_t rfind_text(std::string_view hay, std::string_view needle, size_t from);
/// Charges a search for a needle of `needle` bytes in `hay` bytes of text: bulk text work
/// for a needle of one byte, work byte by byte for longer ones.
JsResult<void> charge_search(Interpreter& in, size_t hay, size_t needle);

/// Charges work that maps every scalar of `s` to new text: its bytes at the rate of work
/// byte by byte, and one to three steps more for each scalar beyond ASCII, which is
/// decoded, looked up in the tables and encoded again.
JsResult<void> charge_mapping(Interpreter& in, const value::StrBuf& s);

/// Full case mappings of every code point; lower-casing applies Final_Sigma.
std::pmr::string to_upper_text(std::string_view s, std::pmr::memory_resource* res);
std::pmr::string to_lower_text(std::string_view s, std::pmr::memory_resource* res);
/// `s` without the engine's white space (ECMAScript WhiteSpace and LineTerminator) at the
/// start, the end, or both.
std::string_view trim_text(std::string_view s, bool start, bool end);

/// The code-point index of byte offset `byte` of string value `s`.
uint32_t index_of_byte(const JsValue& s, size_t byte);

/// IsRegExp.
JsResult<bool> is_regexp(Interpreter& in, const JsValue& v);
/// The pattern and flags texts that the RegExp constructor takes from its arguments.
struct PatternArgs {
  JsValue pattern;
  JsValue flags;
};
JsResult<PatternArgs> regexp_ctor_args(Interpreter& in, std::span<const JsValue> args);
/// The limit of split: 2^32 - 1 when absent or undefined, else ToUint32.
JsResult<uint32_t> string_split_limit(Interpreter& in, const JsValue* limit);

/// One capture of a match for GetSubstitution: absent for an undefined capture.
using CaptureText = std::optional<JsValue>;
/// GetSubstitution: expands `template_text` for one match at code-point `position` of
/// `subject`. `named` is undefined or an object whose properties the `$<name>` form reads.
JsResult<JsValue> get_substitution(Interpreter& in, const JsValue& matched, const JsValue& subject,
                                   uint32_t position, std::span<const CaptureText> captures,
                                   const JsValue& named, const JsValue& template_text);

/// The String row of the interpreter's construct path: ToString of the first argument
/// (the empty string without one; a Symbol fails) wrapped with the prototype given.
JsResult<JsValue> string_construct(Interpreter& in, std::span<const JsValue> args, ObjId proto);

/// Builds a RegExp construction for the interpreter's construct path: the pattern and
/// flags from the arguments, the prototype given (already read from new.target).
JsResult<JsValue> regexp_construct(Interpreter& in, std::span<const JsValue> args,
                                   std::optional<ObjId> proto);

}  // namespace fenk_js_engine::interpreter
