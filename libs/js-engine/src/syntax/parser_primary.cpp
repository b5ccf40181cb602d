// Primary expressions, array and object literals, and template literals.
#include <fmt/format.h>

#include "regexp/regexp.h"
#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

// Reads one primary expression from the current token and leaves current_ on the token after it.
// Operators, member access and arrows are not handled here; try_parse_arrow has its own entry.
JsResult<const ast::Expr*> Parser::parse_primary() {
  TRY(check_native_depth());
  parenthesized_ = false;
  // `t` refers to current_ itself, so each advance changes what it shows. That is why the span,
  // text, number or flag a node needs is copied out before the advance in each case.
  const Token& t = current_;
  Span span = t.span;
  auto ident = [&](std::string_view name) -> JsResult<const Expr*> {
    TRY(advance_dividing());
    auto* n = TRY(node<Expr::Ident>(span, 0));
    n->name = name;
    return n;
  };
  switch (t.kind) {
    case TokenKind::Identifier: {
      TRY(reject_escaped_reserved_ident(t.text, t.span));
      return ident(t.text);
    }
    case TokenKind::Keyword:
      switch (t.keyword) {
        case Keyword::This:
          TRY(advance());
          return node<Expr::This>(span, 0);
        case Keyword::Null:
          TRY(advance());
          return node<Expr::Null>(span, 0);
        case Keyword::Super:
          TRY(advance());
          return node<Expr::Super>(span, 0);
        case Keyword::True:
        case Keyword::False: {
          bool value = t.keyword == Keyword::True;
          TRY(advance());
          auto* n = TRY(node<Expr::Bool>(span, 0));
          n->value = value;
          return n;
        }
        case Keyword::Function:
          return parse_function_expr(false, span);
        case Keyword::Async:
          // Without a `function` on the same line, `async` is read as an ordinary name. After the
          // advance the current token is `function`, as parse_function_expr requires.
          if (async_function_follows()) {
            TRY(advance());
            return parse_function_expr(true, current_.span);
          }
          return ident("async");
        case Keyword::Class:
          return parse_class_expr();
        case Keyword::Await:
          // This case covers only `await` as a name, which async code does not allow.
          if (in_async_) return fail_here("expected an expression");
          return ident("await");
        case Keyword::Yield:
          // `yield` is reserved both inside generators and in strict code, so either is enough to
          // refuse it as a name.
          if (in_generator_ || strict_code()) return fail_here("expected an expression");
          return ident("yield");
        case Keyword::Let:
          if (strict_code()) return fail_here("expected an expression");
          return ident("let");
        // These words are reserved in strict code only; elsewhere they serve as plain names.
        case Keyword::Static:
        case Keyword::Implements:
        case Keyword::Interface:
        case Keyword::Package:
        case Keyword::Private:
        case Keyword::Protected:
        case Keyword::Public:
          if (strict_code()) return fail_here("expected an expression");
          return ident(keyword_as_str(t.keyword));
        case Keyword::As:
        case Keyword::From:
        case Keyword::Get:
        case Keyword::Of:
        case Keyword::Set:
        case Keyword::Target:
        case Keyword::Using:
          return ident(keyword_as_str(t.keyword));
        default:
          return fail_here("expected an expression");
      }
    case TokenKind::Number: {
      // The token only carries a flag, and whether the literal is an error depends on the
      // strictness in force at this point.
      if (t.legacy_octal && strict_code()) {
        return fail_here("legacy octal literals are not allowed in strict mode");
      }
      double v = t.number;
      TRY(advance());
      auto* n = TRY(node<Expr::Number>(span, 0));
      n->value = v;
      return n;
    }
    case TokenKind::String: {
      if (t.legacy_octal && strict_code()) {
        return fail_here("legacy octal escape sequences are not allowed in strict mode");
      }
      std::string_view v = t.text;
      TRY(advance());
      auto* n = TRY(node<Expr::String>(span, 0));
      n->value = v;
      return n;
    }
    case TokenKind::BigInt: {
      std::string_view v = t.text;
      TRY(advance());
      auto* n = TRY(node<Expr::BigInt>(span, 0));
      n->digits = v;
      return n;
    }
    case TokenKind::RegExp: {
      // A malformed pattern is a syntax error of the whole script, even if the literal would never
      // run. It is checked before the advance because `t` would then show another token.
      TRY(validate_regexp(t));
      std::string_view pattern = t.text;
      std::string_view flags = t.text2;
      TRY(advance());
      auto* n = TRY(node<Expr::RegExp>(span, 0));
      n->pattern = pattern;
      n->flags = flags;
      return n;
    }
    case TokenKind::NoSubstitutionTemplate: {
      // A template without substitutions becomes a plain String node. The node kind alone
      // therefore cannot tell parse_function_body whether a string was written in quotes or
      // backticks.
      TRY(untagged_template_piece(t));
      std::string_view v = t.text;
      TRY(advance());
      auto* n = TRY(node<Expr::String>(span, 0));
      n->value = v;
      return n;
    }
    case TokenKind::TemplateHead: {
      auto parts = TRY(parse_template_parts(false));
      auto* n = TRY(node<Expr::Template>(parts.span, parts.height));
      n->cooked = parts.cooked;
      n->exprs = parts.exprs;
      return n;
    }
    case TokenKind::LParen: {
      TRY(advance());
      const Expr* inner;
      {
        // Parentheses allow `in` again inside a for head, as in `for (x = (a in b); ;)`. The block
        // ends the scope before the ')' is consumed.
        Restore<bool> in(no_in_, false);
        inner = TRY(parse_expression());
      }
      TRY(expect(TokenKind::RParen, "')'"));
      // Set after the inner expression is done, since each nested parse_primary clears the flag on
      // entry.
      parenthesized_ = true;
      last_paren_expr_ = inner;
      // The inner node is returned as it is, so nothing in the tree shows the parentheses. The
      // pattern checks look nodes up in this set by address to refuse `[(a = 1)] = x` and `[({a})]
      // = x`.
      if (inner->is<Expr::Object>() || inner->is<Expr::Array>() || inner->is<Expr::Assign>()) {
        paren_literals_.insert(inner);
      }
      // A chain in parentheses ends there: an optional link inside cuts only it short. The
      // node was built by this parse and is not shared yet.
      if (auto* m = const_cast<Expr::Member*>(inner->get_if<Expr::Member>())) {
        m->parenthesized = true;
      } else if (auto* c = const_cast<Expr::Call*>(inner->get_if<Expr::Call>())) {
        c->parenthesized = true;
      }
      return inner;
    }
    case TokenKind::LBracket:
      return parse_array_literal();
    case TokenKind::LBrace:
      return parse_object_literal();
    default:
      return fail_here("expected an expression");
  }
}

