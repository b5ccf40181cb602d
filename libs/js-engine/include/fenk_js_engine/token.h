#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "fenk_js_engine/span.h"

namespace fenk_js_engine {

/// The 69 token kinds, in the order the lexer's division rule and the parser's tests use.
enum class TokenKind : uint8_t {
  Identifier,
  PrivateName,
  Keyword,
  Number,
  BigInt,
  String,
  RegExp,
  NoSubstitutionTemplate,
  TemplateHead,
  TemplateMiddle,
  TemplateTail,
  LBrace,
  RBrace,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Dot,
  Ellipsis,
  Semicolon,
  Comma,
  Question,
  QuestionDot,
  QuestionQuestion,
  Colon,
  Arrow,
  Lt,
  Gt,
  LtEq,
  GtEq,
  EqEq,
  NotEq,
  EqEqEq,
  NotEqEq,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  StarStar,
  PlusPlus,
  MinusMinus,
  LtLt,
  GtGt,
  GtGtGt,
  Amp,
  Pipe,
  Caret,
  Bang,
  Tilde,
  AmpAmp,
  PipePipe,
  Eq,
  PlusEq,
  MinusEq,
  StarEq,
  SlashEq,
  PercentEq,
  StarStarEq,
  LtLtEq,
  GtGtEq,
  GtGtGtEq,
  AmpEq,
  PipeEq,
  CaretEq,
  AmpAmpEq,
  PipePipeEq,
  QuestionQuestionEq,
  Eof,
};

/// The 54 reserved and contextual words; `None` (54) stands for no keyword.
enum class Keyword : uint8_t {
  Await,
  Break,
  Case,
  Catch,
  Class,
  Const,
  Continue,
  Debugger,
  Default,
  Delete,
  Do,
  Else,
  Enum,
  Export,
  Extends,
  False,
  Finally,
  For,
  Function,
  If,
  Import,
  In,
  Instanceof,
  New,
  Null,
  Return,
  Super,
  Switch,
  This,
  Throw,
  True,
  Try,
  Typeof,
  Var,
  Void,
  While,
  With,
  Yield,
  Let,
  Static,
  Implements,
  Interface,
  Package,
  Private,
  Protected,
  Public,
  As,
  Async,
  From,
  Get,
  Of,
  Set,
  Target,
  Using,
  None,
};

/// The word of a keyword (static text).
std::string_view keyword_as_str(Keyword k);
/// The keyword whose word is exactly `word`, if any.
std::optional<Keyword> keyword_from_word(std::string_view word);

/// Reserved words (ids 1-38): never binding identifiers.
inline bool is_reserved_keyword(Keyword k) {
  return static_cast<uint8_t>(k) >= 1 && static_cast<uint8_t>(k) <= 38;
}
/// Words reserved only in strict code (ids 39-45, `static` to `public`).
inline bool is_strict_reserved_keyword(Keyword k) {
  return static_cast<uint8_t>(k) >= 39 && static_cast<uint8_t>(k) <= 45;
}
/// Contextual words (ids 46-53, `as` to `using`): always usable as identifiers.
inline bool is_contextual_keyword(Keyword k) {
  return static_cast<uint8_t>(k) >= 46 && static_cast<uint8_t>(k) <= 53;
}

/// One lexer token. `text` holds the payload text: the decoded name (Identifier, PrivateName),
/// the cooked value (String and the template kinds), the digit text (BigInt) or the pattern
/// (RegExp); `text2` the flags (RegExp) or the raw text (template kinds). Texts live in the
/// parser's arena. `byte_start`/`byte_end` locate the token in the UTF-8 source.
struct Token {
  TokenKind kind = TokenKind::Eof;
  Keyword keyword = Keyword::None;
  bool newline_before = false;
  bool legacy_octal = false;
  /// An identifier written with `\u` escapes.
  bool escaped = false;
  Span span;
  /// A template piece holding a legacy octal escape, `\8` or `\9`, which only a tagged
  /// template accepts: from the piece's start to just past the first such escape (an end of
  /// 0 when the piece holds none).
  Span template_legacy_escape;
  uint32_t byte_start = 0;
  uint32_t byte_end = 0;
  double number = 0;
  std::string_view text;
  std::string_view text2;

  bool is(TokenKind k) const { return kind == k; }
  bool is(Keyword k) const { return kind == TokenKind::Keyword && keyword == k; }

  /// Kind equality with payloads: same variant and equal payloads (numbers by floating-point
  /// comparison, so 0 equals -0 and NaN equals nothing).
  bool same_kind(const Token& other) const;
};

}  // namespace fenk_js_engine
