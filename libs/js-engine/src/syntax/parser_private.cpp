// The walk over the finished program: private-name references against the enclosing
// classes, and the class early errors that need a complete class.
#include <fmt/format.h>

#include <algorithm>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

namespace {

// Statement and expression validators call each other down the tree and share one piece of state,
// private_scopes_, a stack with one list of declared private names for each class being walked.
// validate_class_early_errors pushes a class's list, and the guard below pops it on every way out,
// including the early returns made by TRY. Functions push nothing, so code in a nested function
// still sees the names of the classes around it. The first failure ends the walk and travels back
// up, so the order of visits decides which error is reported.
struct ScopePop {
  std::vector<std::vector<std::string_view>>& scopes;
  ~ScopePop() { scopes.pop_back(); }
};

}  // namespace

JsResult<void> Parser::validate_stmts_privates(const ast::List<const Stmt*>& list) {
  for (const Stmt* s : list) TRY(validate_stmt_privates(s));
  return {};
}

// Parameter defaults resolve private names against the same scopes as the body, so in `m(a =
// this.#x) {}` the `#x` is looked up just as it would be inside the braces. Defaults go first, so
// their errors win over those of the body.
JsResult<void> Parser::validate_function_privates(const ast::List<ast::Param>& params,
                                                  const ast::List<const Stmt*>& body) {
  for (auto& p : params) {
    if (p.default_value) TRY(validate_expr_privates(p.default_value));
  }
  return validate_stmts_privates(body);
}

JsResult<void> Parser::validate_stmt_privates(const Stmt* s) {
  // Callers hand over optional children without testing them, such as the alternate of an `if`
  // that has no `else`, so null has to count as valid.
  if (!s) return {};
  // The walk recurses once per nested statement or expression, so each level checks the native
  // stack before going deeper. A new recursive validator needs the same check.
  TRY(check_native_depth());
  switch (s->type) {
    case ast::StmtKind::Expression:
      return validate_expr_privates(s->as<Stmt::Expression>().expr);
    case ast::StmtKind::Throw:
      return validate_expr_privates(s->as<Stmt::Throw>().argument);
    case ast::StmtKind::Empty:
    case ast::StmtKind::Break:
    case ast::StmtKind::Continue:
      return {};
    case ast::StmtKind::VarDecl:
      for (auto& d : s->as<Stmt::VarDecl>().decl.declarations) {
        if (d.init) TRY(validate_expr_privates(d.init));
      }
      return {};
    case ast::StmtKind::FunctionDecl: {
      auto& f = s->as<Stmt::FunctionDecl>();
      return validate_function_privates(f.params, f.body);
    }
    case ast::StmtKind::Return: {
      auto* arg = s->as<Stmt::Return>().argument;
      return arg ? validate_expr_privates(arg) : JsResult<void>();
    }
    case ast::StmtKind::Block:
      return validate_stmts_privates(s->as<Stmt::Block>().body);
    case ast::StmtKind::If: {
      auto& n = s->as<Stmt::If>();
      TRY(validate_expr_privates(n.test));
      TRY(validate_stmt_privates(n.consequent));
      return validate_stmt_privates(n.alternate);
    }
    case ast::StmtKind::While: {
      auto& n = s->as<Stmt::While>();
      TRY(validate_expr_privates(n.test));
      return validate_stmt_privates(n.body);
    }
    case ast::StmtKind::DoWhile: {
      auto& n = s->as<Stmt::DoWhile>();
      // The test is visited before the body although it comes later in the source, so when both
      // hold an undeclared name the one in the test is reported.
      TRY(validate_expr_privates(n.test));
      return validate_stmt_privates(n.body);
    }
    case ast::StmtKind::With: {
      auto& n = s->as<Stmt::With>();
      TRY(validate_expr_privates(n.object));
      return validate_stmt_privates(n.body);
    }
    case ast::StmtKind::For: {
      auto& n = s->as<Stmt::For>();
      if (n.init) {
        // A `for` initialiser is either a declaration list or a bare expression. The kind must be
        // tested first, because it decides which of the two members is read.
        if (n.init->kind == ast::ForInitKind::VarDecl) {
          for (auto& d : n.init->decl.declarations) {
            if (d.init) TRY(validate_expr_privates(d.init));
          }
        } else {
          TRY(validate_expr_privates(n.init->expr));
        }
      }
      if (n.test) TRY(validate_expr_privates(n.test));
      if (n.update) TRY(validate_expr_privates(n.update));
      return validate_stmt_privates(n.body);
    }
    case ast::StmtKind::ForOf: {
      auto& n = s->as<Stmt::ForOf>();
      TRY(validate_expr_privates(n.iterable));
      return validate_stmt_privates(n.body);
    }
    case ast::StmtKind::ForIn: {
      auto& n = s->as<Stmt::ForIn>();
      TRY(validate_expr_privates(n.object));
      return validate_stmt_privates(n.body);
    }
    case ast::StmtKind::Switch: {
      auto& n = s->as<Stmt::Switch>();
      TRY(validate_expr_privates(n.discriminant));
      for (auto& c : n.cases) {
        // A `default` clause has no test, which the parser stores as null.
        if (c.test) TRY(validate_expr_privates(c.test));
        TRY(validate_stmts_privates(c.body));
      }
      return {};
    }
    case ast::StmtKind::Labeled:
      return validate_stmt_privates(s->as<Stmt::Labeled>().body);
    case ast::StmtKind::Try: {
      auto& n = s->as<Stmt::Try>();
      TRY(validate_stmts_privates(n.block));
      // The handler and finalizer are optionals, so each is dereferenced only when its clause was
      // written. An empty `catch {}` is still present and simply holds no statements.
      if (n.handler) TRY(validate_stmts_privates(*n.handler));
      if (n.finalizer) TRY(validate_stmts_privates(*n.finalizer));
      return {};
    }
    case ast::StmtKind::ClassDecl:
      return validate_class_early_errors(s->as<Stmt::ClassDecl>().cls);
  }
  return {};
}

