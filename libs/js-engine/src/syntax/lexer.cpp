/*
 * Turns JavaScript source text into tokens, one per call. Lexer::next skips white space and
 * comments, picks a reader from the first character, and finish stamps the result with its
 * position and flags. Two cursors move in step: pos_ counts bytes and idx_ counts code points, so
 * a step that moves one must move the other. After each token regex_allowed_ records whether a
 * following '/' may open a regular expression. Text without escapes is a view into the source, and
 * decoded text is copied into the arena. The code after a template substitution has to be resumed
 * through read_template_continuation, since next would read it as ordinary tokens.
 */
#include "fenk_js_engine/lexer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fenk_js_engine {

namespace {

// The values are separate bits, so one mask can test several classes at once, as ascii_id_part
// does with kIdStart | kDigit.
enum CharClass : uint8_t {
  kOther = 0,
  kIdStart = 1,  // $ _ A-Z a-z
  kDigit = 2,    // 0-9
  kSpace = 4,    // tab, VT, FF, space
  kNewline = 8,  // LF, CR
};

// Runs at compile time to fill kClass. Characters not named here, such as punctuation, stay
// kOther. The table has 128 entries, so a byte must be checked to be below 128 before it is used
// as an index.
constexpr std::array<uint8_t, 128> make_classes() {
  std::array<uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdStart;
  t['$'] = t['_'] = kIdStart;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t['\t'] = t['\v'] = t['\f'] = t[' '] = kSpace;
  t['\n'] = t['\r'] = kNewline;
  return t;
}
constexpr auto kClass = make_classes();

// The range test comes first because bytes of multi-byte UTF-8 sequences are 128 or more and would
// index past the table.
inline bool ascii_id_start(unsigned char c) { return c < 128 && (kClass[c] & kIdStart); }
inline bool ascii_id_part(unsigned char c) { return c < 128 && (kClass[c] & (kIdStart | kDigit)); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Gives -1 for a non-digit. Callers compare the result with their radix, so 'a' (10) is refused in
// an octal literal and accepted in a hexadecimal one.
inline int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// Strings and regex literals may not run across these four. They are tested on decoded code points
// because U+2028 and U+2029 take three bytes in UTF-8.
bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// White space above U+007F: U+00A0, U+FEFF and the rest of the White_Space property.
bool is_unicode_space(char32_t c) {
  return c == 0xA0 || c == 0xFEFF || c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool id_start(char32_t c) {
  return c < 128 ? ascii_id_start(static_cast<unsigned char>(c)) : is_id_start_cp(c);
}
// U+200C and U+200D, the zero-width non-joiner and joiner, may continue an identifier but not
// start one, so id_start has no such case.
bool id_part(char32_t c) {
  if (c < 128) return ascii_id_part(static_cast<unsigned char>(c));
  return c == 0x200C || c == 0x200D || is_id_continue_cp(c);
}

// Encodes one code point as one to four bytes. For example U+00E9 becomes 0xC3 0xA9: 0xE9 >> 6 is
// 3, and the low six bits are 0x29. Surrogates are not checked for here; the callers that decode
// escapes reject or replace them beforehand, so the output stays valid UTF-8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string quote_char(char32_t c) {
  switch (c) {
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    case '\t':
      return "'\\t'";
    case '\r':
      return "'\\r'";
    case '\n':
      return "'\\n'";
    case 0:
      return "'\\0'";
    default:
      break;
  }
  // Covers the controls without a short escape above, plus DEL and the range U+0080 to U+009F. The
  // doubled braces are fmt's way to print a literal brace.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return fmt::format("'\\u{{{:x}}}'", uint32_t(c));
  std::string s = "'";
  append_utf8(s, c);
  s += "'";
  return s;
}

// Whether the token kind ends an operand, so that a following '/' divides.
bool divides_after(const Token& t) {
  // The lexer has no grammar, so the last token alone decides. After `a`, `)` or `this` a slash is
  // division; after `=`, `(` or `return` it opens a regex. Only the keywords that stand for a
  // value count as operands. A new token kind that can end an expression has to be added here, or
  // a division after it is read as a regex.
  switch (t.kind) {
    case TokenKind::Identifier:
    case TokenKind::PrivateName:
    case TokenKind::Number:
    case TokenKind::BigInt:
    case TokenKind::String:
    case TokenKind::RegExp:
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateTail:
    case TokenKind::RBrace:
    case TokenKind::RParen:
    case TokenKind::RBracket:
    case TokenKind::PlusPlus:
    case TokenKind::MinusMinus:
      return true;
    case TokenKind::Keyword:
      return t.keyword == Keyword::False || t.keyword == Keyword::Null ||
             t.keyword == Keyword::Super || t.keyword == Keyword::This ||
             t.keyword == Keyword::True;
    default:
      return false;
  }
}

}  // namespace

// Decodes the code point at byte offset `at` without moving the cursors, and stores its byte
// length in *len. The offset must be inside the source and on the first byte of a character, as
// nothing is checked here. The lead byte gives the length: below 0xE0 two bytes, below 0xF0 three,
// otherwise four. So E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
char32_t Lexer::peek_cp(uint32_t at, uint32_t* len) const {
  auto b0 = static_cast<unsigned char>(src_[at]);
  if (b0 < 0x80) {
    *len = 1;
    return b0;
  }
  // The source was validated as UTF-8 before lexing.
  auto b = [&](uint32_t i) { return static_cast<unsigned char>(src_[at + i]) & 0x3Fu; };
  if (b0 < 0xE0) {
    *len = 2;
    return (char32_t(b0 & 0x1F) << 6) | b(1);
  }
  if (b0 < 0xF0) {
    *len = 3;
    return (char32_t(b0 & 0x0F) << 12) | (char32_t(b(1)) << 6) | b(2);
  }
  *len = 4;
  return (char32_t(b0 & 0x07) << 18) | (char32_t(b(1)) << 12) | (char32_t(b(2)) << 6) | b(3);
}

// Steps over one character of any width: pos_ moves by its byte length and idx_ by one. The caller
// must make sure that pos_ is not at the end.
void Lexer::skip_cp() {
  uint32_t len;
  peek_cp(pos_, &len);
  pos_ += len;
  ++idx_;
}

// Reads the next token, or Eof once the source is used up; further calls at the end give Eof
// again. The order of the tests below matters: comments are consumed before '/' can be taken for a
// regex or an operator, and numbers are tried before punctuators so that `.5` is not read as a
// dot.
JsResult<Token> Lexer::next() {
  bool newline = false;
  const uint32_t n = static_cast<uint32_t>(src_.size());
  // Skipping white space and comments.
  while (pos_ < n) {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c < 128) {
      uint8_t cls = kClass[c];
      if (cls & kSpace) {
        ++pos_;
        ++idx_;
        continue;
      }
      if (cls & kNewline) {
        ++pos_;
        ++idx_;
        newline = true;
        continue;
      }
      if (c == '/' && pos_ + 1 < n) {
        char d = src_[pos_ + 1];
        if (d == '/') {
          pos_ += 2;
          idx_ += 2;
          while (pos_ < n) {
            auto e = static_cast<unsigned char>(src_[pos_]);
            // The line terminator is left in place, so the outer loop consumes it and sets the
            // newline flag for the next token.
            if (e == '\n' || e == '\r') break;
            if (e < 128) {
              ++pos_;
              ++idx_;
              continue;
            }
            uint32_t len;
            char32_t cp = peek_cp(pos_, &len);
            if (cp == 0x2028 || cp == 0x2029) break;
            pos_ += len;
            ++idx_;
          }
          continue;
        }
        if (d == '*') {
          uint32_t start = idx_;
          pos_ += 2;
          idx_ += 2;
          bool closed = false;
          while (pos_ < n) {
            auto e = static_cast<unsigned char>(src_[pos_]);
            if (e == '*' && pos_ + 1 < n && src_[pos_ + 1] == '/') {
              pos_ += 2;
              idx_ += 2;
              closed = true;
              break;
            }
            if (e < 128) {
              // A block comment that spans lines counts as a line break before the next token,
              // which JavaScript's automatic semicolon insertion depends on.
              if (e == '\n' || e == '\r') newline = true;
              ++pos_;
              ++idx_;
              continue;
            }
            uint32_t len;
            char32_t cp = peek_cp(pos_, &len);
            if (cp == 0x2028 || cp == 0x2029) newline = true;
            pos_ += len;
            ++idx_;
          }
          if (!closed) return std::unexpected(error("unterminated block comment", start, idx_));
          continue;
        }
      }
      // Reached by an ASCII character that starts a token, including a '/' that opens no comment.
      break;
    }
    uint32_t len;
    char32_t cp = peek_cp(pos_, &len);
    if (cp == 0x2028 || cp == 0x2029) {
      pos_ += len;
      ++idx_;
      newline = true;
      continue;
    }
    if (is_unicode_space(cp)) {
      pos_ += len;
      ++idx_;
      continue;
    }
    break;
  }

