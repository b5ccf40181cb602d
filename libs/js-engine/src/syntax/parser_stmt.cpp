// Statements and declarations.
#include <fmt/format.h>

#include <unordered_set>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

// Turns tokens into statement nodes by recursive descent: parse_statement guards the depth,
// parse_statement_inner picks a method by the current token, and that method comes back here for
// nested statements. The methods share the one-token cursor current_ and are entered with it on
// the first token of their construct. Lists are gathered on shared scratch stacks above a saved
// mark and then taken into the arena, so nested lists can use the same stack. Each node receives
// the greatest height of its children, and using_depth_ records whether a `using` declaration is
// allowed at this point.
JsResult<const ast::Stmt*> Parser::parse_statement() {
  TRY(enter_depth("maximum statement nesting depth exceeded"));
  DepthScope scope{depth_};
  return parse_statement_inner();
}

// Decides by one token of lookahead whether the current token is a label: it must be usable as an
// identifier here and be followed by `:`. A failed peek counts as no label instead of being
// returned as an error. Nothing is consumed, so the caller can still parse an expression from the
// same token.
JsResult<bool> Parser::labelled_statement_starts() {
  // `let` (which starts a declaration), `yield` and `of` never label a statement.
  if (current_.is(Keyword::Let) || current_.is(Keyword::Yield) || current_.is(Keyword::Of)) {
    return false;
  }
  if (!ident_usable(current_, in_async_)) return false;
  auto next = peek();
  if (!next) return false;
  return (*next)->is(TokenKind::Colon);
}

