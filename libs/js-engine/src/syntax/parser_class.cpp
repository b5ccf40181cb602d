// Classes: declarations, expressions, bodies, keys and static blocks.
#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "bigint/bigint.h"
#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

namespace {

// Reads a class from its keyword to its closing brace and builds the syntax node for it. The
// declaration and expression entry points read the name, switch on strict mode, and hand over to
// one shared tail parser, which loops over the elements and sorts each into static block,
// accessor, method or field. Elements gather on a scratch stack shared by nested classes and move
// to the arena when the body ends. Private names are checked only after that, because a getter and
// setter pair can be judged only against the other elements. Each class node records the greatest
// height among its superclass and elements.
uint32_t element_height(const ast::ClassElement& el) {
  return std::max({hgt(el.key), hgt(el.params), hgt(el.body), hgt(el.value), hgt(el.function)});
}

}  // namespace

JsResult<const ast::Stmt*> Parser::parse_class_decl() {
  Span start = current_.span;
  TRY(advance());
  std::string_view name;
  {
    // The name is read under strict rules, so `let` or `eval` is refused here even in sloppy code.
    Restore<bool> strict(strict_, true);
    name = TRY(expect_ident("a class name", true));
  }
  // Both flags are raised before the tail is read, so the `extends` expression is strict as well
  // as the body. They go back when this method returns, on the error paths too.
  Restore<bool> cstrict(class_strict_, true);
  Restore<bool> strict(strict_, true);
  ast::Class cls = TRY(parse_class_tail_inner(name, start));
  uint32_t h = hgt(cls.superclass);
  for (auto& el : cls.elements) h = std::max(h, element_height(el));
  auto* s = TRY(node<Stmt::ClassDecl>(cls.span, h));
  s->cls = cls;
  return s;
}

JsResult<const ast::Expr*> Parser::parse_class_expr() {
  Span start = current_.span;
  TRY(advance());
  std::optional<std::string_view> name;
  {
    Restore<bool> strict(strict_, true);
    // The name is optional. With any other token `name` stays empty and the tail parser goes on to
    // look for `extends` or `{`, so an unusable keyword is reported there as a missing brace.
    if (current_.is(TokenKind::Identifier)) {
      name = TRY(expect_ident("a class name", true));
    } else if (current_.is(TokenKind::Keyword) &&
               (is_contextual_keyword(current_.keyword) ||
                (current_.keyword == Keyword::Await && !in_async_))) {
      name = keyword_as_str(current_.keyword);
      TRY(advance());
    }
  }
  Restore<bool> cstrict(class_strict_, true);
  Restore<bool> strict(strict_, true);
  ast::Class cls = TRY(parse_class_tail_inner(name, start));
  uint32_t h = hgt(cls.superclass);
  for (auto& el : cls.elements) h = std::max(h, element_height(el));
  auto* e = TRY(node<Expr::Class>(cls.span, h));
  e->cls = cls;
  return e;
}

