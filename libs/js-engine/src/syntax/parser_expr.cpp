// Operator expressions: sequences, assignment, the conditional operator, binary and logical
// operators by binding power, `#x in o`, `yield` and spread elements.
#include <fmt/format.h>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

namespace {

// One operator's entry for the climbing loop in parse_binary. `left` is compared with the caller's
// minimum to decide whether the operator may take the operand already read; `right` becomes the
// minimum for the operand after it. With `right` one above `left`, equal operators group to the
// left: for `a - b - c`, 19 and 20, the second `-` fails 19 >= 20 inside the right operand, so the
// outer loop folds `(a - b) - c`.
struct BinaryInfo {
  uint8_t left;
  uint8_t right;
  // Tells which enum `op` was cast from: ast::LogicalOp when true, ast::BinaryOp when false.
  // Casting back to the other one would silently give an unrelated operator.
  bool logical;
  uint8_t op;
};

// Returns nullopt for a token that is no binary operator, which is how the loop in parse_binary
// learns that the expression has ended. Larger numbers bind tighter, and the levels are two apart
// so that `left + 1` never meets the next level.
std::optional<BinaryInfo> binary_info(const Token& t) {
  using B = ast::BinaryOp;
  using L = ast::LogicalOp;
  // `lp + 1` is computed as int, so brace initialization would reject it as narrowing without the
  // cast.
  auto bin = [](uint8_t lp, B op) {
    return BinaryInfo{lp, static_cast<uint8_t>(lp + 1), false, static_cast<uint8_t>(op)};
  };
  switch (t.kind) {
    case TokenKind::QuestionQuestion:
      return BinaryInfo{1, 2, true, uint8_t(L::Nullish)};
    case TokenKind::PipePipe:
      return BinaryInfo{3, 4, true, uint8_t(L::Or)};
    case TokenKind::AmpAmp:
      return BinaryInfo{5, 6, true, uint8_t(L::And)};
    case TokenKind::Pipe:
      return bin(7, B::BitOr);
    case TokenKind::Caret:
      return bin(9, B::BitXor);
    case TokenKind::Amp:
      return bin(11, B::BitAnd);
    case TokenKind::EqEq:
      return bin(13, B::Eq);
    case TokenKind::NotEq:
      return bin(13, B::NotEq);
    case TokenKind::EqEqEq:
      return bin(13, B::StrictEq);
    case TokenKind::NotEqEq:
      return bin(13, B::StrictNotEq);
    case TokenKind::Lt:
      return bin(15, B::Lt);
    case TokenKind::Gt:
      return bin(15, B::Gt);
    case TokenKind::LtEq:
      return bin(15, B::LtEq);
    case TokenKind::GtEq:
      return bin(15, B::GtEq);
    // `in` is always reported as an operator here; parse_binary itself holds it back while no_in_
    // is set.
    case TokenKind::Keyword:
      if (t.keyword == Keyword::In) return bin(15, B::In);
      if (t.keyword == Keyword::Instanceof) return bin(15, B::InstanceOf);
      return std::nullopt;
    case TokenKind::LtLt:
      return bin(17, B::Shl);
    case TokenKind::GtGt:
      return bin(17, B::Shr);
    case TokenKind::GtGtGt:
      return bin(17, B::UShr);
    case TokenKind::Plus:
      return bin(19, B::Add);
    case TokenKind::Minus:
      return bin(19, B::Sub);
    case TokenKind::Star:
      return bin(21, B::Mul);
    case TokenKind::Slash:
      return bin(21, B::Div);
    case TokenKind::Percent:
      return bin(21, B::Rem);
    case TokenKind::StarStar:
      // Equal powers make `**` group to the right: in `a ** b ** c` the right operand is parsed
      // with minimum 23, which the second `**` meets, giving `a ** (b ** c)`.
      return BinaryInfo{23, 23, false, uint8_t(B::Exp)};
    default:
      return std::nullopt;
  }
}

std::optional<ast::AssignOp> assign_op(TokenKind k) {
  using A = ast::AssignOp;
  switch (k) {
    case TokenKind::Eq:
      return A::Assign;
    case TokenKind::PlusEq:
      return A::AddAssign;
    case TokenKind::MinusEq:
      return A::SubAssign;
    case TokenKind::StarEq:
      return A::MulAssign;
    case TokenKind::SlashEq:
      return A::DivAssign;
    case TokenKind::PercentEq:
      return A::RemAssign;
    case TokenKind::StarStarEq:
      return A::ExpAssign;
    case TokenKind::LtLtEq:
      return A::ShlAssign;
    case TokenKind::GtGtEq:
      return A::ShrAssign;
    case TokenKind::GtGtGtEq:
      return A::UShrAssign;
    case TokenKind::AmpEq:
      return A::BitAndAssign;
    case TokenKind::PipeEq:
      return A::BitOrAssign;
    case TokenKind::CaretEq:
      return A::BitXorAssign;
    case TokenKind::AmpAmpEq:
      return A::AndAssign;
    case TokenKind::PipePipeEq:
      return A::OrAssign;
    case TokenKind::QuestionQuestionEq:
      return A::NullishAssign;
    default:
      return std::nullopt;
  }
}

// Looks at the node alone and cannot tell `(a || b)` from `a || b`, so callers have to check for
// parentheses themselves.
bool is_logical(const ast::Expr* e, ast::LogicalOp op) {
  auto* l = e->get_if<ast::Expr::Logical>();
  return l && l->op == op;
}

}  // namespace

