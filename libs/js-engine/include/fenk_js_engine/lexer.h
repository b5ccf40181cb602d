#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/error.h"
#include "fenk_js_engine/token.h"

namespace fenk_js_engine {

/// Cuts JavaScript source into tokens, one per `next()`. Works on valid UTF-8 and tracks the
/// byte offset and the scalar-value index together, so every span counts Unicode scalar
/// values. A copy is an independent look-ahead cursor that shares the source text: it holds
/// two positions and the division rule's memory of the previous token.
class Lexer {
 public:
  Lexer() = default;
  /// `source` must be valid UTF-8 and outlive the lexer; decoded texts go to `arena`.
  Lexer(std::string_view source, ast::Arena* arena) : src_(source), arena_(arena) {}

  /// The next token, or the lexical error. At the end: `Eof` with the span (length, length).
  JsResult<Token> next();

  /// Reads the template piece after the `}` that closes a substitution (the lexer stands
  /// just after it): a `TemplateMiddle` or `TemplateTail` token.
  JsResult<Token> read_template_continuation();

  static JsError error(std::string message, uint32_t start, uint32_t end) {
    return JsError::syntax(std::move(message), Span{start, end});
  }

  /// Overrides the division rule for the next token: the parser knows whether the word
  /// just read served as an identifier (after which `/` divides) or as an operator.
  void set_regex_allowed(bool allowed) { regex_allowed_ = allowed; }

  /// Scalar index and byte offset of the next character.
  uint32_t position() const { return idx_; }
  uint32_t byte_position() const { return pos_; }
  std::string_view source() const { return src_; }

 private:
  char32_t peek_cp(uint32_t at, uint32_t* len) const;
  void skip_cp();
  bool at(char c, uint32_t ahead = 0) const {
    return pos_ + ahead < src_.size() && src_[pos_ + ahead] == c;
  }

  JsResult<Token> finish(Token& t, uint32_t start_idx, uint32_t start_byte, bool newline);
  JsResult<std::string_view> read_identifier_body(uint32_t start_idx, bool* escaped,
                                                  bool private_name);
  JsResult<Token> read_number(Token& t, uint32_t start_idx, uint32_t start_byte);
  JsResult<Token> read_string(Token& t, uint32_t start_idx, uint32_t start_byte);
  JsResult<void> read_escape(std::string& out, uint32_t literal_start);
  JsResult<uint32_t> read_unicode_escape(uint32_t literal_start);
  JsResult<char32_t> hex_digit(uint32_t literal_start);
  JsResult<Token> read_regex(Token& t, uint32_t start_idx, uint32_t start_byte);
  JsResult<Token> read_template_start(Token& t, uint32_t start_idx, uint32_t start_byte);
  JsResult<bool> read_template_chars(Token& t, uint32_t piece_idx, uint32_t piece_byte);
  std::string_view raw_slice(uint32_t from_byte, uint32_t to_byte);
  JsResult<Token> read_punctuator(Token& t, uint32_t start_idx, uint32_t start_byte);

  std::string_view src_;
  ast::Arena* arena_ = nullptr;
  uint32_t pos_ = 0;
  uint32_t idx_ = 0;
  /// Whether a `/` now starts a regular expression (from the previous token's kind).
  bool regex_allowed_ = true;
  bool legacy_octal_ = false;
};

/// Identifier characters above U+007F (ID_Start, ID_Continue); ASCII is tested directly by
/// the lexer.
bool is_id_start_cp(char32_t c);
bool is_id_continue_cp(char32_t c);

}  // namespace fenk_js_engine
