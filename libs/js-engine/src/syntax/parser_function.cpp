// Functions, parameters and arrow functions.
#include <fmt/format.h>

#include <unordered_set>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

namespace {

// A list is simple when each entry is a bare name with no default and no rest marker, so `(a, b)`
// and an empty list pass while `(a = 1)`, `({a})` and `(...r)` do not. Callers use the answer to
// refuse a 'use strict' directive in the body.
bool simple_params(const ast::List<ast::Param>& params) {
  for (auto& p : params) {
    if (!p.pattern->is<ast::BindingPattern::Ident>() || p.default_value || p.rest) return false;
  }
  return true;
}

}  // namespace

// A line break after `async` ends it as a plain identifier, so `function` must stand on the same
// line. A peek that fails counts as a no.
bool Parser::async_function_follows() {
  auto next = peek();
  return next && !(*next)->newline_before && (*next)->is(Keyword::Function);
}

// Must be entered with `function` as the current token. An `async` before it has to be consumed
// already, because the first advance skips exactly one token.
JsResult<const ast::Stmt*> Parser::parse_function_decl(bool is_async, Span start) {
  start = current_.span;
  TRY(advance());
  bool is_generator = TRY(eat(TokenKind::Star));
  // The name is read while the surrounding generator and async flags still hold. The function's
  // own kind takes effect only inside parse_params_and_body_in_context, which is the reverse of
  // what parse_function_expr does for its name.
  auto name = TRY(expect_ident("a function name", true));
  auto pb = TRY(parse_params_and_body_in_context(is_generator, is_async));
  auto* s = TRY(node<Stmt::FunctionDecl>(join(start, current_.span), pb.height));
  s->name = name;
  s->params = pb.params;
  s->body = pb.body;
  s->is_generator = is_generator;
  s->is_async = is_async;
  // Strictness comes from the result, since strict_ has been restored to the surrounding value by
  // now and no longer reflects a directive in the body.
  s->strict = pb.strict;
  return s;
}

JsResult<const ast::Expr*> Parser::parse_function_expr(bool is_async, Span start) {
  start = current_.span;
  TRY(advance());
  bool is_generator = TRY(eat(TokenKind::Star));
  // The name is judged as a binding of the function's own kind (a generator may not be
  // named `yield`, an async function `await`) under the surrounding strictness.
  std::optional<std::string_view> name;
  if (current_.is(TokenKind::Identifier)) {
    Restore<bool> gen(in_generator_, is_generator);
    Restore<bool> async(in_async_, is_async);
    name = TRY(expect_ident("a function name", true));
  } else if (current_.is(TokenKind::Keyword)) {
    Keyword k = current_.keyword;
    // `await` is judged by this function's own kind alone, so `function await() {}` passes even
    // inside async code. Strict code drops the last group: `let`, `yield` and the strict reserved
    // words.
    bool ok = is_contextual_keyword(k) || (k == Keyword::Await && !is_async) ||
              (!strict_code() && (is_strict_reserved_keyword(k) || k == Keyword::Let ||
                                  (k == Keyword::Yield && !is_generator)));
    if (ok) {
      name = keyword_as_str(k);
      // A keyword that matches neither branch, such as `yield` naming a generator, is left
      // unconsumed. The parameter reader then fails on it because it expects '('.
      TRY(advance());
    } else if (strict_code() && (is_strict_reserved_keyword(k) || k == Keyword::Let ||
                                 (k == Keyword::Yield && !is_generator))) {
      return fail_here(fmt::format("'{}' is a reserved word in strict mode", keyword_as_str(k)));
    }
  }
  auto pb = TRY(parse_params_and_body_in_context(is_generator, is_async));
  auto* f = TRY(node<Expr::Function>(join(start, current_.span), pb.height));
  f->name = name;
  f->params = pb.params;
  f->body = pb.body;
  f->kind = ast::FunctionKind::Normal;
  f->is_generator = is_generator;
  f->is_async = is_async;
  f->strict = pb.strict;
  return f;
}