// Matches by name without looking at any scope. Callers combine it with strict_code(), since only
// strict mode forbids writing to these two names.
bool is_eval_or_arguments(const ast::Expr* e) {
  auto* id = e->get_if<ast::Expr::Ident>();
  return id && (id->name == "eval" || id->name == "arguments");
}

// Without a comma the first expression is returned as it is, with no Sequence node around it.
// Otherwise the items are gathered on the shared scratch stack above `mark`; a nested list takes
// its own items off from its own mark, so those below stay in place.
JsResult<const ast::Expr*> Parser::parse_expression() {
  const Expr* first = TRY(parse_assignment());
  if (!current_.is(TokenKind::Comma)) return first;
  size_t mark = expr_scratch_.mark();
  expr_scratch_.items.push_back(first);
  uint32_t h = hgt(first);
  const Expr* last = first;
  while (TRY(eat(TokenKind::Comma))) {
    last = TRY(parse_assignment());
    h = std::max(h, hgt(last));
    expr_scratch_.items.push_back(last);
  }
  auto list = expr_scratch_.take(arena_, mark);
  auto* n = TRY(node<Expr::Sequence>(join(first->span, last->span), h));
  n->exprs = list;
  return n;
}

// Handles the forms that cannot be told by binding power first: `yield`, then an arrow function,
// then a conditional that may turn out to be a target. The right side recurses into this method,
// so `a = b = c` becomes `a = (b = c)`.
JsResult<const ast::Expr*> Parser::parse_assignment() {
  // Each `=` in a long chain recurses once more, after the DepthScope in parse_binary has closed,
  // so the depth check there does not cover such chains.
  TRY(check_native_depth());
  if (in_generator_ && current_.is(Keyword::Yield)) return parse_yield();
  if (auto arrow = TRY(try_parse_arrow())) return *arrow;
  const Expr* left = TRY(parse_conditional());
  auto op = assign_op(current_.kind);
  if (!op) return left;
  // Kept before advancing so that the target errors point at the operator.
  Span op_span = current_.span;
  if (left->is<Expr::Ident>() || left->is<Expr::Member>()) {
    // accepted for every operator
  } else if ((left->is<Expr::Object>() || left->is<Expr::Array>()) &&
             *op == ast::AssignOp::Assign && !paren_literals_.count(left)) {
    // The literal was read as an expression and only the `=` behind it shows that it is a pattern.
    // `[a] += b` does not reach this branch, nor does a literal listed in paren_literals_; both
    // end in the error below.
    withdraw_deferred(left->span);
    TRY(validate_assignment_pattern(left));
  } else {
    return fail(op_span, "invalid assignment target");
  }
  if (strict_code() && is_eval_or_arguments(left)) {
    return fail(op_span, "'eval' and 'arguments' may not be assigned in strict mode");
  }
  // Has to be read before the right side is parsed, because parenthesized_ is parser-wide state
  // that nested parsing can change. ECMAScript treats `f = function() {}` and `(f) = function()
  // {}` differently when it names the function.
  bool ident_target = left->is<Expr::Ident>() && !parenthesized_;
  TRY(advance());
  const Expr* value = TRY(parse_assignment());
  auto* n = TRY(node<Expr::Assign>(join(left->span, value->span), std::max(hgt(left), hgt(value))));
  n->op = *op;
  n->ident_target = ident_target;
  n->target = left;
  n->value = value;
  return n;
}