JsResult<const ast::Stmt*> Parser::parse_statement_inner() {
  const Token& t = current_;
  switch (t.kind) {
    case TokenKind::LBrace:
      return parse_block();
    case TokenKind::Semicolon: {
      // The span is copied before advancing because t refers to current_ itself and would then
      // describe the next token.
      Span span = t.span;
      TRY(advance());
      return node<Stmt::Empty>(span, 0);
    }
    case TokenKind::Keyword:
      break;
    default: {
      // Leaving the switch this way leads to the labelled-statement code at the end of the method;
      // everything else starting with a non-keyword token is an expression statement.
      if (TRY(labelled_statement_starts())) break;
      return parse_expression_statement();
    }
  }
  if (t.kind == TokenKind::Keyword) {
    switch (t.keyword) {
      case Keyword::Var:
      case Keyword::Const:
      case Keyword::Let: {
        auto decl = TRY(parse_var_decl());
        TRY(consume_semicolon());
        // The statement's height is the greatest among its patterns and initialisers. With heights
        // 1 and 4 for the first declarator and 1 and 2 for the second, h is 4. Statements without
        // children, such as the empty one, pass 0.
        uint32_t h = 0;
        for (auto& d : decl.declarations) h = std::max({h, hgt(d.pattern), hgt(d.init)});
        auto* s = TRY(node<Stmt::VarDecl>(decl.span, h));
        s->decl = decl;
        return s;
      }
      case Keyword::Using:
        // `using` is an ordinary name unless a binding name follows on the same line. `using x =
        // f();` is a declaration, `using: x;` a label and `using(x);` a call, so the declaration
        // must be ruled out before the other two are tried.
        if (using_declaration_follows()) {
          auto decl = TRY(parse_var_decl());
          TRY(consume_semicolon());
          uint32_t h = 0;
          for (auto& d : decl.declarations) h = std::max({h, hgt(d.pattern), hgt(d.init)});
          auto* s = TRY(node<Stmt::VarDecl>(decl.span, h));
          s->decl = decl;
          return s;
        }
        if (TRY(labelled_statement_starts())) break;
        return parse_expression_statement();
      case Keyword::Await:
        // `await using x = f();` declares only in async code. Otherwise `await` goes on to the
        // label and expression paths, which also take a plain `await f();`.
        if (in_async_ && await_using_declaration_follows()) {
          auto decl = TRY(parse_var_decl());
          TRY(consume_semicolon());
          uint32_t h = 0;
          for (auto& d : decl.declarations) h = std::max({h, hgt(d.pattern), hgt(d.init)});
          auto* s = TRY(node<Stmt::VarDecl>(decl.span, h));
          s->decl = decl;
          return s;
        }
        if (TRY(labelled_statement_starts())) break;
        return parse_expression_statement();
      case Keyword::Async:
        if (async_function_follows()) {
          TRY(advance());
          return parse_function_decl(true, current_.span);
        }
        if (TRY(labelled_statement_starts())) break;
        return parse_expression_statement();
      case Keyword::Function:
        return parse_function_decl(false, current_.span);
      case Keyword::Class:
        return parse_class_decl();
      case Keyword::If:
        return parse_if();
      case Keyword::While:
        return parse_while();
      case Keyword::Do:
        return parse_do_while();
      case Keyword::With:
        return parse_with();
      case Keyword::Throw:
        return parse_throw();
      case Keyword::Return:
        return parse_return();
      case Keyword::Switch:
        return parse_switch();
      case Keyword::Try:
        return parse_try();
      case Keyword::For:
        return parse_for();
      case Keyword::Break:
        return parse_jump(true);
      case Keyword::Continue:
        return parse_jump(false);
      default:
        // Other keywords reach the label code only if they may serve as identifiers and a colon
        // follows; the rest begin an expression.
        if (!TRY(labelled_statement_starts())) return parse_expression_statement();
        break;
    }
  }
  // Labelled statement.
  Span start = current_.span;
  if (current_.is(TokenKind::Identifier) && current_.text == "yield") {
    return fail_here("'yield' is a reserved word and may not be used as an identifier here");
  }
  auto label = TRY(expect_ident("a label name", false));
  TRY(expect(TokenKind::Colon, "':' after a label"));
  // Under a label a function declaration is accepted in sloppy code only. The second argument is
  // false so that `a: b: function f() {}` passes here; where such a chain is the body of an `if`
  // or a loop, the outer parse_single_statement call rejects it.
  bool sloppy = !strict_;
  const Stmt* body = TRY(parse_single_statement(sloppy, false));
  auto* s = TRY(node<Stmt::Labeled>(join(start, current_.span), hgt(body)));
  s->label = label;
  s->body = body;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_expression_statement() {
  const Expr* e = TRY(parse_expression());
  TRY(consume_semicolon());
  auto* s = TRY(node<Stmt::Expression>(e->span, hgt(e)));
  s->expr = e;
  return s;
}

// Parses the body of an `if`, loop, `with` or label, where declarations are restricted because
// there is no block to hold them. Most checks look at the finished node instead of the first
// token, which avoids repeating the lookahead for words like `using` and `async`. `if` passes
// allow_function as true, loops and `with` pass false.
JsResult<const ast::Stmt*> Parser::parse_single_statement(bool allow_function,
                                                          bool reject_labelled_function) {
  // `let` is handled before parse_statement, which would always take it for a declaration. `let [`
  // is refused, and anything else starting with `let` is handed to the expression parser.
  if (current_.is(Keyword::Let)) {
    const Token* next = TRY(peek());
    if (next->is(TokenKind::LBracket)) {
      return fail_here("a lexical declaration is not allowed in a single-statement context");
    }
    return parse_expression_statement();
  }
  const Stmt* s = TRY(parse_statement());
  // Catches `const`, `using` and `await using`; `let` was dealt with above, and `var` is allowed
  // since it does not bind in the block scope.
  if (auto* d = s->get_if<Stmt::VarDecl>(); d && d->decl.kind != ast::VarKind::Var) {
    return fail_here("a lexical declaration is not allowed in a single-statement context");
  }
  if (auto* f = s->get_if<Stmt::FunctionDecl>()) {
    // Tested before allow_function, because async and generator functions are refused even where a
    // sloppy plain function is accepted.
    if (f->is_async || f->is_generator) {
      return fail_here(
          "a generator or async function declaration is not allowed in a single-statement "
          "context");
    }
    if (!allow_function || strict_) {
      return fail_here("a function declaration is not allowed in a single-statement context");
    }
  }
  if (s->is<Stmt::ClassDecl>()) {
    return fail_here("a class declaration is not allowed in a single-statement context");
  }
  if (reject_labelled_function && s->is<Stmt::Labeled>()) {
    // Labels can be stacked, so the whole chain is unwrapped. For `a: b: function f() {}` the loop
    // steps from `a` to `b` to the function, which is then rejected.
    const Stmt* inner = s;
    while (auto* l = inner->get_if<Stmt::Labeled>()) inner = l->body;
    if (inner->is<Stmt::FunctionDecl>()) {
      return fail_here("a labelled function is not allowed in a single-statement context");
    }
  }
  return s;
}

// Parses `{ statements }` and consumes both braces; phrase is the text used when the opening one
// is missing. Blocks and all three parts of `try` go through here.
JsResult<ast::List<const ast::Stmt*>> Parser::parse_braced_stmts(std::string_view phrase) {
  TRY(expect(TokenKind::LBrace, phrase));
  // Nested blocks push their statements above this mark and take them off again before returning,
  // so what lies above it at the end belongs to this list alone.
  size_t mark = stmt_scratch_.mark();
  {
    // While this object lives, `using` declarations are accepted by parse_var_decl. The braces
    // limit it to the statements, so it has ended before the closing brace is read.
    UsingScope using_scope(using_depth_);
    // End of input also stops the loop. Without that test an unclosed block would keep asking for
    // statements; with it, the expect below reports the missing `}`.
    while (!current_.is(TokenKind::RBrace) && !current_.is(TokenKind::Eof)) {
      stmt_scratch_.items.push_back(TRY(parse_statement()));
    }
  }
  auto list = stmt_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBrace, "'}'"));
  // The blocks of `try` are blocks: the same redeclaration check.
  if (auto msg = check_statement_list_decls({&list}, strict_, mem_)) return fail_here(*msg);
  return list;
}