  // read_number and read_escape only ever set this flag, so it has to be cleared before each token
  // or it would leak into the following ones.
  legacy_octal_ = false;
  Token t;
  const uint32_t start_idx = idx_;
  const uint32_t start_byte = pos_;
  t.newline_before = newline;
  // Eof does not pass through finish, so its span and byte range are set here. The span is empty
  // and sits at the end of the source.
  if (pos_ >= n) {
    t.kind = TokenKind::Eof;
    t.span = Span{idx_, idx_};
    t.byte_start = t.byte_end = pos_;
    return t;
  }
  auto c = static_cast<unsigned char>(src_[pos_]);
  if (ascii_id_start(c) || (c == '\\' && at('u', 1))) {
    bool escaped = false;
    auto name = TRY(read_identifier_body(start_idx, &escaped, false));
    t.escaped = escaped;
    if (!escaped) {
      if (auto kw = keyword_from_word(name)) {
        t.kind = TokenKind::Keyword;
        t.keyword = *kw;
        return finish(t, start_idx, start_byte, newline);
      }
    }
    t.kind = TokenKind::Identifier;
    t.text = name;
    return finish(t, start_idx, start_byte, newline);
  }
  if (c >= 128) {
    uint32_t len;
    char32_t cp = peek_cp(pos_, &len);
    if (is_id_start_cp(cp)) {
      bool escaped = false;
      auto name = TRY(read_identifier_body(start_idx, &escaped, false));
      t.escaped = escaped;
      t.kind = TokenKind::Identifier;
      t.text = name;
      return finish(t, start_idx, start_byte, newline);
    }
    // The character is consumed before the error is returned, so the cursors stand after it and
    // not on it.
    pos_ += len;
    ++idx_;
    return std::unexpected(
        error("unexpected character " + quote_char(cp), start_idx, start_idx + 1));
  }
  // A dot starts a number only when a digit follows, which leaves `.` and `...` to
  // read_punctuator.
  if (is_digit(static_cast<char>(c)) || (c == '.' && pos_ + 1 < n && is_digit(src_[pos_ + 1]))) {
    TRY(read_number(t, start_idx, start_byte));
    return finish(t, start_idx, start_byte, newline);
  }
  if (c == '"' || c == '\'') {
    TRY(read_string(t, start_idx, start_byte));
    return finish(t, start_idx, start_byte, newline);
  }
  if (c == '#') {
    ++pos_;
    ++idx_;
    bool starts = false;
    if (pos_ < n) {
      uint32_t len;
      char32_t cp = peek_cp(pos_, &len);
      // The character after '#' is tested up front because read_identifier_body has no error for
      // an empty name; it would just return an empty view.
      starts = id_start(cp) || (cp == '\\' && at('u', 1));
    }
    if (!starts) {
      return std::unexpected(error("expected identifier after '#'", start_idx, start_idx + 1));
    }
    bool escaped = false;
    // The body is read from after the '#', so the token text is the bare name while the span,
    // taken from start_idx, still includes the '#'.
    auto name = TRY(read_identifier_body(idx_, &escaped, true));
    t.kind = TokenKind::PrivateName;
    t.text = name;
    return finish(t, start_idx, start_byte, newline);
  }
  // When a regex is not allowed here, the slash goes on to read_punctuator and becomes `/` or
  // `/=`.
  if (c == '/' && regex_allowed_) {
    TRY(read_regex(t, start_idx, start_byte));
    return finish(t, start_idx, start_byte, newline);
  }
  if (c == '`') {
    TRY(read_template_start(t, start_idx, start_byte));
    return finish(t, start_idx, start_byte, newline);
  }
  TRY(read_punctuator(t, start_idx, start_byte));
  return finish(t, start_idx, start_byte, newline);
}

