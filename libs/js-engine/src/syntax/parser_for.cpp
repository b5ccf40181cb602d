// The four loops that begin with `for`.
//
// The head is read once: a declaration or an expression with `in` not taken as an operator,
// then the token after it (`in`, `of` or `;`) tells which loop it is. The left side of a
// for-in or for-of head is then checked as an assignment target, so every left-hand-side
// expression (calls excepted) may stand there, as ECMAScript 14.7.5 has it.
#include <fmt/format.h>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

bool Parser::for_let_declaration_follows() {
  // Outside strict code `let` is a name unless a binding follows it: `for (let in o)`,
  // `for (let.x in o)` and `for (let = 0;;)` use the variable `let`.
  if (strict_code()) return true;
  auto next = peek();
  if (!next) return true;  // the declaration reader reports the lexer's error
  const Token& t = **next;
  if (t.is(TokenKind::LBracket) || t.is(TokenKind::LBrace)) return true;
  return ident_usable(t, false) || t.is(Keyword::Let) || t.is(Keyword::Yield) ||
         t.is(Keyword::Await);
}

bool Parser::for_using_declaration_follows() {
  // `using of` never declares in a for-of head (`for (using of x)` assigns to `using`), but
  // `for (using of = r;;)` declares `of`.
  if (!using_declaration_follows()) return false;
  if (!peeked_->is(Keyword::Of)) return true;
  Lexer copy = peek_lexer_;
  auto t2 = copy.next();
  return t2 && (t2->is(TokenKind::Eq) || t2->is(TokenKind::Comma) || t2->is(TokenKind::Semicolon));
}

