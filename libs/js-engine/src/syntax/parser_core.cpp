// Parser core: token operations, the program reader and the checks over the whole script.
#include <fmt/format.h>

#include <algorithm>
#include <new>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/parser.h"
#include "fenk_js_engine/resolver.h"
#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    while (end - p >= 8) {
      uint64_t w;
      // memcpy reads the word without needing `p` to be aligned.
      std::memcpy(&w, p, 8);
      // The mask picks the top bit of each byte. One non-ASCII byte among the eight leaves the
      // fast loop, and the code below then steps through them singly.
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    uint32_t cp;
    // 0x80 to 0xBF can't start a character, and 0xC0 and 0xC1 could only begin overlong forms.
    // With 0xC2 as the floor, a two-byte form decodes to at least 0x80 and needs no later range
    // test.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (end - p < len) return false;
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The lead byte alone doesn't settle the range. E0 80 80 decodes to 0 and is overlong; F4 90
    // 80 80 decodes to 0x110000 and is too high.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    p += len;
  }
  return true;
}

}  // namespace

// Tests the step limit and the cancel flag, then sets the count at which the next test is due.
// Exactly `max_steps_` steps are still allowed; one more is fatal.
JsResult<void> ParseSteps::checkpoint() {
  if (steps_ > max_steps_) return std::unexpected(JsError::fatal(kStepLimitText));
  if (cancel_ == nullptr) {
    // With no flag to poll, nothing needs a look before the limit itself.
    check_at_ = max_steps_;
    return {};
  }
  // Relaxed order is enough because the flag is only polled; no other data is read on the strength
  // of it.
  if (cancel_->load(std::memory_order_relaxed)) {
    return std::unexpected(JsError::fatal(kCancelledText));
  }
  check_at_ = next_cancel_check(steps_, max_steps_);
  return {};
}

// The arena is reached through `arena_owner_`, because the `arena` parameter is empty once moved
// from. The source is kept as a view, so its text must outlive the parser.
Parser::Parser(std::shared_ptr<ast::Arena> arena, std::string_view source,
               const ParseBudget& budget)
    : arena_owner_(std::move(arena)),
      arena_(*arena_owner_),
      mem_(arena_.resource()),
      source_(source),
      steps_(budget),
      lexer_(source, &arena_) {}

JsResult<ast::Program> Parser::parse_program(std::string_view source) {
  ParseBudget unbounded;
  return parse_program(source, unbounded);
}

JsResult<ast::Program> Parser::parse_program(std::string_view source, ParseBudget& budget) {
  // Off the engine thread, the call is repeated there and its result handed back. The lambda
  // captures by reference, so `source` and `budget` must stay alive until it returns.
  if (!on_engine_thread()) {
    return on_engine_thread_call([&] { return parse_program(source, budget); });
  }
  // The size is tested first, so an oversized source is turned away without being scanned or
  // copied.
  if (source.size() > kMaxSourceBytes) {
    return std::unexpected(JsError::syntax("source text is too large", Span{0, 0}));
  }
  if (!valid_utf8(source)) {
    return std::unexpected(JsError::syntax("source text is not valid UTF-8", Span{0, 0}));
  }
  // A parse can be given up at any allocation, so in the run's meter it gets no margin: the
  // allocation that would pass the limit or the shared budget throws the backstop, and the
  // parse ends before its storage passes either.
  struct MarginBack {
    memory::MemoryMeter* meter;
    uint64_t saved;
    // Runs on each way out, so the caller's margin returns even when an allocation throws.
    ~MarginBack() {
      if (meter != nullptr) meter->set_hard_margin(saved);
    }
  } margin_back{budget.meter, budget.meter != nullptr ? budget.meter->hard_margin() : 0};
  // The old margin was saved in the initializer just above; zeroing it any earlier would save 0.
  if (budget.meter != nullptr) budget.meter->set_hard_margin(0);
  try {
    auto arena = budget.meter != nullptr ? std::make_shared<ast::Arena>(budget.meter)
                                         : std::make_shared<ast::Arena>();
    // Names in the tree can be views into the source text. Parsing a copy held by the arena frees
    // them from the caller's buffer.
    std::string_view copy = arena->copy_text(source);
    Parser p(arena, copy, budget);
    // The steps are reported however the parse ends, the memory backstop included.
    struct Spent {
      ParseBudget& budget;
      const ParseSteps& steps;
      // `spent` is declared after `p` and so is destroyed before it, while the step counter it
      // refers to still exists.
      ~Spent() { budget.steps = steps.spent(); }
    } spent{budget, p.steps_};
    auto program = p.parse_program_body();
    if (!program) return std::unexpected(std::move(program.error()));
    return resolver::resolve(std::move(*program));
  } catch (const memory::MemoryBackstop&) {
  } catch (const std::bad_alloc&) {
  }
  // Both empty handlers arrive here, which turns running out of memory into a fatal error result
  // instead of an exception.
  return std::unexpected(JsError::fatal(memory::kMemoryLimitText));
}