JsResult<const ast::Expr*> Parser::parse_conditional() {
  const Expr* test = TRY(parse_binary(0));
  if (!current_.is(TokenKind::Question)) return test;
  TRY(advance());
  const Expr* cons;
  {
    // Between `?` and `:` the operator `in` is allowed even in a for head, as the colon marks the
    // end. The block closes before the last branch, which again obeys the caller's no_in_.
    Restore<bool> in(no_in_, false);
    cons = TRY(parse_assignment());
  }
  TRY(expect(TokenKind::Colon, "':' in conditional expression"));
  // Recursing through parse_assignment makes `a ? b : c ? d : e` group as `a ? b : (c ? d : e)`.
  const Expr* alt = TRY(parse_assignment());
  auto* n = TRY(node<Expr::Conditional>(join(test->span, alt->span),
                                        std::max({hgt(test), hgt(cons), hgt(alt)})));
  n->test = test;
  n->consequent = cons;
  n->alternate = alt;
  return n;
}

// Precedence climbing: reads one operand, then folds in operators whose left power is at least
// `min_power`. For `a + b * c` the `+` parses its right side with minimum 20; `*` has 21 and is
// taken there, so the result is `a + (b * c)`. For `a * b + c` the right side runs with 22,
// refuses `+` at 19, and the outer loop folds it afterwards.
JsResult<const ast::Expr*> Parser::parse_binary(uint8_t min_power) {
  const Expr* left;
  bool left_paren = false;
  bool left_unary = false;
  // `#x in o` sits at the level of `in`, 15, so it may not start an operand that must bind
  // tighter: after `1 +` the minimum is 20 and the name goes to parse_unary_inner instead.
  if (min_power <= 15 && current_.is(TokenKind::PrivateName) && !no_in_) {
    left = TRY(parse_private_in());
  } else {
    TRY(enter_depth("maximum expression nesting depth exceeded"));
    {
      DepthScope scope{depth_};
      left = TRY(parse_unary_inner());
    }
    // Both facts live in parser-wide fields that the next operand overwrites, so they are copied
    // right after this operand. Parentheses are recognized by pointer: in `(a || b).c` the operand
    // is the member node, not the parenthesized one.
    left_paren = left == last_paren_expr_;
    left_unary = unary_operand_;
  }
  while (true) {
    auto info = binary_info(current_);
    if (!info || info->left < min_power) return left;
    // Leaves the `in` of a for head unread, so that parse_for finds it as the current token and
    // can choose the loop.
    if (no_in_ && current_.is(Keyword::In)) return left;
    Span op_span = current_.span;
    // `-a ** b` is rejected as ECMAScript demands, and so is `await a ** b`. `(-a) ** b` passes
    // because parentheses clear unary_operand_, and `a ** -b` passes because only the left operand
    // is tested.
    if (current_.is(TokenKind::StarStar) && left_unary) {
      return fail(op_span, "a unary operator before '**' needs parentheses");
    }
    TRY(advance());
    const Expr* right = TRY(parse_binary(info->right));
    // Must be compared before anything else is parsed, while last_paren_expr_ still belongs to
    // this operand.
    bool right_paren = right == last_paren_expr_;
    uint32_t h = std::max(hgt(left), hgt(right));
    Span span = join(left->span, right->span);
    if (info->logical) {
      auto op = static_cast<ast::LogicalOp>(info->op);
      bool mixed;
      if (op == ast::LogicalOp::Nullish) {
        mixed = (!left_paren &&
                 (is_logical(left, ast::LogicalOp::Or) || is_logical(left, ast::LogicalOp::And))) ||
                (!right_paren &&
                 (is_logical(right, ast::LogicalOp::Or) || is_logical(right, ast::LogicalOp::And)));
      } else {
        mixed = (!left_paren && is_logical(left, ast::LogicalOp::Nullish)) ||
                (!right_paren && is_logical(right, ast::LogicalOp::Nullish));
      }
      if (mixed) {
        // The literal is split because two question marks followed by an apostrophe form a
        // trigraph for `^` in C++ before C++17.
        return fail(op_span,
                    "'?"
                    "?' may not be mixed with '||' or '&&' without parentheses");
      }
      auto* n = TRY(node<Expr::Logical>(span, h));
      n->op = op;
      n->left = left;
      n->right = right;
      left = n;
    } else {
      auto* n = TRY(node<Expr::Binary>(span, h));
      n->op = static_cast<ast::BinaryOp>(info->op);
      n->left = left;
      n->right = right;
      left = n;
    }
    left_paren = false;
    left_unary = false;
  }
}

