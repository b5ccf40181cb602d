// RegExp objects: creation from literals and the constructor, exec and the match result,
// the accessors, toString, RegExp.escape, and the match, matchAll, search, replace and
// split protocols with the RegExp String Iterator. Positions count code points.

#include <cmath>
#include <limits>

#include "builtins/builtins.h"
#include "builtins/regexp/regexp_tables.h"
#include "builtins/string/text.h"
#include "regexp/text.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::IndexSlot;
using object::InternalKind;
using regexp::CompiledRegExp;

// Compiles patterns, runs them on strings and builds the symbol protocols on top. A RegExp object
// holds an index into the regexps table, whose entry points at a compiled pattern that objects
// with equal text and flags share. A run reads lastIndex, picks the subject's form, lets the
// shared matcher work and stores spans. Those spans become a result array in match_object, or go
// straight from protocol_exec to the test, match, search, replace and split natives. Script code
// can run between steps, so table entries are read again after it. The tables appear on first use
// and end with destroy_regexp_tables.
constexpr double kMaxLength = 9007199254740991.0;

// Tells RegExp objects from everything else by their internal slot, not by prototype, so a
// subclass instance passes and an object that merely inherits from RegExp.prototype does not.
std::optional<uint32_t> regexp_index(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return std::nullopt;
  auto* slot = in.heap.internal_as<IndexSlot>(v.as_object(), InternalKind::RegExp);
  if (slot == nullptr) return std::nullopt;
  return static_cast<uint32_t>(slot->index);
}

// The index must come from regexp_index, as there is no range check. The reference is to the
// pattern, not to the table entry, so a later compile() of the object leaves it pointing at the
// old pattern.
const CompiledRegExp& compiled(Interpreter& in, uint32_t index) {
  return *regexp_tables_of(in).regexps[index];
}

// Needs the intrinsic to be installed already, because the optional is read without a test.
ObjId regexp_proto(Interpreter& in) { return *in.intrinsics.get(Intrinsic::RegExpPrototype); }

JsResult<JsValue> type_error(std::string text) {
  return std::unexpected(JsError::type_error(std::move(text)));
}

// The steps of `n` property reads that a shortcut skips.
JsResult<void> ticks(Interpreter& in, uint32_t n) {
  // Steps are counted singly, and the first tick that fails ends the loop with its error.
  for (uint32_t i = 0; i < n; ++i) TRY(in.tick());
  return {};
}

// The same as type_error for natives' helpers whose result is not a JsValue, such as
// protocol_exec.
template <class T>
JsResult<T> type_error_of(std::string text) {
  return std::unexpected(JsError::type_error(std::move(text)));
}

// ToLength of a number.
double to_length(double d) {
  // NaN needs its own test because it compares false with everything. For example, -3 gives 0, 2.9
  // gives 2 and Infinity gives kMaxLength.
  if (std::isnan(d) || d <= 0) return 0;
  return std::min(std::floor(d), kMaxLength);
}

// "lastIndex" of a RegExp is an own data property that cannot be deleted or turned into an
// accessor, so for an object that holds it the store answers Get and Set exactly; any other
// object goes through the ordinary property operations.
// The own "lastIndex" data property of a RegExp object, found by its atom; null for any
// other object.
object::PropSlot* last_index_slot(Interpreter& in, const JsValue& r) {
  // The internal record may be absent on a plain object, so it is tested for null before its kind
  // is read.
  if (!r.is_object() || in.heap.internal(r.as_object()) == nullptr ||
      in.heap.internal(r.as_object())->kind != InternalKind::RegExp)
    return nullptr;
  RegExpTables& t = regexp_tables_of(in);
  // The name is looked up in the interner once and its atom kept in the tables, so later calls
  // find the slot without hashing the text.
  if (t.last_index_atom == kNoAtom) {
    // A RegExp object exists, so the key has been interned.
    auto atom = in.heap.interner().find("lastIndex");
    if (!atom) return nullptr;
    t.last_index_atom = *atom;
  }
  object::PropSlot* slot = in.heap.own_slot_atom(r.as_object(), t.last_index_atom);
  // An accessor slot holds no plain value to hand out, so it is left to the ordinary property
  // operations, as is a missing slot.
  if (slot == nullptr || (slot->attrs() & object::kAccessor) != 0) return nullptr;
  return slot;
}

JsResult<JsValue> get_last_index(Interpreter& in, const JsValue& r) {
  // The stored value is returned as it is, not as a number. Callers convert it, and that
  // conversion may run a script's valueOf.
  if (const object::PropSlot* slot = last_index_slot(in, r)) return slot->value;
  return in.get_property(r, "lastIndex");
}

JsResult<void> set_last_index(Interpreter& in, const JsValue& r, JsValue v) {
  if (object::PropSlot* slot = last_index_slot(in, r)) {
    // The shortcut writes past the ordinary assignment, so it has to make the read-only test
    // itself. A frozen RegExp ends up here.
    if ((slot->attrs() & object::kWritable) == 0)
      return std::unexpected(
          JsError::type_error("Cannot assign to read-only property 'lastIndex'"));
    slot->value = std::move(v);  // the key and attributes stay the slot's own
    return {};
  }
  return in.set_property_or_throw(r, "lastIndex", std::move(v));
}

// Ties a new object to an entry of the regexps table. The internal slot is what regexp_index looks
// for, and lastIndex starts at 0 as writable but neither enumerable nor configurable, which is
// what last_index_slot relies on.
JsValue make_regexp_object(Interpreter& in, uint32_t index, ObjId proto) {
  ObjId o = in.heap.alloc(proto);
  in.heap.reserve_props(o, 1);
  in.heap.set_internal(o, in.heap.make_internal<IndexSlot>(InternalKind::RegExp, index));
  (void)in.heap.define(o, "lastIndex", Property::data_attrs(num(0), object::kWritable));
  return JsValue::object(o);
}

/// Steps per byte of a pattern compiled (not found among those compiled before): about
/// what a byte's node, its program and their allocations cost.
constexpr uint64_t kPatternCompileStepsPerByte = 32;

// The compiled pattern of a text and flags: the one compiled before for the same pair, or a
// new one. The flags' length leads the key, so no flags text and pattern text can make the
// key of another pair.
JsResult<const CompiledRegExp*> compile_text(Interpreter& in, std::string_view pattern,
                                             std::string_view flags, std::optional<Span> literal) {
  // The text is charged before the key is built and looked up, so a pattern found among the
  // compiled ones still pays for its length.
  TRY(in.charge_text(pattern.size()));
  RegExpTables& t = regexp_tables_of(in);
  std::pmr::string key(&in.meter);
  key.reserve(pattern.size() + flags.size() + 4);
  // Flags "g" with pattern "ab" make "1:gab", while no flags with pattern "gab" make "0:gab".
  // Without the length both would be "gab".
  key += std::to_string(flags.size());
  key += ':';
  key += flags;
  key += pattern;
  // The map holds positions in the compiled list, which are turned into a pointer here. A hit
  // skips the charge for compiling.
  if (auto it = t.by_text.find(key); it != t.by_text.end()) return &t.compiled[it->second];
  // Compiling builds a node per code point and then a program from them, with several
  // allocations each: it is charged before it starts, and reads the run's cancel flag as
  // it goes.
  TRY(in.charge(kPatternCompileStepsPerByte * pattern.size()));
  regexp::CompileCancel cancel{.flag = in.cancel_flag, .reads = &in.cancel_reads};
  auto re = CompiledRegExp::compile(pattern, flags, &in.meter, &cancel);
  // A cancelled compile also comes back without a result, so this test must precede the syntax
  // error, or a stopped run would look like a bad pattern that a script could catch.
  if (!re && cancel.cancelled) return std::unexpected(JsError::fatal(kCancelledText));
  if (!re) {
    // A literal has a place in the source, so its error carries that span. Patterns from the
    // constructor or compile() have none.
    if (literal) return std::unexpected(JsError::syntax(re.error(), *literal));
    return std::unexpected(JsError::syntax_error(re.error()));
  }
  // Pointers to these entries are kept by the regexps table and by callers, so the container has
  // to leave its elements in place when it grows.
  t.compiled.push_back(std::move(*re));
  t.by_text.emplace(std::move(key), static_cast<uint32_t>(t.compiled.size() - 1));
  return &t.compiled.back();
}