JsResult<ast::Class> Parser::parse_class_tail_inner(std::optional<std::string_view> name,
                                                    Span start) {
  // A class inside a `for` header may be read while `in` is barred as an operator. Its braces and
  // computed keys end that limit, so `in` is allowed again until the class is done.
  Restore<bool> in(no_in_, false);
  ast::Class cls;
  cls.name = name;
  // The superclass is read at call and member level, so `class A extends f(x).B {` works without
  // taking in a binary operator.
  if (TRY(eat(Keyword::Extends))) cls.superclass = TRY(parse_call_member());
  TRY(expect(TokenKind::LBrace, "'{' to open a class body"));
  // A class nested in a field value or method body pushes onto this same stack. The mark remembers
  // where this class's elements begin, so that take() removes only those.
  size_t mark = element_scratch_.mark();
  while (true) {
    // End of input leaves the loop as `}` does; the expect() after the loop then reports the
    // missing brace.
    if (current_.is(TokenKind::RBrace) || current_.is(TokenKind::Eof)) break;
    if (TRY(eat(TokenKind::Semicolon))) continue;
    Span el_start = current_.span;
    ast::ClassElement el;
    if (current_.is(Keyword::Static)) {
      // `static` followed by `(`, `=`, `;` or `}` names a method or field.
      const Token* next = TRY(peek());
      if (!next->is(TokenKind::LParen) && !next->is(TokenKind::Eq) &&
          !next->is(TokenKind::Semicolon) && !next->is(TokenKind::RBrace)) {
        // `static` is a modifier here. There is no line break test, so `static` on one line and `x
        // = 1` on the next still make one static field.
        TRY(advance());
        el.is_static = true;
        if (current_.is(TokenKind::LBrace)) {
          element_scratch_.items.push_back(TRY(parse_static_block(el_start)));
          continue;
        }
      }
    }
    // `async` counts as a modifier only when a key or `*` follows on the same line. With a line
    // break after it, `async` becomes a field of that name and the next line starts another
    // element.
    if (current_.is(Keyword::Async) && TRY(method_modifier_follows(true))) {
      TRY(advance());
      el.is_async = true;
    }
    if (current_.is(TokenKind::Star)) {
      TRY(advance());
      el.is_generator = true;
    }
    // After `*`, `get` is never an accessor prefix: `*get x(){}` reads `get` as the key, finds `x`
    // instead of `(`, and fails below for want of a parameter list.
    if (!el.is_generator && is_accessor_def(true)) {
      if (el.is_async) return fail_here("a getter or setter may not be async");
      bool is_get = current_.is(Keyword::Get);
      TRY(advance());
      el.key = TRY(parse_class_method_key());
      // Only a plain or string key counts as the constructor. A static member or a computed
      // `["constructor"]` passes this test.
      if (!el.is_static &&
          (el.key.kind == ast::PropKeyKind::Ident || el.key.kind == ast::PropKeyKind::String) &&
          el.key.text == "constructor") {
        return fail_here("a class constructor may not be a getter or setter");
      }
      auto pb = TRY(parse_params_and_body_in_context(
          false, false, is_get ? ParamRule::Getter : ParamRule::Setter));
      el.kind = ast::ClassElementKind::Accessor;
      el.is_setter = !is_get;
      el.span = join(el_start, current_.span);
      // An accessor keeps its parameters and body in a function node of its own, while a method
      // stores them directly on the element. That is why element_height looks at both places.
      auto* f = TRY(node<Expr::Function>(el.span, pb.height));
      f->params = pb.params;
      f->body = pb.body;
      f->kind = ast::FunctionKind::Method;
      f->strict = pb.strict;
      el.function = f;
      element_scratch_.items.push_back(el);
      continue;
    }
    el.key = TRY(parse_class_method_key());
    if (current_.is(TokenKind::LParen)) {
      if ((el.is_generator || el.is_async) && !el.is_static &&
          (el.key.kind == ast::PropKeyKind::Ident || el.key.kind == ast::PropKeyKind::String) &&
          el.key.text == "constructor") {
        return fail_here("a class constructor may not be a generator or async");
      }
      auto pb =
          TRY(parse_params_and_body_in_context(el.is_generator, el.is_async, ParamRule::Method));
      el.kind = ast::ClassElementKind::Method;
      el.params = pb.params;
      el.body = pb.body;
      el.span = join(el_start, current_.span);
      element_scratch_.items.push_back(el);
      continue;
    }
    // Without `(` the element is a field, and a field can carry neither `*` nor `async`: `async
    // x;` ends here.
    if (el.is_generator || el.is_async) return fail_here("a method requires a parameter list");
    el.kind = ast::ClassElementKind::Field;
    // The initializer is one assignment expression, so in `a = 1, b` the comma is left over and
    // consume_semicolon refuses it.
    if (TRY(eat(TokenKind::Eq))) el.value = TRY(parse_assignment());
    TRY(consume_semicolon());
    el.span = join(el_start, current_.span);
    element_scratch_.items.push_back(el);
  }
  cls.elements = element_scratch_.take(arena_, mark);
  TRY(expect(TokenKind::RBrace, "'}' to close a class body"));
  TRY(check_class_private_declarations(cls.elements));
  cls.span = join(start, current_.span);
  return cls;
}

