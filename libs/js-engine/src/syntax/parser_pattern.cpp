// Binding patterns, and the check that turns an object or array literal into an assignment
// pattern.
#include <fmt/format.h>

#include <algorithm>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

// Reads one binding: an object pattern, an array pattern or a plain name, chosen by the first
// token. Nested patterns come back through here, so the depth limit covers each level.
JsResult<const ast::BindingPattern*> Parser::parse_binding_target() {
  // Nested patterns count on the shared depth, like nested expressions.
  TRY(enter_depth("maximum expression nesting depth exceeded"));
  // Created only after enter_depth has succeeded, so that each raise is paired with one decrement.
  DepthScope scope{depth_};
  // Defaults and computed keys inside a pattern may use `in`, also in a for head.
  Restore<bool> in(no_in_, false);
  if (current_.is(TokenKind::LBrace)) return parse_object_pattern();
  if (current_.is(TokenKind::LBracket)) return parse_array_pattern();
  // Taken before expect_ident moves past the name.
  Span span = current_.span;
  auto name = TRY(expect_ident("an identifier in declaration", true));
  auto* p = TRY(node<BindingPattern::Ident>(span, 0));
  p->name = name;
  return p;
}

// Holes are stored as empty optionals and the rest target is kept apart from the elements. Nested
// patterns share belem_scratch_, so only entries above this reader's mark are taken.
JsResult<const ast::BindingPattern*> Parser::parse_array_pattern() {
  Span start = current_.span;
  TRY(expect(TokenKind::LBracket, "'[' to open an array pattern"));
  size_t mark = belem_scratch_.mark();
  const BindingPattern* rest = nullptr;
  uint32_t h = 0;
  while (true) {
    // Counts commas that have no element before them. In `[a,,b]` the first comma is eaten after
    // a, the second adds a hole, then b follows, giving three elements. `[,]` gives one hole.
    while (current_.is(TokenKind::Comma)) {
      belem_scratch_.items.push_back(std::nullopt);
      TRY(advance());
    }
    // Also ends `[a,]`, where the trailing comma was already eaten below, so it adds no hole.
    if (current_.is(TokenKind::RBracket)) break;
    if (TRY(eat(TokenKind::Ellipsis))) {
      // The rest target may itself be a pattern, as in `[...[x, y]]`. Leaving the loop here makes
      // `[...r,]` and `[...r = 1]` fail at the expected ']'.
      rest = TRY(parse_binding_target());
      h = std::max(h, hgt(rest));
      break;
    }
    const BindingPattern* target = TRY(parse_binding_target());
    const Expr* def = nullptr;
    if (TRY(eat(TokenKind::Eq))) def = TRY(parse_assignment());
    h = std::max({h, hgt(target), hgt(def)});
    belem_scratch_.items.push_back(ast::BindingElement{target, def});
    if (!TRY(eat(TokenKind::Comma))) break;
  }
  auto elements = belem_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBracket, "']' to close an array pattern"));
  auto* p = TRY(node<BindingPattern::Array>(join(start, current_.span), h));
  p->elements = elements;
  p->rest = rest;
  return p;
}

