// The four loops that begin with `for`.
#include "parser_internal.h"

namespace fenk_js_engine::parser {

// Parses a loop that starts with `for` into one For, ForOf or ForIn node. parse_for consumes
// `for`, an optional `await` and the parenthesis, then has classify_for_head skim ahead for the
// `in` or `of` behind the loop target, because that token decides how the head must be read. The
// skim runs through its own Skimmer and leaves current_ alone, so parsing restarts at the same
// token. A for-in goes on to parse_for_in; for_binding reads the target for both iterating forms.
// Node heights are the maximum over the parts.
JsResult<Parser::ForHead> Parser::classify_for_head() {
  auto by = [](const Token& t) {
    if (t.is(Keyword::In)) return ForHead::In;
    if (t.is(Keyword::Of)) return ForHead::Of;
    return ForHead::Neither;
  };
  Skimmer sk(lexer_);
  Token t = current_;
  if (t.is(Keyword::Using)) {
    Token t1 = TRY(sk.next());
    // `using` may itself be the loop target: in `for (using of xs)` the next token is already
    // `of`. In `for (using x of xs)` the next token is the name, and the one after it decides.
    if (by(t1) != ForHead::Neither) return by(t1);
    return by(TRY(sk.next()));
  }
  if (t.is(Keyword::Await)) {
    Token t1 = TRY(sk.next());
    if (!t1.is(Keyword::Using)) return ForHead::Neither;
    // Skips the declared name, so `await using x of xs` is judged by its fourth token.
    TRY(sk.next());
    return by(TRY(sk.next()));
  }
  if (t.is(Keyword::Var) || t.is(Keyword::Let) || t.is(Keyword::Const)) {
    t = TRY(sk.next());
  } else if (t.is(TokenKind::Keyword)) {
    return ForHead::Neither;
  }
  // One depth counts both bracket kinds, since just the end of the whole pattern matters: `[a,
  // {b}] of xs` goes 1, 2, 1, 0 and then sees `of`.
  if (t.is(TokenKind::LBracket) || t.is(TokenKind::LBrace)) {
    int depth = 1;
    while (depth > 0) {
      Token u = TRY(sk.next());
      if (u.is(TokenKind::Eof)) return ForHead::Neither;
      if (u.is(TokenKind::LBrace) || u.is(TokenKind::LBracket)) ++depth;
      if (u.is(TokenKind::RBrace) || u.is(TokenKind::RBracket)) --depth;
    }
    return by(TRY(sk.next()));
  }
  if (t.is(TokenKind::Identifier)) {
    Token u = TRY(sk.next());
    while (true) {
      // Walks a member chain such as `a.b[i] of xs`. The name after a dot is dropped unread, so a
      // property called `of` or `in` does not end the walk; the first token that continues no
      // chain decides.
      if (u.is(TokenKind::Dot)) {
        TRY(sk.next());
        u = TRY(sk.next());
        continue;
      }
      if (u.is(TokenKind::LBracket)) {
        int depth = 1;
        while (depth > 0) {
          Token v = TRY(sk.next());
          if (v.is(TokenKind::Eof)) return ForHead::Neither;
          if (v.is(TokenKind::LBracket)) ++depth;
          if (v.is(TokenKind::RBracket)) --depth;
        }
        u = TRY(sk.next());
        continue;
      }
      return by(u);
    }
  }
  return ForHead::Neither;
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
  // Lives until parse_for returns, so it also covers the head and body that parse_for_in reads.
  UsingScope using_scope(using_depth_);
  ForHead head = TRY(classify_for_head());
  if (head == ForHead::In) {
    if (is_await) return fail_here("'for await' requires an 'of' head, not 'in'");
    return parse_for_in(for_span);
  }
  if (head == ForHead::Of) {
    std::optional<ast::VarKind> kind;
    if (current_.is(Keyword::Const)) {
      TRY(advance());
      kind = ast::VarKind::Const;
    } else if (current_.is(Keyword::Var)) {
      TRY(advance());
      kind = ast::VarKind::Var;
    } else if (current_.is(Keyword::Let)) {
      TRY(advance());
      kind = ast::VarKind::Let;
    } else if (current_.is(Keyword::Using)) {
      // `using` directly before `of` is an ordinary name; kind then stays empty and for_binding
      // reads it as an expression.
      const Token* next = TRY(peek());
      if (!next->is(Keyword::Of)) {
        TRY(advance());
        kind = ast::VarKind::Using;
      }
    } else if (current_.is(Keyword::Await) && in_async_ && await_using_declaration_follows()) {
      TRY(advance());
      TRY(advance());
      kind = ast::VarKind::AwaitUsing;
    }
    ast::ForTarget target = TRY(for_binding(kind));
    TRY(expect(Keyword::Of, "'of'"));
    // An assignment expression stops at a comma, so `for (x of a, b)` fails at the closing
    // parenthesis; for-in takes a full expression instead.
    const Expr* iterable = TRY(parse_assignment());
    TRY(expect(TokenKind::RParen, "')' after the for-of iterable"));
    const Stmt* body = TRY(parse_single_statement(false, true));
    // The check takes the body as well as the pattern, so it has to wait until both are parsed.
    if (kind == ast::VarKind::Let || kind == ast::VarKind::Const) {
      if (auto msg = check_for_declaration_decls(target.pattern, body)) return fail_here(*msg);
    }
    uint32_t h = std::max({hgt(target.expr), hgt(target.pattern), hgt(iterable), hgt(body)});
    auto* s = TRY(node<Stmt::ForOf>(join(for_span, current_.span), h));
    s->target = target;
    s->iterable = iterable;
    s->body = body;
    s->kind = kind;
    s->is_await = is_await;
    return s;
  }
  if (is_await) return fail_here("'for await' requires an 'of' iterator");
  std::optional<ast::ForInit> init;
  uint32_t h = 0;
  if (current_.is(TokenKind::Semicolon)) {
    // no initializer
  } else if (current_.is(Keyword::Var) || current_.is(Keyword::Let) ||
             current_.is(Keyword::Const) ||
             (current_.is(Keyword::Using) && using_declaration_follows()) ||
             (current_.is(Keyword::Await) && in_async_ && await_using_declaration_follows())) {
    ast::ForInit fi;
    fi.kind = ast::ForInitKind::VarDecl;
    fi.decl = TRY(parse_var_decl());
    for (auto& d : fi.decl.declarations) h = std::max({h, hgt(d.pattern), hgt(d.init)});
    init = fi;
  } else if (current_.is(TokenKind::PrivateName)) {
    // Only `#x in o` may begin with a private name, and the grammar bars a bare `in` from a
    // for-initializer.
    return fail_here("a private name is not allowed in a for-statement initializer");
  } else {
    ast::ForInit fi;
    fi.kind = ast::ForInitKind::Expr;
    fi.expr = TRY(parse_expression());
    h = hgt(fi.expr);
    init = fi;
  }
  TRY(expect(TokenKind::Semicolon, "';' after for-initializer"));
  const Expr* test = nullptr;
  if (!current_.is(TokenKind::Semicolon)) test = TRY(parse_expression());
  TRY(expect(TokenKind::Semicolon, "';' after for-condition"));
  const Expr* update = nullptr;
  if (!current_.is(TokenKind::RParen)) update = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')'"));
  const Stmt* body = TRY(parse_single_statement(false, true));
  h = std::max({h, hgt(test), hgt(update), hgt(body)});
  auto* s = TRY(node<Stmt::For>(join(for_span, current_.span), h));
  s->init = init;
  s->test = test;
  s->update = update;
  s->body = body;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_for_in(Span for_span) {
  if (current_.is(Keyword::Using)) {
    const Token* next = TRY(peek());
    // `using` followed by `in` is a plain name, as in `for (using in o)`; anything else would be a
    // declaration.
    if (!next->is(Keyword::In)) {
      return fail_here("'using' declarations are not allowed in a for-in loop");
    }
  }
  if (current_.is(Keyword::Await) && in_async_ && await_using_declaration_follows()) {
    return fail_here("'await using' declarations are not allowed in a for-in loop");
  }
  std::optional<ast::VarKind> kind;
  if (current_.is(Keyword::Let)) {
    kind = ast::VarKind::Let;
  } else if (current_.is(Keyword::Var)) {
    kind = ast::VarKind::Var;
  } else if (current_.is(Keyword::Const)) {
    kind = ast::VarKind::Const;
  }
  if (kind) TRY(advance());
  ast::ForTarget target = TRY(for_binding(kind));
  TRY(expect(Keyword::In, "'in'"));
  const Expr* object = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')' after the for-in object"));
  const Stmt* body = TRY(parse_single_statement(false, true));
  if (kind == ast::VarKind::Let || kind == ast::VarKind::Const) {
    if (auto msg = check_for_declaration_decls(target.pattern, body)) return fail_here(*msg);
  }
  uint32_t h = std::max({hgt(target.expr), hgt(target.pattern), hgt(object), hgt(body)});
  auto* s = TRY(node<Stmt::ForIn>(join(for_span, current_.span), h));
  s->target = target;
  s->object = object;
  s->body = body;
  s->kind = kind;
  return s;
}

// Expects the declaration keyword to be consumed already when kind is set. Without a kind the
// target is an existing place such as `a.b`, or a destructuring pattern written as a literal.
JsResult<ast::ForTarget> Parser::for_binding(std::optional<ast::VarKind> kind) {
  ast::ForTarget t;
  if (kind) {
    t.kind = ast::ForTargetKind::Pattern;
    t.pattern = TRY(parse_binding_target());
    return t;
  }
  const Expr* e = TRY(parse_call_member());
  if (e->is<Expr::Object>() || e->is<Expr::Array>()) withdraw_deferred(e->span);
  TRY(validate_assignment_pattern(e));
  t.kind = ast::ForTargetKind::Expr;
  t.expr = e;
  return t;
}

}  // namespace fenk_js_engine::parser