// Expects the current token to be the private name; parse_binary has checked this, and that `in`
// is allowed here.
JsResult<const ast::Expr*> Parser::parse_private_in() {
  std::string_view name = current_.text;
  Span start = current_.span;
  TRY(advance());
  if (!current_.is(Keyword::In)) {
    return fail_here("a private name is only valid as the left operand of 'in'");
  }
  TRY(advance());
  // 16 is the right power of `in`, so `#x in a + b` takes the whole sum, while in `#x in o in p`
  // the second `in` is left to the caller's loop and yields `(#x in o) in p`.
  const Expr* object = TRY(parse_binary(16));
  auto* n = TRY(node<Expr::PrivateIn>(join(start, object->span), hgt(object)));
  n->name = name;
  n->object = object;
  return n;
}

JsResult<const ast::Expr*> Parser::parse_yield() {
  Span start = current_.span;
  TRY(advance());  // the lexer reads a `/` after the keyword as a regular expression
  bool delegate = false;
  const Expr* arg = nullptr;
  // A line break ends the `yield` at once, so an expression on the next line, even one starting
  // with `*`, is not its operand.
  if (current_.newline_before) {
    // no argument
  } else if (current_.is(TokenKind::Star)) {
    TRY(advance());
    delegate = true;
    // `yield*` needs an operand, so unlike plain `yield` there is no test for a closing token
    // here.
    arg = TRY(parse_assignment());
  } else if (current_.is(TokenKind::RBrace) || current_.is(TokenKind::RParen) ||
             current_.is(TokenKind::RBracket) || current_.is(TokenKind::Semicolon) ||
             current_.is(TokenKind::Comma) || current_.is(TokenKind::Colon) ||
             current_.is(TokenKind::Eof)) {
    // no argument
  } else {
    arg = TRY(parse_assignment());
  }
  auto* n = TRY(node<Expr::Yield>(arg ? join(start, arg->span) : start, hgt(arg)));
  n->delegate = delegate;
  n->argument = arg;
  // Reset after the argument, since parsing `yield -a` has left the flag set.
  unary_operand_ = false;
  return n;
}

// The operand of `...` stops at a comma, so in `f(...a, b)` only `a` is spread.
JsResult<const ast::Expr*> Parser::parse_spread_or_assignment() {
  if (!current_.is(TokenKind::Ellipsis)) return parse_assignment();
  Span start = current_.span;
  TRY(advance());
  const Expr* arg = TRY(parse_assignment());
  auto* n = TRY(node<Expr::Spread>(join(start, arg->span), hgt(arg)));
  n->argument = arg;
  return n;
}

// Operands: prefix operators, `await`, updates, and left-hand-side expressions.