// Holes are stored as null elements. The result may later prove to be an assignment pattern, so a
// detail that matters only for patterns is noted on the side instead of being reported.
JsResult<const ast::Expr*> Parser::parse_array_literal() {
  Restore<bool> in(no_in_, false);
  Span start = current_.span;
  TRY(expect(TokenKind::LBracket, "'['"));
  size_t mark = expr_scratch_.mark();
  bool spread_comma = false;
  uint32_t h = 0;
  while (!current_.is(TokenKind::RBracket) && !current_.is(TokenKind::Eof)) {
    // A comma reached here has no element before it, so it stands for a hole. `[a,,b]` gives a,
    // null, b; `[a,]` gives only a, because its comma is consumed after the element.
    if (current_.is(TokenKind::Comma)) {
      expr_scratch_.items.push_back(nullptr);
      TRY(advance());
      continue;
    }
    const Expr* el = TRY(parse_spread_or_assignment());
    h = std::max(h, hgt(el));
    expr_scratch_.items.push_back(el);
    if (!current_.is(TokenKind::Comma)) break;
    TRY(advance());
    // Notes `[...a,]`, whose comma would otherwise be lost. `[...a,,]` needs no note: it has a
    // hole after the spread, which the rule that a rest element comes last already catches.
    if (el->is<Expr::Spread>() && current_.is(TokenKind::RBracket)) spread_comma = true;
  }
  auto elements = expr_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBracket, "']' to close array literal"));
  auto* n = TRY(node<Expr::Array>(join(start, current_.span), h));
  n->elements = elements;
  // Stored under the span of the finished node, which is the key validate_assignment_pattern
  // searches for.
  if (spread_comma) spread_comma_arrays_.push_back(n->span);
  return n;
}