// Reads properties in the forms `key: target` and bare `name`, each with an optional default, and
// then an optional rest name. A bare name becomes an Ident target, so later code sees a target on
// each property.
JsResult<const ast::BindingPattern*> Parser::parse_object_pattern() {
  Span start = current_.span;
  TRY(expect(TokenKind::LBrace, "'{' to open an object pattern"));
  size_t mark = pprop_scratch_.mark();
  std::optional<std::string_view> rest;
  uint32_t h = 0;
  if (!current_.is(TokenKind::RBrace)) {
    while (true) {
      // Falls through to the closing check, so unfinished input is reported as a missing '}' and
      // not as a missing property name.
      if (current_.is(TokenKind::Eof)) break;
      if (TRY(eat(TokenKind::Ellipsis))) {
        // Only a name is accepted here, so `{...{a}}` is refused, unlike the rest element of an
        // array pattern.
        rest = TRY(expect_ident("a rest binding name", true));
        break;
      }
      ast::ObjectPatternProperty prop;
      // Kept for the bare form, whose Ident node is built after the key has been consumed.
      Span key_span = current_.span;
      bool ident_key = false;
      TRY(check_key_literal());
      switch (current_.kind) {
        case TokenKind::LBracket: {
          TRY(advance());
          prop.key.kind = ast::PropKeyKind::Computed;
          prop.key.computed = TRY(parse_assignment());
          TRY(expect(TokenKind::RBracket, "']' in a computed pattern key"));
          break;
        }
        case TokenKind::Identifier:
          prop.key.kind = ast::PropKeyKind::Ident;
          prop.key.text = current_.text;
          ident_key = true;
          TRY(advance());
          break;
        // A keyword may always be a key, as in `{ default: d }`. Without a colon it would also be
        // the bound name and goes through the name checks below.
        case TokenKind::Keyword:
          prop.key.kind = ast::PropKeyKind::Ident;
          prop.key.text = keyword_as_str(current_.keyword);
          ident_key = true;
          TRY(advance());
          break;
        case TokenKind::String:
          prop.key.kind = ast::PropKeyKind::String;
          prop.key.text = current_.text;
          TRY(advance());
          break;
        case TokenKind::Number:
          prop.key.kind = ast::PropKeyKind::Number;
          prop.key.number = current_.number;
          TRY(advance());
          break;
        // BigInt keys are stored as String keys, so users of the tree meet no separate key kind.
        case TokenKind::BigInt:
          prop.key.kind = ast::PropKeyKind::String;
          prop.key.text = TRY(bigint_key_text(current_));
          TRY(advance());
          break;
        default:
          return fail_here("expected a property name in the object pattern");
      }
      if (TRY(eat(TokenKind::Colon))) {
        prop.target = TRY(parse_binding_target());
      } else {
        // Strings, numbers and computed keys give no name to bind, so `{ 'a' }` or `{ [k] }` needs
        // a target after a colon.
        if (!ident_key) return fail_here("this object-pattern key requires ': target'");
        std::string_view name = prop.key.text;
        TRY(reject_escaped_reserved_ident(name, current_.span));
        // The bare form does not pass through expect_ident, so the strict-mode names are refused
        // here. `{ eval: x }` is fine because eval is only a key there.
        if (strict_code() && (name == "eval" || name == "arguments")) {
          return fail_here(
              fmt::format("'{}' may not be used as a binding name in strict mode", name));
        }
        auto* id = TRY(node<BindingPattern::Ident>(key_span, 0));
        id->name = name;
        prop.target = id;
      }
      if (TRY(eat(TokenKind::Eq))) prop.default_value = TRY(parse_assignment());
      // For `{a}` the Ident target has height 1, so h is 1 and the Object node gets height 2.
      h = std::max({h, hgt(prop.key), hgt(prop.target), hgt(prop.default_value)});
      pprop_scratch_.items.push_back(prop);
      if (TRY(eat(TokenKind::Comma))) {
        // A trailing comma is allowed after a property but not after a rest name, which leaves the
        // loop before any comma is eaten.
        if (current_.is(TokenKind::RBrace)) break;
        continue;
      }
      break;
    }
  }
  auto props = pprop_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBrace, "'}' to close an object pattern"));
  auto* p = TRY(node<BindingPattern::Object>(join(start, current_.span), h));
  p->properties = props;
  p->rest = rest;
  return p;
}