JsResult<const ast::Expr*> Parser::parse_unary_inner() {
  // On success unary_operand_ tells parse_binary whether the outermost operator read here is
  // `await` or a prefix operator other than `++` and `--`. It is set after the operand has been
  // parsed, because the recursion writes the same field.
  TRY(check_native_depth());
  Span start = current_.span;
  // Outside async code `await` gets no special treatment here and goes on to the operand parser
  // below.
  if (current_.is(Keyword::Await) && in_async_) {
    TRY(advance());
    TRY(enter_depth("maximum expression nesting depth exceeded"));
    const Expr* arg;
    {
      DepthScope scope{depth_};
      arg = TRY(parse_unary_inner());
    }
    auto* n = TRY(node<Expr::Await>(join(start, arg->span), hgt(arg)));
    n->argument = arg;
    unary_operand_ = true;
    return n;
  }
  std::optional<ast::UnaryOp> uop;
  switch (current_.kind) {
    case TokenKind::Bang:
      uop = ast::UnaryOp::Not;
      break;
    case TokenKind::Plus:
      uop = ast::UnaryOp::Plus;
      break;
    case TokenKind::Minus:
      uop = ast::UnaryOp::Neg;
      break;
    case TokenKind::Tilde:
      uop = ast::UnaryOp::BitNot;
      break;
    // Any other keyword leaves `uop` empty and is tried as the start of an operand.
    case TokenKind::Keyword:
      if (current_.keyword == Keyword::Delete) uop = ast::UnaryOp::Delete;
      if (current_.keyword == Keyword::Typeof) uop = ast::UnaryOp::TypeOf;
      if (current_.keyword == Keyword::Void) uop = ast::UnaryOp::Void;
      break;
    default:
      break;
  }
  if (uop) {
    TRY(advance());
    TRY(enter_depth("maximum expression nesting depth exceeded"));
    const Expr* operand;
    {
      DepthScope scope{depth_};
      operand = TRY(parse_unary_inner());
    }
    // Only the outermost access counts: `delete a.#x` fails, while `delete a.#x.b` removes an
    // ordinary property and passes.
    if (*uop == ast::UnaryOp::Delete) {
      auto* m = operand->get_if<Expr::Member>();
      if (m && m->property.kind == ast::MemberPropKind::Private) {
        return fail_here("private fields can not be deleted");
      }
      if (operand->is<Expr::Ident>() && strict_) {
        return fail_here("a variable may not be deleted in strict mode");
      }
    }
    auto* n = TRY(node<Expr::Unary>(join(start, operand->span), hgt(operand)));
    n->op = *uop;
    n->operand = operand;
    unary_operand_ = true;
    return n;
  }
  if (current_.is(TokenKind::PlusPlus) || current_.is(TokenKind::MinusMinus)) {
    auto op = current_.is(TokenKind::PlusPlus) ? ast::UpdateOp::Inc : ast::UpdateOp::Dec;
    TRY(advance());
    TRY(enter_depth("maximum expression nesting depth exceeded"));
    const Expr* target;
    {
      DepthScope scope{depth_};
      target = TRY(parse_unary_inner());
    }
    if (strict_code() && is_eval_or_arguments(target)) {
      return fail_here("'eval' and 'arguments' may not be updated in strict mode");
    }
    if (!target->is<Expr::Ident>() && !target->is<Expr::Member>()) {
      return fail_here("invalid update target");
    }
    auto* n = TRY(node<Expr::Update>(join(start, target->span), hgt(target)));
    n->op = op;
    n->prefix = true;
    n->target = target;
    // An update may stand before `**`, so `++a ** 2` is accepted where `-a ** 2` is not.
    unary_operand_ = false;
    return n;
  }
  const Expr* e = TRY(parse_call_member());
  // Arguments and keys parsed on the way may have set the flag: without the reset, `f(-x) ** 2`
  // would be refused because of the inner minus.
  unary_operand_ = false;
  // An operator on a new line belongs to the next statement: `a`, line break, `++b` is read as `a;
  // ++b`.
  if ((current_.is(TokenKind::PlusPlus) || current_.is(TokenKind::MinusMinus)) &&
      !current_.newline_before) {
    if (strict_code() && is_eval_or_arguments(e)) {
      return fail_here("'eval' and 'arguments' may not be updated in strict mode");
    }
    if (!e->is<Expr::Ident>() && !e->is<Expr::Member>()) return fail_here("invalid update target");
    auto op = current_.is(TokenKind::PlusPlus) ? ast::UpdateOp::Inc : ast::UpdateOp::Dec;
    Span op_span = current_.span;
    TRY(advance());
    auto* n = TRY(node<Expr::Update>(join(e->span, op_span), hgt(e)));
    n->op = op;
    n->prefix = false;
    n->target = e;
    return n;
  }
  return e;
}

// Reserved words are valid after a dot, as in `a.default`.
JsResult<std::string_view> Parser::property_name() {
  if (current_.is(TokenKind::Identifier)) {
    std::string_view name = current_.text;
    TRY(advance());
    return name;
  }
  if (current_.is(TokenKind::Keyword)) {
    std::string_view name = keyword_as_str(current_.keyword);
    // After a keyword the lexer would take `/` for the start of a regular expression, but here the
    // word is a name and `a.in / 2` is a division.
    TRY(advance_dividing());
    return name;
  }
  return fail_here("expected a property name");
}