// Closes a token after its reader has moved the cursors past it: the span holds code point indexes
// and byte_start and byte_end hold byte offsets, both with an exclusive end. The regex decision is
// made here, so a path that returns a token without calling finish must set regex_allowed_ itself,
// as read_template_continuation does.
JsResult<Token> Lexer::finish(Token& t, uint32_t start_idx, uint32_t start_byte, bool newline) {
  t.span = Span{start_idx, idx_};
  t.byte_start = start_byte;
  t.byte_end = pos_;
  t.newline_before = newline;
  t.legacy_octal = legacy_octal_;
  regex_allowed_ = !divides_after(t);
  return t;
}

// Reads the longest identifier at the cursor. While no escape has been seen nothing is copied and
// the result is a slice of the source; the first escape copies the prefix into `decoded`, and from
// then on each character is appended there. *escaped selects between these two modes, so the
// caller must pass it in as false.
JsResult<std::string_view> Lexer::read_identifier_body(uint32_t start_idx, bool* escaped,
                                                       bool private_name) {
  (void)private_name;
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const uint32_t name_byte = pos_;
  std::string decoded;
  bool first = true;
  while (pos_ < n) {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c < 128 && c != '\\') {
      if (first ? ascii_id_start(c) : ascii_id_part(c)) {
        if (*escaped) decoded.push_back(static_cast<char>(c));
        ++pos_;
        ++idx_;
        first = false;
        continue;
      }
      break;
    }
    if (c == '\\') {
      if (!at('u', 1)) break;
      uint32_t esc_idx = idx_;
      uint32_t esc_byte = pos_;
      pos_ += 2;
      idx_ += 2;
      auto value = read_unicode_escape(esc_idx);
      if (!value) {
        auto* s = value.error().as_syntax();
        return std::unexpected(error(s->message, esc_idx, s->span.end));
      }
      if (*value >= 0xD800 && *value <= 0xDFFF) {
        return std::unexpected(error("invalid unicode escape in identifier", esc_idx, idx_));
      }
      char32_t cp = *value;
      if (!(first ? id_start(cp) : id_part(cp))) {
        return std::unexpected(error("invalid identifier escape sequence", esc_idx, idx_));
      }
      if (!*escaped) {
        // Copies what was read before this escape, using esc_byte because pos_ is already past it.
        // This happens once, on the first escape.
        decoded.assign(src_.data() + name_byte, esc_byte - name_byte);
        *escaped = true;
      }
      append_utf8(decoded, cp);
      first = false;
      continue;
    }
    uint32_t len;
    char32_t cp = peek_cp(pos_, &len);
    if (!(first ? is_id_start_cp(cp) : (cp == 0x200C || cp == 0x200D || is_id_continue_cp(cp)))) {
      break;
    }
    if (*escaped) decoded.append(src_.data() + pos_, len);
    pos_ += len;
    ++idx_;
    first = false;
  }
  (void)start_idx;
  if (*escaped) return arena_->copy_text(decoded);
  return src_.substr(name_byte, pos_ - name_byte);
}

