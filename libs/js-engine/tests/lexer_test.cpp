/*
 * Checks the lexer by running short sources through it and comparing the outcome with tables of
 * expected text. One helper pulls tokens until the end or the first error and renders them as a
 * single string; the token table compares that string, while the error table compares just the
 * message and span handed back beside it. Smaller tests step a lexer by hand to pin down how spans
 * count, what happens past the end and how a copied lexer moves. The last two check the keyword
 * table and token comparison without a lexer.
 */
#include "fenk_js_engine/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace fenk_js_engine {
namespace {

// Renders a token stream compactly: kinds with payloads, "NL" before a token after a line
// break, "*" after a token with legacy_octal.
std::string lex_all(std::string_view src, std::string* error = nullptr) {
  // Token text is copied into the result string, so nothing returned depends on this arena, which
  // dies with the call.
  ast::Arena arena;
  Lexer lexer(src, &arena);
  std::string out;
  // The bound keeps a lexer that never reaches the end from hanging the test; running out of it
  // returns text without a closing EOF, which matches no row.
  for (int guard = 0; guard < 1000; ++guard) {
    auto t = lexer.next();
    if (!t) {
      auto* s = t.error().as_syntax();
      std::string e =
          s->message + " @" + std::to_string(s->span.start) + ".." + std::to_string(s->span.end);
      // The caller gets the bare message and span here, while the returned string also keeps the
      // tokens read before the failure.
      if (error) *error = e;
      return out.empty() ? "ERR " + e : out + " ERR " + e;
    }
    if (!out.empty()) out += ' ';
    if (t->newline_before) out += "NL ";
    switch (t->kind) {
      case TokenKind::Eof:
        out += "EOF";
        return out;
      case TokenKind::Identifier:
        out += "id:" + std::string(t->text);
        break;
      case TokenKind::PrivateName:
        out += "#" + std::string(t->text);
        break;
      case TokenKind::Keyword:
        out += "kw:" + std::string(keyword_as_str(t->keyword));
        break;
      case TokenKind::Number: {
        char buf[64];
        // Seventeen significant digits tell any two different doubles apart, which is why 0.1 is
        // expected as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", t->number);
        out += "num:" + std::string(buf);
        break;
      }
      case TokenKind::BigInt:
        out += "big:" + std::string(t->text);
        break;
      case TokenKind::String:
        out += "str:" + std::string(t->text);
        break;
      case TokenKind::RegExp:
        out += "re:" + std::string(t->text) + "/" + std::string(t->text2);
        break;
      case TokenKind::NoSubstitutionTemplate:
        // The cooked text comes first and the raw text after the bar: a template holding the
        // escape \n gives a real line break, then a backslash and an n.
        out += "tpl:" + std::string(t->text) + "|" + std::string(t->text2);
        break;
      case TokenKind::TemplateHead:
        out += "head:" + std::string(t->text) + "|" + std::string(t->text2);
        break;
      default: {
        // Byte offsets are needed to cut the source, because the span counts scalar values and
        // falls behind after a multi-byte character.
        out += std::string(src.substr(t->byte_start, t->byte_end - t->byte_start));
        break;
      }
    }
    if (t->legacy_octal) out += '*';
  }
  return out;
}

// In the token table the expected text is a whole rendered stream; in the error table it is one
// message with its span.
struct Case {
  const char* src;
  const char* expected;
};

// The preceding token decides what a slash means: at the start or after = it opens a regular
// expression, but after a name, a number, this, ++, a template, ) or } it divides. Plain next()
// calls also never resume a template after its substitution, so in the row with ${b} the brace is
// an ordinary token and the last backtick opens a new, unterminated template.
TEST(Lexer, Tokens) {
  // A leading zero followed by octal digits alone is octal and takes no fraction, so 07.5 splits
  // into 7 and 0.5, while 09.5 stays one decimal number. A surrogate pair in the right order joins
  // into one character; a lone or reversed surrogate becomes U+FFFD, one for each.
  const Case cases[] = {
      {"", "EOF"},
      {"  // only a comment", "EOF"},
      {"/* a */", "EOF"},
      {"a /*x*/ b", "id:a id:b EOF"},
      {"a /*\n*/ b", "id:a NL id:b EOF"},
      {"a // c\nb", "id:a NL id:b EOF"},
      {"a\u2028b", "id:a NL id:b EOF"},
      {"a\xc2\x85 b", "id:a id:b EOF"},  // U+0085 is white space
      {"\xef\xbb\xbfx", "id:x EOF"},
      {"x = a / b / c", "id:x = id:a / id:b / id:c EOF"},
      {"x = /b/g", "id:x = re:b/g EOF"},
      {"if (x) /re/.test(s)", "kw:if ( id:x ) / id:re / . id:test ( id:s ) EOF"},
      {"{} /re/", "{ } / id:re / EOF"},
      {"/[/]/", "re:[/]/ EOF"},
      {"/a\\/b/", "re:a\\/b/ EOF"},
      {"a++ / 2", "id:a ++ / num:2 EOF"},
      {"this / 2", "kw:this / num:2 EOF"},
      {"`a`/2", "tpl:a|a / num:2 EOF"},
      {"0x1F", "num:31 EOF"},
      {"0b1_01", "num:5 EOF"},
      {"0x1_0", "num:16 EOF"},
      {"0x1_0n", "big:0x10 EOF"},
      {"0X1Fn", "big:0x1F EOF"},
      {"0o17", "num:15 EOF"},
      {"010", "num:8* EOF"},
      {"08", "num:8* EOF"},
      {"09.5", "num:9.5* EOF"},
      {"08.1_2", "num:8.1199999999999992* EOF"},
      {"1_000", "num:1000 EOF"},
      {"0_1", "num:1 EOF"},
      {"1n", "big:1 EOF"},
      {".5", "num:0.5 EOF"},
      {"1..toString", "num:1 . id:toString EOF"},
      {"1e3", "num:1000 EOF"},
      {"1e400", "num:inf EOF"},
      {"1e-400", "num:0 EOF"},
      {"0.1", "num:0.10000000000000001 EOF"},
      {"'\\101'", "str:A* EOF"},
      {"'\\0'", "str:\\0 EOF"},  // replaced below
      {"'\\8'", "str:8* EOF"},
      {"'\\u{0000041}'", "str:A EOF"},
      {"'\\uD83D\\uDE00'", "str:\xf0\x9f\x98\x80 EOF"},
      {"'\\uD800'", "str:\xef\xbf\xbd EOF"},
      {"'\\uDC00\\uD800'", "str:\xef\xbf\xbd\xef\xbf\xbd EOF"},
      {"'\\uD800x'", "str:\xef\xbf\xbdx EOF"},
      {"'a\\\nb'", "str:ab EOF"},
      {"'\\x41\\t'", "str:A\t EOF"},
      {"v\\u0061r", "id:var EOF"},
      {"var", "kw:var EOF"},
      {"of get", "kw:of kw:get EOF"},
      {"#if", "#if EOF"},
      {"a?.b", "id:a ?. id:b EOF"},
      {"a?.5:1", "id:a ? num:0.5 : num:1 EOF"},
      {"a...b", "id:a ... id:b EOF"},
      {"a..b", "id:a . . id:b EOF"},
      {"a ?"
       "?= b >>>= c **= d",
       "id:a ?"
       "?= id:b >>>= id:c **= id:d EOF"},
      {"=> === !== &&= ||=", "=> === !== &&= ||= EOF"},
      {"`a${b}c`", "head:a|a id:b } id:c ERR unterminated template literal @8..8"},
      {"`\\n`", "tpl:\n|\\n EOF"},
      {"`a\r\nb`", "tpl:a\nb|a\nb EOF"},
      {"`$ $x`", "tpl:$ $x|$ $x EOF"},
      // Cooked as in strings; only a tagged template accepts them (the parser decides).
      {"`\\01`", "tpl:\x01|\\01* EOF"},
      {"`\\8`", "tpl:8|\\8* EOF"},
      {"07.5", "num:7* num:0.5 EOF"},
      {"01.a", "num:1* . id:a EOF"},
      {"1e100000000000000000000000", "num:inf EOF"},
      {"1e-100000000000000000000000", "num:0 EOF"},
      {"0.0001e100000000000000000000000", "num:inf EOF"},
      {"\xce\xbb", "id:\xce\xbb EOF"},
  };
  for (const auto& c : cases) {
    std::string got = lex_all(c.src);
    std::string want = c.expected;
    // A C string ends at its first zero byte, so the table cannot hold this expected value and it
    // is built here instead.
    if (std::string(c.src) == "'\\0'") want = std::string("str:") + '\0' + " EOF";
    EXPECT_EQ(got, want) << "source: " << c.src;
  }
}

// Spans run from the start of the literal up to where lexing gave up, so 0x1g covers the g as
// well. Unterminated templates start after the backtick, at 1 instead of 0.
TEST(Lexer, Errors) {
  const Case cases[] = {
      {"/* open", "unterminated block comment @0..7"},
      {"@", "unexpected character '@' @0..1"},
      {"\\x", "unexpected character '\\\\' @0..1"},
      {"\x01", "unexpected character '\\u{1}' @0..1"},
      {"'abc", "unterminated string literal @0..4"},
      {"'a\nb'", "unterminated string literal @0..3"},
      {"'a\xe2\x80\xa8'", "unterminated string literal @0..3"},
      {"'\\", "unterminated escape @0..2"},
      {"'\\x4'", "invalid hex digit @0..5"},
      {"'\\x4", "unterminated hex escape @0..4"},
      {"'\\u00g0'", "invalid hex digit @0..6"},
      {"'\\u{}'", "invalid unicode escape @0..5"},
      {"'\\u{12'", "invalid unicode escape @0..7"},
      {"'\\u{110000}'", "unicode escape out of range @0..10"},
      {"a\\u{D800}", "invalid unicode escape in identifier @1..9"},
      {"\\u0030x", "invalid identifier escape sequence @0..6"},
      {"# ", "expected identifier after '#' @0..1"},
      {"x = /ab\n/", "unterminated regex literal @4..8"},
      {"x = /ab", "unterminated regex literal @4..7"},
      {"`abc", "unterminated template literal @1..4"},
      {"`\\u{110000}`", "unicode escape out of range @1..10"},
      {"0x", "missing digits in numeric literal @0..2"},
      {"0b2", "missing digits in numeric literal @0..2"},
      {"1e", "missing exponent digits @0..2"},
      {"1e+", "missing exponent digits @0..3"},
      {"1.5n", "invalid BigInt literal @0..3"},
      {"1e3n", "invalid BigInt literal @0..3"},
      {"0x1g", "identifier directly after number @0..4"},
      {"3in", "identifier directly after number @0..2"},
      {"1__0", "identifier directly after number @0..2"},
      {"1_", "identifier directly after number @0..2"},
      {"08n", "identifier directly after number @0..3"},
      {"019n", "identifier directly after number @0..4"},
      {"07e1", "invalid octal literal @0..2"},
      {"017n", "invalid octal literal @0..3"},
      {"0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "invalid numeric literal @0..35"},
  };
  for (const auto& c : cases) {
    std::string err;
    // The rendered tokens are ignored, so a row may have valid tokens before its error. A source
    // that lexes without error leaves err empty and fails the comparison.
    lex_all(c.src, &err);
    EXPECT_EQ(err, c.expected) << "source: " << c.src;
  }
}

TEST(Lexer, SpansCountScalarValues) {
  ast::Arena arena;
  // The first letter takes two bytes and U+2E2F three, so byte offsets would give 0..2 and 2..5
  // instead of the spans expected below.
  Lexer lexer("\xce\xbb\xe2\xb8\xaf 'a\xc3\xa9' b", &arena);
  auto a = lexer.next();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->span, (Span{0, 1}));  // λ
  auto e = lexer.next();
  ASSERT_FALSE(e);  // U+2E2F is no identifier character
  EXPECT_EQ(e.error().as_syntax()->span, (Span{1, 2}));
}

TEST(Lexer, EofRepeats) {
  ast::Arena arena;
  Lexer lexer("a  ", &arena);
  ASSERT_TRUE(lexer.next());
  for (int i = 0; i < 3; ++i) {
    auto t = lexer.next();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, TokenKind::Eof);
    // The empty span sits at the source length, after the trailing blanks, and stays there on
    // repeated calls.
    EXPECT_EQ(t->span, (Span{3, 3}));
  }
}