// Reads the list from '(' through ')' and is shared by ordinary functions, methods and
// parenthesised arrows. It checks the shape only; duplicate names and strict-mode names are left
// to the callers.
JsResult<ast::List<ast::Param>> Parser::parse_params() {
  // Defaults may use the `in` operator even when the function stands in a for head.
  Restore<bool> in(no_in_, false);
  TRY(expect(TokenKind::LParen, "'(' before parameters"));
  // Nested lists share this scratch stack, so each reader takes only what lies above its own mark.
  // In `(a, b = (c) => c)` the inner list pushes and takes c while a is still waiting below it.
  size_t mark = param_scratch_.mark();
  if (!current_.is(TokenKind::RParen)) {
    while (true) {
      if (TRY(eat(TokenKind::Ellipsis))) {
        const BindingPattern* p = TRY(parse_binding_target());
        // The loop ends after a rest parameter, so `(...r, a)` and `(...r,)` both fail at the
        // expected ')'. No default is read for it either.
        param_scratch_.items.push_back(ast::Param{p, nullptr, true});
        break;
      }
      const BindingPattern* p = TRY(parse_binding_target());
      const Expr* def = nullptr;
      if (TRY(eat(TokenKind::Eq))) def = TRY(parse_assignment());
      param_scratch_.items.push_back(ast::Param{p, def, false});
      if (TRY(eat(TokenKind::Comma))) {
        // One trailing comma is allowed: `(a,)` yields a single parameter. `(,)` fails earlier, in
        // parse_binding_target.
        if (current_.is(TokenKind::RParen)) break;
        continue;
      }
      break;
    }
  }
  auto params = param_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RParen, "')' after parameters"));
  return params;
}

// Shared by declarations, function expressions, methods and accessors. The flags are replaced, not
// merged, so a plain function nested in an async one reads `await` by its own rules. The Restore
// objects put the old values back on every return, failures included.
JsResult<Parser::ParamsAndBody> Parser::parse_params_and_body_in_context(bool is_generator,
                                                                         bool is_async,
                                                                         ParamRule rule) {
  Restore<bool> gen(in_generator_, is_generator);
  Restore<bool> async(in_async_, is_async);
  // Starts from the surrounding strictness, and a directive in the body may raise it further. This
  // scope is what takes that change back afterwards.
  Restore<bool> strict(strict_, strict_ || class_strict_);
  Restore<bool> ret(return_allowed_, true);
  UsingScope using_scope(using_depth_);
  ParamsAndBody out;
  out.params = TRY(parse_params());
  if (rule == ParamRule::Getter && !out.params.empty()) {
    return fail_here("a getter may not have parameters");
  }
  // The size is tested first, which keeps the index in range for an empty list. A default is
  // allowed, so `set x(a = 1) {}` passes.
  if (rule == ParamRule::Setter && (out.params.size() != 1 || out.params[0].rest)) {
    return fail_here("a setter must have exactly one parameter, and no rest parameter");
  }
  // The list is parsed with the function's own generator and async flags on, so a default can hold
  // a `yield` or `await` expression. Such a default is refused here, after parsing; nested
  // functions are not searched.
  for (auto& p : out.params) {
    const char* found = pattern_contains_await_or_yield(p.pattern);
    if (!found && p.default_value) found = expr_contains_await_or_yield(p.default_value);
    if (found)
      return fail_here(fmt::format("a function's own parameters may not contain {}", found));
  }
  // The body must be read before the name checks, because its directive can raise strict_.
  // `function f(a, a) {}` passes in sloppy code, but the same list before a body that starts with
  // 'use strict' is refused.
  Body body = TRY(parse_function_body());
  bool simple = simple_params(out.params);
  // Methods never repeat a parameter name, like functions with non-simple lists or strict
  // code.
  if (!simple || strict_ || rule != ParamRule::Function) {
    NameList names(mem_);
    // Patterns are flattened into their bound names, so `({a}, a)` gives a twice and is caught.
    for (auto& p : out.params) pattern_names(p.pattern, names);
    if (first_duplicate(names)) return fail_here("duplicate parameter name is not allowed here");
  }
  if (body.has_use_strict && !simple) {
    return fail_here("'use strict' is not allowed in a function with a non-simple parameter list");
  }
  // The function's own directive makes its parameter list strict code too.
  if (body.has_use_strict) TRY(check_strict_param_names(out.params));
  TRY(check_top_level_decls(body.stmts, &out.params));
  TRY(check_body_flow(body.stmts, false));
  out.body = body.stmts;
  // Captured while the strict_ scope above is still open, so it includes the body's own directive.
  out.strict = strict_;
  out.height = std::max(hgt(out.params), hgt(out.body));
  return out;
}

