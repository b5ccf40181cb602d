#pragma once
// The interpreter's RegExp tables: compiled patterns addressed by the index that a RegExp
// object's slot holds, the states of matchAll iterators, the reusable matcher and the
// decoded form of the last subject searched.

#include <deque>
#include <memory_resource>
#include <string>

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
      : regexps(res), regexp_string_iterators(res), matcher(res), decoded(res) {}
  std::pmr::deque<regexp::CompiledRegExp> regexps;
  std::pmr::deque<RegExpStringIteratorState> regexp_string_iterators;
  regexp::Matcher matcher;
  JsValue decoded_of;  ///< the string whose code points `decoded` holds
  std::pmr::u32string decoded;
};

/// The tables of `in`, made on first use.
RegExpTables& regexp_tables_of(Interpreter& in);
/// Drops the tables (the interpreter's destructor).
void destroy_regexp_tables(Interpreter& in);

}  // namespace fenk_js_engine::interpreter
