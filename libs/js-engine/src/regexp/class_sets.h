#pragma once
// The code points of the classes of the legacy and u grammars, for the compiler.

#include <vector>

#include "regexp/node.h"

namespace fenk_js_engine::regexp {

/// The members of a class escape. `unicode_ignore_case` widens \w (and narrows \W) by
/// U+017F and U+212A, which fold to word characters.
std::vector<CodePointRange> escape_ranges(ClassEscape escape, bool unicode_ignore_case);

/// The members of a resolved property, before any \P complement.
std::vector<CodePointRange> property_ranges(const CharProperty& property);

/// The members of a class as written, without case folding and without its negation:
/// singles, ranges, class escapes and property tests, normalised.
std::vector<CodePointRange> char_class_content(const ReCharClass& cls, bool unicode_ignore_case);

}  // namespace fenk_js_engine::regexp