TEST(Lexer, CopiesAreIndependentCursors) {
  ast::Arena arena;
  Lexer lexer("a / b", &arena);
  ASSERT_TRUE(lexer.next());
  // The copy is taken after the name, so both cursors must carry the knowledge that a slash now
  // divides. If they shared a position, the second call would return b.
  Lexer copy = lexer;
  auto t1 = copy.next();
  auto t2 = lexer.next();
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(t1->kind, TokenKind::Slash);
  EXPECT_EQ(t2->kind, TokenKind::Slash);
}

TEST(Keywords, Table) {
  EXPECT_FALSE(keyword_from_word("Await"));
  EXPECT_FALSE(keyword_from_word("IF"));
  EXPECT_FALSE(keyword_from_word("function "));
  EXPECT_EQ(keyword_from_word("enum"), Keyword::Enum);
  // These fix the numeric values of the last two keywords, so inserting or reordering entries
  // before them fails here.
  EXPECT_EQ(static_cast<int>(*keyword_from_word("target")), 52);
  EXPECT_EQ(static_cast<int>(*keyword_from_word("using")), 53);
  // The bound is one past the value of using; a keyword added after it is not checked until this
  // number grows.
  for (int i = 0; i < 54; ++i) {
    auto k = static_cast<Keyword>(i);
    EXPECT_EQ(keyword_from_word(keyword_as_str(k)), k) << i;
  }
}

TEST(Tokens, KindEquality) {
  Token a, b;
  a.kind = b.kind = TokenKind::Number;
  // Numbers compare by value, not by bits: the two zeros are equal, and a NaN differs even from
  // itself.
  a.number = 0.0;
  b.number = -0.0;
  EXPECT_TRUE(a.same_kind(b));
  a.number = b.number = std::nan("");
  EXPECT_FALSE(a.same_kind(b));
  Token s, i;
  s.kind = TokenKind::String;
  i.kind = TokenKind::Identifier;
  s.text = i.text = "x";
  EXPECT_FALSE(s.same_kind(i));
  Token t1, t2;
  t1.kind = t2.kind = TokenKind::TemplateTail;
  t1.text = t2.text = "a";
  // The cooked texts agree, so just the raw text can tell these two apart.
  t1.text2 = "a";
  t2.text2 = "b";
  EXPECT_FALSE(t1.same_kind(t2));
  t2.text2 = "a";
  EXPECT_TRUE(t1.same_kind(t2));
}

}  // namespace
}  // namespace fenk_js_engine
