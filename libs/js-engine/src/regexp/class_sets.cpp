#include "regexp/class_sets.h"

#include "regexp/casing.h"

namespace fenk_js_engine::regexp {

std::vector<CodePointRange> escape_ranges(ClassEscape escape, bool unicode_ignore_case) {
  std::vector<CodePointRange> base;
  switch (escape) {
    case ClassEscape::Digit:
    case ClassEscape::NotDigit:
      base = {{'0', '9'}};
      break;
    case ClassEscape::Word:
    case ClassEscape::NotWord:
      base = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
      if (unicode_ignore_case)
        base = normalize_ranges(
            {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0x017F, 0x017F}, {0x212A, 0x212A}});
      break;
    case ClassEscape::Space:
    case ClassEscape::NotSpace:
      base = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
              {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
              {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
      break;
  }
  const bool negated = escape == ClassEscape::NotDigit || escape == ClassEscape::NotWord ||
                       escape == ClassEscape::NotSpace;
  return negated ? complement_ranges(base) : base;
}

std::vector<CodePointRange> property_ranges(const CharProperty&) { return {}; }

std::vector<CodePointRange> char_class_content(const ReCharClass& cls, bool unicode_ignore_case) {
  std::vector<CodePointRange> all;
  for (char32_t c : cls.singles) all.push_back({c, c});
  all.insert(all.end(), cls.ranges.begin(), cls.ranges.end());
  for (ClassEscape e : cls.escapes) {
    auto r = escape_ranges(e, unicode_ignore_case);
    all.insert(all.end(), r.begin(), r.end());
  }
  for (const PropertyTest& t : cls.properties) {
    auto r = normalize_ranges(property_ranges(t.property));
    if (t.negated) r = complement_ranges(r);
    all.insert(all.end(), r.begin(), r.end());
  }
  return normalize_ranges(std::move(all));
}

}  // namespace fenk_js_engine::regexp
