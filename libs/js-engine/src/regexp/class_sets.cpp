/*
 * Turns a parsed class of the legacy or u grammar into one code-point set: char_class_content
 * collects its parts as ranges in any order, with escape_set supplying the class escapes, and
 * from_unsorted normalises them at the end.
 */
#include "regexp/class_sets.h"

#include <cstdio>
#include <cstdlib>

#include "regexp/char_property.h"

namespace fenk_js_engine::regexp {

using class_set::CodePointSet;

CodePointSet escape_set(ClassEscape escape, bool unicode_ignore_case) {
  const bool word = escape == ClassEscape::Word || escape == ClassEscape::NotWord;
  if (word && unicode_ignore_case) {
    CodePointSet base = CodePointSet::from_unsorted(
        {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0x017F, 0x017F}, {0x212A, 0x212A}});
    return escape == ClassEscape::Word ? base : CodePointSet::complement(base);
  }
  // The cast needs ClassEscape to be numbered like the ESCAPE_ constants, Digit 0 to NotSpace 5.
  auto set = class_escape_set(static_cast<uint8_t>(escape), false);
  if (!set) {
    // The kinds are fixed; a refusal here means the tables are broken.
    std::fputs("regexp: class escape set unavailable\n", stderr);
    std::abort();
  }
  return std::move(*set);
}

CodePointSet char_class_content(const ReCharClass& cls, bool unicode_ignore_case) {
  std::pmr::vector<CodePointRange> all;
  for (char32_t c : cls.singles) all.push_back({c, c});
  all.insert(all.end(), cls.ranges.begin(), cls.ranges.end());
  for (ClassEscape e : cls.escapes) {
    const CodePointSet s = escape_set(e, unicode_ignore_case);
    all.insert(all.end(), s.ranges.begin(), s.ranges.end());
  }
  for (const PropertyTest& t : cls.properties) {
    CodePointSet s = char_property_set(t.property);
    // Complement each test by itself, before the union: "[\P{L}a]" is the non-letters and 'a',
    // while complementing the whole would lose 'a'.
    if (t.negated) s = CodePointSet::complement(s);
    all.insert(all.end(), s.ranges.begin(), s.ranges.end());
  }
  return CodePointSet::from_unsorted(std::move(all));
}

}  // namespace fenk_js_engine::regexp
