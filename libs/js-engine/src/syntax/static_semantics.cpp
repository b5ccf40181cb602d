// Read-only walks over finished pieces of the tree; each returns a finding or nothing.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "syntax/parser_internal.h"

namespace fenk_js_engine::parser {

using ast::BindingPattern;
using ast::Expr;
using ast::ExprKind;
using ast::Stmt;
using ast::StmtKind;

// Appends bound names in source order, depth first, and keeps duplicates, so that first_duplicate
// can find them later. `out` is not cleared, so a caller that reuses a list must clear it itself.
// Property keys and default values bind nothing and are not visited: `[a, {b: c = d, ...e}]`
// yields a, c, e.
void pattern_names(const BindingPattern* p, NameList& out) {
  if (!p) return;
  switch (p->type) {
    case ast::PatternKind::Ident:
      out.push_back(p->as<BindingPattern::Ident>().name);
      return;
    case ast::PatternKind::Array: {
      auto& a = p->as<BindingPattern::Array>();
      for (auto& el : a.elements) {
        // A hole, as in `[, a]`, is an empty slot and binds nothing.
        if (el) pattern_names(el->pattern, out);
      }
      // An array rest is itself a pattern, so `[...[a, b]]` recurses. A missing rest relies on the
      // null check at the top. An object rest, below, is a bare name and is pushed directly.
      pattern_names(a.rest, out);
      return;
    }
    case ast::PatternKind::Object: {
      auto& o = p->as<BindingPattern::Object>();
      for (auto& prop : o.properties) pattern_names(prop.target, out);
      if (o.rest) out.push_back(*o.rest);
      return;
    }
  }
}

namespace {

// With `for_of_only`, only the names bound by `for (var … of …)` heads.
void var_names_in(const Stmt* s, NameList& out, bool for_of_only) {
  // Callers pass optional children unchecked, such as the alternate of an `if` without `else`, so
  // null means "no names".
  if (!s) return;
  switch (s->type) {
    case StmtKind::VarDecl: {
      auto& d = s->as<Stmt::VarDecl>().decl;
      // `let`, `const` and other non-var kinds belong to the enclosing block and do not hoist, so
      // they are left out in both modes.
      if (d.kind == ast::VarKind::Var && !for_of_only) {
        for (auto& decl : d.declarations) pattern_names(decl.pattern, out);
      }
      return;
    }
    case StmtKind::Block:
      for (const Stmt* x : s->as<Stmt::Block>().body) var_names_in(x, out, for_of_only);
      return;
    case StmtKind::If:
      var_names_in(s->as<Stmt::If>().consequent, out, for_of_only);
      var_names_in(s->as<Stmt::If>().alternate, out, for_of_only);
      return;
    case StmtKind::While:
      var_names_in(s->as<Stmt::While>().body, out, for_of_only);
      return;
    case StmtKind::DoWhile:
      var_names_in(s->as<Stmt::DoWhile>().body, out, for_of_only);
      return;
    case StmtKind::With:
      var_names_in(s->as<Stmt::With>().body, out, for_of_only);
      return;
    case StmtKind::Labeled:
      var_names_in(s->as<Stmt::Labeled>().body, out, for_of_only);
      return;
    case StmtKind::For: {
      auto& f = s->as<Stmt::For>();
      // `for_of_only` suppresses just the names in this head. The body is still walked, because a
      // `for (var x of …)` may be nested inside it.
      if (!for_of_only && f.init && f.init->kind == ast::ForInitKind::VarDecl &&
          f.init->decl.kind == ast::VarKind::Var) {
        for (auto& decl : f.init->decl.declarations) pattern_names(decl.pattern, out);
      }
      var_names_in(f.body, out, for_of_only);
      return;
    }
    case StmtKind::ForIn: {
      auto& f = s->as<Stmt::ForIn>();
      // Both tests are needed: `for (x in o)` has an expression as its target and declares
      // nothing, while `for (let x in o)` has a pattern of a non-var kind.
      if (!for_of_only && f.kind == ast::VarKind::Var &&
          f.target.kind == ast::ForTargetKind::Pattern) {
        pattern_names(f.target.pattern, out);
      }
      var_names_in(f.body, out, for_of_only);
      return;
    }
    case StmtKind::ForOf: {
      auto& f = s->as<Stmt::ForOf>();
      // The one place that adds names in both modes, which is why `for_of_only` is not consulted
      // here.
      if (f.kind == ast::VarKind::Var && f.target.kind == ast::ForTargetKind::Pattern) {
        pattern_names(f.target.pattern, out);
      }
      var_names_in(f.body, out, for_of_only);
      return;
    }
    // The catch parameter is not collected, since it is scoped to the handler and is not a var.
    // The `var`s inside the handler do hoist out and are.
    case StmtKind::Try: {
      auto& t = s->as<Stmt::Try>();
      for (const Stmt* x : t.block) var_names_in(x, out, for_of_only);
      if (t.handler) {
        for (const Stmt* x : *t.handler) var_names_in(x, out, for_of_only);
      }
      if (t.finalizer) {
        for (const Stmt* x : *t.finalizer) var_names_in(x, out, for_of_only);
      }
      return;
    }
    case StmtKind::Switch:
      for (auto& c : s->as<Stmt::Switch>().cases) {
        for (const Stmt* x : c.body) var_names_in(x, out, for_of_only);
      }
      return;
    // Function and class declarations end up here and add nothing. A function body is a var scope
    // of its own, so its `var`s must not leak out; top_level_var_names adds the function's name
    // where that counts as var-scoped.
    default:
      return;
  }
}

}  // namespace

// Collects the `var` names that hoist out of `s`, through nested blocks, loops, labels, try and
// switch. Repeats are kept, since `var a; var a;` is legal, and a null `s` adds nothing.
void var_names(const Stmt* s, NameList& out) { var_names_in(s, out, false); }

// Yields a subset of what var_names gives for the same statement. ECMAScript makes the distinction
// for catch clauses: `catch (e) { var e; }` is allowed, `catch (e) { for (var e of xs); }` is not.
void for_of_var_names(const Stmt* s, NameList& out) { var_names_in(s, out, true); }

// Returns the name whose repeat comes earliest, not the one that was first declared: for [a, b, b,
// a] the result is b. The two strategies below must agree on this, otherwise the reported name
// would change with the length of the list.
std::optional<std::string_view> first_duplicate(const NameList& names) {
  if (names.size() < 2) return std::nullopt;
  // Up to seven names cost at most 7*6/2 = 21 comparisons and no allocation, so no hash set is
  // built for them.
  if (names.size() < 8) {
    // The outer index is the later occurrence. Swapping the loops would report a for [a, b, b, a]
    // and break the agreement with the set version.
    for (size_t j = 1; j < names.size(); ++j) {
      for (size_t i = 0; i < j; ++i) {
        if (names[i] == names[j]) return names[j];
      }
    }
    return std::nullopt;
  }
  // The set draws on the same memory resource as the list, so the caller's choice of allocator
  // carries over.
  NameSet seen(names.get_allocator());
  seen.reserve(names.size());
  for (auto n : names) {
    if (!seen.insert(n).second) return n;
  }
  return std::nullopt;
}

// Treats all `lists` as one scope, the way the case bodies of a switch share one. A first pass
// records the lexical names and clashes among them; a second gathers the hoisted `var` names and
// compares. A clash between two lexical declarations is therefore reported ahead of a clash with a
// `var`, even if the `var` comes earlier in the source.
std::optional<std::string> check_statement_list_decls(
    const std::vector<const ast::List<const Stmt*>*>& lists, bool strict,
    std::pmr::memory_resource* mem) {
  // Records how a name has been declared so far: marked means by a plain function declaration,
  // unmarked by anything else lexical. Both can be true after a conflict, because collection
  // carries on.
  struct Seen {
    bool any_marked = false;
    bool any_unmarked = false;
  };
  std::pmr::unordered_map<std::string_view, Seen> lexical(mem);
  // Declaration order, kept beside the map because iterating an unordered map would make the
  // reported name depend on hashing.
  NameList order(mem);
  std::optional<std::string_view> dup;
  auto add = [&](std::string_view name, bool marked) {
    // operator[] creates a missing entry with both flags false, so the first declaration of a name
    // cannot conflict.
    auto& s = lexical[name];
    // A repeat is a conflict unless this and the earlier declarations are plain functions in
    // sloppy code. `function f(){} function f(){}` passes when `strict` is false and fails when it
    // is true; `let f; function f(){}` fails in both because any_unmarked is set.
    bool conflict = (s.any_marked || s.any_unmarked) && !(marked && !strict && !s.any_unmarked);
    // Keeps the first conflict, so later ones do not replace the reported name.
    if (conflict && !dup) dup = name;
    if (marked) {
      s.any_marked = true;
    } else {
      s.any_unmarked = true;
    }
    order.push_back(name);
  };
  NameList names(mem);
  for (auto* list : lists) {
    for (const Stmt* s : *list) {
      if (auto* d = s->get_if<Stmt::VarDecl>(); d && d->decl.kind != ast::VarKind::Var) {
        // `names` is a scratch list shared by all iterations. pattern_names appends, so without
        // the clear the names of the previous declaration would be added again and look like
        // duplicates.
        names.clear();
        for (auto& decl : d->decl.declarations) pattern_names(decl.pattern, names);
        for (auto n : names) add(n, false);
      } else if (auto* f = s->get_if<Stmt::FunctionDecl>()) {
        // The sloppy-mode allowance for repeated functions in a block covers plain functions, so
        // async functions and generators count as unmarked, like `let`.
        add(f->name, !f->is_async && !f->is_generator);
      } else if (auto* c = s->get_if<Stmt::ClassDecl>(); c && c->cls.name) {
        add(*c->cls.name, false);
      }
    }
  }
  if (dup) return fmt::format("Identifier '{}' has already been declared", *dup);
  // With no lexical name there is nothing for a `var` to clash with, which saves the deep walk
  // below.
  if (order.empty()) return std::nullopt;
  NameList vars(mem);
  for (auto* list : lists) {
    // This walk goes below the list, unlike the lexical pass, because a `var` hoists through inner
    // blocks: in `{ let a; { var a; } }` the inner declaration clashes with the outer one.
    for (const Stmt* s : *list) var_names(s, vars);
  }
  if (vars.empty()) return std::nullopt;
  NameSet var_set(vars.begin(), vars.end(), 0, mem);
  // Going through `order` rather than the set picks the lexical name declared first when several
  // clash.
  for (auto n : order) {
    if (var_set.count(n)) return fmt::format("Identifier '{}' has already been declared", n);
  }
  return std::nullopt;
}

// Copies the list pointers, not the lists, into a vector. Naming the vector type explicitly
// selects the overload above; passing the initializer list straight on would call this function
// again.
std::optional<std::string> check_statement_list_decls(
    std::initializer_list<const ast::List<const Stmt*>*> lists, bool strict,
    std::pmr::memory_resource* mem) {
  return check_statement_list_decls(std::vector<const ast::List<const Stmt*>*>(lists), strict, mem);
}

// Checks a loop head against itself and against the `var`s of its body: `for (let [a, a] of xs)`
// and `for (let i of xs) { var i; }` are both reported. `decl.kind` is not examined, so the caller
// must pass lexical heads only; a `var` head may legally be redeclared in the body. A `let i`
// inside a block body has its own scope and is not looked at.
std::optional<std::string> check_for_declaration_decls(const ast::VarDecl& decl, const Stmt* body,
                                                       std::pmr::memory_resource* mem) {
  NameList names(mem);
  for (auto& d : decl.declarations) pattern_names(d.pattern, names);
  if (auto d = first_duplicate(names)) {
    return fmt::format("Identifier '{}' has already been declared", *d);
  }
  // A null body is fine here: var_names adds nothing and the check ends with no finding.
  NameList vars(mem);
  var_names(body, vars);
  if (vars.empty()) return std::nullopt;
  NameSet var_set(vars.begin(), vars.end(), 0, mem);
  for (auto n : names) {
    if (var_set.count(n)) return fmt::format("Identifier '{}' has already been declared", n);
  }
  return std::nullopt;
}

namespace {

// The names a top-level statement declares var-scoped: its VarDeclaredNames, and a function
// declaration's name (also behind labels).
void top_level_var_names(const Stmt* s, NameList& out) {
  // Looks through a chain of labels, so `a: b: function f(){}` gives f. Each label must have a
  // non-null body, as the loop dereferences it.
  const Stmt* inner = s;
  while (auto* l = inner->get_if<Stmt::Labeled>()) inner = l->body;
  if (auto* f = inner->get_if<Stmt::FunctionDecl>()) {
    out.push_back(f->name);
    return;
  }
  // Passing `s` rather than `inner` loses nothing, since var_names steps through labels itself.
  var_names(s, out);
}

}  // namespace

// Here function declarations count as var-scoped, unlike in check_statement_list_decls: repeating
// a function is fine, while `let f; function f(){}` is a clash. Clashes are looked for among the
// lexical declarations, then with the parameters, then with the var-scoped names, and the first
// one found is returned. Working memory comes from the allocator of `params`, so even an empty
// list has to carry the right resource.
std::optional<std::string> check_top_level_decls(const ast::List<const Stmt*>& body,
                                                 const NameList& params) {
  auto message = [](std::string_view n) {
    return fmt::format("Identifier '{}' has already been declared", n);
  };
  // Most bodies declare nothing lexically at their top level: no table is built then.
  bool any = false;
  for (const Stmt* s : body) {
    auto* d = s->get_if<Stmt::VarDecl>();
    if ((d && d->decl.kind != ast::VarKind::Var) || s->is<Stmt::ClassDecl>()) {
      any = true;
      break;
    }
  }
  // Parameters, `var`s and functions may share names freely, as in `function g(a) { var a; }`, so
  // without a lexical declaration there is nothing to compare.
  if (!any) return std::nullopt;
  // name -> every declaration of it so far is a `let`
  std::pmr::memory_resource* mem = params.get_allocator().resource();
  std::pmr::unordered_map<std::string_view, bool> lexical(mem);
  NameList order(mem);
  std::optional<std::string_view> dup;
  auto add = [&](std::string_view n, bool is_let) {
    auto [it, inserted] = lexical.try_emplace(n, is_let);
    if (inserted) {
      order.push_back(n);
      return;
    }
    if (!(it->second && is_let) && !dup) dup = n;
    it->second = it->second && is_let;
  };
  NameList names(mem);
  for (const Stmt* s : body) {
    if (auto* d = s->get_if<Stmt::VarDecl>(); d && d->decl.kind != ast::VarKind::Var) {
      names.clear();
      for (auto& decl : d->decl.declarations) pattern_names(decl.pattern, names);
      for (auto n : names) add(n, d->decl.kind == ast::VarKind::Let);
    } else if (auto* c = s->get_if<Stmt::ClassDecl>(); c && c->cls.name) {
      add(*c->cls.name, false);
    }
  }
  if (dup) return message(*dup);
  // Parameters and the top level of the body share names, so `function g(a) { let a; }` is
  // reported. Repeats within `params` themselves are not examined here.
  for (auto n : params) {
    if (lexical.count(n)) return message(n);
  }
  NameList vars(mem);
  // Walks each statement in full, since a `var` deep inside a nested block still reaches the top
  // level.
  for (const Stmt* s : body) top_level_var_names(s, vars);
  for (auto n : vars) {
    if (lexical.count(n)) return message(n);
  }
  return std::nullopt;
}

// Returns the first name, in block order, that the block declares lexically and that also occurs
// in `names`. Just the direct statements are inspected: a `let` in a nested block shadows instead
// of clashing. It hands back the bare name, so wording the message is up to the caller.
std::optional<std::string_view> lexical_conflict(const ast::List<const Stmt*>& block,
                                                 const NameList& names) {
  NameSet set(names.get_allocator());
  // More than eight names are hashed, fewer are searched linearly. An empty set is the signal for
  // the linear path, which works because nine or more names cannot leave the set empty.
  if (names.size() > 8) set.insert(names.begin(), names.end());
  auto in_names = [&](std::string_view n) {
    if (!set.empty()) return set.count(n) > 0;
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  NameList declared(names.get_allocator());
  for (const Stmt* s : block) {
    // Clearing on each round matters for statements that declare nothing: otherwise the names of
    // the previous statement would be tested again below.
    declared.clear();
    if (auto* d = s->get_if<Stmt::VarDecl>(); d && d->decl.kind != ast::VarKind::Var) {
      for (auto& decl : d->decl.declarations) pattern_names(decl.pattern, declared);
    } else if (auto* f = s->get_if<Stmt::FunctionDecl>()) {
      declared.push_back(f->name);
    } else if (auto* c = s->get_if<Stmt::ClassDecl>(); c && c->cls.name) {
      declared.push_back(*c->cls.name);
    }
    for (auto n : declared) {
      if (in_names(n)) return n;
    }
  }
  return std::nullopt;
}

// Region walk: super calls and (optionally) `arguments`, entering arrows only.

namespace {

// Stops at the first hit. Null entries are harmless, as the walk returns nothing for them.
const char* region_list(const ast::List<const Expr*>& l, bool find_arguments) {
  for (const Expr* e : l) {
    if (const char* f = expr_region_walk(e, find_arguments)) return f;
  }
  return nullptr;
}

const char* region_stmts(const ast::List<const Stmt*>& l, bool find_arguments) {
  for (const Stmt* s : l) {
    if (const char* f = stmt_region_walk(s, find_arguments)) return f;
  }
  return nullptr;
}

}  // namespace

// Returns a fixed phrase for an error message, or null when nothing is found. The phrases are
// string literals, so the pointer stays valid and nobody has to free it. `find_arguments` adds the
// search for `arguments`; super calls are looked for regardless.
const char* expr_region_walk(const Expr* e, bool find_arguments) {
  if (!e) return nullptr;
  const char* f = nullptr;
  switch (e->type) {
    case ExprKind::Ident:
      if (find_arguments && e->as<Expr::Ident>().name == "arguments") return "arguments";
      return nullptr;
    case ExprKind::Call: {
      auto& c = e->as<Expr::Call>();
      // Has to be tested at the call, because a bare `super` reached by the recursion gives no
      // finding. `super.x()` has a member expression as callee and is not a super call.
      if (c.callee->is<Expr::Super>()) return "a 'super' call";
      if ((f = expr_region_walk(c.callee, find_arguments))) return f;
      return region_list(c.args, find_arguments);
    }
    case ExprKind::New: {
      auto& c = e->as<Expr::New>();
      if ((f = expr_region_walk(c.callee, find_arguments))) return f;
      return region_list(c.args, find_arguments);
    }
    case ExprKind::Template:
      return region_list(e->as<Expr::Template>().exprs, find_arguments);
    case ExprKind::TaggedTemplate: {
      auto& t = e->as<Expr::TaggedTemplate>();
      if ((f = expr_region_walk(t.tag, find_arguments))) return f;
      return region_list(t.exprs, find_arguments);
    }
    case ExprKind::Object:
      for (auto& m : e->as<Expr::Object>().members) {
        // A computed key is evaluated in the surrounding scope, so it is searched even when the
        // member itself is an accessor or a method.
        if (m.key.kind == ast::PropKeyKind::Computed &&
            (f = expr_region_walk(m.key.computed, find_arguments)))
          return f;
        // Getters and setters have their own `arguments`, so accessor values are skipped. A
        // method's value, when it is a non-arrow function, is stopped by the Function case
        // instead.
        if (m.kind != ast::ObjectMemberKind::Accessor &&
            (f = expr_region_walk(m.value, find_arguments)))
          return f;
      }
      return nullptr;
    case ExprKind::Array:
      return region_list(e->as<Expr::Array>().elements, find_arguments);
    case ExprKind::Member: {
      auto& m = e->as<Expr::Member>();
      if ((f = expr_region_walk(m.object, find_arguments))) return f;
      // The key kind is not checked here, so a plain `a.b` depends on `computed` being null, which
      // the walk answers with no finding.
      return expr_region_walk(m.property.computed, find_arguments);
    }
    case ExprKind::Function: {
      auto& fn = e->as<Expr::Function>();
      // An ordinary function has its own `arguments`, so the search ends there. An arrow borrows
      // it from its surroundings: `() => arguments` is a hit, `function () { arguments; }` is not.
      if (fn.kind != ast::FunctionKind::Arrow) return nullptr;
      for (auto& p : fn.params) {
        if ((f = expr_region_walk(p.default_value, find_arguments))) return f;
      }
      return region_stmts(fn.body, find_arguments);
    }
    case ExprKind::Unary:
      return expr_region_walk(e->as<Expr::Unary>().operand, find_arguments);
    case ExprKind::Update:
      return expr_region_walk(e->as<Expr::Update>().target, find_arguments);
    case ExprKind::Spread:
      return expr_region_walk(e->as<Expr::Spread>().argument, find_arguments);
    case ExprKind::Await:
      return expr_region_walk(e->as<Expr::Await>().argument, find_arguments);
    case ExprKind::Binary: {
      auto& b = e->as<Expr::Binary>();
      if ((f = expr_region_walk(b.left, find_arguments))) return f;
      return expr_region_walk(b.right, find_arguments);
    }
    case ExprKind::Logical: {
      auto& b = e->as<Expr::Logical>();
      if ((f = expr_region_walk(b.left, find_arguments))) return f;
      return expr_region_walk(b.right, find_arguments);
    }
    case ExprKind::Assign: {
      auto& b = e->as<Expr::Assign>();
      if ((f = expr_region_walk(b.target, find_arguments))) return f;
      return expr_region_walk(b.value, find_arguments);
    }
    case ExprKind::Conditional: {
      auto& c = e->as<Expr::Conditional>();
      if ((f = expr_region_walk(c.test, find_arguments))) return f;
      if ((f = expr_region_walk(c.consequent, find_arguments))) return f;
      return expr_region_walk(c.alternate, find_arguments);
    }
    case ExprKind::Sequence:
      return region_list(e->as<Expr::Sequence>().exprs, find_arguments);
    case ExprKind::Yield:
      return expr_region_walk(e->as<Expr::Yield>().argument, find_arguments);
    case ExprKind::PrivateIn:
      return expr_region_walk(e->as<Expr::PrivateIn>().object, find_arguments);
    default:
      return nullptr;
  }
}

// Statement half of the walk, mutually recursive with expr_region_walk through expressions that
// contain arrows. The result follows the same convention: a literal phrase or null.
const char* stmt_region_walk(const Stmt* s, bool find_arguments) {
  if (!s) return nullptr;
  const char* f = nullptr;
  switch (s->type) {
    case StmtKind::Expression:
      return expr_region_walk(s->as<Stmt::Expression>().expr, find_arguments);
    case StmtKind::Throw:
      return expr_region_walk(s->as<Stmt::Throw>().argument, find_arguments);
    case StmtKind::VarDecl:
      for (auto& d : s->as<Stmt::VarDecl>().decl.declarations) {
        if ((f = expr_region_walk(d.init, find_arguments))) return f;
      }
      return nullptr;
    case StmtKind::Return:
      return expr_region_walk(s->as<Stmt::Return>().argument, find_arguments);
    case StmtKind::Block:
      return region_stmts(s->as<Stmt::Block>().body, find_arguments);
    case StmtKind::If: {
      auto& n = s->as<Stmt::If>();
      if ((f = expr_region_walk(n.test, find_arguments))) return f;
      if ((f = stmt_region_walk(n.consequent, find_arguments))) return f;
      return stmt_region_walk(n.alternate, find_arguments);
    }
    case StmtKind::While: {
      auto& n = s->as<Stmt::While>();
      if ((f = expr_region_walk(n.test, find_arguments))) return f;
      return stmt_region_walk(n.body, find_arguments);
    }
    case StmtKind::DoWhile: {
      auto& n = s->as<Stmt::DoWhile>();
      // The test is searched before the body although it follows it in the source. That affects
      // which finding is returned when both contain one, not whether one is found.
      if ((f = expr_region_walk(n.test, find_arguments))) return f;
      return stmt_region_walk(n.body, find_arguments);
    }
    case StmtKind::With: {
      auto& n = s->as<Stmt::With>();
      if ((f = expr_region_walk(n.object, find_arguments))) return f;
      return stmt_region_walk(n.body, find_arguments);
    }
    case StmtKind::For: {
      auto& n = s->as<Stmt::For>();
      if (n.init) {
        // The init holds either a declaration or an expression, and `kind` says which member to
        // read.
        if (n.init->kind == ast::ForInitKind::VarDecl) {
          for (auto& d : n.init->decl.declarations) {
            if ((f = expr_region_walk(d.init, find_arguments))) return f;
          }
        } else if ((f = expr_region_walk(n.init->expr, find_arguments))) {
          return f;
        }
      }
      if ((f = expr_region_walk(n.test, find_arguments))) return f;
      if ((f = expr_region_walk(n.update, find_arguments))) return f;
      return stmt_region_walk(n.body, find_arguments);
    }
    case StmtKind::Try: {
      auto& t = s->as<Stmt::Try>();
      if ((f = region_stmts(t.block, find_arguments))) return f;
      if (t.handler && (f = region_stmts(*t.handler, find_arguments))) return f;
      if (t.finalizer && (f = region_stmts(*t.finalizer, find_arguments))) return f;
      return nullptr;
    }
    case StmtKind::ForOf: {
      auto& n = s->as<Stmt::ForOf>();
      if ((f = expr_region_walk(n.iterable, find_arguments))) return f;
      return stmt_region_walk(n.body, find_arguments);
    }
    case StmtKind::ForIn: {
      auto& n = s->as<Stmt::ForIn>();
      if ((f = expr_region_walk(n.object, find_arguments))) return f;
      return stmt_region_walk(n.body, find_arguments);
    }
    case StmtKind::Switch: {
      auto& n = s->as<Stmt::Switch>();
      if ((f = expr_region_walk(n.discriminant, find_arguments))) return f;
      for (auto& c : n.cases) {
        // `default:` has no test expression; the null check in expr_region_walk covers it.
        if ((f = expr_region_walk(c.test, find_arguments))) return f;
        if ((f = region_stmts(c.body, find_arguments))) return f;
      }
      return nullptr;
    }
    case StmtKind::Labeled:
      return stmt_region_walk(s->as<Stmt::Labeled>().body, find_arguments);
    default:
      return nullptr;
  }
}

// Await and yield search: no function is entered.

namespace {

const char* ay_list(const ast::List<const Expr*>& l) {
  for (const Expr* e : l) {
    if (const char* f = expr_contains_await_or_yield(e)) return f;
  }
  return nullptr;
}

// Covers the parts of a class searched along with the code around it, starting with the heritage
// expression. Methods contribute no more than their computed keys, since their bodies are
// functions of their own.
const char* ay_class(const ast::Class& c) {
  const char* f = nullptr;
  if ((f = expr_contains_await_or_yield(c.superclass))) return f;
  for (auto& el : c.elements) {
    // A static block is a boundary like a function body, so its contents are not attributed to the
    // enclosing code.
    if (el.kind == ast::ClassElementKind::StaticBlock) continue;
    if (el.key.kind == ast::PropKeyKind::Computed &&
        (f = expr_contains_await_or_yield(el.key.computed)))
      return f;
    if (el.kind == ast::ClassElementKind::Field && (f = expr_contains_await_or_yield(el.value))) {
      return f;
    }
  }
  return nullptr;
}

}  // namespace

// Returns a literal phrase for the first `await` or `yield` in walk order, or null. Unlike
// expr_region_walk it stays out of arrows too, because an `await` inside an inner async arrow
// belongs to that arrow: `f(async () => await x)` has no finding, `f(await x)` does.
const char* expr_contains_await_or_yield(const Expr* e) {
  if (!e) return nullptr;
  const char* f = nullptr;
  switch (e->type) {
    case ExprKind::Yield:
      return "a 'yield' expression";
    case ExprKind::Await:
      return "an 'await' expression";
    case ExprKind::Call: {
      auto& c = e->as<Expr::Call>();
      if ((f = expr_contains_await_or_yield(c.callee))) return f;
      return ay_list(c.args);
    }
    case ExprKind::New: {
      auto& c = e->as<Expr::New>();
      if ((f = expr_contains_await_or_yield(c.callee))) return f;
      return ay_list(c.args);
    }
    case ExprKind::Template:
      return ay_list(e->as<Expr::Template>().exprs);
    case ExprKind::TaggedTemplate: {
      auto& t = e->as<Expr::TaggedTemplate>();
      if ((f = expr_contains_await_or_yield(t.tag))) return f;
      return ay_list(t.exprs);
    }
    case ExprKind::Object:
      for (auto& m : e->as<Expr::Object>().members) {
        if (m.key.kind == ast::PropKeyKind::Computed &&
            (f = expr_contains_await_or_yield(m.key.computed)))
          return f;
        if (m.kind != ast::ObjectMemberKind::Accessor &&
            (f = expr_contains_await_or_yield(m.value))) {
          return f;
        }
      }
      return nullptr;
    case ExprKind::Array:
      return ay_list(e->as<Expr::Array>().elements);
    case ExprKind::Member: {
      auto& m = e->as<Expr::Member>();
      if ((f = expr_contains_await_or_yield(m.object))) return f;
      return expr_contains_await_or_yield(m.property.computed);
    }
    case ExprKind::Binary: {
      auto& b = e->as<Expr::Binary>();
      if ((f = expr_contains_await_or_yield(b.left))) return f;
      return expr_contains_await_or_yield(b.right);
    }
    case ExprKind::Logical: {
      auto& b = e->as<Expr::Logical>();
      if ((f = expr_contains_await_or_yield(b.left))) return f;
      return expr_contains_await_or_yield(b.right);
    }
    case ExprKind::Assign: {
      auto& b = e->as<Expr::Assign>();
      if ((f = expr_contains_await_or_yield(b.target))) return f;
      return expr_contains_await_or_yield(b.value);
    }
    case ExprKind::Conditional: {
      auto& c = e->as<Expr::Conditional>();
      if ((f = expr_contains_await_or_yield(c.test))) return f;
      if ((f = expr_contains_await_or_yield(c.consequent))) return f;
      return expr_contains_await_or_yield(c.alternate);
    }
    case ExprKind::Sequence:
      return ay_list(e->as<Expr::Sequence>().exprs);
    case ExprKind::Unary:
      return expr_contains_await_or_yield(e->as<Expr::Unary>().operand);
    case ExprKind::Update:
      return expr_contains_await_or_yield(e->as<Expr::Update>().target);
    case ExprKind::Spread:
      return expr_contains_await_or_yield(e->as<Expr::Spread>().argument);
    case ExprKind::PrivateIn:
      return expr_contains_await_or_yield(e->as<Expr::PrivateIn>().object);
    case ExprKind::Class:
      return ay_class(e->as<Expr::Class>().cls);
    // Functions of every kind, arrows included, end here, and so do leaves such as identifiers.
    default:
      return nullptr;
  }
}

// Expressions hide in two places within a pattern: computed keys and default values. In `{[await
// k]: a = yield}` the key is searched first, so the `await` is what gets reported.
const char* pattern_contains_await_or_yield(const BindingPattern* p) {
  if (!p) return nullptr;
  const char* f = nullptr;
  switch (p->type) {
    case ast::PatternKind::Ident:
      return nullptr;
    case ast::PatternKind::Array: {
      auto& a = p->as<BindingPattern::Array>();
      for (auto& el : a.elements) {
        if (!el) continue;
        if ((f = pattern_contains_await_or_yield(el->pattern))) return f;
        if ((f = expr_contains_await_or_yield(el->default_value))) return f;
      }
      return pattern_contains_await_or_yield(a.rest);
    }
    case ast::PatternKind::Object:
      for (auto& prop : p->as<BindingPattern::Object>().properties) {
        if (prop.key.kind == ast::PropKeyKind::Computed &&
            (f = expr_contains_await_or_yield(prop.key.computed)))
          return f;
        if ((f = pattern_contains_await_or_yield(prop.target))) return f;
        if ((f = expr_contains_await_or_yield(prop.default_value))) return f;
      }
      return nullptr;
  }
  // Each enumerator above returns by itself; this line gives a defined result for a value outside
  // them.
  return nullptr;
}

// Static-block walk.

namespace {

using Finding = std::optional<std::string>;

// Declared ahead because classes, expressions and patterns recurse into one another. `block_level`
// is true for code that belongs directly to the static block and turns false inside an arrow's
// body. It governs the findings about `await`, `yield` and `return`; `arguments` and super calls
// are reported either way.
Finding sb_expr(const Expr* e, bool block_level);
Finding sb_pattern(const BindingPattern* p, bool block_level);

// These two words can be an identifier or a keyword depending on context, so the tree may hold
// them as plain names.
bool await_or_yield(std::string_view n) { return n == "await" || n == "yield"; }

Finding sb_list(const ast::List<const Expr*>& l, bool bl) {
  for (const Expr* e : l) {
    if (auto f = sb_expr(e, bl)) return f;
  }
  return std::nullopt;
}

// Findings are strings rather than literals here, because some quote the offending name.
Finding sb_class(const ast::Class& c, bool bl) {
  if (bl && c.name && await_or_yield(*c.name))
    return fmt::format("'{}' as a binding name", *c.name);
  if (auto f = sb_expr(c.superclass, bl)) return f;
  for (auto& el : c.elements) {
    // A nested static block is a separate region with rules of its own, so this walk does not
    // enter it.
    if (el.kind == ast::ClassElementKind::StaticBlock) continue;
    if (el.key.kind == ast::PropKeyKind::Computed) {
      if (auto f = sb_expr(el.key.computed, bl)) return f;
    }
    if (el.kind == ast::ClassElementKind::Field) {
      if (auto f = sb_expr(el.value, bl)) return f;
    }
  }
  return std::nullopt;
}

Finding sb_expr(const Expr* e, bool bl) {
  if (!e) return std::nullopt;
  switch (e->type) {
    case ExprKind::Ident: {
      auto name = e->as<Expr::Ident>().name;
      // Tested without regard to `bl`: an arrow has no `arguments` of its own, so a use inside one
      // still refers to the static block's level.
      if (name == "arguments") return std::string("'arguments'");
      if (bl && await_or_yield(name)) return fmt::format("the identifier '{}'", name);
      return std::nullopt;
    }
    case ExprKind::Call: {
      auto& c = e->as<Expr::Call>();
      if (c.callee->is<Expr::Super>()) return std::string("a 'super' call");
      if (auto f = sb_expr(c.callee, bl)) return f;
      return sb_list(c.args, bl);
    }
    case ExprKind::Yield: {
      if (bl) return std::string("a 'yield' expression");
      return sb_expr(e->as<Expr::Yield>().argument, bl);
    }
    case ExprKind::Await: {
      // Inside an arrow body an `await` may belong to an async arrow, so there just the operand is
      // searched for other findings.
      if (bl) return std::string("an 'await' expression");
      return sb_expr(e->as<Expr::Await>().argument, bl);
    }
    case ExprKind::Function: {
      auto& fn = e->as<Expr::Function>();
      if (fn.kind != ast::FunctionKind::Arrow) return std::nullopt;
      // Parameters keep `bl` while the body drops to false: `(await) => 0` is reported as a
      // binding name, but `() => { let await; }` is not. In ECMAScript the parameters inherit the
      // treatment of `await` from the surroundings, whereas a non-async arrow's braced body resets
      // it.
      for (auto& p : fn.params) {
        if (auto f = sb_pattern(p.pattern, bl)) return f;
        if (auto f = sb_expr(p.default_value, bl)) return f;
      }
      for (const Stmt* s : fn.body) {
        if (auto f = static_block_stmt_walk(s, false)) return f;
      }
      return std::nullopt;
    }
    case ExprKind::Class:
      return sb_class(e->as<Expr::Class>().cls, bl);
    case ExprKind::New: {
      auto& c = e->as<Expr::New>();
      if (auto f = sb_expr(c.callee, bl)) return f;
      return sb_list(c.args, bl);
    }
    case ExprKind::Template:
      return sb_list(e->as<Expr::Template>().exprs, bl);
    case ExprKind::TaggedTemplate: {
      auto& t = e->as<Expr::TaggedTemplate>();
      if (auto f = sb_expr(t.tag, bl)) return f;
      return sb_list(t.exprs, bl);
    }
    case ExprKind::Object:
      for (auto& m : e->as<Expr::Object>().members) {
        if (m.key.kind == ast::PropKeyKind::Computed) {
          if (auto f = sb_expr(m.key.computed, bl)) return f;
        }
        if (m.kind != ast::ObjectMemberKind::Accessor) {
          if (auto f = sb_expr(m.value, bl)) return f;
        }
      }
      return std::nullopt;
    case ExprKind::Array:
      return sb_list(e->as<Expr::Array>().elements, bl);
    case ExprKind::Member: {
      auto& m = e->as<Expr::Member>();
      if (auto f = sb_expr(m.object, bl)) return f;
      return sb_expr(m.property.computed, bl);
    }
    case ExprKind::Binary: {
      auto& b = e->as<Expr::Binary>();
      if (auto f = sb_expr(b.left, bl)) return f;
      return sb_expr(b.right, bl);
    }
    case ExprKind::Logical: {
      auto& b = e->as<Expr::Logical>();
      if (auto f = sb_expr(b.left, bl)) return f;
      return sb_expr(b.right, bl);
    }
    case ExprKind::Assign: {
      auto& b = e->as<Expr::Assign>();
      if (auto f = sb_expr(b.target, bl)) return f;
      return sb_expr(b.value, bl);
    }
    case ExprKind::Conditional: {
      auto& c = e->as<Expr::Conditional>();
      if (auto f = sb_expr(c.test, bl)) return f;
      if (auto f = sb_expr(c.consequent, bl)) return f;
      return sb_expr(c.alternate, bl);
    }
    case ExprKind::Sequence:
      return sb_list(e->as<Expr::Sequence>().exprs, bl);
    case ExprKind::Unary:
      return sb_expr(e->as<Expr::Unary>().operand, bl);
    case ExprKind::Update:
      return sb_expr(e->as<Expr::Update>().target, bl);
    case ExprKind::Spread:
      return sb_expr(e->as<Expr::Spread>().argument, bl);
    case ExprKind::PrivateIn:
      return sb_expr(e->as<Expr::PrivateIn>().object, bl);
    default:
      return std::nullopt;
  }
}

// Names in a pattern are bindings, so the message differs from the one sb_expr gives for a use of
// the same word. Default values and computed keys are expressions and go back to sb_expr.
Finding sb_pattern(const BindingPattern* p, bool bl) {
  if (!p) return std::nullopt;
  switch (p->type) {
    case ast::PatternKind::Ident: {
      auto name = p->as<BindingPattern::Ident>().name;
      if (bl && await_or_yield(name)) return fmt::format("'{}' as a binding name", name);
      return std::nullopt;
    }
    case ast::PatternKind::Array: {
      auto& a = p->as<BindingPattern::Array>();
      for (auto& el : a.elements) {
        if (!el) continue;
        if (auto f = sb_pattern(el->pattern, bl)) return f;
        if (auto f = sb_expr(el->default_value, bl)) return f;
      }
      return sb_pattern(a.rest, bl);
    }
    case ast::PatternKind::Object: {
      auto& o = p->as<BindingPattern::Object>();
      for (auto& prop : o.properties) {
        if (prop.key.kind == ast::PropKeyKind::Computed) {
          if (auto f = sb_expr(prop.key.computed, bl)) return f;
        }
        if (auto f = sb_pattern(prop.target, bl)) return f;
        if (auto f = sb_expr(prop.default_value, bl)) return f;
      }
      // The object rest is a bare name, not a pattern, so it does not pass through the Ident case
      // and needs its own test.
      if (bl && o.rest && await_or_yield(*o.rest)) {
        return fmt::format("'{}' as a binding name", *o.rest);
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Recurses through static_block_stmt_walk and hands `bl` on unchanged, so nesting in blocks, loops
// or try does not relax the rules.
Finding sb_stmts(const ast::List<const Stmt*>& l, bool bl) {
  for (const Stmt* s : l) {
    if (auto f = static_block_stmt_walk(s, bl)) return f;
  }
  return std::nullopt;
}

Finding sb_decl(const ast::VarDecl& d, bool bl) {
  for (auto& decl : d.declarations) {
    if (auto f = sb_pattern(decl.pattern, bl)) return f;
    if (auto f = sb_expr(decl.init, bl)) return f;
  }
  return std::nullopt;
}

}  // namespace

// Yields the first forbidden construct as a noun phrase to be put into a message, or nothing.
// Start with `bl` true for the statements of the block itself; sb_expr re-enters with false for
// the body of an arrow.
std::optional<std::string> static_block_stmt_walk(const Stmt* s, bool bl) {
  if (!s) return std::nullopt;
  switch (s->type) {
    case StmtKind::Expression:
      return sb_expr(s->as<Stmt::Expression>().expr, bl);
    case StmtKind::Throw:
      return sb_expr(s->as<Stmt::Throw>().argument, bl);
    case StmtKind::VarDecl:
      return sb_decl(s->as<Stmt::VarDecl>().decl, bl);
    // The function's name is bound in the surrounding scope and is checked; its body has its own
    // `arguments`, `return` and `await` rules and is left alone.
    case StmtKind::FunctionDecl: {
      auto name = s->as<Stmt::FunctionDecl>().name;
      if (bl && await_or_yield(name)) return fmt::format("'{}' as a binding name", name);
      return std::nullopt;
    }
    case StmtKind::Return:
      // A `return` at block level has no function to leave. With `bl` false it belongs to an
      // arrow, and its operand is still searched.
      if (bl) return std::string("a 'return' statement");
      return sb_expr(s->as<Stmt::Return>().argument, bl);
    case StmtKind::Block:
      return sb_stmts(s->as<Stmt::Block>().body, bl);
    case StmtKind::If: {
      auto& n = s->as<Stmt::If>();
      if (auto f = sb_expr(n.test, bl)) return f;
      if (auto f = static_block_stmt_walk(n.consequent, bl)) return f;
      return static_block_stmt_walk(n.alternate, bl);
    }
    case StmtKind::While: {
      auto& n = s->as<Stmt::While>();
      if (auto f = sb_expr(n.test, bl)) return f;
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::DoWhile: {
      auto& n = s->as<Stmt::DoWhile>();
      if (auto f = sb_expr(n.test, bl)) return f;
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::With: {
      auto& n = s->as<Stmt::With>();
      if (auto f = sb_expr(n.object, bl)) return f;
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::For: {
      auto& n = s->as<Stmt::For>();
      if (n.init) {
        if (n.init->kind == ast::ForInitKind::VarDecl) {
          if (auto f = sb_decl(n.init->decl, bl)) return f;
        } else if (auto f = sb_expr(n.init->expr, bl)) {
          return f;
        }
      }
      if (auto f = sb_expr(n.test, bl)) return f;
      if (auto f = sb_expr(n.update, bl)) return f;
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::Try: {
      auto& t = s->as<Stmt::Try>();
      if (auto f = sb_stmts(t.block, bl)) return f;
      // The pattern is null for a `catch` without a parameter or a try without a handler, and
      // sb_pattern accepts that.
      if (auto f = sb_pattern(t.param, bl)) return f;
      if (t.handler) {
        if (auto f = sb_stmts(*t.handler, bl)) return f;
      }
      if (t.finalizer) {
        if (auto f = sb_stmts(*t.finalizer, bl)) return f;
      }
      return std::nullopt;
    }
    case StmtKind::ForOf: {
      auto& n = s->as<Stmt::ForOf>();
      // The target is either a pattern or an expression. Both are tried without looking at the
      // kind, which relies on the unused one being null.
      if (auto f = sb_pattern(n.target.pattern, bl)) return f;
      if (auto f = sb_expr(n.target.expr, bl)) return f;
      if (auto f = sb_expr(n.iterable, bl)) return f;
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::ForIn: {
      auto& n = s->as<Stmt::ForIn>();
      if (auto f = sb_pattern(n.target.pattern, bl)) return f;
      if (auto f = sb_expr(n.target.expr, bl)) return f;
      if (auto f = sb_expr(n.object, bl)) return f;
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::Switch: {
      auto& n = s->as<Stmt::Switch>();
      if (auto f = sb_expr(n.discriminant, bl)) return f;
      for (auto& c : n.cases) {
        if (auto f = sb_expr(c.test, bl)) return f;
        if (auto f = sb_stmts(c.body, bl)) return f;
      }
      return std::nullopt;
    }
    case StmtKind::Labeled: {
      auto& n = s->as<Stmt::Labeled>();
      // A label is neither a binding nor a reference, yet `await: x;` is reported with the same
      // wording as a reference.
      if (bl && await_or_yield(n.label)) return fmt::format("the identifier '{}'", n.label);
      return static_block_stmt_walk(n.body, bl);
    }
    case StmtKind::ClassDecl:
      return sb_class(s->as<Stmt::ClassDecl>().cls, bl);
    default:
      return std::nullopt;
  }
}

// Flow walk: labels and jumps.

namespace {

// An entry of the stack of labels enclosing the statement being walked.
struct Label {
  std::string_view name;
  // Whether the label stands on a loop, which decides if `continue` may name it; `break` accepts
  // either sort.
  bool loop;
};

// Looks through stacked labels, so in `a: b: while (x) …` both a and b count as loop labels. `s`
// and each label's body must be non-null.
bool is_loop(const Stmt* s) {
  while (auto* l = s->get_if<Stmt::Labeled>()) s = l->body;
  switch (s->type) {
    case StmtKind::While:
    case StmtKind::DoWhile:
    case StmtKind::For:
    case StmtKind::ForOf:
    case StmtKind::ForIn:
      return true;
    default:
      return false;
  }
}

// `in_loop` and `in_switch` are passed by value and so revert by themselves on the way out,
// whereas `labels` is one shared stack that each Labeled case must leave as it found it. `suffix`
// is appended to each message unchanged.
Finding flow(const Stmt* s, std::vector<Label>& labels, bool in_loop, bool in_switch,
             std::string_view suffix) {
  if (!s) return std::nullopt;
  // Takes the two flags as parameters instead of capturing them, because a switch passes a changed
  // `in_switch` to its case bodies.
  auto list = [&](const ast::List<const Stmt*>& l, bool lp, bool sw) -> Finding {
    for (const Stmt* x : l) {
      if (auto f = flow(x, labels, lp, sw, suffix)) return f;
    }
    return std::nullopt;
  };
  switch (s->type) {
    case StmtKind::Block:
      return list(s->as<Stmt::Block>().body, in_loop, in_switch);
    case StmtKind::If: {
      auto& n = s->as<Stmt::If>();
      if (auto f = flow(n.consequent, labels, in_loop, in_switch, suffix)) return f;
      return flow(n.alternate, labels, in_loop, in_switch, suffix);
    }
    case StmtKind::While:
      // Just the body is walked here and in the other loops: jumps are statements, and the loop's
      // head holds no statement of this level.
      return flow(s->as<Stmt::While>().body, labels, true, in_switch, suffix);
    case StmtKind::DoWhile:
      return flow(s->as<Stmt::DoWhile>().body, labels, true, in_switch, suffix);
    case StmtKind::For:
      return flow(s->as<Stmt::For>().body, labels, true, in_switch, suffix);
    case StmtKind::ForOf:
      return flow(s->as<Stmt::ForOf>().body, labels, true, in_switch, suffix);
    case StmtKind::ForIn:
      return flow(s->as<Stmt::ForIn>().body, labels, true, in_switch, suffix);
    case StmtKind::Switch:
      for (auto& c : s->as<Stmt::Switch>().cases) {
        // `in_loop` keeps its value, since a switch is a target for `break` but not for
        // `continue`: `while (x) switch (y) { case 0: continue; }` is fine, and the same switch
        // outside a loop is reported.
        if (auto f = list(c.body, in_loop, true)) return f;
      }
      return std::nullopt;
    case StmtKind::Try: {
      auto& t = s->as<Stmt::Try>();
      if (auto f = list(t.block, in_loop, in_switch)) return f;
      if (t.handler) {
        if (auto f = list(*t.handler, in_loop, in_switch)) return f;
      }
      if (t.finalizer) {
        if (auto f = list(*t.finalizer, in_loop, in_switch)) return f;
      }
      return std::nullopt;
    }
    case StmtKind::Labeled: {
      auto& l = s->as<Stmt::Labeled>();
      // The stack holds enclosing labels only, so `a: a: x;` is a duplicate while `a: x; a: y;` is
      // not.
      for (auto& x : labels) {
        if (x.name == l.label) return fmt::format("duplicate label '{}'{}", l.label, suffix);
      }
      // Pushed before the body is walked so that jumps inside can find it.
      labels.push_back(Label{l.label, is_loop(l.body)});
      auto f = flow(l.body, labels, in_loop, in_switch, suffix);
      // The pop comes before the return whether or not there was a finding, which keeps the stack
      // balanced for the statements that follow.
      labels.pop_back();
      return f;
    }
    case StmtKind::Break: {
      auto& b = s->as<Stmt::Break>();
      if (b.label) {
        // Any enclosing label will do for a labelled `break`, even outside loops and switches: `a:
        // { break a; }` is legal.
        for (auto& x : labels) {
          if (x.name == *b.label) return std::nullopt;
        }
        return fmt::format("an undefined 'break' target '{}'{}", *b.label, suffix);
      }
      if (in_loop || in_switch) return std::nullopt;
      return fmt::format("a 'break' outside a loop or switch{}", suffix);
    }
    case StmtKind::Continue: {
      auto& c = s->as<Stmt::Continue>();
      if (c.label) {
        for (auto& x : labels) {
          // The name alone is not enough. In `a: { while (x) continue a; }` the label stands on a
          // block, so the jump is reported even though it sits inside a loop.
          if (x.name == *c.label && x.loop) return std::nullopt;
        }
        return fmt::format("an undefined 'continue' target '{}'{}", *c.label, suffix);
      }
      if (in_loop) return std::nullopt;
      return fmt::format("a 'continue' outside a loop{}", suffix);
    }
    // Function and class declarations and expression statements are not entered, because a jump
    // cannot cross a function boundary. Each function body therefore needs its own check_flow run.
    default:
      return std::nullopt;
  }
}

}  // namespace

// Starts with no labels and outside any loop or switch, so `body` must be a complete jump region
// such as a whole function body. Passing an inner block would report its jumps to outer targets as
// undefined.
std::optional<std::string> check_flow(const ast::List<const Stmt*>& body, std::string_view suffix) {
  std::vector<Label> labels;
  for (const Stmt* s : body) {
    if (auto f = flow(s, labels, false, false, suffix)) return f;
  }
  return std::nullopt;
}

}  // namespace fenk_js_engine::parser