// Reads a head, then wraps it in one node per suffix, so the tree leans left: `a.b(c)[d]` is an
// access on a call on an access. Ends at the first token that is no suffix.
JsResult<const ast::Expr*> Parser::parse_call_member() {
  TRY(check_native_depth());
  const Expr* e;
  new_without_args_ = false;
  if (current_.is(Keyword::New)) {
    e = TRY(parse_new());
  } else {
    e = TRY(parse_primary());
  }
  // Taken into a local and cleared, because `new` expressions inside arguments or keys use the
  // same field.
  bool after_bare_new = new_without_args_;
  new_without_args_ = false;
  bool optional_chain = false;
  Span start = e->span;
  while (true) {
    switch (current_.kind) {
      case TokenKind::NoSubstitutionTemplate:
      case TokenKind::TemplateHead: {
        // The flag stays set to the end of the chain, so the template in `a?.b.c` followed by a
        // template is refused too, not just one directly after `?.`.
        if (optional_chain) return fail_here("a tagged template may not follow an optional chain");
        auto parts = TRY(parse_template_parts(true));
        auto* n = TRY(
            node<Expr::TaggedTemplate>(join(e->span, parts.span), std::max(hgt(e), parts.height)));
        n->tag = e;
        n->cooked = parts.cooked;
        n->raw = parts.raw;
        n->exprs = parts.exprs;
        e = n;
        break;
      }
      case TokenKind::LParen: {
        auto args = TRY(parse_arguments());
        auto* n = TRY(node<Expr::Call>(join(start, current_.span), std::max(hgt(e), hgt(args))));
        n->callee = e;
        n->args = args;
        n->optional = false;
        e = n;
        break;
      }
      case TokenKind::LBracket: {
        TRY(advance());
        const Expr* key;
        {
          // Brackets delimit the key, so `in` is an operator again inside them, even within a for
          // head.
          Restore<bool> in(no_in_, false);
          key = TRY(parse_expression());
        }
        TRY(expect(TokenKind::RBracket, "']'"));
        auto* n = TRY(node<Expr::Member>(join(start, current_.span), std::max(hgt(e), hgt(key))));
        n->object = e;
        n->property =
            ast::MemberProp{.kind = ast::MemberPropKind::Computed, .name = {}, .computed = key};
        n->optional = false;
        e = n;
        break;
      }
      case TokenKind::Dot: {
        TRY(advance());
        ast::MemberProp prop;
        if (current_.is(TokenKind::PrivateName)) {
          prop = ast::MemberProp{
              .kind = ast::MemberPropKind::Private, .name = current_.text, .computed = nullptr};
          TRY(advance());
        } else {
          prop = ast::MemberProp{
              .kind = ast::MemberPropKind::Name, .name = TRY(property_name()), .computed = nullptr};
        }
        auto* n = TRY(node<Expr::Member>(join(start, current_.span), hgt(e)));
        n->object = e;
        n->property = prop;
        n->optional = false;
        e = n;
        break;
      }
      case TokenKind::QuestionDot: {
        // parse_new stops at `?.`, so `new a?.b` arrives here with an argumentless `new` as head
        // and is refused; `new a()?.b` is fine.
        if (after_bare_new) {
          return fail_here("an optional chain may not follow a 'new' expression");
        }
        optional_chain = true;
        TRY(advance());
        if (current_.is(TokenKind::LParen)) {
          auto args = TRY(parse_arguments());
          auto* n = TRY(node<Expr::Call>(join(start, current_.span), std::max(hgt(e), hgt(args))));
          n->callee = e;
          n->args = args;
          // Only the link written with `?.` is marked. In `a?.b.c` the outer access has `optional`
          // false, so whoever needs to know about the chain must walk inward, as in_optional_chain
          // does for for heads.
          n->optional = true;
          e = n;
        } else if (current_.is(TokenKind::LBracket)) {
          TRY(advance());
          Restore<bool> in(no_in_, false);
          const Expr* key = TRY(parse_expression());
          TRY(expect(TokenKind::RBracket, "']'"));
          auto* n = TRY(node<Expr::Member>(join(start, current_.span), std::max(hgt(e), hgt(key))));
          n->object = e;
          n->property =
              ast::MemberProp{.kind = ast::MemberPropKind::Computed, .name = {}, .computed = key};
          n->optional = true;
          e = n;
        } else {
          ast::MemberProp prop;
          if (current_.is(TokenKind::PrivateName)) {
            prop = ast::MemberProp{
                .kind = ast::MemberPropKind::Private, .name = current_.text, .computed = nullptr};
            TRY(advance());
          } else {
            prop = ast::MemberProp{.kind = ast::MemberPropKind::Name,
                                   .name = TRY(property_name()),
                                   .computed = nullptr};
          }
          auto* n = TRY(node<Expr::Member>(join(start, current_.span), hgt(e)));
          n->object = e;
          n->property = prop;
          n->optional = true;
          e = n;
        }
        break;
      }
      default:
        return e;
    }
    after_bare_new = false;
  }
}