// Checks a literal already parsed as an expression once it turns out to be an assignment target.
// The tree is only read, never rewritten. Nested literals recurse through
// validate_assignment_target.
JsResult<void> Parser::validate_assignment_pattern(const Expr* e) {
  TRY(check_native_depth());
  if (auto* obj = e->get_if<Expr::Object>()) {
    // `{...r,}` is a legal literal but not a legal pattern, and the tree does not keep the comma.
    // The literal parser noted the span of such literals, and it is looked up here.
    if (std::find(spread_comma_objects_.begin(), spread_comma_objects_.end(), obj->span) !=
        spread_comma_objects_.end()) {
      return fail_here("a comma may not follow a rest property in an assignment pattern");
    }
    for (uint32_t i = 0; i < obj->members.size(); ++i) {
      const auto& m = obj->members[i];
      bool last = i + 1 == obj->members.size();
      switch (m.kind) {
        case ast::ObjectMemberKind::Property: {
          const Expr* leaf = m.value;
          // In `{a: b = 1}` the value is an Assign whose target b is the real leaf and whose right
          // side is a default. `{a: (b = 1)}` was noted as parenthesised, so it stays whole and is
          // refused as a target, as is `b += 1`.
          if (auto* a = leaf->get_if<Expr::Assign>();
              a && a->op == ast::AssignOp::Assign && !paren_literals_.count(leaf)) {
            leaf = a->target;
          }
          TRY(validate_assignment_target(leaf));
          break;
        }
        case ast::ObjectMemberKind::Spread:
          if (!last) return fail_here("a rest property must be last in an assignment pattern");
          // An object rest must be a simple target. The array branch below has no such limit, so
          // `[...[a, b]]` passes there.
          if (m.value->is<Expr::Object>() || m.value->is<Expr::Array>()) {
            return fail_here("a `...` rest target may not be a destructuring pattern");
          }
          TRY(validate_assignment_target(m.value));
          break;
        // Methods are stored as Property members with a Function value, so they fail in
        // validate_assignment_target instead.
        case ast::ObjectMemberKind::Accessor:
          return fail_here("invalid property in an assignment pattern");
      }
    }
    return {};
  }
  if (auto* arr = e->get_if<Expr::Array>()) {
    if (std::find(spread_comma_arrays_.begin(), spread_comma_arrays_.end(), arr->span) !=
        spread_comma_arrays_.end()) {
      return fail_here("an elision may not follow a rest element in an assignment pattern");
    }
    for (uint32_t i = 0; i < arr->elements.size(); ++i) {
      const Expr* el = arr->elements[i];
      // A null element is a hole and simply skips a position.
      if (!el) continue;
      if (auto* sp = el->get_if<Expr::Spread>()) {
        if (i + 1 != arr->elements.size()) {
          return fail_here("a rest element must be last in an assignment pattern");
        }
        // The argument is not unwrapped, so a default on a rest element, `[...a = 1]`, is refused.
        TRY(validate_assignment_target(sp->argument));
        continue;
      }
      if (auto* a = el->get_if<Expr::Assign>();
          a && a->op == ast::AssignOp::Assign && !paren_literals_.count(el)) {
        TRY(validate_assignment_target(a->target));
        continue;
      }
      TRY(validate_assignment_target(el));
    }
    return {};
  }
  return validate_assignment_target(e);
}

JsResult<void> Parser::validate_assignment_target(const Expr* e) {
  if (e->is<Expr::Object>() || e->is<Expr::Array>()) {
    // A literal in parentheses is an expression, not a nested pattern.
    if (paren_literals_.count(e)) {
      return fail_here("invalid assignment target in a destructuring pattern");
    }
    return validate_assignment_pattern(e);
  }
  // Parentheses around a name leave no trace in the tree, so `[(a)] = x` passes.
  if (e->is<Expr::Ident>()) {
    if (strict_code() && is_eval_or_arguments(e)) {
      return fail_here("'eval' and 'arguments' may not be assigned in strict mode");
    }
    return {};
  }
  // Follows objects and callees down to the base of the chain. `a.b().c` goes from the member to
  // the call to the inner member and ends at a, which is accepted. In `a?.b.c` the optional link
  // breaks out to the failure below.
  if (e->is<Expr::Member>()) {
    const Expr* x = e;
    while (true) {
      if (auto* m = x->get_if<Expr::Member>()) {
        if (m->optional) break;
        x = m->object;
      } else if (auto* c = x->get_if<Expr::Call>()) {
        if (c->optional) break;
        x = c->callee;
      } else {
        return {};
      }
    }
  }
  return fail_here("invalid assignment target in a destructuring pattern");
}

}  // namespace fenk_js_engine::parser