// ---- exec ----

// The one-entry cache of decoded subjects: the code points of a non-ASCII string value,
// decoded once while the same string value is searched again. Text whose code points are
// all below U+0100 (accented Latin text) takes one byte per code point instead of four:
// the decoded copy of a long subject is the largest block a search holds.
regexp::Subject decoded_subject(Interpreter& in, const JsValue& s) {
  RegExpTables& t = regexp_tables_of(in);
  // The comparison is by buffer identity, not by text, so it costs the same for any length. An
  // equal string in another buffer is decoded again.
  if (!(t.decoded_of.is_string() && t.decoded_of.str_buf() == s.str_buf())) {
    t.decoded.clear();
    t.decoded_narrow.clear();
    std::string_view text = s.as_string();
    const uint32_t count = value::str_length(s);
    // One extra entry holds the end of the text, so a slice can look up offsets[end] even at the
    // last code point. "aéb" takes 4 bytes and gives 0, 1, 3, 4.
    t.decoded_offsets.resize(count + 1);
    uint32_t* offsets = t.decoded_offsets.data();
    const char* base = text.data();
    const char* p = base;
    const char* end = p + text.size();
    uint32_t i = 0;
    // The one-byte form is tried first when the tables allow it, and given up at the first code
    // point that does not fit.
    bool narrow = t.narrow_subjects;
    if (narrow) {
      t.decoded_narrow.resize(count);
      char* out = t.decoded_narrow.data();
      while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        offsets[i] = static_cast<uint32_t>(p - base);
        // ASCII bytes are copied directly and skip the decoder, which is the common case even in
        // accented text.
        if (b < 0x80) {
          out[i++] = static_cast<char>(b);
          ++p;
          continue;
        }
        // decode_utf8 moves p forward, so the start is kept in case this code point has to be
        // decoded again in wide form.
        const char* at = p;
        const char32_t c = value::decode_utf8(p);
        if (c >= 0x100) {
          // A wider code point: the ones decoded so far move to the four-byte form.
          p = at;
          narrow = false;
          t.decoded.resize(count);
          // The cast to unsigned char matters where char is signed: é is stored as 0xE9 and would
          // otherwise widen to a negative number instead of U+00E9.
          for (uint32_t k = 0; k < i; ++k) t.decoded[k] = static_cast<unsigned char>(out[k]);
          t.decoded_narrow.clear();
          break;
        }
        out[i++] = static_cast<char>(c);
      }
    } else {
      t.decoded.resize(count);
    }
    // Runs for the whole text, or picks up where the narrow loop stopped, since p and i carry
    // over. For "é€" it starts at i = 1 with the euro sign.
    if (!narrow) {
      char32_t* out = t.decoded.data();
      while (p < end) {
        offsets[i] = static_cast<uint32_t>(p - base);
        out[i++] = value::decode_utf8(p);
      }
    }
    offsets[count] = static_cast<uint32_t>(text.size());
    // The string is recorded after the arrays are filled, together with the form they were filled
    // in, so the two branches below read the matching array.
    t.decoded_of = s;
    t.decoded_is_narrow = narrow;
  }
  // The subject is made from the tables' own buffers, which the next different non-ASCII string
  // overwrites, so it should be used straight away.
  if (t.decoded_is_narrow) return regexp::Subject::narrow(t.decoded_narrow);
  return regexp::Subject::code_points(t.decoded);
}

regexp::Subject subject_of(Interpreter& in, const JsValue& s) {
  const value::StrBuf& b = *s.str_buf();
  // In ASCII text a byte is a code point, so byte positions and match positions agree and no
  // decoding or offset table is needed.
  if (b.ascii) return regexp::Subject::ascii(b.view());
  return decoded_subject(in, s);
}