// The caller has consumed `static`, so the cursor is on `{`, while `start` still points at
// `static` to make the span cover it.
JsResult<ast::ClassElement> Parser::parse_static_block(Span start) {
  ast::ClassElement el;
  el.kind = ast::ClassElementKind::StaticBlock;
  el.is_static = true;
  {
    // The block doesn't inherit generator or async state from the function around the class. The
    // inner scope puts the outer state back before the checks below run.
    Restore<bool> gen(in_generator_, false);
    Restore<bool> async(in_async_, false);
    Restore<bool> ret(return_allowed_, true);
    UsingScope using_scope(using_depth_);
    Body body = TRY(parse_function_body());
    el.body = body.stmts;
  }
  for (const Stmt* s : el.body) {
    if (auto found = static_block_stmt_walk(s, true)) {
      return fail_here(fmt::format("a class static block may not contain {}", *found));
    }
  }
  TRY(check_body_flow(el.body, true));
  // Lexical names are gathered in a full pass before var names are compared, so `var a; let a;` is
  // caught as surely as `let a; var a;`.
  NameList lexical(mem_);
  NameSet lexical_set(mem_);
  for (const Stmt* s : el.body) {
    NameList names(mem_);
    if (auto* d = s->get_if<Stmt::VarDecl>(); d && d->decl.kind != ast::VarKind::Var) {
      for (auto& decl : d->decl.declarations) pattern_names(decl.pattern, names);
    } else if (auto* c = s->get_if<Stmt::ClassDecl>(); c && c->cls.name) {
      names.push_back(*c->cls.name);
    }
    for (auto n : names) {
      if (!lexical_set.insert(n).second) {
        return fail_here(fmt::format("duplicate declaration of '{}' in a class static block", n));
      }
      lexical.push_back(n);
    }
  }
  for (const Stmt* s : el.body) {
    NameList names(mem_);
    // Top-level functions count as var-scoped here: two functions called `f` may stand together,
    // but `let f` beside `function f(){}` is refused.
    if (auto* f = s->get_if<Stmt::FunctionDecl>()) names.push_back(f->name);
    var_names(s, names);
    for (auto n : names) {
      if (lexical_set.count(n)) {
        return fail_here(fmt::format(
            "'{}' is declared both lexically and var-scoped in a class static block", n));
      }
    }
  }
  el.span = join(start, current_.span);
  return el;
}

JsResult<ast::PropKey> Parser::parse_class_method_key() {
  ast::PropKey key;
  // This has to come before any advance(), since the octal mark belongs to the current token.
  TRY(check_key_literal());
  switch (current_.kind) {
    case TokenKind::LBracket: {
      TRY(advance());
      key.kind = ast::PropKeyKind::Computed;
      key.computed = TRY(parse_assignment());
      // expect() already moves past `]`, so this case returns directly instead of reaching the
      // shared advance() at the end.
      TRY(expect(TokenKind::RBracket, "']' in a computed method name"));
      return key;
    }
    case TokenKind::Identifier:
      key.kind = ast::PropKeyKind::Ident;
      key.text = current_.text;
      break;
    case TokenKind::Keyword:
      key.kind = ast::PropKeyKind::Ident;
      key.text = keyword_as_str(current_.keyword);
      break;
    case TokenKind::String:
      key.kind = ast::PropKeyKind::String;
      key.text = current_.text;
      break;
    case TokenKind::Number:
      key.kind = ast::PropKeyKind::Number;
      key.number = current_.number;
      break;
    case TokenKind::BigInt:
      // A BigInt key becomes a string key holding its decimal digits, so `1n` and `"1"` give the
      // same key.
      key.kind = ast::PropKeyKind::String;
      key.text = TRY(bigint_key_text(current_));
      break;
    case TokenKind::PrivateName:
      key.kind = ast::PropKeyKind::Private;
      key.text = current_.text;
      break;
    default:
      return fail_here("expected a method name in class body");
  }
  TRY(advance());
  return key;
}

