// The String.prototype methods that take a pattern: match, matchAll, search, replace,
// replaceAll and split. An object argument with the well-known-symbol method takes the
// whole job; otherwise match, matchAll and search build a RegExp, and replace, replaceAll
// and split work on plain strings.

#include <cmath>

#include "builtins/builtins.h"
#include "builtins/string/text.h"

namespace fenk_js_engine::interpreter {

namespace {

// Charges a split as it proceeds: two steps per piece made (a new string, and an element
// of the result), and the text searched or decoded so far at the rate of work byte by byte.
class PieceCharge {
 public:
  explicit PieceCharge(Interpreter& in) : in_(in) {}
  JsResult<void> add(uint64_t bytes) {
    // Bytes build up across calls and only whole steps not yet charged are added, so remainders of
    // short pieces are not lost. At a rate of 8 bytes a step, three pieces of 5 bytes would charge
    // 2, 3 and 2 steps.
    bytes_ += bytes;
    uint64_t due = bytes_ / kScalarBytesPerStep;
    TRY(in_.charge(2 + due - charged_));
    // Set only once the charge has gone through; TRY leaves before this when it fails.
    charged_ = due;
    return {};
  }

 private:
  Interpreter& in_;
  uint64_t bytes_ = 0;
  uint64_t charged_ = 0;
};

JsResult<JsValue> type_error(std::string text) {
  return std::unexpected(JsError::type_error(std::move(text)));
}

// GetMethod of a well-known symbol; undefined when the value has none.
JsResult<JsValue> symbol_method(Interpreter& in, const JsValue& v, WellKnown w) {
  // An ordinary property read, so it can run a script's getter and fail with whatever that throws.
  JsValue m = TRY(in.get_property_sym(v, in.well_known(w)));
  if (m.is_nullish()) return JsValue();
  if (!m.is_function()) return type_error("RegExp protocol property is not callable");
  return m;
}

// Decided by the object's internal slot, not by its prototype or properties: a plain object with a
// `flags` property does not count as a RegExp here.
bool holds_regexp(Interpreter& in, const JsValue& v) {
  return v.is_object() &&
         in.heap.internal_as<object::IndexSlot>(v.as_object(), object::InternalKind::RegExp);
}

// Lets through every value that is not a RegExp. For a RegExp it reads the `flags` property as a
// script would see it, so an overriding getter decides the outcome.
JsResult<void> require_global(Interpreter& in, const JsValue& v, std::string_view name) {
  if (!holds_regexp(in, v)) return {};
  JsValue flags = TRY(in.coerce_to_string(TRY(in.get_property(v, "flags"))));
  if (flags.as_string().find('g') == std::string_view::npos) {
    return std::unexpected(JsError::type_error("String.prototype." + std::string(name) +
                                               " called with a non-global RegExp"));
  }
  return {};
}

// match, matchAll and search: delegate, or build a RegExp and hand it the job.
JsResult<JsValue> regexp_method(Interpreter& in, const JsValue& t, std::span<const JsValue> args,
                                std::string_view name, WellKnown w, bool match_all) {
  // Comes before the pattern is touched, so a nullish receiver fails without running the pattern's
  // getters.
  if (t.is_nullish()) {
    return type_error("String.prototype." + std::string(name) + " called on null or undefined");
  }
  const JsValue& regexp = arg_at(args, 0);
  if (match_all) TRY(require_global(in, regexp, name));
  if (!args.empty() && regexp.is_object_like()) {
    JsValue m = TRY(symbol_method(in, regexp, w));
    // The receiver goes over as it is, not yet coerced to a string; the conversion is left to the
    // method called.
    if (!m.is_undefined()) return in.call_function(m.as_function(), regexp, std::span(&t, 1));
  }
  JsValue s = TRY(in.coerce_to_string(t));
  PatternArgs pa = TRY(regexp_ctor_args(in, std::span(&regexp, 1)));
  // matchAll forces the "g" flag, while match and search take the flags that regexp_ctor_args
  // worked out.
  JsValue rx =
      TRY(in.regexp_create(pa.pattern.as_string(),
                           match_all ? std::string_view("g") : pa.flags.as_string(), std::nullopt));
  // Looked up on the new object rather than called directly, so a script that replaced the method
  // on the prototype gets its own version run.
  JsValue m = TRY(symbol_method(in, rx, w));
  if (m.is_undefined()) return type_error("RegExp has no Symbol." + std::string(name) + " method");
  return in.call_function(m.as_function(), rx, std::span(&s, 1));
}

// The replacement of a plain-string match: a function's result, or the expanded template.
JsResult<JsValue> plain_replacement(Interpreter& in, const JsValue& replace_value,
                                    const JsValue& template_text, const JsValue& matched,
                                    uint32_t position, const JsValue& s) {
  // For a function, `template_text` is still undefined, since the callers coerce only replacements
  // that are not callable. The function runs once per match, with an undefined `this`.
  if (replace_value.is_function()) {
    JsValue call_args[3] = {matched, num(position), s};
    JsValue r = TRY(in.call_function(replace_value.as_function(), JsValue(), call_args));
    return in.coerce_to_string(r);
  }
  // A plain-string match has no capture groups, hence the empty list and the undefined named
  // groups.
  return get_substitution(in, matched, s, position, {}, JsValue(), template_text);
}

// `done` tells a method that returned undefined from no method at all: when it is false the caller
// must carry on with plain strings. Primitive patterns are never asked for the method.
JsResult<JsValue> delegate(Interpreter& in, const JsValue& t, std::span<const JsValue> args,
                           WellKnown w, bool& done) {
  done = false;
  const JsValue& search = arg_at(args, 0);
  if (args.empty() || !search.is_object_like()) return JsValue();
  JsValue m = TRY(symbol_method(in, search, w));
  if (m.is_undefined()) return JsValue();
  done = true;
  // The second argument is the replacement for replace and replaceAll, and the limit for split.
  JsValue call_args[2] = {t, arg_at(args, 1)};
  return in.call_function(m.as_function(), search, call_args);
}

}  // namespace

JsResult<JsValue> native_string_match(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  return regexp_method(in, t, args, "match", WellKnown::Match, false);
}

JsResult<JsValue> native_string_match_all(Interpreter& in, JsValue t,
                                          std::span<const JsValue> args) {
  return regexp_method(in, t, args, "matchAll", WellKnown::MatchAll, true);
}

JsResult<JsValue> native_string_search(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  return regexp_method(in, t, args, "search", WellKnown::Search, false);
}

JsResult<JsValue> native_string_replace(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  bool done = false;
  JsValue d = TRY(delegate(in, t, args, WellKnown::Replace, done));
  if (done) return d;
  JsValue s = TRY(this_string(in, t, "replace"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  const JsValue& replace_value = arg_at(args, 1);
  JsValue template_text;
  // Coerced before the search, so a conversion that throws or has side effects does so even when
  // nothing matches.
  if (!replace_value.is_function()) template_text = TRY(in.coerce_to_string(replace_value));
  TRY(charge_search(in, s.str_buf()->len, search.str_buf()->len));
  size_t at = find_text(s.as_string(), search.as_string(), 0);
  if (at == std::string_view::npos) return s;
  // find_text gives a byte offset, but the replacement function and template take a character
  // index; the slices below still use the byte offset `at`.
  uint32_t position = index_of_byte(s, at);
  JsValue replacement =
      TRY(plain_replacement(in, replace_value, template_text, search, position, s));
  std::string_view text = s.as_string();
  TextBuilder out(in);
  TRY(out.append(text.substr(0, at)));
  TRY(out.append(replacement.as_string()));
  TRY(out.append(text.substr(at + search.str_buf()->len)));
  return out.finish(in);
}

JsResult<JsValue> native_string_replace_all(Interpreter& in, JsValue t,
                                            std::span<const JsValue> args) {
  // Must precede the delegation, which would otherwise hand a non-global RegExp to its replace
  // method without complaint.
  TRY(require_global(in, arg_at(args, 0), "replaceAll"));
  bool done = false;
  JsValue d = TRY(delegate(in, t, args, WellKnown::Replace, done));
  if (done) return d;
  JsValue s = TRY(this_string(in, t, "replaceAll"));
  JsValue search = TRY(in.coerce_to_string(arg_at(args, 0)));
  const JsValue& replace_value = arg_at(args, 1);
  JsValue template_text;
  if (!replace_value.is_function()) template_text = TRY(in.coerce_to_string(replace_value));
  std::string_view text = s.as_string();
  std::string_view needle = search.as_string();
  TRY(charge_search(in, text.size(), needle.size()));
  // An empty search matches at every code-point boundary.
  auto next = [&](size_t from) -> size_t {
    if (!needle.empty()) return find_text(text, needle, from);
    if (from > text.size()) return std::string_view::npos;
    return from;
  };
  size_t at = next(0);
  if (at == std::string_view::npos) return s;
  TextBuilder out(in);
  size_t end_of_last = 0;
  uint32_t index = 0;
  size_t counted = 0;
  while (at != std::string_view::npos) {
    TRY(in.tick());
    // Counts only the text since the previous match, so the whole loop scans the string once
    // instead of recounting from the start for each match.
    index += value::count_scalars(text.substr(counted, at - counted));
    counted = at;
    JsValue replacement =
        TRY(plain_replacement(in, replace_value, template_text, search, index, s));
    TRY(out.append(text.substr(end_of_last, at - end_of_last)));
    TRY(out.append(replacement.as_string()));
    // Matches never overlap, because the next search begins here: replacing "aa" by "b" in "aaa"
    // gives "ba".
    end_of_last = at + needle.size();
    // An empty match would not advance by itself, so one whole code point is copied and skipped.
    // "ab" with "-" gives "-a-b-": the last match sits at the end of the text, where the break
    // stops the loop.
    if (needle.empty()) {
      if (at == text.size()) break;
      const char* p = text.data() + at;
      const char* q = p;
      (void)value::decode_utf8(q);
      TRY(out.append(std::string_view(p, q - p)));
      end_of_last = at + (q - p);
      at = next(end_of_last);
    } else {
      at = next(end_of_last);
    }
  }
  TRY(out.append(text.substr(end_of_last)));
  return out.finish(in);
}

JsResult<JsValue> native_string_split(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  bool done = false;
  JsValue d = TRY(delegate(in, t, args, WellKnown::Split, done));
  if (done) return d;
  JsValue s = TRY(this_string(in, t, "split"));
  // The limit is converted before the separator, an order that scripts can observe through their
  // conversion methods.
  uint32_t limit = TRY(string_split_limit(in, args.size() >= 2 ? &args[1] : nullptr));
  std::vector<JsValue> pieces;
  ObjId array_proto = *in.intrinsics.get(Intrinsic::ArrayPrototype);
  // Moves `pieces` into the array, so it may run only once, as the last act of each path.
  auto finish = [&]() -> JsResult<JsValue> {
    ObjId a = in.heap.alloc_array(array_proto, std::move(pieces));
    TRY(in.check_allocation());
    return JsValue::object(a);
  };
  const JsValue& separator = arg_at(args, 0);
  // Handled before coercion, which would turn a missing separator into the text "undefined".
  if (separator.is_undefined()) {
    if (limit > 0) pieces.push_back(s);
    return finish();
  }
  JsValue r = TRY(in.coerce_to_string(separator));
  std::string_view text = s.as_string();
  std::string_view sep = r.as_string();
  // Work stops at the limit: only the pieces kept are cut and charged.
  if (limit == 0) return finish();
  PieceCharge charge(in);
  // One piece per code point, so a multi-byte character is not cut apart. An empty string gives an
  // empty array here, whereas with a non-empty separator it gives one empty piece.
  if (sep.empty()) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && pieces.size() < limit) {
      const char* start = p;
      (void)value::decode_utf8(p);
      pieces.push_back(in.make_string(std::string_view(start, p - start)));
      TRY(charge.add(static_cast<uint64_t>(p - start)));
    }
    return finish();
  }
  size_t from = 0;
  for (size_t at = find_text(text, sep, 0); at != std::string_view::npos && pieces.size() < limit;
       at = find_text(text, sep, from)) {
    // Charged before the piece is made, and covers the text searched plus the separator itself.
    TRY(charge.add(at - from + sep.size()));
    pieces.push_back(in.make_string(text.substr(from, at - from)));
    from = at + sep.size();
  }
  // The rest after the last separator, or the whole string if none was found. "a,b," split at ","
  // gives "a", "b" and an empty piece; with a limit of 2 the loop has filled the quota and this is
  // skipped.
  if (pieces.size() < limit) {
    TRY(charge.add(text.size() - from));
    pieces.push_back(in.make_string(text.substr(from)));
  }
  return finish();
}

}  // namespace fenk_js_engine::interpreter