// A directive raises strict_ and this reader does not lower it again. The caller must hold a
// Restore on strict_, and can read the raised value until that scope ends.
JsResult<Parser::Body> Parser::parse_function_body() {
  Restore<bool> in(no_in_, false);
  TRY(expect(TokenKind::LBrace, "'{' before function body"));
  Body out;
  size_t mark = stmt_scratch_.mark();
  bool prologue = true;
  if (!current_.is(TokenKind::RBrace)) {
    while (!current_.is(TokenKind::Eof)) {
      // Asked before the statement is parsed, since it looks at the current token. A result of 1
      // turns strict mode on, 2 ends the prologue, and other values just let it continue.
      int directive = prologue ? directive_at_cursor() : 2;
      const Stmt* s = TRY(parse_statement());
      if (prologue) {
        auto* es = s->get_if<Stmt::Expression>();
        // Both tests are needed. `'use strict' + x` starts with a string but parses to another
        // node, while parentheses leave no node, so `('use strict')` gives the same String node as
        // a bare literal.
        if (directive != 2 && es && es->expr->is<Expr::String>()) {
          if (directive == 1) {
            strict_ = true;
            out.has_use_strict = true;
          }
        } else {
          prologue = false;
        }
      }
      stmt_scratch_.items.push_back(s);
      // At end of input the loop also stops, and the expect below then reports the missing '}'.
      if (current_.is(TokenKind::RBrace)) break;
    }
  }
  out.stmts = stmt_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBrace, "'}' after function body"));
  return out;
}

// A first pass looks for let-like declarations and classes, so a body with only `var` and
// functions builds no name list. `params` may be null when there are no parameters to compare
// with.
JsResult<void> Parser::check_top_level_decls(const ast::List<const Stmt*>& body,
                                             const ast::List<ast::Param>* params) {
  bool any = false;
  for (const Stmt* s : body) {
    auto* d = s->get_if<Stmt::VarDecl>();
    any = any || (d && d->decl.kind != ast::VarKind::Var) || s->is<Stmt::ClassDecl>();
  }
  if (!any) return {};
  NameList names(mem_);
  if (params) {
    for (auto& p : *params) pattern_names(p.pattern, names);
  }
  // The namespace qualifier is required: inside this member the bare name would find the member
  // itself, not the free function.
  if (auto msg = parser::check_top_level_decls(body, names)) return fail_here(*msg);
  return {};
}

JsResult<void> Parser::check_body_flow(const ast::List<const Stmt*>& body, bool static_block) {
  if (auto msg = check_flow(body, static_block ? " in a class static block" : "")) {
    return fail_here(*msg);
  }
  return {};
}

// Arrow functions.