// The text of code points [start, end) of a subject: the subject just decoded knows where
// each of its code points starts.
std::string_view subject_text(Interpreter& in, const JsValue& s, size_t start, size_t end) {
  value::StrBuf& b = *s.str_buf();
  const RegExpTables& t = regexp_tables_of(in);
  // Another search may have replaced the cached string since the match, for instance inside a
  // replace callback, so the buffer is compared before the offsets are trusted.
  if (!b.ascii && t.decoded_of.is_string() && t.decoded_of.str_buf() == &b) {
    // With "aéb" and [1, 2), the offsets are 1 and 3, which gives the two bytes of é.
    const uint32_t from = t.decoded_offsets[start];
    return {b.data() + from, t.decoded_offsets[end] - from};
  }
  return value::scalar_slice(b, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

// Takes positions in code points, start inclusive and end exclusive. Their difference is passed on
// as the new string's length, which saves counting it again from the bytes.
[[gnu::always_inline]] inline JsValue capture_text(Interpreter& in, const JsValue& s, size_t start,
                                                   size_t end) {
  // A match of the whole subject (an anchored parse of a line, a split without a
  // separator) shares the subject's buffer instead of copying it: a match result is kept
  // as long as the array that holds it.
  if (start == 0 && end == value::str_length(s)) return s;
  // Through the interpreter's sharing of short strings: captures repeat a lot.
  return in.make_string_counted(subject_text(in, s, start, end),
                                static_cast<uint32_t>(end - start));
}

// The groups object of a match: one property per distinct name, the first set capture.
// A name repeats only across alternatives, so the object itself tells whether a name came
// before; its place stays that of the first occurrence.
template <class Value>
JsValue groups_object(Interpreter& in, const CompiledRegExp& re, Value&& value_of) {
  // Without named groups the value is undefined, and the caller still stores it, so "groups"
  // exists on the result either way.
  if (re.group_names.empty()) return JsValue();
  // The object has no prototype, so a group named toString or constructor cannot be confused with
  // an inherited property.
  ObjId g = in.heap.alloc(object::kNoProto);
  for (const auto& group : re.group_names) {
    std::string_view name = group.name;
    JsValue v = value_of(group.index);
    if (std::optional<JsValue> before = in.heap.get_own(g, name)) {
      // An earlier value stays unless it is undefined and this one is set. For
      // (?<y>\d{4})|(?<y>\d{2}) on "99", the first y is stored as undefined and the second then
      // replaces it with "99".
      if (!before->is_undefined() || v.is_undefined()) continue;
    }
    (void)in.heap.define(g, name, Property::data_attrs(std::move(v), object::kWEC));
  }
  return JsValue::object(g);
}

// The spans of one match, slot 0 (the whole match) first; kNoSpan marks an unset capture.
struct SpanPair {
  // Positions count code points, and the end is exclusive, so an empty match has start equal to
  // end.
  uint32_t start = 0;
  uint32_t end = 0;
};
// Zero would not do as a mark, because an empty capture at the start of the subject is {0, 0}.
// Code that reads a span tests its start against this value.
constexpr uint32_t kNoSpan = 0xFFFFFFFF;

// RegExpBuiltinExec up to its result object: reads and writes lastIndex as it does, and on
// a match appends the capture_count + 1 spans to `out` and sets `matched` to the pattern
// that ran. False when there is no match.
JsResult<bool> builtin_match(Interpreter& in, const JsValue& r, uint32_t index, const JsValue& s,
                             std::vector<SpanPair>& out, const CompiledRegExp*& matched) {
  // lastIndex is read and converted even when the flags make it irrelevant, because a script can
  // observe the conversion.
  double li = to_length(TRY(in.coerce_to_number(TRY(get_last_index(in, r)))));
  // Read after the conversion: a valueOf may have recompiled the pattern.
  RegExpTables& t = regexp_tables_of(in);
  const CompiledRegExp& re = *t.regexps[index];
  regexp::ReFlags flags = re.flags;
  bool keep = flags.global || flags.sticky;
  // Without the g or y flag a search starts at 0 and lastIndex is neither used nor written,
  // whatever the script has stored there.
  if (!keep) li = 0;
  uint32_t length = value::str_length(s);
  // A start equal to the length is still allowed, since an empty match can occur at the end. With
  // "ab", 2 is tried and 3 fails here.
  if (li > length) {
    if (keep) TRY(set_last_index(in, r, num(0)));
    return false;
  }
  regexp::Subject subject = subject_of(in, s);
  // The matcher gets the steps that remain as its limit and counts its own use in the meter, since
  // it does not call tick.
  regexp::StepMeter meter{0, in.step_room(), in.cancel_flag, &in.cancel_reads};
  auto start = static_cast<size_t>(li);
  // A sticky pattern may match at the start position alone, whereas a search also tries the later
  // ones.
  auto found = flags.sticky ? t.matcher.exec_at(re, subject, start, meter)
                            : t.matcher.search(re, subject, start, meter);
  // An error here means that the run hit a limit or was stopped. It is fatal and kept apart from a
  // plain failure to match, which sets lastIndex back to 0.
  if (!found) {
    return std::unexpected(JsError::fatal(std::string(regexp::limit_message(found.error()))));
  }
  // The sum is tested for wrap-around and then pinned to the largest value, because a wrapped
  // counter would look like a run that has hardly started.
  in.steps = in.steps + meter.used < in.steps ? ~uint64_t{0} : in.steps + meter.used;
  if (!*found) {
    if (keep) TRY(set_last_index(in, r, num(0)));
    return false;
  }
  // The matcher is shared through the tables, so its positions are copied out before anything else
  // can run a match.
  auto e = static_cast<uint32_t>(t.matcher.match_end());
  // Spans are appended, not stored from the start of the list, which lets replace collect many
  // matches in one vector.
  out.push_back({static_cast<uint32_t>(t.matcher.match_start()), e});
  for (uint32_t k = 1; k <= re.capture_count; ++k) {
    auto span = t.matcher.capture(k);
    out.push_back(
        span ? SpanPair{static_cast<uint32_t>(span->start), static_cast<uint32_t>(span->end)}
             : SpanPair{kNoSpan, kNoSpan});
  }
  matched = &re;
  // After an empty match the end equals the start, so lastIndex does not move forward. Callers
  // that loop have to advance it themselves.
  if (keep) TRY(set_last_index(in, r, num(static_cast<double>(e))));
  return true;
}

[[gnu::always_inline]] inline JsValue span_text(Interpreter& in, const JsValue& s, SpanPair span) {
  // An unset capture becomes undefined, whereas a group that matched nothing becomes the empty
  // string.
  if (span.start == kNoSpan) return JsValue();
  return capture_text(in, s, span.start, span.end);
}

// The result object of a match: the capture texts, index, input, groups and, under the d
// flag, indices.
JsResult<JsValue> match_object(Interpreter& in, const CompiledRegExp& re, const JsValue& s,
                               const SpanPair* spans) {
  // spans must point at capture_count + 1 entries of the same pattern, as builtin_match appends
  // them.
  uint32_t captures = re.capture_count;
  std::vector<JsValue> elements;
  elements.reserve(captures + 1);
  for (uint32_t k = 0; k <= captures; ++k) elements.push_back(span_text(in, s, spans[k]));
  ObjId array_proto = *in.intrinsics.get(Intrinsic::ArrayPrototype);
  std::vector<JsValue> texts;
  // The elements are moved into the array below, so the named groups need their own copy. Without
  // names groups_object returns before it reads any, so the empty list is not indexed.
  if (!re.group_names.empty()) texts = elements;
  ObjId a = in.heap.alloc_array(array_proto, std::move(elements));
  // Match arrays are made by the thousand and kept: their tables take exactly their keys.
  in.heap.reserve_props(a, re.flags.has_indices ? 4 : 3);
  JsValue groups = groups_object(in, re, [&](uint32_t k) { return texts[k]; });
  Property index = Property::data_attrs(num(static_cast<double>(spans[0].start)), object::kWEC);
  Property input = Property::data_attrs(s, object::kWEC);
  Property groups_prop = Property::data_attrs(std::move(groups), object::kWEC);
  RegExpTables& t = regexp_tables_of(in);
  // The three names are interned once and stored together or not at all, so testing the first atom
  // answers for the other two.
  if (t.result_atoms[0] == kNoAtom) {
    auto i = in.heap.interner().intern("index");
    auto n = in.heap.interner().intern("input");
    auto g = in.heap.interner().intern("groups");
    if (i && n && g) {
      t.result_atoms[0] = *i;
      t.result_atoms[1] = *n;
      t.result_atoms[2] = *g;
    }
  }
  // If interning gave no atoms, the same properties are defined by name, so the result has the
  // same keys either way.
  if (t.result_atoms[0] != kNoAtom) {
    in.heap.define_atom(a, t.result_atoms[0], std::move(index));
    in.heap.define_atom(a, t.result_atoms[1], std::move(input));
    in.heap.define_atom(a, t.result_atoms[2], std::move(groups_prop));
  } else {
    (void)in.heap.define(a, "index", std::move(index));
    (void)in.heap.define(a, "input", std::move(input));
    (void)in.heap.define(a, "groups", std::move(groups_prop));
  }
  if (re.flags.has_indices) {
    std::vector<JsValue> pairs;
    pairs.reserve(captures + 1);
    for (uint32_t k = 0; k <= captures; ++k) {
      if (spans[k].start == kNoSpan) {
        // An unset capture keeps its place as undefined, so positions in indices line up with
        // those of the match array.
        pairs.emplace_back();
        continue;
      }
      std::vector<JsValue> pair{num(static_cast<double>(spans[k].start)),
                                num(static_cast<double>(spans[k].end))};
      pairs.push_back(JsValue::object(in.heap.alloc_array(array_proto, std::move(pair))));
    }
    // A copy is kept because pairs is moved into the array. It holds the same pair objects, so
    // indices.groups.y and the numbered entry are one object.
    std::vector<JsValue> pair_values = pairs;
    ObjId indices = in.heap.alloc_array(array_proto, std::move(pairs));
    JsValue index_groups = groups_object(in, re, [&](uint32_t k) { return pair_values[k]; });
    (void)in.heap.define(indices, "groups", Property::data_attrs(index_groups, object::kWEC));
    (void)in.heap.define(a, "indices",
                         Property::data_attrs(JsValue::object(indices), object::kWEC));
  }
  TRY(in.check_allocation());
  return JsValue::object(a);
}

JsResult<JsValue> regexp_builtin_exec(Interpreter& in, const JsValue& r, const JsValue& s) {
  auto index = regexp_index(in, r);
  if (!index) return type_error("RegExpBuiltinExec called on a non-RegExp object");
  std::vector<SpanPair> spans;
  const CompiledRegExp* re = nullptr;
  // Failing to match gives null, the usual answer of exec. The pattern pointer is set just on a
  // match, so it must not be read before this test.
  if (!TRY(builtin_match(in, r, *index, s, spans, re))) return JsValue::null();
  return match_object(in, *re, s, spans.data());
}

// Declared early because is_builtin_exec compares against its address.
JsResult<JsValue> native_regexp_exec(Interpreter& in, JsValue t, std::span<const JsValue> args);

bool is_builtin_exec(Interpreter& in, const JsValue& f) {
  if (!f.is_function()) return false;
  const FuncRecord& rec = in.functions[f.as_function()];
  // The native's address decides, not the property name, so a script that replaces exec is
  // noticed, and the built-in stored under another name still counts.
  return rec.kind == FuncKind::Native && rec.native == native_regexp_exec;
}

JsResult<JsValue> regexp_exec_abstract(Interpreter& in, const JsValue& r, const JsValue& s) {
  // exec is looked up on the object at every call, so a subclass or a script can supply its own.
  JsValue exec = TRY(in.get_property(r, "exec"));
  if (exec.is_function()) {
    JsValue result = TRY(in.call_function(exec.as_function(), r, std::span<const JsValue>(&s, 1)));
    if (!result.is_null() && !result.is_object())
      return type_error("RegExp exec method must return an object or null");
    return result;
  }
  // Reached when exec is missing or not callable. The built-in takes over but still demands a real
  // RegExp object.
  if (r.is_object()) return regexp_builtin_exec(in, r, s);
  return type_error("RegExp.prototype.exec called on a non-object");
}

// One RegExpExec of the match, replace, split, search and test protocols. When
// Get(R, "exec") gives the built-in exec and R is a RegExp object, the result object would
// only be read back by the protocol (its own data properties, which nothing else can
// reach), so the match is kept as spans and no object is made.
struct ProtocolMatch {
  JsValue object;                      // a result object; null when there is no match
  const CompiledRegExp* re = nullptr;  // set when the match is kept as spans
  uint32_t at = 0;                     // where its spans start in the span list
  // A match kept as spans leaves object null, so testing object alone would take it for a failure.
  bool matched() const { return re != nullptr || !object.is_null(); }
};

JsResult<ProtocolMatch> protocol_exec(Interpreter& in, const JsValue& r, const JsValue& s,
                                      std::vector<SpanPair>& spans) {
  ProtocolMatch out;
  // A default JsValue is undefined, which matched() would count as a match, so null is set before
  // any early return.
  out.object = JsValue::null();
  JsValue exec = TRY(in.get_property(r, "exec"));
  if (is_builtin_exec(in, exec) && regexp_tables_of(in).spans_for_protocols) {
    // Anything but a RegExp object falls through to the ordinary call, where the built-in exec
    // raises its own type error.
    if (auto index = regexp_index(in, r)) {
      // As the call would: one level of call depth.
      TRY(in.enter_depth());
      // An offset is kept, not a pointer, because later matches append to the same vector and may
      // move its storage.
      auto at = static_cast<uint32_t>(spans.size());
      const CompiledRegExp* re = nullptr;
      // The result is held instead of being passed to TRY, so that leave_depth runs on failure too
      // and the depth count stays balanced.
      JsResult<bool> found = builtin_match(in, r, *index, s, spans, re);
      in.leave_depth();
      if (!found) return std::unexpected(std::move(found).error());
      if (*found) {
        out.re = re;
        out.at = at;
      }
      return out;
    }
  }
  if (exec.is_function()) {
    JsValue result = TRY(in.call_function(exec.as_function(), r, std::span<const JsValue>(&s, 1)));
    if (!result.is_null() && !result.is_object())
      return type_error_of<ProtocolMatch>("RegExp exec method must return an object or null");
    out.object = std::move(result);
    return out;
  }
  if (r.is_object()) {
    out.object = TRY(regexp_builtin_exec(in, r, s));
    return out;
  }
  return type_error_of<ProtocolMatch>("RegExp.prototype.exec called on a non-object");
}

// ---- natives: creation ----

JsResult<JsValue> native_regexp_ctor(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // A RegExp passed without flags comes back as the same object. With flags, a new object is made
  // from its source.
  if (!args.empty() && regexp_index(in, args[0]) && (args.size() == 1 || args[1].is_undefined())) {
    return args[0];
  }
  PatternArgs pa = TRY(regexp_ctor_args(in, args));
  return in.regexp_create(pa.pattern.as_string(), pa.flags.as_string(), std::nullopt);
}

JsResult<JsValue> native_regexp_compile(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  auto index = regexp_index(in, t);
  if (!index) return type_error("RegExp.prototype.compile called on a non-RegExp object");
  // compile() works on objects whose prototype is RegExp.prototype itself, so a subclass instance
  // is refused.
  if (in.heap.proto_of(t.as_object()) != std::optional<ObjId>(regexp_proto(in)))
    return type_error("RegExp.prototype.compile is not available on a RegExp subclass instance");
  if (!args.empty() && regexp_index(in, args[0]) && args.size() > 1 && !args[1].is_undefined())
    return type_error(
        "RegExp.prototype.compile: a flags argument is not allowed when the pattern is a RegExp");
  PatternArgs pa = TRY(regexp_ctor_args(in, args));
  // The new pattern is compiled before the table is touched, so a syntax error leaves the object
  // with its old one.
  const CompiledRegExp* re =
      TRY(compile_text(in, pa.pattern.as_string(), pa.flags.as_string(), std::nullopt));
  // Just this object's entry is repointed. Other objects that share the old compiled pattern keep
  // it, as they have entries of their own.
  regexp_tables_of(in).regexps[*index] = re;
  // Comes after the pattern change, so on an object whose lastIndex is read-only this throws with
  // the new pattern already in place.
  TRY(set_last_index(in, t, num(0)));
  return t;
}

// ---- natives: exec and test ----

JsResult<JsValue> native_regexp_exec(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  if (!regexp_index(in, t))
    return type_error("RegExp.prototype.exec called on a non-RegExp object");
  // The receiver has been checked by now, so a wrong receiver fails before the argument's toString
  // can run.
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  return regexp_builtin_exec(in, t, s);
}

JsResult<JsValue> native_regexp_test(Interpreter& in, JsValue t, std::span<const JsValue> args) {
  if (!t.is_object()) return type_error("RegExp.prototype.test called on a non-object");
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  std::vector<SpanPair> spans;
  // Uses the protocol path, so a script's own exec is honoured, while the built-in one answers
  // without making capture strings or a result array.
  ProtocolMatch r = TRY(protocol_exec(in, t, s, spans));
  return JsValue::boolean(r.matched());
}

// ---- natives: accessors, toString, escape ----

JsResult<std::optional<regexp::ReFlags>> regexp_this_flags(Interpreter& in, const JsValue& t) {
  // Has three outcomes: the flags of a RegExp, an empty optional for RegExp.prototype itself, and
  // an error for anything else. flag_getter turns the empty one into undefined.
  if (auto index = regexp_index(in, t)) return compiled(in, *index).flags;
  if (t.is_object() && t.as_object() == regexp_proto(in)) return std::optional<regexp::ReFlags>();
  return std::unexpected(
      JsError::type_error("RegExp.prototype accessor called on a non-RegExp object"));
}

// The flag is chosen by a member pointer at compile time, so one body serves all the flag
// accessors in the table.
template <bool regexp::ReFlags::*Field>
JsResult<JsValue> flag_getter(Interpreter& in, JsValue t, std::span<const JsValue>) {
  auto f = TRY(regexp_this_flags(in, t));
  if (!f) return JsValue();
  return JsValue::boolean((*f).*Field);
}

JsResult<JsValue> native_regexp_source(Interpreter& in, JsValue t, std::span<const JsValue>) {
  if (auto index = regexp_index(in, t)) {
    const std::pmr::string& src = compiled(in, *index).source;
    // The escape walks the whole source, so its length is charged before the work starts.
    TRY(in.charge_scalars(src.size()));
    return in.make_string(regexp::escape_source(src));
  }
  // RegExp.prototype is not a RegExp itself, but reading its source has to give the text of an
  // empty pattern instead of an error.
  if (t.is_object() && t.as_object() == regexp_proto(in)) return in.make_string("(?:)");
  return type_error("RegExp.prototype.source getter called on a non-RegExp object");
}

JsResult<JsValue> native_regexp_flags(Interpreter& in, JsValue t, std::span<const JsValue>) {
  if (!t.is_object_like()) return type_error("RegExp.prototype.flags called on a non-object");
  // Letters are added in alphabetical order, so a RegExp made with "yg" reports "gy".
  static constexpr std::pair<std::string_view, char> kOrder[] = {
      {"hasIndices", 'd'}, {"global", 'g'},  {"ignoreCase", 'i'},  {"multiline", 'm'},
      {"dotAll", 's'},     {"unicode", 'u'}, {"unicodeSets", 'v'}, {"sticky", 'y'}};
  std::string text;
  for (auto [name, letter] : kOrder) {
    // The flags are read as properties, not from the compiled record, so accessors overridden in a
    // subclass take effect.
    JsValue v = TRY(in.get_property(t, name));
    if (v.to_boolean()) text += letter;
  }
  return in.make_string(text);
}

JsResult<JsValue> native_regexp_to_string(Interpreter& in, JsValue t, std::span<const JsValue>) {
  if (!t.is_object()) return type_error("RegExp.prototype.toString called on a non-object");
  // source is read and converted before flags, an order that scripts can observe. Source "a+" with
  // flags "gi" gives "/a+/gi".
  JsValue p = TRY(in.coerce_to_string(TRY(in.get_property(t, "source"))));
  JsValue f = TRY(in.coerce_to_string(TRY(in.get_property(t, "flags"))));
  TextBuilder out(in);
  TRY(out.append("/"));
  TRY(out.append(p.as_string()));
  TRY(out.append("/"));
  TRY(out.append(f.as_string()));
  return out.finish(in);
}

// Picks the punctuation and white space that have no plain backslash form. Tab to carriage return
// are left out because the caller writes them as letter escapes.
bool escape_as_hex(char32_t c) {
  switch (c) {
    case ',':
    case '-':
    case '=':
    case '<':
    case '>':
    case '#':
    case '&':
    case '!':
    case '%':
    case ':':
    case ';':
    case '@':
    case '~':
    case '\'':
    case '`':
    case '"':
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

JsResult<JsValue> native_regexp_escape(Interpreter& in, JsValue, std::span<const JsValue> args) {
  if (args.empty() || !args[0].is_string())
    return type_error("RegExp.escape requires a string argument");
  std::string_view s = args[0].as_string();
  // Each code point is decoded, classified and written, a hex escape formatted: a step
  // each.
  TRY(in.charge(value::str_length(args[0])));
  TextBuilder out(in);
  // Characters with a meaning in pattern syntax take a single backslash, so "a.b" keeps its dot as
  // "\.".
  static constexpr std::string_view kSyntax = "^$\\.*+?()[]{}|/";
  const char* p = s.data();
  const char* end = p + s.size();
  bool first = true;
  for (uint64_t i = 0; p < end; ++i) {
    TRY(in.cancel_point(i));
    const char* start = p;
    char32_t c = value::decode_utf8(p);
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    char buf[16];
    // A leading letter or digit is written in hex so it cannot join an escape that the caller puts
    // before it, such as \0 or \c. For example, "a-b" gives "\x61\x2db".
    if ((first && alnum) || (!alnum && escape_as_hex(c))) {
      if (c < 0x100) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      } else {
        // Four digits are enough because the largest code point in escape_as_hex is U+FEFF, so the
        // buffer holds either form with room to spare.
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      }
      TRY(out.append(buf));
    } else if (c < 0x80 && kSyntax.find(static_cast<char>(c)) != std::string_view::npos) {
      buf[0] = '\\';
      buf[1] = static_cast<char>(c);
      TRY(out.append(std::string_view(buf, 2)));
    } else if (c >= 0x09 && c <= 0x0D) {
      static constexpr char kLetters[] = "tnvfr";
      buf[0] = '\\';
      // The letters stand in code point order from 0x09, so a newline, 0x0A, picks index 1, which
      // is n.
      buf[1] = kLetters[c - 0x09];
      TRY(out.append(std::string_view(buf, 2)));
    } else {
      // The original bytes are copied through, so code points beyond ASCII come out unchanged.
      TRY(out.append(std::string_view(start, p - start)));
    }
    first = false;
  }
  return out.finish(in);
}

// ---- natives: the protocols ----

JsResult<bool> flags_contain(Interpreter& in, const JsValue& rx, char letter) {
  // The flags property is asked, not the compiled record, so a script that overrides flags decides
  // how the protocols behave.
  JsValue f = TRY(in.coerce_to_string(TRY(in.get_property(rx, "flags"))));
  return f.as_string().find(letter) != std::string_view::npos;
}

// The index after an empty match: ToNumber of lastIndex, truncated, plus one.
JsResult<JsValue> advanced_index(Interpreter& in, const JsValue& rx) {
  // Positions count code points, so adding one passes a whole character even outside the basic
  // plane. NaN is treated as 0 and gives 1.
  double n = TRY(in.coerce_to_number(TRY(get_last_index(in, rx))));
  if (std::isnan(n)) return num(1);
  return num(std::trunc(n) + 1);
}

JsResult<JsValue> native_regexp_symbol_match(Interpreter& in, JsValue rx,
                                             std::span<const JsValue> args) {
  if (!rx.is_object()) return type_error("RegExp.prototype[Symbol.match] called on a non-object");
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  // Without the g flag the answer is the full result of one exec, with its captures and index, not
  // a list of texts.
  if (!TRY(flags_contain(in, rx, 'g'))) return regexp_exec_abstract(in, rx, s);
  TRY(set_last_index(in, rx, num(0)));
  std::vector<JsValue> found;
  std::vector<SpanPair> spans;
  for (;;) {
    TRY(in.tick());
    // The list can be reused because the text of a match is taken before the next round starts.
    spans.clear();
    ProtocolMatch result = TRY(protocol_exec(in, rx, s, spans));
    if (!result.matched()) {
      // No match at all gives null, not an empty array.
      if (found.empty()) return JsValue::null();
      ObjId a =
          in.heap.alloc_array(*in.intrinsics.get(Intrinsic::ArrayPrototype), std::move(found));
      TRY(in.check_allocation());
      return JsValue::object(a);
    }
    JsValue m;
    if (result.re != nullptr) {
      TRY(in.tick());  // the read of "0"
      m = span_text(in, s, spans[result.at]);
    } else {
      m = TRY(in.coerce_to_string(TRY(in.get_property(result.object, "0"))));
    }
    if (m.str_buf()->len == 0) TRY(set_last_index(in, rx, TRY(advanced_index(in, rx))));
    found.push_back(std::move(m));
  }
}

JsResult<JsValue> native_regexp_symbol_search(Interpreter& in, JsValue rx,
                                              std::span<const JsValue> args) {
  if (!rx.is_object()) return type_error("RegExp.prototype[Symbol.search] called on a non-object");
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  JsValue previous = TRY(get_last_index(in, rx));
  // same_value tells -0 from 0, so a lastIndex of -0 is written over as well. When it is already 0
  // the write is skipped, which matters if it is read-only.
  if (!same_value(previous, num(0))) TRY(set_last_index(in, rx, num(0)));
  std::vector<SpanPair> spans;
  ProtocolMatch result = TRY(protocol_exec(in, rx, s, spans));
  JsValue current = TRY(get_last_index(in, rx));
  // The search must not leave a trace in lastIndex, so the earlier value is put back, whatever its
  // type. An error from exec returns before this point.
  if (!same_value(current, previous)) TRY(set_last_index(in, rx, previous));
  if (!result.matched()) return num(-1);
  if (result.re != nullptr) {
    TRY(in.tick());  // the read of "index"
    return num(spans[result.at].start);
  }
  return in.get_property(result.object, "index");
}

JsResult<JsValue> make_regexp_string_iterator(Interpreter& in, ObjId matcher, JsValue s,
                                              bool global) {
  RegExpTables& t = regexp_tables_of(in);
  // The iterator's state lives in the tables, and the object stores its position there, so entries
  // have to keep their places while iterators exist.
  t.regexp_string_iterators.push_back(
      RegExpStringIteratorState{std::move(s), matcher, global, false});
  ObjId o = in.heap.alloc(*in.intrinsics.get(Intrinsic::RegExpStringIteratorPrototype));
  in.heap.set_internal(o, in.heap.make_internal<IndexSlot>(InternalKind::RegExpStringIterator,
                                                           t.regexp_string_iterators.size() - 1));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

JsResult<JsValue> native_regexp_symbol_match_all(Interpreter& in, JsValue r,
                                                 std::span<const JsValue> args) {
  if (!r.is_object()) return type_error("RegExp.prototype[Symbol.matchAll] called on a non-object");
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t regexp_ctor = *in.intrinsics.get(Intrinsic::RegExp);
  // The species lookup lets a subclass choose the constructor of the working copy.
  uint32_t c = TRY(in.species_constructor(r, regexp_ctor));
  JsValue flags = TRY(in.coerce_to_string(TRY(in.get_property(r, "flags"))));
  JsValue ctor_args[2] = {r, flags};
  // The iteration runs on a new object, so stepping through the matches leaves the lastIndex of r
  // alone. The built-in constructor is called directly.
  JsValue matcher = c == regexp_ctor ? TRY(regexp_construct(in, ctor_args, std::nullopt))
                                     : TRY(in.construct_with_target(c, ctor_args, c));
  if (!matcher.is_object())
    return type_error("RegExp species constructor did not return an ordinary object");
  double li = to_length(TRY(in.coerce_to_number(TRY(get_last_index(in, r)))));
  // The copy starts where the original stood, so matches before r's lastIndex are skipped.
  TRY(set_last_index(in, matcher, num(li)));
  bool global = flags.as_string().find('g') != std::string_view::npos;
  return make_regexp_string_iterator(in, matcher.as_object(), std::move(s), global);
}

JsResult<JsValue> iter_result(Interpreter& in, JsValue value, bool done) {
  ObjId o = in.heap.alloc(*in.intrinsics.get(Intrinsic::ObjectPrototype));
  (void)in.heap.define(o, "value", Property::data_attrs(std::move(value), object::kWEC));
  (void)in.heap.define(o, "done", Property::data_attrs(JsValue::boolean(done), object::kWEC));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

JsResult<JsValue> native_regexp_string_iterator_next(Interpreter& in, JsValue t,
                                                     std::span<const JsValue>) {
  IndexSlot* slot = t.is_object() ? in.heap.internal_as<IndexSlot>(
                                        t.as_object(), InternalKind::RegExpStringIterator)
                                  : nullptr;
  if (slot == nullptr)
    return type_error("RegExp String Iterator next called on an incompatible receiver");
  size_t index = slot->index;
  // The state is copied because exec may run script code that creates more iterators and moves the
  // list. Changes are written back through the index for the same reason.
  RegExpStringIteratorState state = regexp_tables_of(in).regexp_string_iterators[index];
  if (state.done) return iter_result(in, JsValue(), true);
  JsValue matcher = JsValue::object(state.matcher);
  JsValue match = TRY(regexp_exec_abstract(in, matcher, state.input));
  if (match.is_null()) {
    // Once finished, the iterator stays finished, even if the matcher's lastIndex is reset later.
    regexp_tables_of(in).regexp_string_iterators[index].done = true;
    return iter_result(in, JsValue(), true);
  }
  // Without the g flag one match is handed out and the iterator is closed at once, as another exec
  // could find the same match again.
  if (!state.global) {
    regexp_tables_of(in).regexp_string_iterators[index].done = true;
    return iter_result(in, match, false);
  }
  JsValue m = TRY(in.coerce_to_string(TRY(in.get_property(match, "0"))));
  // An empty match would be found again by the next call, so lastIndex is moved on before this one
  // is returned.
  if (m.str_buf()->len == 0) {
    JsValue next = TRY(advanced_index(in, matcher));
    (void)in.heap.define(state.matcher, "lastIndex", Property::data_attrs(next, object::kWritable));
  }
  return iter_result(in, match, false);
}

JsResult<JsValue> native_regexp_symbol_replace(Interpreter& in, JsValue rx,
                                               std::span<const JsValue> args) {
  if (!rx.is_object()) return type_error("RegExp.prototype[Symbol.replace] called on a non-object");
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t length_s = value::str_length(s);
  const JsValue& replace_value = arg_at(args, 1);
  bool functional = replace_value.is_function();
  JsValue template_text;
  // The template is converted once, before any matching, so its toString runs a single time
  // however many matches there are.
  if (!functional) template_text = TRY(in.coerce_to_string(replace_value));
  bool global = TRY(flags_contain(in, rx, 'g'));
  if (global) TRY(set_last_index(in, rx, num(0)));
  // Matches are gathered in full before any replacement is computed, so a callback that changes
  // lastIndex or the pattern cannot disturb the search.
  std::vector<ProtocolMatch> results;
  std::vector<SpanPair> spans;
  for (;;) {
    TRY(in.tick());
    // The spans are not cleared between rounds, since the gathered results refer to theirs by
    // offset.
    ProtocolMatch result = TRY(protocol_exec(in, rx, s, spans));
    if (!result.matched()) break;
    results.push_back(result);
    if (!global) break;
    bool empty;
    if (result.re != nullptr) {
      TRY(in.tick());  // the read of "0"
      empty = spans[result.at].start == spans[result.at].end;
    } else {
      JsValue m = TRY(in.coerce_to_string(TRY(in.get_property(result.object, "0"))));
      empty = m.str_buf()->len == 0;
    }
    // Moves past an empty match, which would otherwise repeat without end.
    if (empty) TRY(set_last_index(in, rx, TRY(advanced_index(in, rx))));
  }
  if (results.empty()) {
    // Nothing to replace: the result is the subject itself, charged as its copy would be.
    TRY(in.charge_text(s.str_buf()->len));
    return s;
  }
  TextBuilder out(in);
  // Marks how far the subject has been copied to the output, in code points.
  uint32_t next_source = 0;
  std::vector<CaptureText> captures;
  for (const ProtocolMatch& match : results) {
    TRY(in.tick());
    JsValue matched;
    uint32_t position;
    JsValue named;
    captures.clear();
    if (match.re != nullptr) {
      // The values the result object would have held, taken from the spans, with the
      // steps of the reads of "length", "0", "index", each capture and "groups".
      const SpanPair* sp = spans.data() + match.at;
      TRY(ticks(in, 3));
      matched = span_text(in, s, sp[0]);
      position = sp[0].start;
      // The count comes from the pattern that ran, saved with the match, so it fits the spans even
      // if a callback has recompiled rx meanwhile.
      for (uint32_t n = 1; n <= match.re->capture_count; ++n) {
        TRY(ticks(in, 2));
        if (sp[n].start == kNoSpan) {
          captures.emplace_back();
        } else {
          captures.emplace_back(span_text(in, s, sp[n]));
        }
      }
      TRY(in.tick());
      named = groups_object(in, *match.re, [&](uint32_t k) {
        // Groups are numbered from 1 while the list starts at 0, hence the shift. An empty entry
        // stands for an unset capture and becomes undefined.
        return captures[k - 1] ? *captures[k - 1] : JsValue();
      });
    } else {
      const JsValue& result = match.object;
      double result_length = TRY(in.coerce_to_number(TRY(in.get_property(result, "length"))));
      result_length =
          std::isnan(result_length) || result_length < 0 ? 0 : std::trunc(result_length);
      // The length counts the whole match too, so a length of 3 means two captures, and 0 must not
      // turn into -1.
      double n_captures = std::max(result_length - 1, 0.0);
      matched = TRY(in.coerce_to_string(TRY(in.get_property(result, "0"))));
      double pos = TRY(in.coerce_to_number(TRY(in.get_property(result, "index"))));
      // A result from a script's exec can claim any index, so it is held within the subject: with
      // length 10, -5 becomes 0 and 99 becomes 10.
      pos = std::isnan(pos) ? 0 : std::min<double>(std::max(std::trunc(pos), 0.0), length_s);
      position = static_cast<uint32_t>(pos);
      // The capture list grows entry by entry: a claimed length never sizes an allocation.
      for (double n = 1; n <= n_captures; ++n) {
        TRY(in.tick());
        JsValue c = TRY(in.get_property(result, value::number_to_string(n)));
        if (c.is_undefined()) {
          captures.emplace_back();
        } else {
          captures.emplace_back(TRY(in.coerce_to_string(c)));
        }
      }
      named = TRY(in.get_property(result, "groups"));
    }
    uint32_t match_length = value::str_length(matched);
    JsValue replacement;
    if (functional) {
      std::vector<JsValue> call_args;
      call_args.push_back(matched);
      for (const CaptureText& c : captures) call_args.push_back(c ? *c : JsValue());
      // The callback receives the match, the captures, the position, the subject and, just when
      // there are named groups, the groups object.
      call_args.push_back(num(position));
      call_args.push_back(s);
      if (!named.is_undefined()) call_args.push_back(named);
      JsValue r = TRY(in.call_function(replace_value.as_function(), JsValue(), call_args));
      replacement = TRY(in.coerce_to_string(r));
    } else {
      if (!named.is_undefined()) named = TRY(in.coerce_to_object(named));
      replacement = TRY(get_substitution(in, matched, s, position, captures, named, template_text));
    }
    // A script's exec may report matches that go back or overlap. After a match at 1 of length 2,
    // copying has reached 3, so one at 2 is left out, though its replacement was still computed.
    if (position >= next_source) {
      TRY(out.append(subject_text(in, s, next_source, position)));
      TRY(out.append(replacement.as_string()));
      // The sum is made in 64 bits and capped, because a matched text from a script's exec can be
      // longer than the subject and would wrap a 32-bit value.
      next_source = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{position} + match_length,
                                                             std::numeric_limits<uint32_t>::max()));
    }
  }
  // next_source can lie past the end after such a match, and then there is no tail to copy.
  if (next_source < length_s) TRY(out.append(subject_text(in, s, next_source, length_s)));
  TRY(in.charge_text(out.size()));
  return out.finish(in);
}

JsResult<JsValue> native_regexp_symbol_split(Interpreter& in, JsValue rx,
                                             std::span<const JsValue> args) {
  if (!rx.is_object()) return type_error("RegExp.prototype[Symbol.split] called on a non-object");
  JsValue s = TRY(in.coerce_to_string(arg_at(args, 0)));
  uint32_t regexp_ctor = *in.intrinsics.get(Intrinsic::RegExp);
  uint32_t c = TRY(in.species_constructor(rx, regexp_ctor));
  JsValue flags = TRY(in.coerce_to_string(TRY(in.get_property(rx, "flags"))));
  JsValue new_flags = flags;
  // The sticky flag makes an attempt match at q and nowhere later, which the loop below depends
  // on.
  if (flags.as_string().find('y') == std::string_view::npos)
    new_flags = TRY(in.concat(flags, in.make_string("y")));
  JsValue ctor_args[2] = {rx, new_flags};
  // The splitter is an object of its own, so the lastIndex writes below do not touch rx.
  JsValue splitter = c == regexp_ctor ? TRY(regexp_construct(in, ctor_args, std::nullopt))
                                      : TRY(in.construct_with_target(c, ctor_args, c));
  if (!splitter.is_object_like())
    return type_error("RegExp species constructor did not return an object");
  uint32_t limit = TRY(string_split_limit(in, args.size() >= 2 ? &args[1] : nullptr));
  ObjId array_proto = *in.intrinsics.get(Intrinsic::ArrayPrototype);
  std::vector<JsValue> pieces;
  // Moves the pieces into the array, so it can be called once, and its callers return its result
  // directly.
  auto done = [&]() -> JsResult<JsValue> {
    ObjId a = in.heap.alloc_array(array_proto, std::move(pieces));
    TRY(in.check_allocation());
    return JsValue::object(a);
  };
  if (limit == 0) return done();
  uint32_t size = value::str_length(s);
  std::vector<SpanPair> spans;
  // The main loop does not run for an empty subject. The result is an empty array if the pattern
  // matches it, and otherwise holds the empty string.
  if (size == 0) {
    ProtocolMatch z = TRY(protocol_exec(in, splitter, s, spans));
    if (!z.matched()) pieces.push_back(s);
    return done();
  }
  // p is where the current piece begins and q is the position being tried, with p <= q throughout.
  uint32_t p = 0;
  uint32_t q = 0;
  while (q < size) {
    // A sticky match attempt at every position, with its lastIndex write and read.
    TRY(ticks(in, 3));
    TRY(set_last_index(in, splitter, num(q)));
    spans.clear();
    ProtocolMatch z = TRY(protocol_exec(in, splitter, s, spans));
    if (!z.matched()) {
      ++q;
      continue;
    }
    // The end of the match is read back from lastIndex, which a sticky match has just set. It is
    // capped because a script's exec may leave any number there.
    double e = to_length(TRY(in.coerce_to_number(TRY(get_last_index(in, splitter)))));
    e = std::min<double>(e, size);
    // A match that ends where the piece begins would make no progress. Splitting "ab" on an empty
    // pattern skips q = 0, cuts "a" at q = 1, skips q = 1 again, and leaves "b" as the tail.
    if (e == p) {
      ++q;
      continue;
    }
    pieces.push_back(capture_text(in, s, p, q));
    if (pieces.size() == limit) return done();
    if (z.re != nullptr) {
      TRY(in.tick());  // the read of "length"
      // Captures go between the pieces: "a1b" split on (\d) gives "a", "1", "b". They count
      // towards the limit, so it is tested after each one.
      for (uint32_t i = 1; i <= z.re->capture_count; ++i) {
        TRY(ticks(in, 2));
        pieces.push_back(span_text(in, s, spans[z.at + i]));
        if (pieces.size() == limit) return done();
      }
    } else {
      double count = to_length(TRY(in.coerce_to_number(TRY(in.get_property(z.object, "length")))));
      // Starts at 1 because entry 0 is the separator itself, which is not part of the result.
      for (double i = 1; i < count; ++i) {
        TRY(in.tick());
        pieces.push_back(TRY(in.get_property(z.object, value::number_to_string(i))));
        if (pieces.size() == limit) return done();
      }
    }
    p = static_cast<uint32_t>(e);
    q = p;
  }
  // The tail is added even when empty, so "a," split on a comma gives "a" and "".
  pieces.push_back(capture_text(in, s, p, size));
  return done();
}

}  // namespace

RegExpTables& regexp_tables_of(Interpreter& in) {
  if (in.regexp_tables == nullptr) {
    // The memory comes from the interpreter's meter, so the tables count towards its use. This is
    // why they are built in place and have to be destroyed by hand.
    void* mem = in.meter.allocate(sizeof(RegExpTables), alignof(RegExpTables));
    in.regexp_tables = new (mem) RegExpTables(&in.meter);
  }
  return *in.regexp_tables;
}

void destroy_regexp_tables(Interpreter& in) {
  if (in.regexp_tables == nullptr) return;
  // The destructor runs first, while the meter is still there to take back the members' memory.
  // The block is then returned with the size and alignment it was requested with.
  in.regexp_tables->~RegExpTables();
  in.meter.deallocate(in.regexp_tables, sizeof(RegExpTables), alignof(RegExpTables));
  // Clearing the pointer makes a second call do nothing.
  in.regexp_tables = nullptr;
}

JsResult<JsValue> Interpreter::regexp_create(std::string_view pattern, std::string_view flags,
                                             std::optional<Span> literal) {
  // Compiling comes first, so a pattern with an error adds neither a table entry nor an object.
  const CompiledRegExp* re = TRY(compile_text(*this, pattern, flags, literal));
  RegExpTables& t = regexp_tables_of(*this);
  // Objects get entries of their own even when they share a compiled pattern, which is what lets
  // compile() change one without the others.
  t.regexps.push_back(re);
  JsValue o =
      make_regexp_object(*this, static_cast<uint32_t>(t.regexps.size() - 1), regexp_proto(*this));
  TRY(check_allocation());
  return o;
}

JsResult<PatternArgs> regexp_ctor_args(Interpreter& in, std::span<const JsValue> args) {
  const JsValue& p = arg_at(args, 0);
  const JsValue& f = arg_at(args, 1);
  PatternArgs out;
  if (auto index = regexp_index(in, p)) {
    const CompiledRegExp& re = compiled(in, *index);
    // The raw source is taken, not the escaped text of the source accessor, so building from a
    // RegExp yields the same pattern and finds it already compiled.
    out.pattern = in.make_string(re.source);
    // The pattern's own flags apply when none are given. An empty string counts as given, so it
    // removes them.
    out.flags =
        f.is_undefined() ? in.make_string(re.flags.canonical()) : TRY(in.coerce_to_string(f));
    return out;
  }
  // A missing pattern becomes the empty text, where a plain conversion would have given the word
  // "undefined".
  out.pattern = p.is_undefined() ? in.make_string("") : TRY(in.coerce_to_string(p));
  out.flags = f.is_undefined() ? in.make_string("") : TRY(in.coerce_to_string(f));
  return out;
}

JsResult<JsValue> regexp_construct(Interpreter& in, std::span<const JsValue> args,
                                   std::optional<ObjId> proto) {
  PatternArgs pa = TRY(regexp_ctor_args(in, args));
  JsValue o = TRY(in.regexp_create(pa.pattern.as_string(), pa.flags.as_string(), std::nullopt));
  // Objects are created with the standard prototype, and a different one, as for a subclass, is
  // put in place afterwards.
  if (proto && *proto != regexp_proto(in)) in.heap.set_proto(o.as_object(), *proto);
  return o;
}

std::span<const BuiltinNative> regexp_builtins() {
  using F = regexp::ReFlags;
  // The table is a function-local static, so the returned span stays valid. Getter rows carry a
  // "get " prefix and length 0, and flag_getter is instantiated once per flag.
  static const BuiltinNative kTable[] = {
      {"RegExp", native_regexp_ctor, 2},
      {"get RegExp.prototype.global", flag_getter<&F::global>, 0},
      {"get RegExp.prototype.ignoreCase", flag_getter<&F::ignore_case>, 0},
      {"get RegExp.prototype.multiline", flag_getter<&F::multiline>, 0},
      {"get RegExp.prototype.dotAll", flag_getter<&F::dot_all>, 0},
      {"get RegExp.prototype.unicode", flag_getter<&F::unicode>, 0},
      {"get RegExp.prototype.unicodeSets", flag_getter<&F::unicode_sets>, 0},
      {"get RegExp.prototype.sticky", flag_getter<&F::sticky>, 0},
      {"get RegExp.prototype.hasIndices", flag_getter<&F::has_indices>, 0},
      {"get RegExp.prototype.source", native_regexp_source, 0},
      {"get RegExp.prototype.flags", native_regexp_flags, 0},
      {"RegExp.prototype.exec", native_regexp_exec, 1},
      {"RegExp.prototype.test", native_regexp_test, 1},
      {"RegExp.prototype.toString", native_regexp_to_string, 0},
      {"RegExp.prototype.compile", native_regexp_compile, 2},
      {"RegExp.prototype[Symbol.search]", native_regexp_symbol_search, 1},
      {"RegExp.prototype[Symbol.match]", native_regexp_symbol_match, 1},
      {"RegExp.prototype[Symbol.matchAll]", native_regexp_symbol_match_all, 1},
      {"RegExp.prototype[Symbol.replace]", native_regexp_symbol_replace, 2},
      {"RegExp.prototype[Symbol.split]", native_regexp_symbol_split, 2},
      {"RegExp.escape", native_regexp_escape, 1},
      {"%RegExpStringIteratorPrototype%.next", native_regexp_string_iterator_next, 0},
  };
  return kTable;
}

// The console form /source/flags, from the record itself: no getter runs.
std::string Interpreter::regexp_display(ObjId regexp) {
  auto index = regexp_index(*this, JsValue::object(regexp));
  // An object without the RegExp slot is shown as an empty pattern, so this function has no error
  // to report.
  if (!index) return "/(?:)/";
  const CompiledRegExp& re = compiled(*this, *index);
  std::string out = "/";
  out += regexp::escape_source(re.source);
  out += '/';
  // The flags come from the compiled record in canonical form, so an overridden flags accessor
  // does not change what is shown.
  out += re.flags.canonical();
  return out;
}

}  // namespace fenk_js_engine::interpreter