// Handles three shapes in turn: prefixed literals (0b, 0o, 0x), legacy literals with a leading
// zero, and plain decimals. Number tokens carry a double in `number`, while BigInt tokens carry
// their digits in `text` because they may not fit one. The cursor must be on a digit, or on a dot
// with a digit after it.
JsResult<Token> Lexer::read_number(Token& t, uint32_t start_idx, uint32_t start_byte) {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  // A number may not run straight into a name, so `3in` is an error. It also catches misplaced
  // separators: in `1__2` the digit run stops at the first underscore, which is itself an
  // identifier start.
  auto ident_start_here = [&]() -> bool {
    if (pos_ >= n) return false;
    uint32_t len;
    char32_t cp = peek_cp(pos_, &len);
    return id_start(cp);
  };
  auto ident_error = [&]() -> JsError {
    return error("identifier directly after number", start_idx, idx_ + 1);
  };
  char c0 = src_[pos_];
  if (c0 == '0' && pos_ + 1 < n) {
    char p = src_[pos_ + 1];
    int radix = 0;
    if (p == 'b' || p == 'B') radix = 2;
    if (p == 'o' || p == 'O') radix = 8;
    if (p == 'x' || p == 'X') radix = 16;
    if (radix) {
      pos_ += 2;
      idx_ += 2;
      std::string digits;
      // hex_value returns -1 for a non-digit, so both bounds are needed. Since 'n' is not a hex
      // digit, the BigInt suffix always ends the run.
      auto digit_ok = [&](char c) {
        int v = hex_value(static_cast<unsigned char>(c));
        return v >= 0 && v < radix;
      };
      while (pos_ < n) {
        char c = src_[pos_];
        if (digit_ok(c)) {
          digits.push_back(c);
          ++pos_;
          ++idx_;
        } else if (c == '_' && !digits.empty() && digit_ok(src_[pos_ - 1]) && pos_ + 1 < n &&
                   digit_ok(src_[pos_ + 1])) {
          ++pos_;
          ++idx_;
        } else {
          break;
        }
      }
      if (digits.empty()) {
        return std::unexpected(
            error("missing digits in numeric literal", start_idx, start_idx + 2));
      }
      if (pos_ < n && src_[pos_] == 'n') {
        ++pos_;
        ++idx_;
        if (ident_start_here()) return std::unexpected(ident_error());
        // The prefix is rebuilt in lower case, so `0XFFn` and `0xFFn` both give the text "0xFF",
        // without separators or the suffix.
        std::string text = radix == 2 ? "0b" : radix == 8 ? "0o" : "0x";
        text += digits;
        t.kind = TokenKind::BigInt;
        t.text = arena_->copy_text(text);
        return t;
      }
      if (ident_start_here()) return std::unexpected(ident_error());
      unsigned __int128 v = 0;
      const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
      for (char c : digits) {
        auto d = static_cast<unsigned>(hex_value(static_cast<unsigned char>(c)));
        // The limit is tested before multiplying, because unsigned arithmetic would wrap without
        // notice. v * radix + d fits exactly when v is at most (max - d) / radix, rounded down.
        if (v > (max - d) / static_cast<unsigned>(radix)) {
          return std::unexpected(error("invalid numeric literal", start_idx, idx_));
        }
        v = v * static_cast<unsigned>(radix) + d;
      }
      t.kind = TokenKind::Number;
      t.number = static_cast<double>(v);
      return t;
    }
    if (is_digit(p)) {
      // Legacy form: a leading zero followed by digits.
      legacy_octal_ = true;
      ++pos_;
      ++idx_;
      // Starts after the first zero, which adds nothing to the value.
      uint32_t digits_start = pos_;
      bool octal = true;
      while (pos_ < n && is_digit(src_[pos_])) {
        // A single 8 or 9 makes the whole literal decimal: `017` is 15 but `018` is 18. The kind
        // is known only once all digits have been seen.
        if (src_[pos_] >= '8') octal = false;
        ++pos_;
        ++idx_;
      }
      if (octal) {
        bool bad = false;
        // `01.a` reads a property of 1; `01.5` then fails as two numbers in a row.
        if (pos_ < n && (src_[pos_] == 'e' || src_[pos_] == 'E')) bad = true;
        if (ident_start_here()) bad = true;
        // The 128-bit accumulator leaves room for one more step past 64 bits, so the range test
        // can follow the multiplication. The loop stops as soon as `bad` is set.
        unsigned __int128 v = 0;
        for (uint32_t i = digits_start; i < pos_ && !bad; ++i) {
          v = v * 8 + static_cast<unsigned>(src_[i] - '0');
          if (v > 0xFFFFFFFFFFFFFFFFull) bad = true;
        }
        if (bad) return std::unexpected(error("invalid octal literal", start_idx, idx_));
        t.kind = TokenKind::Number;
        t.number = static_cast<double>(static_cast<uint64_t>(v));
        return t;
      }
      // A decimal literal with a leading zero: fraction and exponent may follow.
      pos_ = start_byte;
      // Both cursors go back to the start of the literal, so that its digits can be collected
      // again as decimal ones.
      idx_ = start_idx;
      std::string buf;
      // Separators are not accepted in this integer part: `08_1` stops at the underscore and is
      // refused by the identifier check below.
      while (pos_ < n && is_digit(src_[pos_])) {
        buf.push_back(src_[pos_]);
        ++pos_;
        ++idx_;
      }
      auto read_run = [&](std::string& out) {
        while (pos_ < n) {
          char c = src_[pos_];
          if (is_digit(c)) {
            out.push_back(c);
            ++pos_;
            ++idx_;
          } else if (c == '_' && pos_ > 0 && is_digit(src_[pos_ - 1]) && pos_ + 1 < n &&
                     is_digit(src_[pos_ + 1])) {
            ++pos_;
            ++idx_;
          } else {
            break;
          }
        }
      };
      if (pos_ < n && src_[pos_] == '.') {
        buf.push_back('.');
        ++pos_;
        ++idx_;
        read_run(buf);
      }
      if (pos_ < n && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        buf.push_back('e');
        ++pos_;
        ++idx_;
        if (pos_ < n && (src_[pos_] == '+' || src_[pos_] == '-')) {
          buf.push_back(src_[pos_]);
          ++pos_;
          ++idx_;
        }
        // Comparing the length before and after shows whether any exponent digit was read, so
        // `09e+` fails here.
        size_t before = buf.size();
        read_run(buf);
        if (buf.size() == before) {
          return std::unexpected(error("missing exponent digits", start_idx, idx_));
        }
      }
      if (ident_start_here()) return std::unexpected(ident_error());
      t.kind = TokenKind::Number;
      {
        double value = 0;
        auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
        // from_chars gives the same error for values too large and too small and leaves `value`
        // unchanged, so the result has to be chosen here.
        if (ec == std::errc::result_out_of_range) {
          value = std::numeric_limits<double>::infinity();
          // Decide between overflow and underflow from the decimal magnitude.
          long exp = 0;
          size_t epos = buf.find('e');
          if (epos != std::string::npos) exp = std::strtol(buf.c_str() + epos + 1, nullptr, 10);
          // A huge exponent saturates; clamped, the magnitude below cannot wrap around.
          exp = std::clamp(exp, -1000000000L, 1000000000L);
          std::string mant = buf.substr(0, epos);
          size_t dot = mant.find('.');
          std::string ip = mant.substr(0, dot);
          std::string fp = dot == std::string::npos ? "" : mant.substr(dot + 1);
          size_t nz = ip.find_first_not_of('0');
          long mag;
          if (nz != std::string::npos) {
            // The magnitude is roughly the position of the first significant digit relative to the
            // decimal point. `09e400` has one such digit, so it is 1 + 400 = 401 and the value
            // stays infinite.
            mag = static_cast<long>(ip.size() - nz) + exp;
          } else {
            size_t fz = fp.find_first_not_of('0');
            mag = fz == std::string::npos ? -100000 : exp - static_cast<long>(fz);
          }
          if (mag <= 0) value = 0;
        } else if (ec != std::errc() || ptr != buf.data() + buf.size()) {
          return std::unexpected(error("invalid numeric literal", start_idx, idx_));
        }
        t.number = value;
      }
      return t;
    }
  }
  // Decimal form.
  std::string buf;
  // Collects digits and drops separators that stand between two digits. The look-behind refuses
  // one directly after a dot or an `e`, as in `1._5`, where the underscore then triggers the
  // identifier error.
  auto read_run = [&](std::string& out) {
    while (pos_ < n) {
      char c = src_[pos_];
      if (is_digit(c)) {
        out.push_back(c);
        ++pos_;
        ++idx_;
      } else if (c == '_' && pos_ > 0 && is_digit(src_[pos_ - 1]) && pos_ + 1 < n &&
                 is_digit(src_[pos_ + 1])) {
        ++pos_;
        ++idx_;
      } else {
        break;
      }
    }
  };
  // This run is empty for a literal such as `.5`; the dot and the fraction are then added by the
  // next step.
  read_run(buf);
  bool fraction = false;
  bool exponent = false;
  if (pos_ < n && src_[pos_] == '.') {
    fraction = true;
    buf.push_back('.');
    ++pos_;
    ++idx_;
    read_run(buf);
  }
  if (pos_ < n && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
    exponent = true;
    buf.push_back('e');
    ++pos_;
    ++idx_;
    if (pos_ < n && (src_[pos_] == '+' || src_[pos_] == '-')) {
      buf.push_back(src_[pos_]);
      ++pos_;
      ++idx_;
    }
    size_t before = buf.size();
    read_run(buf);
    if (buf.size() == before) {
      return std::unexpected(error("missing exponent digits", start_idx, idx_));
    }
  }
  if (pos_ < n && src_[pos_] == 'n') {
    // A BigInt is an integer, so `1.5n` and `1e3n` are refused. For `1_000n` the stored text is
    // "1000".
    if (fraction || exponent) {
      return std::unexpected(error("invalid BigInt literal", start_idx, idx_));
    }
    ++pos_;
    ++idx_;
    if (ident_start_here()) return std::unexpected(ident_error());
    t.kind = TokenKind::BigInt;
    t.text = arena_->copy_text(buf);
    return t;
  }
  if (ident_start_here()) return std::unexpected(ident_error());
  t.kind = TokenKind::Number;
  {
    // buf holds no separators, so from_chars must consume all of it; a shorter match is reported
    // as an invalid literal.
    double value = 0;
    auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    // Out of range means either overflow or underflow. `1e400` has magnitude 1 + 400 = 401 and
    // becomes infinity. `0.001e-400` has two zeros before its first significant fraction digit, so
    // it is -400 - 2 = -402 and becomes 0.
    if (ec == std::errc::result_out_of_range) {
      long exp = 0;
      size_t epos = buf.find('e');
      if (epos != std::string::npos) exp = std::strtol(buf.c_str() + epos + 1, nullptr, 10);
      // A huge exponent saturates; clamped, the magnitude below cannot wrap around.
      exp = std::clamp(exp, -1000000000L, 1000000000L);
      std::string mant = buf.substr(0, epos);
      size_t dot = mant.find('.');
      std::string ip = mant.substr(0, dot);
      std::string fp = dot == std::string::npos ? "" : mant.substr(dot + 1);
      size_t nz = ip.find_first_not_of('0');
      long mag;
      if (nz != std::string::npos) {
        mag = static_cast<long>(ip.size() - nz) + exp;
      } else {
        size_t fz = fp.find_first_not_of('0');
        mag = fz == std::string::npos ? -100000 : exp - static_cast<long>(fz);
      }
      value = mag <= 0 ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != buf.data() + buf.size()) {
      return std::unexpected(error("invalid numeric literal", start_idx, idx_));
    }
    t.number = value;
  }
  return t;
}