JsResult<void> Parser::validate_expr_privates(const Expr* e) {
  if (!e) return {};
  TRY(check_native_depth());
  // Searches the lists of all enclosing classes, since an inner class may use the names of an
  // outer one. With class A declaring `#x` and class B nested in A declaring nothing, the stack is
  // [[x], []]: `o.#x` inside B is found in the first list, while `o.#y` is in neither and fails.
  // Names are kept without the `#`, which the error text adds back. Only existence matters, so the
  // search order does not.
  auto declared = [&](std::string_view name) {
    for (auto& scope : private_scopes_) {
      if (std::find(scope.begin(), scope.end(), name) != scope.end()) return true;
    }
    return false;
  };
  auto list = [&](const ast::List<const Expr*>& l) -> JsResult<void> {
    for (const Expr* x : l) TRY(validate_expr_privates(x));
    return {};
  };
  switch (e->type) {
    case ast::ExprKind::Member: {
      auto& m = e->as<Expr::Member>();
      if (m.property.kind == ast::MemberPropKind::Private) {
        // `super.#x` is refused before the lookup, so it fails even when an enclosing class
        // declares `#x`.
        if (m.object->is<Expr::Super>()) {
          return fail_here("a private name can not be accessed on 'super'");
        }
        if (!declared(m.property.name)) {
          return fail_here(fmt::format("private name #{} is not defined in an enclosing class",
                                       m.property.name));
        }
      }
      // The object is visited after the property's own name, so in `a.#x.#y` with both names
      // undeclared the error is about `#y`, the outermost access.
      TRY(validate_expr_privates(m.object));
      // The computed key is passed on whatever the property kind; the null check at the top of
      // this method covers a property without one.
      return validate_expr_privates(m.property.computed);
    }
    case ast::ExprKind::PrivateIn: {
      auto& p = e->as<Expr::PrivateIn>();
      // `#x in obj` needs a declared name just as `obj.#x` does, although it only tests for
      // presence.
      if (!declared(p.name)) {
        return fail_here(
            fmt::format("private name #{} is not defined in an enclosing class", p.name));
      }
      return validate_expr_privates(p.object);
    }
    case ast::ExprKind::Class:
      return validate_class_early_errors(e->as<Expr::Class>().cls);
    case ast::ExprKind::Function: {
      auto& f = e->as<Expr::Function>();
      return validate_function_privates(f.params, f.body);
    }
    case ast::ExprKind::Template:
      return list(e->as<Expr::Template>().exprs);
    case ast::ExprKind::TaggedTemplate: {
      auto& t = e->as<Expr::TaggedTemplate>();
      TRY(validate_expr_privates(t.tag));
      return list(t.exprs);
    }
    case ast::ExprKind::Object:
      for (auto& m : e->as<Expr::Object>().members) {
        if (m.key.kind == ast::PropKeyKind::Computed) TRY(validate_expr_privates(m.key.computed));
        TRY(validate_expr_privates(m.value));
      }
      return {};
    case ast::ExprKind::Array:
      return list(e->as<Expr::Array>().elements);
    case ast::ExprKind::Call: {
      auto& c = e->as<Expr::Call>();
      TRY(validate_expr_privates(c.callee));
      return list(c.args);
    }
    case ast::ExprKind::New: {
      auto& c = e->as<Expr::New>();
      TRY(validate_expr_privates(c.callee));
      return list(c.args);
    }
    case ast::ExprKind::Unary:
      return validate_expr_privates(e->as<Expr::Unary>().operand);
    case ast::ExprKind::Update:
      return validate_expr_privates(e->as<Expr::Update>().target);
    case ast::ExprKind::Binary: {
      auto& b = e->as<Expr::Binary>();
      TRY(validate_expr_privates(b.left));
      return validate_expr_privates(b.right);
    }
    case ast::ExprKind::Logical: {
      auto& b = e->as<Expr::Logical>();
      TRY(validate_expr_privates(b.left));
      return validate_expr_privates(b.right);
    }
    case ast::ExprKind::Assign: {
      auto& a = e->as<Expr::Assign>();
      TRY(validate_expr_privates(a.target));
      return validate_expr_privates(a.value);
    }
    case ast::ExprKind::Conditional: {
      auto& c = e->as<Expr::Conditional>();
      TRY(validate_expr_privates(c.test));
      TRY(validate_expr_privates(c.consequent));
      return validate_expr_privates(c.alternate);
    }
    case ast::ExprKind::Sequence:
      return list(e->as<Expr::Sequence>().exprs);
    case ast::ExprKind::Spread:
      return validate_expr_privates(e->as<Expr::Spread>().argument);
    case ast::ExprKind::Await:
      return validate_expr_privates(e->as<Expr::Await>().argument);
    case ast::ExprKind::Yield:
      return validate_expr_privates(e->as<Expr::Yield>().argument);
    // Kinds without a case above are accepted as they are and their children are not visited, so a
    // new expression kind that can contain other expressions needs its own case.
    default:
      return {};
  }
}