JsResult<bool> Parser::paren_arrow_follows(const Lexer& after_paren, uint32_t paren_byte) {
  // Tells whether the ')' matching this '(' is followed by `=>`, without building nodes or moving
  // the parser. The memo is keyed by the byte offset of the '('.
  auto it = arrow_memo_.find(paren_byte);
  if (it == arrow_memo_.end()) {
    // One scan records the matching ')' of every '(' it passes, so nested parentheses are
    // scanned once in all.
    Skimmer sk(after_paren, steps_);
    // The first '(' is already behind after_paren, so it is put on the stack by hand. For `((a),
    // b)` the inner parenthesis is recorded first and popped, then the outer one empties the stack
    // and ends the scan.
    std::vector<uint32_t> open{paren_byte};
    while (!open.empty()) {
      Token t = TRY(sk.next());
      if (t.is(TokenKind::Eof)) {
        // Every parenthesis still open at end of input is recorded as unmatched. The starting one
        // is at the bottom of the stack, so the lookup after the loop finds an entry either way.
        for (uint32_t o : open) arrow_memo_[o] = ArrowMemo{false, Lexer()};
        break;
      }
      if (t.is(TokenKind::LParen)) {
        open.push_back(t.byte_start);
      } else if (t.is(TokenKind::RParen)) {
        arrow_memo_[open.back()] = ArrowMemo{true, sk.lexer()};
        open.pop_back();
      }
    }
    it = arrow_memo_.find(paren_byte);
  }
  if (!it->second.matched) return false;
  // Reading from a copy leaves the stored lexer just past the ')', ready for the next query.
  Lexer after = it->second.after;
  Token t = TRY(after.next());
  return t.is(TokenKind::Arrow);
}

// Returns an empty optional, with nothing consumed, when no arrow function starts here. All
// decisions use peeks and lexer copies, so the caller can go on to parse an ordinary expression
// from the same token.
JsResult<std::optional<const ast::Expr*>> Parser::try_parse_arrow() {
  using R = std::optional<const Expr*>;
  if (ident_usable(current_, in_async_)) {
    const Token* next = TRY(peek());
    if (next->is(TokenKind::Arrow)) return R(TRY(parse_ident_arrow(current_.span, false)));
    // `async => 1` was handled just above as a plain arrow whose parameter is named async. Any
    // other use of `async` still has to be tried as a modifier.
    if (!current_.is(Keyword::Async)) return R();
  }
  if (current_.is(Keyword::Async)) {
    Span start = current_.span;
    const Token* t1 = TRY(peek());
    if (t1->newline_before) return R();
    if (ident_usable(*t1, true)) {
      // After the peek, peek_lexer_ stands past the peeked token. One more token from a copy tells
      // `async x => x` from other uses.
      Lexer copy = peek_lexer_;
      Token t2 = TRY(copy.next());
      if (!t2.is(TokenKind::Arrow)) return R();
    } else if (t1->is(TokenKind::LParen)) {
      if (!TRY(paren_arrow_follows(peek_lexer_, t1->byte_start))) return R();
    } else {
      return R();
    }
    TRY(advance());
    if (current_.is(TokenKind::LParen)) return R(TRY(parse_paren_arrow(start, true)));
    return R(TRY(parse_ident_arrow(start, true)));
  }
  if (current_.is(TokenKind::LParen)) {
    if (!TRY(paren_arrow_follows(lexer_, current_.byte_start))) return R();
    return R(TRY(parse_paren_arrow(current_.span, false)));
  }
  return R();
}

JsResult<const ast::Expr*> Parser::parse_ident_arrow(Span start, bool is_async) {
  // Saved now because reading the name moves current_ to the arrow.
  Span name_span = current_.span;
  std::string_view name;
  {
    // An async arrow's parameter is judged as async code (`async await => 0` is refused).
    Restore<bool> async(in_async_, in_async_ || is_async);
    name = TRY(expect_ident("an arrow parameter", true));
  }
  TRY(expect(TokenKind::Arrow, "'=>'"));
  auto* pattern = TRY(node<BindingPattern::Ident>(name_span, 0));
  pattern->name = name;
  ast::Param param{pattern, nullptr, false};
  auto params = ast::make_list<ast::Param>(arena_, std::span<const ast::Param>(&param, 1));
  auto pb = TRY(parse_arrow_body(is_async, params));
  // The lone parameter pattern has height 1, hence the floor. For `x => x` the body also has
  // height 1, so the function node gets height 2.
  auto* f = TRY(node<Expr::Function>(join(start, current_.span), std::max(1u, pb.height)));
  f->params = params;
  f->body = pb.body;
  f->kind = ast::FunctionKind::Arrow;
  f->is_async = is_async;
  f->strict = pb.strict;
  return f;
}