// An end of 0 marks a piece without such an escape; a real one comes after the opening backtick,
// so its end is above 0. The error is placed at the escape itself.
JsResult<void> Parser::untagged_template_piece(const Token& piece) const {
  if (piece.template_legacy_escape.end == 0) return {};
  return fail(piece.template_legacy_escape,
              "legacy octal escape sequences are not allowed in templates");
}

// Reads a whole template from its first piece, for tagged and untagged use. There is one text more
// than there are expressions: `a${x}b${y}c` gives the texts a, b, c and the expressions x, y. Only
// untagged templates refuse legacy octal escapes.
JsResult<Parser::TemplateParts> Parser::parse_template_parts(bool tagged) {
  Restore<bool> in(no_in_, false);
  Span start = current_.span;
  auto check_piece = [&](const Token& piece) -> JsResult<void> {
    return tagged ? JsResult<void>() : untagged_template_piece(piece);
  };
  TRY(check_piece(current_));
  TemplateParts parts;
  // Substitutions may contain templates and arrays that use the same scratch stacks, so the marks
  // separate this template's entries from those of outer readers.
  size_t tmark = text_scratch_.mark();
  size_t emark = expr_scratch_.mark();
  // Raw texts are collected after the cooked ones on the same scratch stack.
  std::vector<std::string_view> raw;
  text_scratch_.items.push_back(current_.text);
  raw.push_back(current_.text2);
  uint32_t h = 0;
  if (current_.is(TokenKind::NoSubstitutionTemplate)) {
    TRY(advance());
  } else {
    TRY(advance());
    while (true) {
      const Expr* e = TRY(parse_expression());
      h = std::max(h, hgt(e));
      expr_scratch_.items.push_back(e);
      // The '}' must still be the current token here, so that lexer_ stands right at the start of
      // the following template text.
      if (!current_.is(TokenKind::RBrace)) {
        return fail_here("expected '}' to close a template substitution");
      }
      // A peeked token would have been read as code from what is really template text, so it is
      // dropped before the lexer continues the template.
      peeked_.reset();
      // The next piece is read straight from the lexer, so its step is counted by hand, as in
      // Skimmer::next.
      TRY(steps_.token());
      Token piece = TRY(lexer_.read_template_continuation());
      TRY(check_piece(piece));
      text_scratch_.items.push_back(piece.text);
      raw.push_back(piece.text2);
      // The piece becomes the current token so that the advance steps past it, to the next
      // substitution or to whatever follows the template. The loop then tests the local copy,
      // since current_ has moved on.
      current_ = piece;
      TRY(advance());
      if (piece.is(TokenKind::TemplateTail)) break;
    }
  }
  parts.exprs = expr_scratch_.take(arena_, emark);
  parts.cooked = text_scratch_.take(arena_, tmark);
  parts.raw = ast::make_list<std::string_view>(arena_, raw);
  parts.span = join(start, current_.span);
  parts.height = h;
  return parts;
}

// Each literal is compiled once, only to validate it; a failure message becomes the syntax
// error at the literal.
JsResult<void> Parser::validate_regexp(const Token& t) {
  auto compiled = regexp::CompiledRegExp::compile(t.text, t.text2);
  if (!compiled) return fail(t.span, std::move(compiled).error());
  return {};
}

// Object literals.