JsResult<ast::Program> Parser::parse_program_body() {
  TRY(steps_.token());
  // The first token is read directly, since there is no current token for advance() to replace.
  current_ = TRY(lexer_.next());
  size_t mark = stmt_scratch_.mark();
  bool prologue = true;
  uint32_t height = 0;
  while (!current_.is(TokenKind::Eof)) {
    // The raw text is examined before parse_statement moves the cursor past it.
    int directive = prologue ? directive_at_cursor() : 2;
    const Stmt* stmt = TRY(parse_statement());
    if (prologue) {
      auto* es = stmt->get_if<Stmt::Expression>();
      // Starting with a string isn't enough: `"use strict" + x` is an expression but not a lone
      // string, so it ends the prologue. `"a"; "use strict";` keeps the prologue open through the
      // first statement and turns strict at the second.
      if (directive != 2 && es && es->expr->is<Expr::String>()) {
        if (directive == 1) strict_ = true;
      } else {
        prologue = false;
      }
    }
    height = std::max<uint32_t>(height, stmt->height);
    stmt_scratch_.items.push_back(stmt);
  }
  ast::Program program;
  program.body = stmt_scratch_.take(arena_, mark);
  program.strict = strict_;
  // The program shares ownership of the arena, so its nodes outlive the parser.
  program.arena = arena_owner_;

  TRY(check_top_level_decls(program.body, nullptr));
  TRY(check_body_flow(program.body, false));
  TRY(validate_stmts_privates(program.body));
  if (!deferred_errors_.empty()) {
    // Deferred errors matter only once the checks above have passed. The earliest start wins, and
    // on a tie the earliest end: of 10 to 20 and 10 to 14, the latter is reported.
    auto it = std::min_element(deferred_errors_.begin(), deferred_errors_.end(),
                               [](const DeferredError& a, const DeferredError& b) {
                                 if (a.span.start != b.span.start)
                                   return a.span.start < b.span.start;
                                 return a.span.end < b.span.end;
                               });
    return std::unexpected(JsError::syntax(std::string(it->message), it->span));
  }
  return program;
}

JsError Parser::err(Span span, std::string message) const {
  return JsError::syntax(std::move(message), span);
}

// A peeked token is adopted along with the lexer state that follows it. Its step was charged in
// peek(), so it isn't counted twice.
JsResult<void> Parser::advance() {
  if (peeked_) {
    current_ = *peeked_;
    lexer_ = peek_lexer_;
    peeked_.reset();
    return {};
  }
  TRY(steps_.token());
  current_ = TRY(lexer_.next());
  return {};
}

// For use when the current token ends an operand, so that a following `/` divides. A token already
// peeked as a regular expression is dropped and read again from `lexer_`, which still stands
// before it; other peeked tokens are kept.
JsResult<void> Parser::advance_dividing() {
  if (peeked_ && peeked_->is(TokenKind::RegExp)) peeked_.reset();
  if (!peeked_) lexer_.set_regex_allowed(false);
  return advance();
}

// Looks one token ahead on a copy of the lexer, leaving `lexer_` where it was. The returned
// pointer refers to `peeked_`, so it must not be used after the next advance().
JsResult<const Token*> Parser::peek() {
  if (!peeked_) {
    peek_lexer_ = lexer_;
    // A word that can only be a name here (`of`, `let` or `yield` in sloppy code) is
    // followed by division, as an identifier is.
    if (current_.is(TokenKind::Keyword) && ident_usable(current_, in_async_)) {
      peek_lexer_.set_regex_allowed(false);
    }
    TRY(steps_.token());
    peeked_ = TRY(peek_lexer_.next());
  }
  return &*peeked_;
}

// False means the token didn't match and the cursor hasn't moved. A failure to read the token
// after a match comes back as an error, not as false.
JsResult<bool> Parser::eat(TokenKind k) {
  if (!current_.is(k)) return false;
  TRY(advance());
  return true;
}

JsResult<bool> Parser::eat(Keyword k) {
  if (!current_.is(k)) return false;
  TRY(advance());
  return true;
}

JsResult<void> Parser::expect(TokenKind k, std::string_view phrase) {
  if (!current_.is(k)) return fail_here(fmt::format("expected {}", phrase));
  return advance();
}

JsResult<void> Parser::expect(Keyword k, std::string_view phrase) {
  if (!current_.is(k)) return fail_here(fmt::format("expected {}", phrase));
  return advance();
}

JsResult<void> Parser::consume_semicolon() {
  if (current_.is(TokenKind::Semicolon)) return advance();
  // A statement may end without `;` before `}`, at end of input or after a line break. The token
  // found is left for the caller.
  if (current_.is(TokenKind::RBrace) || current_.is(TokenKind::Eof) || current_.newline_before) {
    return {};
  }
  return fail_here("expected ';'");
}