JsResult<std::string_view> Parser::bigint_key_text(const Token& t) {
  // Decimal digits are already the key; a prefixed literal is converted. Conversion time
  // grows faster than the digits, so a prefixed key holds at most 8,192 digits (so a parse
  // stays linear in the source).
  std::string_view digits = t.text;
  // A single digit, or text without a letter prefix after a leading 0, goes back as it stands.
  // `0x10` passes on, is parsed as 16 and yields the key `16`.
  if (digits.size() < 2 || digits[0] != '0' || digits[1] < 'a') return digits;
  if (digits.size() > 2 + 8192) return fail(t.span, "a BigInt property key is too long");
  auto value = bigint::BigInt::parse(digits);
  if (!value) return fail(t.span, "a BigInt property key is too long");
  auto text = value->to_string_radix(10);
  // `text` is a local string, so its characters are copied to the arena before a view of them is
  // returned.
  return arena_.copy_text(std::string_view(text.data(), text.size()));
}

bool Parser::is_accessor_def(bool allow_private) {
  if (!current_.is(Keyword::Get) && !current_.is(Keyword::Set)) return false;
  auto next = peek();
  // A failed peek stores no token, so answering false loses nothing: the next advance() reads the
  // same text again and can report the error itself.
  if (!next) return false;
  switch ((*next)->kind) {
    case TokenKind::Identifier:
    case TokenKind::Keyword:
    case TokenKind::String:
    case TokenKind::Number:
    case TokenKind::BigInt:
    case TokenKind::LBracket:
      return true;
    case TokenKind::PrivateName:
      return allow_private;
    // Before `(`, `=`, `;` or `}` the word is itself the member's name, as in `get(){}` or `set =
    // 1`.
    default:
      return false;
  }
}

JsResult<bool> Parser::method_modifier_follows(bool allow_private) {
  const Token* next = TRY(peek());
  // Unlike `get` and `set`, this modifier must share a line with what follows.
  if (next->newline_before) return false;
  switch (next->kind) {
    case TokenKind::Identifier:
    case TokenKind::Keyword:
    case TokenKind::String:
    case TokenKind::Number:
    case TokenKind::BigInt:
    case TokenKind::LBracket:
    case TokenKind::Star:
      return true;
    case TokenKind::PrivateName:
      return allow_private;
    default:
      return false;
  }
}

JsResult<void> Parser::check_class_private_declarations(
    const ast::List<ast::ClassElement>& elements) {
  enum Kind : uint8_t { kGetter, kSetter, kOther };
  struct Entry {
    bool is_static;
    Kind kind;
  };
  std::unordered_map<std::string_view, std::vector<Entry>> seen;
  for (auto& el : elements) {
    if (el.kind == ast::ClassElementKind::StaticBlock) continue;
    if (el.key.kind != ast::PropKeyKind::Private) continue;
    std::string_view name = el.key.text;
    if (name == "constructor") return fail_here("a class private name may not be #constructor");
    Kind kind =
        el.kind == ast::ClassElementKind::Accessor ? (el.is_setter ? kSetter : kGetter) : kOther;
    auto& entries = seen[name];
    for (const Entry& e : entries) {
      // The only names that may repeat are one getter and one setter with the same staticness.
      // `get #x` then `set #x` passes; a third `#x` clashes with one of the two, and `static get
      // #x` beside `set #x` is refused.
      bool pass = (kind == kGetter && e.kind == kSetter && e.is_static == el.is_static) ||
                  (kind == kSetter && e.kind == kGetter && e.is_static == el.is_static);
      if (!pass) return fail_here(fmt::format("duplicate private name #{} in class body", name));
    }
    entries.push_back(Entry{el.is_static, kind});
  }
  return {};
}

}  // namespace fenk_js_engine::parser