JsResult<const ast::Expr*> Parser::parse_object_literal() {
  // Members are read one by one with `in` allowed, as the braces delimit them. A literal may still
  // turn out to be a pattern, so parse_property_definition defers errors that hold only for
  // literals.
  Restore<bool> in(no_in_, false);
  Span start = current_.span;
  TRY(expect(TokenKind::LBrace, "'{'"));
  size_t mark = member_scratch_.mark();
  // One flag per literal, passed to each property, so a nested literal starts its own count.
  bool proto_seen = false;
  bool spread_comma = false;
  uint32_t h = 0;
  while (!current_.is(TokenKind::RBrace) && !current_.is(TokenKind::Eof)) {
    ast::ObjectMember m;
    if (current_.is(TokenKind::Ellipsis)) {
      Span s = current_.span;
      TRY(advance());
      m.kind = ast::ObjectMemberKind::Spread;
      m.value = TRY(parse_assignment());
      m.span = join(s, current_.span);
    } else {
      m = TRY(parse_property_definition(&proto_seen, start));
    }
    h = std::max({h, hgt(m.value), hgt(m.key)});
    member_scratch_.items.push_back(m);
    if (!TRY(eat(TokenKind::Comma))) break;
    // Recomputed after each comma, so only a comma between a spread and the closing brace counts:
    // true for `{...a,}`, false for `{...a, b,}`.
    spread_comma = m.kind == ast::ObjectMemberKind::Spread && current_.is(TokenKind::RBrace);
  }
  auto members = member_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBrace, "'}' to close object literal"));
  auto* n = TRY(node<Expr::Object>(join(start, current_.span), h));
  n->members = members;
  if (spread_comma) spread_comma_objects_.push_back(n->span);
  return n;
}