// Handles a reserved word that arrives as an Identifier token and so misses the keyword branches.
// `if` is refused everywhere, `let` only in strict code, `await` only in async code, and `yield`
// in generators or strict code.
JsResult<void> Parser::reject_escaped_reserved_ident(std::string_view name, Span span) {
  auto kw = keyword_from_word(name);
  if (!kw || is_contextual_keyword(*kw)) return {};
  bool refuse;
  if (is_strict_reserved_keyword(*kw) || *kw == Keyword::Let) {
    refuse = strict_code();
  } else if (*kw == Keyword::Await) {
    refuse = in_async_;
  } else if (*kw == Keyword::Yield) {
    refuse = in_generator_ || strict_code();
  } else {
    refuse = true;
  }
  if (refuse) {
    return fail(
        span,
        fmt::format("'{}' is a reserved word and may not be used as an identifier here", name));
  }
  return {};
}

JsResult<std::string_view> Parser::expect_ident(std::string_view phrase, bool binding) {
  if (current_.is(TokenKind::Identifier)) {
    // The name is taken out first, because advance() overwrites `current_`.
    std::string_view name = current_.text;
    TRY(reject_escaped_reserved_ident(name, current_.span));
    if (binding && strict_code() && (name == "eval" || name == "arguments")) {
      return fail_here(fmt::format("'{}' may not be used as a binding name in strict mode", name));
    }
    TRY(advance());
    return name;
  }
  if (current_.is(TokenKind::Keyword)) {
    Keyword k = current_.keyword;
    // `await` is an ordinary name outside async code, even in strict code.
    if (is_contextual_keyword(k) || (k == Keyword::Await && !in_async_)) {
      TRY(advance());
      return keyword_as_str(k);
    }
    if (is_strict_reserved_keyword(k)) {
      if (strict_code()) {
        return fail_here(fmt::format("'{}' is a reserved word in strict mode", keyword_as_str(k)));
      }
      TRY(advance());
      return keyword_as_str(k);
    }
    // Outside strict code `let` is a name, and so is `yield` outside generators (a lexical
    // declaration refuses the name `let` itself).
    if (k == Keyword::Let || (k == Keyword::Yield && !in_generator_)) {
      if (strict_code()) {
        return fail_here(fmt::format("'{}' is a reserved word in strict mode", keyword_as_str(k)));
      }
      TRY(advance());
      return keyword_as_str(k);
    }
  }
  return fail_here(fmt::format("expected {}", phrase));
}

JsResult<void> Parser::check_key_literal() {
  if (!current_.legacy_octal || !strict_code()) return {};
  if (current_.is(TokenKind::Number)) {
    return fail_here("legacy octal literals are not allowed in strict mode");
  }
  if (current_.is(TokenKind::String)) {
    return fail_here("legacy octal escape sequences are not allowed in strict mode");
  }
  return {};
}

// Answers whether a token could serve as a name, without consuming it or reporting an error. Its
// keyword cases must stay in step with expect_ident. The caller says whether `await` is reserved.
bool Parser::ident_usable(const Token& t, bool await_reserved) const {
  if (t.is(TokenKind::Identifier)) return true;
  if (!t.is(TokenKind::Keyword)) return false;
  Keyword k = t.keyword;
  if (is_contextual_keyword(k)) return true;
  if (k == Keyword::Await) return !await_reserved;
  if (strict_code()) return false;
  return is_strict_reserved_keyword(k) || k == Keyword::Let ||
         (k == Keyword::Yield && !in_generator_);
}

// Applies the strict rules to finished parameter patterns whatever the current mode, so the caller
// decides when they hold. This suits a function whose strictness is known only after its
// parameters were read.
JsResult<void> Parser::check_strict_param_names(const ast::List<ast::Param>& params) {
  NameList names(mem_);
  for (auto& p : params) pattern_names(p.pattern, names);
  for (auto name : names) {
    if (name == "eval" || name == "arguments") {
      return fail_here(fmt::format("'{}' may not be used as a binding name in strict mode", name));
    }
    auto kw = keyword_from_word(name);
    if (kw && (is_strict_reserved_keyword(*kw) || *kw == Keyword::Let || *kw == Keyword::Yield)) {
      return fail_here(fmt::format("'{}' is a reserved word in strict mode", name));
    }
  }
  return {};
}

int Parser::directive_at_cursor() const {
  if (!current_.is(TokenKind::String)) return 2;
  std::string_view raw =
      source_.substr(current_.byte_start, current_.byte_end - current_.byte_start);
  // The comparison uses the source text with its quotes, so a string that spells the same words
  // with an escape gives 0. The results are 1 for the strict directive, 0 for another string and 2
  // for no string.
  return raw == "\"use strict\"" || raw == "'use strict'" ? 1 : 0;
}

JsResult<void> Parser::check_native_depth() {
  if (!native_stack_ok()) return fail_here("maximum expression nesting depth exceeded");
  return {};
}

JsResult<void> Parser::enter_depth(const char* message) {
  // Both tests come before the increment, so a refused entry leaves `depth_` unchanged and needs
  // no undoing. The counter limits nesting, while the second test looks at the real stack, which
  // can run short sooner.
  if (depth_ + 1 > kMaxDepth) return fail_here(message);
  TRY(check_native_depth());
  ++depth_;
  return {};
}

}  // namespace fenk_js_engine::parser
