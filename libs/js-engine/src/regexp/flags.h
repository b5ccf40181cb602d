#pragma once
// The flags of a regular expression and the grammar they select.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace fenk_js_engine::regexp {

/// The eight flags of a regular expression. Only `ignore_case`, `multiline`, `dot_all`,
/// `unicode` and `unicode_sets` change what a pattern means; the others are read by the
/// RegExp builtins.
struct ReFlags {
  bool global = false;
  bool ignore_case = false;
  bool multiline = false;
  bool dot_all = false;
  bool unicode = false;
  bool unicode_sets = false;
  bool sticky = false;
  bool has_indices = false;

  /// Reads a flags text: each of d g i m s u v y at most once, and not both u and v. The
  /// first offending code point decides the message.
  static std::expected<ReFlags, std::string> parse(std::string_view text);

  /// The letters of the set flags in the order d g i m s u v y.
  std::string canonical() const;

  bool operator==(const ReFlags&) const = default;
};

/// The grammar a pattern is read with: legacy (neither u nor v), u, or v.
enum class PatternMode : uint8_t { Legacy = 0, Unicode = 1, UnicodeSets = 2 };

}  // namespace fenk_js_engine::regexp