JsResult<const ast::Stmt*> Parser::parse_for() {
  Span for_span = current_.span;
  TRY(advance());
  bool is_await = false;
  if (current_.is(Keyword::Await)) {
    if (!in_async_) return fail_here("'for await' is only valid inside an async function");
    TRY(advance());
    is_await = true;
  }
  TRY(expect(TokenKind::LParen, "'(' after 'for'"));
  UsingScope using_scope(using_depth_);
  const Token first = current_;

  std::optional<ast::ForInit> init;
  uint32_t h = 0;
  if (current_.is(TokenKind::Semicolon)) {
    // no initializer
  } else if (current_.is(Keyword::Var) || current_.is(Keyword::Const) ||
             (current_.is(Keyword::Let) && for_let_declaration_follows()) ||
             (current_.is(Keyword::Using) && for_using_declaration_follows()) ||
             (current_.is(Keyword::Await) && in_async_ && await_using_declaration_follows())) {
    ast::VarDecl decl;
    {
      Restore<bool> in(no_in_, true);
      decl = TRY(parse_var_decl(true));
    }
    if (current_.is(Keyword::In) || current_.is(Keyword::Of)) {
      bool is_of = current_.is(Keyword::Of);
      if (!is_of && is_await)
        return fail(first.span, "'for await' requires an 'of' head, not 'in'");
      if (!is_of && decl.kind == ast::VarKind::Using) {
        return fail(first.span, "'using' declarations are not allowed in a for-in loop");
      }
      if (!is_of && decl.kind == ast::VarKind::AwaitUsing) {
        return fail(first.span, "'await using' declarations are not allowed in a for-in loop");
      }
      if (decl.declarations.size() != 1) {
        return fail_here("a for-in or for-of head declares exactly one binding");
      }
      if (decl.declarations[0].init) {
        return fail_here("a for-in or for-of declaration may not have an initializer");
      }
      ast::ForTarget target;
      target.kind = ast::ForTargetKind::Pattern;
      target.pattern = decl.declarations[0].pattern;
      return parse_for_in_of(for_span, is_of, is_await, target, &decl);
    }
    ast::ForInit fi;
    fi.kind = ast::ForInitKind::VarDecl;
    fi.decl = decl;
    for (auto& d : fi.decl.declarations) h = std::max({h, hgt(d.pattern), hgt(d.init)});
    init = fi;
  } else if (current_.is(TokenKind::PrivateName)) {
    return fail_here("a private name is not allowed in a for-statement initializer");
  } else {
    const Expr* e;
    {
      Restore<bool> in(no_in_, true);
      parenthesized_ = false;
      e = TRY(parse_expression());
    }
    if (current_.is(Keyword::In) || current_.is(Keyword::Of)) {
      bool is_of = current_.is(Keyword::Of);
      if (!is_of && is_await)
        return fail(first.span, "'for await' requires an 'of' head, not 'in'");
      ast::ForTarget target = TRY(for_expression_target(e, is_of, is_await, first));
      return parse_for_in_of(for_span, is_of, is_await, target, nullptr);
    }
    ast::ForInit fi;
    fi.kind = ast::ForInitKind::Expr;
    fi.expr = e;
    h = hgt(e);
    init = fi;
  }
  if (is_await) return fail(first.span, "'for await' requires an 'of' iterator");
  TRY(expect(TokenKind::Semicolon, "';' after for-initializer"));
  const Expr* test = nullptr;
  if (!current_.is(TokenKind::Semicolon)) test = TRY(parse_expression());
  TRY(expect(TokenKind::Semicolon, "';' after for-condition"));
  const Expr* update = nullptr;
  if (!current_.is(TokenKind::RParen)) update = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')'"));
  const Stmt* body = TRY(parse_single_statement(false, true));
  if (init && init->kind == ast::ForInitKind::VarDecl && init->decl.kind != ast::VarKind::Var) {
    if (auto msg = check_for_declaration_decls(init->decl, body, mem_)) return fail_here(*msg);
  }
  h = std::max({h, hgt(test), hgt(update), hgt(body)});
  auto* s = TRY(node<Stmt::For>(join(for_span, current_.span), h));
  s->init = init;
  s->test = test;
  s->update = update;
  s->body = body;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_for_in_of(Span for_span, bool is_of, bool is_await,
                                                   ast::ForTarget target,
                                                   const ast::VarDecl* decl) {
  TRY(advance());  // past `in` or `of`
  const Expr* source;
  if (is_of) {
    source = TRY(parse_assignment());
    TRY(expect(TokenKind::RParen, "')' after the for-of iterable"));
  } else {
    source = TRY(parse_expression());
    TRY(expect(TokenKind::RParen, "')' after the for-in object"));
  }
  const Stmt* body = TRY(parse_single_statement(false, true));
  std::optional<ast::VarKind> kind;
  if (decl) {
    kind = decl->kind;
    if (decl->kind != ast::VarKind::Var) {
      if (auto msg = check_for_declaration_decls(*decl, body, mem_)) return fail_here(*msg);
    }
  }
  uint32_t h = std::max({hgt(target.expr), hgt(target.pattern), hgt(source), hgt(body)});
  if (is_of) {
    auto* s = TRY(node<Stmt::ForOf>(join(for_span, current_.span), h));
    s->target = target;
    s->iterable = source;
    s->body = body;
    s->kind = kind;
    s->is_await = is_await;
    return s;
  }
  auto* s = TRY(node<Stmt::ForIn>(join(for_span, current_.span), h));
  s->target = target;
  s->object = source;
  s->body = body;
  s->kind = kind;
  return s;
}

namespace {

// Whether a member expression is part of an optional chain (`a?.b.c`), which is no target.
bool in_optional_chain(const ast::Expr* e) {
  while (true) {
    if (auto* m = e->get_if<ast::Expr::Member>()) {
      if (m->optional) return true;
      e = m->object;
    } else if (auto* c = e->get_if<ast::Expr::Call>()) {
      if (c->optional) return true;
      e = c->callee;
    } else {
      return false;
    }
  }
}

}  // namespace

JsResult<ast::ForTarget> Parser::for_expression_target(const Expr* e, bool is_of, bool is_await,
                                                       const Token& first) {
  // `for (let.x of o)` and `for (async of o)` would read as the start of other forms, so
  // ECMAScript keeps them out of for-of heads (`for await (async of o)` is fine).
  if (is_of && first.is(Keyword::Let)) {
    return fail(first.span, "a for-of head may not start with 'let'");
  }
  if (is_of && !is_await && first.is(Keyword::Async) && !first.escaped && e->is<Expr::Ident>() &&
      !parenthesized_) {
    return fail(first.span, "a for-of head may not be 'async' alone");
  }
  if ((e->is<Expr::Object>() || e->is<Expr::Array>()) && !paren_literals_.count(e)) {
    withdraw_deferred(e->span);
    TRY(validate_assignment_pattern(e));
  } else if (e->is<Expr::Ident>()) {
    TRY(validate_assignment_target(e));
  } else if (e->is<Expr::Member>() && !in_optional_chain(e)) {
    // a property: always a target
  } else {
    return fail_here(fmt::format("invalid left side in a for-{} head", is_of ? "of" : "in"));
  }
  ast::ForTarget t;
  t.kind = ast::ForTargetKind::Expr;
  t.expr = e;
  return t;
}

}  // namespace fenk_js_engine::parser