JsResult<char32_t> Lexer::hex_digit(uint32_t literal_start) {
  if (pos_ >= src_.size()) {
    return std::unexpected(error("unterminated hex escape", literal_start, idx_));
  }
  uint32_t len;
  char32_t c = peek_cp(pos_, &len);
  int v = hex_value(c);
  pos_ += len;
  ++idx_;
  if (v < 0) return std::unexpected(error("invalid hex digit", literal_start, idx_));
  return static_cast<char32_t>(v);
}

// Returns the number as written, surrogates included; the callers decide what to do with those.
// Accepts `{...}` with one or more digits, or else exactly four digits.
JsResult<uint32_t> Lexer::read_unicode_escape(uint32_t literal_start) {
  // Entered after "\u".
  const uint32_t n = static_cast<uint32_t>(src_.size());
  if (pos_ < n && src_[pos_] == '{') {
    ++pos_;
    ++idx_;
    uint32_t value = 0;
    bool any = false;
    while (true) {
      if (pos_ >= n) return std::unexpected(error("invalid unicode escape", literal_start, idx_));
      uint32_t len;
      char32_t c = peek_cp(pos_, &len);
      if (c == '}') {
        if (!any) {
          ++pos_;
          ++idx_;
          return std::unexpected(error("invalid unicode escape", literal_start, idx_));
        }
        ++pos_;
        ++idx_;
        return value;
      }
      int v = hex_value(c);
      pos_ += len;
      ++idx_;
      if (v < 0) return std::unexpected(error("invalid unicode escape", literal_start, idx_));
      value = value * 16 + static_cast<uint32_t>(v);
      any = true;
      // Testing after every digit bounds the length by value and not by digit count, so leading
      // zeros are fine. It also keeps the arithmetic in range: 0x10FFFF * 16 + 15 still fits 32
      // bits.
      if (value > 0x10FFFF) {
        return std::unexpected(error("unicode escape out of range", literal_start, idx_));
      }
    }
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value * 16 + TRY(hex_digit(literal_start));
  return value;
}

// Decodes one escape and appends its UTF-8 to `out`; strings and templates share it. literal_start
// is used only for error spans. Legacy forms are accepted here and noted in legacy_octal_, which
// leaves the decision about them to the consumer of the token.
JsResult<void> Lexer::read_escape(std::string& out, uint32_t literal_start) {
  // Entered on the backslash.
  const uint32_t n = static_cast<uint32_t>(src_.size());
  ++pos_;
  ++idx_;
  if (pos_ >= n) return std::unexpected(error("unterminated escape", literal_start, idx_));
  uint32_t len;
  char32_t c = peek_cp(pos_, &len);
  pos_ += len;
  ++idx_;
  switch (c) {
    case 'b':
      out.push_back('\b');
      return {};
    case 'f':
      out.push_back('\f');
      return {};
    case 'n':
      out.push_back('\n');
      return {};
    case 'r':
      out.push_back('\r');
      return {};
    case 't':
      out.push_back('\t');
      return {};
    case 'v':
      out.push_back('\v');
      return {};
    case '\r':
      // CR LF is one line break, so both characters belong to this line continuation. A
      // continuation adds nothing to the text.
      if (pos_ < n && src_[pos_] == '\n') {
        ++pos_;
        ++idx_;
      }
      return {};
    case '\n':
    case 0x2028:
    case 0x2029:
      return {};
    case '8':
    case '9':
      legacy_octal_ = true;
      out.push_back(static_cast<char>(c));
      return {};
    case 'x': {
      char32_t hi = TRY(hex_digit(literal_start));
      char32_t lo = TRY(hex_digit(literal_start));
      append_utf8(out, hi * 16 + lo);
      return {};
    }
    case 'u': {
      uint32_t v = TRY(read_unicode_escape(literal_start));
      if (v >= 0xD800 && v <= 0xDBFF) {
        // A high surrogate joins a directly following low-surrogate escape.
        if (at('\\') && at('u', 1)) {
          uint32_t save_pos = pos_, save_idx = idx_;
          pos_ += 2;
          idx_ += 2;
          auto low = read_unicode_escape(literal_start);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((v - 0xD800) << 10) + (*low - 0xDC00));
            return {};
          }
          // What follows is not a low surrogate, or is malformed. Going back lets the caller's
          // loop read that escape again by itself, and report its error if it has one.
          pos_ = save_pos;
          idx_ = save_idx;
        }
        // A lone surrogate has no UTF-8 encoding, so the replacement character U+FFFD takes its
        // place.
        append_utf8(out, 0xFFFD);
        return {};
      }
      if (v >= 0xDC00 && v <= 0xDFFF) {
        append_utf8(out, 0xFFFD);
        return {};
      }
      append_utf8(out, v);
      return {};
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    // `\0` is the NUL character only when no digit follows. `\08` goes on as a legacy escape: it
    // yields NUL and leaves the 8 as plain text.
    if (c == '0' && !(pos_ < n && is_digit(src_[pos_]))) {
      out.push_back('\0');
      return {};
    }
    legacy_octal_ = true;
    uint32_t value = c - '0';
    // Limits the value to 255. `\377` takes three digits, while `\400` takes two, giving U+0020
    // followed by the character 0.
    int more = c <= '3' ? 2 : 1;
    while (more-- > 0 && pos_ < n && src_[pos_] >= '0' && src_[pos_] <= '7') {
      value = value * 8 + static_cast<uint32_t>(src_[pos_] - '0');
      ++pos_;
      ++idx_;
    }
    append_utf8(out, value);
    return {};
  }
  // Any other escaped character stands for itself, which covers quotes, the backslash and the
  // backquote.
  append_utf8(out, c);
  return {};
}

