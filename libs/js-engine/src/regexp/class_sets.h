#pragma once
// The code points of the classes of the legacy and u grammars, for the compiler.

#include "regexp/node.h"
#include "unicode/class_set.h"

namespace fenk_js_engine::regexp {

/// The members of a class escape. `unicode_ignore_case` (i with u) widens \w, and so
/// narrows \W, by U+017F and U+212A, which fold to word characters.
class_set::CodePointSet escape_set(ClassEscape escape, bool unicode_ignore_case);

/// The members of a class as written, without case folding and without its negation:
/// singles, ranges, class escapes and property tests.
class_set::CodePointSet char_class_content(const ReCharClass& cls, bool unicode_ignore_case);

}  // namespace fenk_js_engine::regexp
