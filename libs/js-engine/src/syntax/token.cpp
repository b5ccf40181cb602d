/*
 * Maps words to keyword ids and back, and compares tokens by the fields that matter for their
 * kind. The two directions share one word list, where a word's position is its Keyword value, and
 * a table built from that list at compile time narrows a lookup to words of one length.
 */
#include "fenk_js_engine/token.h"

#include <array>

namespace fenk_js_engine {

namespace {

// The order must match the Keyword enum, since ids are cast both ways without a check.
constexpr std::array<std::string_view, 54> kWords = {
    "await",    "break",      "case",      "catch",  "class",    "const",      "continue",
    "debugger", "default",    "delete",    "do",     "else",     "enum",       "export",
    "extends",  "false",      "finally",   "for",    "function", "if",         "import",
    "in",       "instanceof", "new",       "null",   "return",   "super",      "switch",
    "this",     "throw",      "true",      "try",    "typeof",   "var",        "void",
    "while",    "with",       "yield",     "let",    "static",   "implements", "interface",
    "package",  "private",    "protected", "public", "as",       "async",      "from",
    "get",      "of",         "set",       "target", "using",
};

// Keyword ids grouped by word length (2 to 10), so a lookup compares only words that can
// match.
struct ByLength {
  std::array<uint8_t, 16> ids{};
  uint8_t count = 0;
};

// Evaluated at compile time, so a word longer than 10 letters or a seventeenth word of one length
// stops the build instead of writing out of bounds.
constexpr std::array<ByLength, 11> make_by_length() {
  std::array<ByLength, 11> t{};
  for (uint8_t i = 0; i < kWords.size(); ++i) {
    auto& slot = t[kWords[i].size()];
    slot.ids[slot.count++] = i;
  }
  return t;
}

constexpr auto kByLength = make_by_length();

}  // namespace

std::string_view keyword_as_str(Keyword k) {
  auto i = static_cast<size_t>(k);
  return i < kWords.size() ? kWords[i] : std::string_view();
}

std::optional<Keyword> keyword_from_word(std::string_view word) {
  if (word.size() < 2 || word.size() > 10) return std::nullopt;
  const auto& slot = kByLength[word.size()];
  for (uint8_t j = 0; j < slot.count; ++j) {
    uint8_t id = slot.ids[j];
    // The first-letter test spares most full comparisons; word[0] exists because the length is at
    // least 2.
    if (kWords[id][0] == word[0] && kWords[id] == word) return static_cast<Keyword>(id);
  }
  return std::nullopt;
}

bool Token::same_kind(const Token& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case TokenKind::Keyword:
      return keyword == o.keyword;
    case TokenKind::Number:
      return number == o.number;
    case TokenKind::Identifier:
    case TokenKind::PrivateName:
    case TokenKind::BigInt:
    case TokenKind::String:
      return text == o.text;
    case TokenKind::RegExp:
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead:
    case TokenKind::TemplateMiddle:
    case TokenKind::TemplateTail:
      return text == o.text && text2 == o.text2;
    // Kinds not listed above compare no payload, so equal kinds are enough.
    default:
      return true;
  }
}

}  // namespace fenk_js_engine