// Reads a string in one of two ways. Without a backslash the text is a slice of the source; at the
// first backslash the prefix is copied and the second loop decodes the rest into the arena. The
// token text leaves out the quotes.
JsResult<Token> Lexer::read_string(Token& t, uint32_t start_idx, uint32_t start_byte) {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char quote = src_[pos_];
  ++pos_;
  ++idx_;
  const uint32_t body = pos_;
  // Fast path: no escapes.
  while (pos_ < n) {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c == static_cast<unsigned char>(quote)) {
      t.kind = TokenKind::String;
      t.text = src_.substr(body, pos_ - body);
      ++pos_;
      ++idx_;
      return t;
    }
    if (c == '\\') break;
    if (c == '\n' || c == '\r') {
      ++pos_;
      ++idx_;
      return std::unexpected(error("unterminated string literal", start_idx, idx_));
    }
    if (c < 128) {
      ++pos_;
      ++idx_;
      continue;
    }
    uint32_t len;
    char32_t cp = peek_cp(pos_, &len);
    pos_ += len;
    ++idx_;
    if (cp == 0x2028 || cp == 0x2029) {
      return std::unexpected(error("unterminated string literal", start_idx, idx_));
    }
  }
  if (pos_ >= n) return std::unexpected(error("unterminated string literal", start_idx, idx_));
  // The first loop stopped on a backslash, so the text before it can be taken over as it stands.
  std::string out(src_.data() + body, pos_ - body);
  while (pos_ < n) {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c == static_cast<unsigned char>(quote)) {
      ++pos_;
      ++idx_;
      t.kind = TokenKind::String;
      t.text = arena_->copy_text(out);
      return t;
    }
    if (c == '\\') {
      TRY(read_escape(out, start_idx));
      continue;
    }
    uint32_t len;
    char32_t cp = peek_cp(pos_, &len);
    if (is_line_terminator(cp)) {
      pos_ += len;
      ++idx_;
      return std::unexpected(error("unterminated string literal", start_idx, idx_));
    }
    out.append(src_.data() + pos_, len);
    pos_ += len;
    ++idx_;
  }
  (void)start_byte;
  return std::unexpected(error("unterminated string literal", start_idx, idx_));
}