// Tries an accessor first, then reads the `async` and `*` modifiers and the key. The token after
// the key decides the rest: '(' makes a method, ':' a value, and otherwise the key must be usable
// as a shorthand name.
JsResult<ast::ObjectMember> Parser::parse_property_definition(bool* proto_seen, Span literal) {
  (void)literal;
  ast::ObjectMember m;
  Span start = current_.span;
  // `{ get: 1 }` and `{ get }` depend on a false answer here; they go on to the Keyword case below
  // with `get` as the key.
  if (is_accessor_def(false)) {
    bool is_get = current_.is(Keyword::Get);
    TRY(advance());
    m.kind = ast::ObjectMemberKind::Accessor;
    m.key = TRY(parse_class_method_key());
    // The function's span starts at its parameter list, while the member's span starts at `get` or
    // `set`.
    Span fstart = current_.span;
    auto pb = TRY(parse_params_and_body_in_context(false, false,
                                                   is_get ? ParamRule::Getter : ParamRule::Setter));
    auto* f = TRY(node<Expr::Function>(join(fstart, current_.span), pb.height));
    f->params = pb.params;
    f->body = pb.body;
    f->kind = ast::FunctionKind::Method;
    f->strict = pb.strict;
    m.value = f;
    m.is_setter = !is_get;
    m.span = join(start, current_.span);
    return m;
  }
  bool is_async = false;
  bool is_generator = false;
  // `async` may also be the key itself, as in `{ async: 1 }`, so it is consumed as a modifier only
  // when method_modifier_follows says so.
  if (current_.is(Keyword::Async) && TRY(method_modifier_follows(false))) {
    TRY(advance());
    is_async = true;
  }
  if (current_.is(TokenKind::Star)) {
    TRY(advance());
    is_generator = true;
  }
  bool shorthand = false;
  std::string_view short_name;
  Span key_span = current_.span;
  TRY(check_key_literal());
  switch (current_.kind) {
    case TokenKind::LBracket: {
      TRY(advance());
      const Expr* key = TRY(parse_assignment());
      TRY(expect(TokenKind::RBracket, "']' in computed property key"));
      m.key.kind = ast::PropKeyKind::Computed;
      m.key.computed = key;
      break;
    }
    case TokenKind::Identifier:
      m.key.kind = ast::PropKeyKind::Ident;
      m.key.text = current_.text;
      shorthand = true;
      short_name = current_.text;
      TRY(advance());
      break;
    case TokenKind::Keyword: {
      Keyword k = current_.keyword;
      m.key.kind = ast::PropKeyKind::Ident;
      m.key.text = keyword_as_str(k);
      // Asked while the keyword is still the current token. A reserved word is a fine key in `{
      // if: 1 }`, but `{ if }` is left without a shorthand and ends at the final error.
      shorthand = ident_usable(current_, in_async_);
      short_name = m.key.text;
      TRY(advance());
      break;
    }
    case TokenKind::BigInt:
      m.key.kind = ast::PropKeyKind::String;
      m.key.text = TRY(bigint_key_text(current_));
      TRY(advance());
      break;
    case TokenKind::String:
      m.key.kind = ast::PropKeyKind::String;
      m.key.text = current_.text;
      TRY(advance());
      break;
    case TokenKind::Number:
      m.key.kind = ast::PropKeyKind::Number;
      m.key.number = current_.number;
      TRY(advance());
      break;
    default:
      return fail_here("expected a property name");
  }
  if (current_.is(TokenKind::LParen)) {
    Span fstart = current_.span;
    // The Method rule makes repeated parameter names an error even in sloppy code.
    auto pb = TRY(parse_params_and_body_in_context(is_generator, is_async, ParamRule::Method));
    auto* f = TRY(node<Expr::Function>(join(fstart, current_.span), pb.height));
    f->params = pb.params;
    f->body = pb.body;
    f->kind = ast::FunctionKind::Method;
    f->is_generator = is_generator;
    f->is_async = is_async;
    f->strict = pb.strict;
    m.kind = ast::ObjectMemberKind::Property;
    m.value = f;
    m.span = join(start, current_.span);
    return m;
  }
  // Once a modifier has been consumed only a method can follow, so `{ *a: 1 }` and `{ async a }`
  // stop here.
  if (is_async || is_generator) return fail_here("a method requires a parameter list");
  if (TRY(eat(TokenKind::Colon))) {
    m.kind = ast::ObjectMemberKind::Property;
    m.value = TRY(parse_assignment());
    m.span = join(start, current_.span);
    // Only the colon form with a plain or string key counts. `{ __proto__ }`, `{ ['__proto__']: p
    // }` and a method of that name define ordinary properties and may be repeated.
    m.sets_prototype =
        (m.key.kind == ast::PropKeyKind::Ident || m.key.kind == ast::PropKeyKind::String) &&
        m.key.text == "__proto__";
    if (m.sets_prototype) {
      if (*proto_seen) {
        // Deferred because repetition is legal in a pattern: `({ __proto__: a, __proto__: b } =
        // x)`. withdraw_deferred can drop the entry again.
        deferred_errors_.push_back({"duplicate __proto__ property in object literal", m.span});
      }
      *proto_seen = true;
    }
    return m;
  }
  if (shorthand) {
    TRY(reject_escaped_reserved_ident(short_name, current_.span));
    auto* id = TRY(node<Expr::Ident>(key_span, 0));
    id->name = short_name;
    m.kind = ast::ObjectMemberKind::Property;
    if (current_.is(TokenKind::Eq)) {
      // Reported at once, not deferred, because in strict code the name is refused in a literal
      // and in a pattern alike.
      if (strict_code() && (short_name == "eval" || short_name == "arguments")) {
        return fail_here("'eval' and 'arguments' may not be assigned in strict mode");
      }
      TRY(advance());
      const Expr* def = TRY(parse_assignment());
      // `{a = 1}` is stored as an Assign to a, the same shape as `{a: a = 1}`, so
      // validate_assignment_pattern finds the target in the same way. As a literal it is an error,
      // hence the deferred entry.
      auto* a = TRY(node<Expr::Assign>(join(key_span, def->span), hgt(def)));
      a->op = ast::AssignOp::Assign;
      a->ident_target = true;
      a->target = id;
      a->value = def;
      m.value = a;
      deferred_errors_.push_back(
          {"object literal may not contain a shorthand property with an initializer",
           join(start, def->span)});
    } else {
      m.value = id;
    }
    m.span = join(start, current_.span);
    return m;
  }
  return fail_here("expected ':' after property name");
}

// Drops the deferred errors whose span lies wholly inside the literal, with both ends inclusive.
// For a literal spanning 4 to 20, an entry at 5 to 10 goes and one at 22 to 30 stays.
void Parser::withdraw_deferred(Span literal) {
  std::erase_if(deferred_errors_, [&](const DeferredError& d) {
    return d.span.start >= literal.start && d.span.end <= literal.end;
  });
}

}  // namespace fenk_js_engine::parser
