#pragma once
// The interpreter's RegExp tables: compiled patterns addressed by the index that a RegExp
// object's slot holds, the states of matchAll iterators, the reusable matcher and the
// decoded form of the last subject searched.
//
// A compiled pattern never changes once made, so every RegExp object made from the same
// pattern and flags (a literal evaluated in a loop, `new RegExp` of a repeated text, the
// splitter of each split) shares one: the pattern is compiled once per run.

#include <deque>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "fenk_js_engine/interpreter.h"
#include "regexp/matcher.h"
#include "regexp/regexp.h"

namespace fenk_js_engine::interpreter {

struct RegExpStringIteratorState {
  JsValue input;
  ObjId matcher = 0;
  bool global = false;
  bool done = false;
};

struct RegExpTables {
  explicit RegExpTables(std::pmr::memory_resource* res)
      : compiled(res),
        by_text(res),
        regexps(res),
        regexp_string_iterators(res),
        matcher(res),
        decoded(res),
        decoded_narrow(res),
        decoded_offsets(res) {}
  /// Every distinct pattern compiled so far.
  std::pmr::deque<regexp::CompiledRegExp> compiled;
  /// The index in `compiled` of each pattern, by its flags and text (see compiled_key).
  std::pmr::unordered_map<std::pmr::string, uint32_t> by_text;
  /// The compiled pattern of each RegExp object, by the index its slot holds.
  std::pmr::deque<const regexp::CompiledRegExp*> regexps;
  std::pmr::deque<RegExpStringIteratorState> regexp_string_iterators;
  regexp::Matcher matcher;
  /// Whether the protocols keep a built-in exec's match as spans (tests turn it off to
  /// compare with the result objects' path).
  bool spans_for_protocols = true;
  /// The atoms of "index", "input" and "groups" of a match result, once interned.
  uint32_t result_atoms[3] = {kNoAtom, kNoAtom, kNoAtom};
  /// The atom of "lastIndex", once known.
  uint32_t last_index_atom = kNoAtom;
  /// Whether subjects whose code points are all below U+0100 are decoded one byte per
  /// code point (tests turn it off to compare with four-byte subjects).
  bool narrow_subjects = true;
  JsValue decoded_of;  ///< the string whose code points `decoded` or `decoded_narrow` holds
  bool decoded_is_narrow = false;
  std::pmr::u32string decoded;
  std::pmr::string decoded_narrow;
  /// The byte offset in `decoded_of` of each code point of `decoded`, and its length last.
  std::pmr::vector<uint32_t> decoded_offsets;
};

/// The tables of `in`, made on first use.
RegExpTables& regexp_tables_of(Interpreter& in);
/// Drops the tables (the interpreter's destructor).
void destroy_regexp_tables(Interpreter& in);

}  // namespace fenk_js_engine::interpreter