// Finds the end of a regex literal without parsing the pattern. For `/[/]/g` the text is `[/]` and
// text2 is `g`.
JsResult<Token> Lexer::read_regex(Token& t, uint32_t start_idx, uint32_t start_byte) {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  ++pos_;
  ++idx_;
  const uint32_t body = pos_;
  bool in_class = false;
  while (true) {
    if (pos_ >= n) return std::unexpected(error("unterminated regex literal", start_idx, idx_));
    uint32_t len;
    char32_t c = peek_cp(pos_, &len);
    if (is_line_terminator(c)) {
      pos_ += len;
      ++idx_;
      return std::unexpected(error("unterminated regex literal", start_idx, idx_));
    }
    if (c == '\\') {
      // The backslash and the character after it are skipped as a pair, so an escaped '/', '[' or
      // ']' neither ends the literal nor changes in_class.
      ++pos_;
      ++idx_;
      if (pos_ >= n) return std::unexpected(error("unterminated regex literal", start_idx, idx_));
      char32_t d = peek_cp(pos_, &len);
      pos_ += len;
      ++idx_;
      if (is_line_terminator(d)) {
        return std::unexpected(error("unterminated regex literal", start_idx, idx_));
      }
      continue;
    }
    // Inside a character class a '/' is an ordinary character, so the literal ends only at a slash
    // outside one.
    if (c == '[') in_class = true;
    if (c == ']') in_class = false;
    if (c == '/' && !in_class) break;
    pos_ += len;
    ++idx_;
  }
  t.text = src_.substr(body, pos_ - body);
  ++pos_;
  ++idx_;
  const uint32_t flags = pos_;
  // Takes every identifier character as a flag. Whether the flags are known or repeated is not
  // checked here.
  while (pos_ < n) {
    uint32_t len;
    char32_t c = peek_cp(pos_, &len);
    if (c == '\\' || !id_part(c)) break;
    pos_ += len;
    ++idx_;
  }
  t.text2 = src_.substr(flags, pos_ - flags);
  t.kind = TokenKind::RegExp;
  (void)start_byte;
  return t;
}

// Gives the raw text of a template piece: escapes stay as written, but CR LF and a lone CR both
// become LF, as JavaScript requires. Without a CR the source slice is returned and nothing is
// copied.
std::string_view Lexer::raw_slice(uint32_t from_byte, uint32_t to_byte) {
  std::string_view s = src_.substr(from_byte, to_byte - from_byte);
  if (s.find('\r') == std::string_view::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return arena_->copy_text(out);
}

// Reads one template piece up to and past its closing backquote or `${`, and returns true for
// `${`. t.text receives the cooked text and t.text2 the raw text, neither with the delimiter. The
// cursor must stand on the first character of the piece. A '$' without a brace after it is
// ordinary text.
JsResult<bool> Lexer::read_template_chars(Token& t, uint32_t piece_idx, uint32_t piece_byte) {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  std::string cooked;
  bool plain = true;  // cooked equals the source slice so far
  while (true) {
    if (pos_ >= n) {
      return std::unexpected(error("unterminated template literal", piece_idx, idx_));
    }
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c == '`' || (c == '$' && at('{', 1))) {
      uint32_t end_byte = pos_;
      bool subst = c == '$';
      pos_ += subst ? 2 : 1;
      idx_ += subst ? 2 : 1;
      t.text = plain ? src_.substr(piece_byte, end_byte - piece_byte) : arena_->copy_text(cooked);
      t.text2 = raw_slice(piece_byte, end_byte);
      return subst;
    }
    if (c == '\\') {
      if (plain) {
        // From the first escape or CR the cooked text differs from the source, so the part read so
        // far is copied and later characters are appended.
        cooked.assign(src_.data() + piece_byte, pos_ - piece_byte);
        plain = false;
      }
      auto r = read_escape(cooked, piece_idx);
      if (!r) return std::unexpected(std::move(r).error());
      // Only a tagged template has legacy octal escapes, `\8`, `\9` or `\0` before a digit
      // (cooked as in strings); the parser refuses them in any other.
      if (legacy_octal_ && t.template_legacy_escape.end == 0) {
        t.template_legacy_escape = Span{piece_idx, idx_};
      }
      continue;
    }
    if (c == '\r') {
      if (plain) {
        cooked.assign(src_.data() + piece_byte, pos_ - piece_byte);
        plain = false;
      }
      // Line breaks are normalised in the cooked text as well, and the LF of a CR LF pair is
      // skipped so that it does not count twice.
      cooked.push_back('\n');
      ++pos_;
      ++idx_;
      if (at('\n')) {
        ++pos_;
        ++idx_;
      }
      continue;
    }
    uint32_t len = 1;
    if (c >= 128) peek_cp(pos_, &len);
    if (!plain) cooked.append(src_.data() + pos_, len);
    pos_ += len;
    ++idx_;
  }
}

// Steps over the backquote and reads the first piece. With `${` the token is a head and an
// expression follows; otherwise the template is already complete.
JsResult<Token> Lexer::read_template_start(Token& t, uint32_t start_idx, uint32_t start_byte) {
  ++pos_;
  ++idx_;
  bool subst = TRY(read_template_chars(t, idx_, pos_));
  t.kind = subst ? TokenKind::TemplateHead : TokenKind::NoSubstitutionTemplate;
  (void)start_idx;
  (void)start_byte;
  return t;
}

// Resumes a template after a substitution. It must be called when the cursor is just past the
// closing `}`, before next reads anything further, because white space and comment marks there are
// template text. The span begins after that brace. A middle piece is followed by an expression, so
// a regex may come next; a tail ends an operand, so a slash then divides.
JsResult<Token> Lexer::read_template_continuation() {
  legacy_octal_ = false;
  Token t;
  const uint32_t start_idx = idx_;
  const uint32_t start_byte = pos_;
  bool subst = TRY(read_template_chars(t, idx_, pos_));
  t.kind = subst ? TokenKind::TemplateMiddle : TokenKind::TemplateTail;
  t.span = Span{start_idx, idx_};
  t.byte_start = start_byte;
  t.byte_end = pos_;
  t.newline_before = false;
  t.legacy_octal = false;
  regex_allowed_ = !divides_after(t);
  return t;
}