JsResult<std::optional<std::string_view>> Parser::parse_opt_label() {
  // A label counts only on the same line as its keyword, so `break` followed by a newline and
  // `foo` is an unlabelled break and then a separate statement. The name is copied before
  // advancing, since current_ changes with it.
  if (!current_.newline_before && current_.is(TokenKind::Identifier)) {
    std::string_view name = current_.text;
    TRY(advance());
    return std::optional<std::string_view>(name);
  }
  return std::optional<std::string_view>();
}

JsResult<const ast::Stmt*> Parser::parse_block() {
  Span start = current_.span;
  auto body = TRY(parse_braced_stmts("'{'"));
  if (auto msg = check_statement_list_decls({&body}, strict_, mem_)) return fail_here(*msg);
  auto* s = TRY(node<Stmt::Block>(join(start, current_.span), hgt(body)));
  s->body = body;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_if() {
  Span start = current_.span;
  TRY(advance());
  TRY(expect(TokenKind::LParen, "'(' after 'if'"));
  const Expr* test = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')'"));
  const Stmt* cons = TRY(parse_single_statement(true, true));
  const Stmt* alt = nullptr;
  // An `else` joins the nearest `if`: in `if (a) if (b) x; else y;` the inner call eats the `else`
  // before the outer one looks for it. Without an `else`, alt stays null.
  if (TRY(eat(Keyword::Else))) alt = TRY(parse_single_statement(true, true));
  auto* s =
      TRY(node<Stmt::If>(join(start, current_.span), std::max({hgt(test), hgt(cons), hgt(alt)})));
  s->test = test;
  s->consequent = cons;
  s->alternate = alt;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_while() {
  Span start = current_.span;
  TRY(advance());
  TRY(expect(TokenKind::LParen, "'(' after 'while'"));
  const Expr* test = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')'"));
  // Loop bodies never accept a function declaration, labelled or not, even in sloppy code.
  const Stmt* body = TRY(parse_single_statement(false, true));
  auto* s = TRY(node<Stmt::While>(join(start, current_.span), std::max(hgt(test), hgt(body))));
  s->test = test;
  s->body = body;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_do_while() {
  Span start = current_.span;
  TRY(advance());
  const Stmt* body = TRY(parse_single_statement(false, true));
  TRY(expect(Keyword::While, "'while' after 'do' body"));
  TRY(expect(TokenKind::LParen, "'('"));
  const Expr* test = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')'"));
  TRY(consume_semicolon());
  auto* s = TRY(node<Stmt::DoWhile>(join(start, current_.span), std::max(hgt(test), hgt(body))));
  s->body = body;
  s->test = test;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_with() {
  Span start = current_.span;
  // Tested before anything is consumed, so strict code fails on the `with` keyword itself and not
  // somewhere in its object or body.
  if (strict_code()) return fail_here("'with' statements are not allowed in strict mode");
  TRY(advance());
  TRY(expect(TokenKind::LParen, "'(' after 'with'"));
  const Expr* object = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')'"));
  const Stmt* body = TRY(parse_single_statement(false, true));
  auto* s = TRY(node<Stmt::With>(join(start, current_.span), std::max(hgt(object), hgt(body))));
  s->object = object;
  s->body = body;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_throw() {
  Span start = current_.span;
  TRY(advance());
  // No line break may stand between `throw` and its value. Unlike `return`, it has no form without
  // an argument, so a newline, `;`, `}` or end of input is an error here.
  if (current_.newline_before || current_.is(TokenKind::RBrace) ||
      current_.is(TokenKind::Semicolon) || current_.is(TokenKind::Eof)) {
    return fail_here("throw requires an expression on the same line");
  }
  const Expr* arg = TRY(parse_expression());
  TRY(consume_semicolon());
  auto* s = TRY(node<Stmt::Throw>(join(start, arg->span), hgt(arg)));
  s->argument = arg;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_return() {
  Span start = current_.span;
  if (!return_allowed_) return fail_here("a 'return' statement outside a function");
  TRY(advance());
  const Expr* arg = nullptr;
  // A newline after `return` ends the statement, so `return` followed by `x` on the next line
  // returns no value and leaves `x` as its own statement. The argument is then null.
  if (!(current_.is(TokenKind::RBrace) || current_.is(TokenKind::Semicolon) ||
        current_.is(TokenKind::Eof) || current_.newline_before)) {
    arg = TRY(parse_expression());
  }
  TRY(consume_semicolon());
  auto* s = TRY(node<Stmt::Return>(start, hgt(arg)));
  s->argument = arg;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_jump(bool is_break) {
  Span start = current_.span;
  TRY(advance());
  auto label = TRY(parse_opt_label());
  TRY(consume_semicolon());
  if (is_break) {
    auto* s = TRY(node<Stmt::Break>(start, 0));
    s->label = label;
    return s;
  }
  auto* s = TRY(node<Stmt::Continue>(start, 0));
  s->label = label;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_switch() {
  Span start = current_.span;
  TRY(advance());
  TRY(expect(TokenKind::LParen, "'(' after 'switch'"));
  const Expr* disc = TRY(parse_expression());
  TRY(expect(TokenKind::RParen, "')' after the switch discriminant"));
  TRY(expect(TokenKind::LBrace, "'{' to open the switch body"));
  // The whole switch body is one scope for `using`, so a `using` in a block nested in a clause is
  // accepted. It is held in an optional so that it can be ended by hand after the loop, while the
  // variables declared alongside it live on.
  std::optional<UsingScope> using_scope(std::in_place, using_depth_);
  size_t mark = case_scratch_.mark();
  uint32_t h = hgt(disc);
  bool seen_default = false;
  while (!current_.is(TokenKind::RBrace) && !current_.is(TokenKind::Eof)) {
    Span clause_start = current_.span;
    // A null test marks the `default` clause, which may stand anywhere among the cases but only
    // once.
    const Expr* test = nullptr;
    if (current_.is(Keyword::Case)) {
      TRY(advance());
      test = TRY(parse_expression());
      TRY(expect(TokenKind::Colon, "':' after a case label"));
    } else if (current_.is(Keyword::Default)) {
      if (seen_default) return fail_here("a switch statement may have only one 'default' clause");
      seen_default = true;
      TRY(advance());
      TRY(expect(TokenKind::Colon, "':' after 'default'"));
    } else {
      return fail_here("expected 'case' or 'default' in switch body");
    }
    size_t smark = stmt_scratch_.mark();
    // A clause runs until the next `case`, `default`, `}` or end of input, and may be empty. `case
    // 1: case 2: f();` gives two clauses, the first with no statements and the second with one.
    while (!current_.is(Keyword::Case) && !current_.is(Keyword::Default) &&
           !current_.is(TokenKind::RBrace) && !current_.is(TokenKind::Eof)) {
      const Stmt* st = TRY(parse_statement());
      // Only declarations standing directly in the clause are refused. The open using scope lets
      // parse_var_decl accept the declaration first, so that this more specific error is the one
      // given, at the declaration's own span.
      if (auto* d = st->get_if<Stmt::VarDecl>();
          d && (d->decl.kind == ast::VarKind::Using || d->decl.kind == ast::VarKind::AwaitUsing)) {
        return fail(d->decl.span,
                    "'using' declarations may not appear directly in a switch clause");
      }
      stmt_scratch_.items.push_back(st);
    }
    auto body = stmt_scratch_.take(arena_, smark);
    h = std::max({h, hgt(test), hgt(body)});
    case_scratch_.items.push_back(ast::SwitchCase{test, body, join(clause_start, current_.span)});
  }
  using_scope.reset();
  auto cases = case_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBrace, "'}' to close the switch body"));
  // All clauses share one block scope, so their lists are checked together: `case 1: let a; case
  // 2: let a;` is a redeclaration. The loop must take each case by reference, because the pointers
  // have to refer to the stored bodies and not to copies.
  std::vector<const ast::List<const Stmt*>*> lists;
  for (auto& c : cases) lists.push_back(&c.body);
  if (auto msg = check_statement_list_decls(lists, strict_, mem_)) return fail_here(*msg);
  auto* s = TRY(node<Stmt::Switch>(join(start, current_.span), h));
  s->discriminant = disc;
  s->cases = cases;
  return s;
}

JsResult<const ast::Stmt*> Parser::parse_try() {
  Span start = current_.span;
  TRY(advance());
  auto block = TRY(parse_braced_stmts("'{' after 'try'"));
  const BindingPattern* param = nullptr;
  std::optional<ast::List<const Stmt*>> handler;
  std::optional<ast::List<const Stmt*>> finalizer;
  if (TRY(eat(Keyword::Catch))) {
    // Stays empty for `catch {` without a parameter and for a pattern that binds nothing, such as
    // `catch ({})`. In both cases the conflict checks below are skipped, and a non-empty list
    // guarantees that param is set.
    NameList names(mem_);
    if (TRY(eat(TokenKind::LParen))) {
      param = TRY(parse_binding_target());
      TRY(expect(TokenKind::RParen, "')' after the catch parameter"));
      pattern_names(param, names);
      if (first_duplicate(names)) {
        return fail_here("duplicate binding in a catch parameter is not allowed");
      }
    }
    handler = TRY(parse_braced_stmts("'{' to open the catch block"));
    // The catch block may not declare a parameter's name lexically, nor by `var` when the
    // parameter is a pattern (a `var` may redeclare a plain parameter, as web code expects,
    // except in a `for (var … of …)` head).
    if (!names.empty()) {
      std::optional<std::string_view> dup = lexical_conflict(*handler, names);
      if (!dup) {
        NameList vars(mem_);
        bool plain = param->is<BindingPattern::Ident>();
        for (const Stmt* st : *handler) {
          // `catch (e) { var e; }` passes because only names from for-of heads are collected for a
          // plain parameter, while `catch (e) { for (var e of x); }` fails. For `catch ({a, b}) {
          // var b; }` every `var` name is collected, so vars holds b and b is reported.
          if (plain) {
            for_of_var_names(st, vars);
          } else {
            var_names(st, vars);
          }
        }
        NameSet var_set(vars.begin(), vars.end(), 0, mem_);
        // Walks the parameter's names in their own order, so the first conflicting one is named in
        // the error whatever the order of the `var` declarations.
        for (auto n : names) {
          if (var_set.count(n)) {
            dup = n;
            break;
          }
        }
      }
      if (dup) return fail_here(fmt::format("Identifier '{}' has already been declared", *dup));
    }
  }
  if (TRY(eat(Keyword::Finally)))
    finalizer = TRY(parse_braced_stmts("'{' to open the finally block"));
  // The optionals tell a missing clause from an empty one, so `try {} catch {}` is accepted
  // although its handler has no statements.
  if (!handler && !finalizer) return fail_here("'try' requires a 'catch' or 'finally' block");
  uint32_t h = std::max(hgt(block), hgt(param));
  if (handler) h = std::max(h, hgt(*handler));
  if (finalizer) h = std::max(h, hgt(*finalizer));
  auto* s = TRY(node<Stmt::Try>(join(start, current_.span), h));
  s->block = block;
  s->param = param;
  s->handler = handler;
  s->finalizer = finalizer;
  return s;
}

// Declarations.

JsResult<void> Parser::check_lexical_let(const ast::VarDecl& decl) {
  // `var let` is exempt here; the other declaration kinds may not bind the name `let`, not even
  // deep inside a pattern, which is why all pattern names are collected.
  if (decl.kind == ast::VarKind::Var) return {};
  NameList names(mem_);
  for (auto& d : decl.declarations) pattern_names(d.pattern, names);
  for (auto n : names) {
    if (n == "let") return fail(decl.span, "'let' may not be a lexically bound name");
  }
  return {};
}

// Parses a declaration list from its keyword up to, but not including, the semicolon, which the
// statement callers consume themselves. With for_head set, the first binding may also end at `in`
// or `of`.
JsResult<ast::VarDecl> Parser::parse_var_decl(bool for_head) {
  Span start = current_.span;
  ast::VarKind kind;
  if (current_.is(Keyword::Var)) {
    kind = ast::VarKind::Var;
  } else if (current_.is(Keyword::Let)) {
    kind = ast::VarKind::Let;
  } else if (current_.is(Keyword::Const)) {
    kind = ast::VarKind::Const;
  } else if (current_.is(Keyword::Using)) {
    kind = ast::VarKind::Using;
  } else if (current_.is(Keyword::Await)) {
    // Steps over `await` so that the shared advance below removes `using`. That advance does not
    // look at the token, so the caller must already have made sure that `using` follows.
    TRY(advance());
    kind = ast::VarKind::AwaitUsing;
  } else {
    return fail(start, "expected a variable declaration");
  }
  bool using_kind = kind == ast::VarKind::Using || kind == ast::VarKind::AwaitUsing;
  // A depth of 0 means no enclosing construct has opened a using scope, as in statements directly
  // at the top level.
  if (using_kind && using_depth_ == 0) {
    return fail_here("'using' declarations may only appear inside a block, function, or loop");
  }
  TRY(advance());
  // An initialiser can contain a function with declarations of its own, which use the same scratch
  // stack. The mark keeps the two lists apart.
  size_t mark = decl_scratch_.mark();
  while (true) {
    Span dstart = current_.span;
    const BindingPattern* pattern = TRY(parse_binding_target());
    if (using_kind && !pattern->is<BindingPattern::Ident>()) {
      return fail_here("'using' declarations may only bind identifiers");
    }
    const Expr* init = nullptr;
    if (TRY(eat(TokenKind::Eq))) {
      init = TRY(parse_assignment());
    } else if (for_head && decl_scratch_.items.size() == mark &&
               (current_.is(Keyword::In) || current_.is(Keyword::Of))) {
      // The binding of a for-in or for-of head.
      decl_scratch_.items.push_back(ast::Declarator{pattern, nullptr, join(dstart, current_.span)});
      break;
    } else if (!((kind == ast::VarKind::Var || kind == ast::VarKind::Let) &&
                 pattern->is<BindingPattern::Ident>())) {
      return fail_here("missing initializer in declaration");
    }
    decl_scratch_.items.push_back(ast::Declarator{pattern, init, join(dstart, current_.span)});
    if (!TRY(eat(TokenKind::Comma))) break;
  }
  ast::VarDecl decl;
  decl.declarations = decl_scratch_.take(arena_, mark);
  decl.kind = kind;
  decl.span = join(start, current_.span);
  if (using_kind) {
    std::unordered_set<std::string_view> seen;
    for (auto& d : decl.declarations) {
      // Reading the pattern as an identifier is valid because the loop above has already refused
      // any other pattern for the `using` kinds.
      auto name = d.pattern->as<BindingPattern::Ident>().name;
      if (!seen.insert(name).second) return fail_here("duplicate binding in a 'using' declaration");
    }
  }
  TRY(check_lexical_let(decl));
  return decl;
}

namespace {

// Tells whether a token can be the name bound by `using`. It must be on the same line, and the
// listed keywords count because they can also be plain names. Keywords such as `in` are absent,
// which keeps `using in x` an expression.
bool using_binding_token(const Token& t) {
  if (t.newline_before) return false;
  if (t.is(TokenKind::Identifier)) return true;
  if (!t.is(TokenKind::Keyword)) return false;
  switch (t.keyword) {
    case Keyword::Await:
    case Keyword::Yield:
    case Keyword::As:
    case Keyword::Async:
    case Keyword::From:
    case Keyword::Get:
    case Keyword::Of:
    case Keyword::Set:
    case Keyword::Target:
    case Keyword::Using:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Parser::using_declaration_follows() {
  // A failed peek gives false, so the caller carries on with the label and expression paths.
  auto next = peek();
  return next && using_binding_token(**next);
}

bool Parser::await_using_declaration_follows() {
  // Two tokens of lookahead are needed, one more than peek gives, so they are read from a copy of
  // the lexer and the parser's own position does not move. For `await using x` the copy yields
  // `using` and then `x`; a line break before either token makes the answer false.
  Lexer copy = lexer_;
  auto t1 = copy.next();
  if (!t1 || t1->newline_before || !t1->is(Keyword::Using)) return false;
  auto t2 = copy.next();
  return t2 && using_binding_token(*t2);
}

}  // namespace fenk_js_engine::parser