// The callee loop takes accesses and templates but no call, so the first `(` supplies the
// constructor's arguments: `new a.b(c).d` constructs `a.b` with `c`, and parse_call_member then
// reads `.d`.
JsResult<const ast::Expr*> Parser::parse_new() {
  TRY(check_native_depth());
  Span start = current_.span;
  TRY(advance());
  if (current_.is(TokenKind::Dot)) {
    TRY(advance());
    if (!current_.is(Keyword::Target)) return fail_here("expected 'target' after 'new.'");
    Span end = current_.span;
    TRY(advance_dividing());
    return node<Expr::NewTarget>(join(start, end), 0);
  }
  const Expr* callee;
  if (current_.is(Keyword::New)) {
    // The inner `new` takes the first argument list: `new new X(1)(2)` passes 1 to `X` and 2 to
    // the result.
    callee = TRY(parse_new());
  } else {
    callee = TRY(parse_primary());
  }
  while (true) {
    if (current_.is(TokenKind::LBracket)) {
      TRY(advance());
      const Expr* key;
      {
        Restore<bool> in(no_in_, false);
        key = TRY(parse_expression());
      }
      TRY(expect(TokenKind::RBracket, "']'"));
      auto* n = TRY(
          node<Expr::Member>(join(callee->span, current_.span), std::max(hgt(callee), hgt(key))));
      n->object = callee;
      n->property =
          ast::MemberProp{.kind = ast::MemberPropKind::Computed, .name = {}, .computed = key};
      n->optional = false;
      callee = n;
    } else if (current_.is(TokenKind::Dot)) {
      TRY(advance());
      auto name = TRY(property_name());
      auto* n = TRY(node<Expr::Member>(join(callee->span, current_.span), hgt(callee)));
      n->object = callee;
      n->property =
          ast::MemberProp{.kind = ast::MemberPropKind::Name, .name = name, .computed = nullptr};
      n->optional = false;
      callee = n;
    } else if (current_.is(TokenKind::NoSubstitutionTemplate) ||
               current_.is(TokenKind::TemplateHead)) {
      // A tagged template belongs to the constructor expression: `new a`x`` is
      // `new (a`x`)`.
      auto parts = TRY(parse_template_parts(true));
      auto* n = TRY(node<Expr::TaggedTemplate>(join(callee->span, parts.span),
                                               std::max(hgt(callee), parts.height)));
      n->tag = callee;
      n->cooked = parts.cooked;
      n->raw = parts.raw;
      n->exprs = parts.exprs;
      callee = n;
    } else {
      break;
    }
  }
  ast::List<const Expr*> args;
  bool has_args = current_.is(TokenKind::LParen);
  if (has_args) args = TRY(parse_arguments());
  auto* n = TRY(node<Expr::New>(join(start, current_.span), std::max(hgt(callee), hgt(args))));
  n->callee = callee;
  n->args = args;
  // Written last, since a nested `new` in the callee or the arguments sets the same field. `new a`
  // leaves an empty list, just like `new a()`, and only this flag tells them apart.
  new_without_args_ = !has_args;
  return n;
}

JsResult<ast::List<const ast::Expr*>> Parser::parse_arguments() {
  // Stays in force for the whole list, so `in` is an operator inside the parentheses of a call in
  // a for head.
  Restore<bool> in(no_in_, false);
  TRY(expect(TokenKind::LParen, "'(' before arguments"));
  size_t mark = expr_scratch_.mark();
  while (!current_.is(TokenKind::RParen)) {
    expr_scratch_.items.push_back(TRY(parse_spread_or_assignment()));
    // After a comma the loop condition looks for `)` again, which is what permits the trailing
    // comma in `f(a,)`. Without a comma the loop ends and the check for `)` below reports anything
    // else.
    if (!TRY(eat(TokenKind::Comma))) break;
  }
  auto list = expr_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RParen, "')' after arguments"));
  return list;
}

}  // namespace fenk_js_engine::parser