JsResult<const ast::Expr*> Parser::parse_paren_arrow(Span start, bool is_async) {
  ast::List<ast::Param> params;
  if (is_async) {
    // An async arrow's list is read as async code outside a generator, while a plain arrow's list
    // keeps the surrounding flags. Both scopes close before parse_arrow_body sets the flags for
    // the body.
    Restore<bool> gen(in_generator_, false);
    Restore<bool> async(in_async_, true);
    params = TRY(parse_params());
    for (auto& p : params) {
      const char* found = pattern_contains_await_or_yield(p.pattern);
      if (!found && p.default_value) found = expr_contains_await_or_yield(p.default_value);
      if (found) return fail_here(fmt::format("arrow parameters may not contain {}", found));
    }
  } else {
    params = TRY(parse_params());
  }
  TRY(expect(TokenKind::Arrow, "'=>' after arrow parameters"));
  auto pb = TRY(parse_arrow_body(is_async, params));
  // parse_arrow_body reports the height of the body only, so the parameters are added here.
  auto* f = TRY(node<Expr::Function>(join(start, current_.span), std::max(hgt(params), pb.height)));
  f->params = params;
  f->body = pb.body;
  f->kind = ast::FunctionKind::Arrow;
  f->is_async = is_async;
  f->strict = pb.strict;
  return f;
}

// The generator and async flags are set from the arrow itself, not inherited, so a plain arrow
// inside an async function has a non-async body. The parameters were parsed by the caller and are
// passed in only for checks.
JsResult<Parser::ParamsAndBody> Parser::parse_arrow_body(bool is_async,
                                                         const ast::List<ast::Param>& params) {
  Restore<bool> gen(in_generator_, false);
  Restore<bool> async(in_async_, is_async);
  Restore<bool> strict(strict_, strict_ || class_strict_);
  Restore<bool> ret(return_allowed_, true);
  UsingScope using_scope(using_depth_);
  ParamsAndBody out;
  // A brace right after the arrow opens a body, so `x => {}` has no statements and does not return
  // an object.
  if (current_.is(TokenKind::LBrace)) {
    Body body = TRY(parse_function_body());
    if (body.has_use_strict) {
      if (!simple_params(params)) {
        return fail_here(
            "'use strict' is not allowed in a function with a non-simple parameter list");
      }
      // The names were read before the directive was seen, so they are checked again under strict
      // rules.
      TRY(check_strict_param_names(params));
    }
    TRY(check_top_level_decls(body.stmts, &params));
    TRY(check_body_flow(body.stmts, false));
    out.body = body.stmts;
    out.has_use_strict = body.has_use_strict;
  } else {
    // An expression body becomes a one-statement list holding a Return, so both arrow forms share
    // one body shape. Unlike a block body it keeps the surrounding no_in_, so in a for head `in`
    // is not taken into the expression.
    const Expr* e = TRY(parse_assignment());
    auto* r = TRY(node<Stmt::Return>(e->span, hgt(e)));
    r->argument = e;
    const Stmt* rs = r;
    out.body = ast::make_list<const Stmt*>(arena_, std::span<const Stmt* const>(&rs, 1));
  }
  out.strict = strict_;
  out.height = hgt(out.body);
  return out;
}

}  // namespace fenk_js_engine::parser