JsResult<void> Parser::validate_class_early_errors(const ast::Class& c) {
  // The superclass expression is checked before this class's names are pushed, so `class B extends
  // f(o.#x) { #x; }` fails unless a class further out declares `#x`.
  if (c.superclass) TRY(validate_expr_privates(c.superclass));
  std::vector<std::string_view> names;
  // All names are gathered before any element is walked, which lets a method refer to a private
  // field declared further down in the class. Static blocks have no key to look at and are left
  // out.
  for (auto& el : c.elements) {
    if (el.kind != ast::ClassElementKind::StaticBlock && el.key.kind == ast::PropKeyKind::Private) {
      names.push_back(el.key.text);
    }
  }
  private_scopes_.push_back(std::move(names));
  // Made directly after the push, so that every later return, including those inside TRY, removes
  // exactly this class's list. Leaving early without the pop would let the names leak into code
  // outside the class.
  ScopePop pop{private_scopes_};
  // Tells whether a parameter default or a body statement contains a `super` call. The false
  // argument limits the region walks to that question, unlike the call for field initialisers
  // below.
  auto super_in = [&](const ast::List<ast::Param>& params, const ast::List<const Stmt*>& body) {
    for (auto& p : params) {
      if (p.default_value && expr_region_walk(p.default_value, false)) return true;
    }
    for (const Stmt* s : body) {
      if (stmt_region_walk(s, false)) return true;
    }
    return false;
  };
  for (auto& el : c.elements) {
    switch (el.kind) {
      case ast::ClassElementKind::Method: {
        if (el.key.kind == ast::PropKeyKind::Computed) TRY(validate_expr_privates(el.key.computed));
        TRY(validate_function_privates(el.params, el.body));
        // Only a non-static method written as `constructor` or `'constructor'` in a class with a
        // superclass may call `super`. A computed `['constructor']` is an ordinary method, as is a
        // static one, and a class without `extends` has no parent constructor to call.
        bool ctor =
            !el.is_static &&
            (el.key.kind == ast::PropKeyKind::Ident || el.key.kind == ast::PropKeyKind::String) &&
            el.key.text == "constructor" && c.superclass;
        if (!ctor && super_in(el.params, el.body)) {
          return fail_here("only a derived constructor may contain a 'super' call");
        }
        break;
      }
      case ast::ClassElementKind::Field:
        if (el.key.kind == ast::PropKeyKind::Computed) TRY(validate_expr_privates(el.key.computed));
        if (el.value) {
          // With true the walk returns the text of the forbidden construct it found, or null for
          // none, and that text goes into the message. It runs before the private-name check, so
          // its error takes precedence.
          if (const char* found = expr_region_walk(el.value, true)) {
            return fail_here(fmt::format("a class field initializer may not contain {}", found));
          }
          TRY(validate_expr_privates(el.value));
        }
        break;
      case ast::ClassElementKind::Accessor: {
        if (el.key.kind == ast::PropKeyKind::Computed) TRY(validate_expr_privates(el.key.computed));
        // Relies on each accessor element carrying a function expression. Its `super` check has no
        // constructor exception, so the call is refused whatever the accessor is named.
        auto& f = el.function->as<Expr::Function>();
        TRY(validate_function_privates(f.params, f.body));
        if (super_in(f.params, f.body)) {
          return fail_here("an accessor may not contain a 'super' call");
        }
        break;
      }
      case ast::ClassElementKind::StaticBlock:
        TRY(validate_stmts_privates(el.body));
        break;
    }
  }
  return {};
}

}  // namespace fenk_js_engine::parser