// Picks the longest operator at the cursor by testing longer forms inside shorter ones, so `>>>=`
// is one token and not four. Inputs that other readers claim, such as a dot before a digit, have
// already been taken by next.
JsResult<Token> Lexer::read_punctuator(Token& t, uint32_t start_idx, uint32_t start_byte) {
  const char c = src_[pos_];
  // One length serves both cursors because punctuators are pure ASCII. It has to equal the
  // spelling of the token, or the two cursors drift from the text.
  auto take = [&](TokenKind k, uint32_t len) {
    t.kind = k;
    pos_ += len;
    idx_ += len;
  };
  auto is = [&](uint32_t ahead, char ch) { return at(ch, ahead); };
  switch (c) {
    case '{':
      take(TokenKind::LBrace, 1);
      break;
    case '}':
      take(TokenKind::RBrace, 1);
      break;
    case '(':
      take(TokenKind::LParen, 1);
      break;
    case ')':
      take(TokenKind::RParen, 1);
      break;
    case '[':
      take(TokenKind::LBracket, 1);
      break;
    case ']':
      take(TokenKind::RBracket, 1);
      break;
    case ';':
      take(TokenKind::Semicolon, 1);
      break;
    case ',':
      take(TokenKind::Comma, 1);
      break;
    case ':':
      take(TokenKind::Colon, 1);
      break;
    case '~':
      take(TokenKind::Tilde, 1);
      break;
    case '.':
      // Both following dots are needed; `..` gives a Dot and leaves the second one for the next
      // token.
      if (is(1, '.') && is(2, '.'))
        take(TokenKind::Ellipsis, 3);
      else
        take(TokenKind::Dot, 1);
      break;
    case '?':
      if (is(1, '?')) {
        if (is(2, '='))
          take(TokenKind::QuestionQuestionEq, 3);
        else
          take(TokenKind::QuestionQuestion, 2);
      } else if (is(1, '.') && !(pos_ + 2 < src_.size() && is_digit(src_[pos_ + 2]))) {
        take(TokenKind::QuestionDot, 2);
      } else {
        take(TokenKind::Question, 1);
      }
      break;
    case '<':
      if (is(1, '<')) {
        if (is(2, '='))
          take(TokenKind::LtLtEq, 3);
        else
          take(TokenKind::LtLt, 2);
      } else if (is(1, '=')) {
        take(TokenKind::LtEq, 2);
      } else {
        take(TokenKind::Lt, 1);
      }
      break;
    case '>':
      if (is(1, '>')) {
        if (is(2, '>')) {
          if (is(3, '='))
            take(TokenKind::GtGtGtEq, 4);
          else
            take(TokenKind::GtGtGt, 3);
        } else if (is(2, '=')) {
          take(TokenKind::GtGtEq, 3);
        } else {
          take(TokenKind::GtGt, 2);
        }
      } else if (is(1, '=')) {
        take(TokenKind::GtEq, 2);
      } else {
        take(TokenKind::Gt, 1);
      }
      break;
    case '=':
      if (is(1, '=')) {
        if (is(2, '='))
          take(TokenKind::EqEqEq, 3);
        else
          take(TokenKind::EqEq, 2);
      } else if (is(1, '>')) {
        take(TokenKind::Arrow, 2);
      } else {
        take(TokenKind::Eq, 1);
      }
      break;
    case '!':
      if (is(1, '=')) {
        if (is(2, '='))
          take(TokenKind::NotEqEq, 3);
        else
          take(TokenKind::NotEq, 2);
      } else {
        take(TokenKind::Bang, 1);
      }
      break;
    case '+':
      if (is(1, '+'))
        take(TokenKind::PlusPlus, 2);
      else if (is(1, '='))
        take(TokenKind::PlusEq, 2);
      else
        take(TokenKind::Plus, 1);
      break;
    case '-':
      if (is(1, '-'))
        take(TokenKind::MinusMinus, 2);
      else if (is(1, '='))
        take(TokenKind::MinusEq, 2);
      else
        take(TokenKind::Minus, 1);
      break;
    case '*':
      if (is(1, '*')) {
        if (is(2, '='))
          take(TokenKind::StarStarEq, 3);
        else
          take(TokenKind::StarStar, 2);
      } else if (is(1, '=')) {
        take(TokenKind::StarEq, 2);
      } else {
        take(TokenKind::Star, 1);
      }
      break;
    case '/':
      if (is(1, '='))
        take(TokenKind::SlashEq, 2);
      else
        take(TokenKind::Slash, 1);
      break;
    case '%':
      if (is(1, '='))
        take(TokenKind::PercentEq, 2);
      else
        take(TokenKind::Percent, 1);
      break;
    case '&':
      if (is(1, '&')) {
        if (is(2, '='))
          take(TokenKind::AmpAmpEq, 3);
        else
          take(TokenKind::AmpAmp, 2);
      } else if (is(1, '=')) {
        take(TokenKind::AmpEq, 2);
      } else {
        take(TokenKind::Amp, 1);
      }
      break;
    case '|':
      if (is(1, '|')) {
        if (is(2, '='))
          take(TokenKind::PipePipeEq, 3);
        else
          take(TokenKind::PipePipe, 2);
      } else if (is(1, '=')) {
        take(TokenKind::PipeEq, 2);
      } else {
        take(TokenKind::Pipe, 1);
      }
      break;
    case '^':
      if (is(1, '='))
        take(TokenKind::CaretEq, 2);
      else
        take(TokenKind::Caret, 1);
      break;
    default: {
      uint32_t len;
      // Decodes the whole character so that the cursors move past it before the error is returned.
      char32_t cp = peek_cp(pos_, &len);
      pos_ += len;
      ++idx_;
      return std::unexpected(
          error("unexpected character " + quote_char(cp), start_idx, start_idx + 1));
    }
  }
  (void)start_byte;
  return t;
}

}  // namespace fenk_js_engine
