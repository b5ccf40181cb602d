// The resolver. Frames mirror the environment records the interpreter creates (blocks
// with lexical declarations, loops, switch, catch, with, named classes, function
// activations); identifiers in regions whose records are not fixed by the text (with
// bodies, parameter expressions, class element keys, initialisers and static blocks,
// for-in/of declaration patterns) stay unresolved.
// Generator and async bodies are resolved like any other: their stepper builds the same
// records in the same order and keeps them across suspensions. The one place it does not
// is a lexical for-in/of head that suspends, whose rewrite evaluates part of the head
// before the head's record exists; such a head stays unresolved.
// Frames keep a hash index once they grow past a few names, so a scope with 10^5
// declarations resolves in linear time.

#include "fenk_js_engine/resolver.h"

#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fenk_js_engine/engine_thread.h"

namespace fenk_js_engine::resolver {

namespace {

constexpr size_t kLinearLimit = 16;

/// The resolver's own name lists live where the tree lives (the run's meter, when the parse
/// has one); the lists it hands the interpreter are plain vectors.
using Names = std::pmr::vector<std::string_view>;

template <class Out>
void pattern_names_into(const ast::BindingPattern& p, Out& out) {
  switch (p.type) {
    case ast::PatternKind::Ident:
      out.push_back(p.as<ast::BindingPattern::Ident>().name);
      return;
    case ast::PatternKind::Array: {
      const auto& a = p.as<ast::BindingPattern::Array>();
      for (const auto& el : a.elements) {
        if (el) pattern_names_into(*el->pattern, out);
      }
      if (a.rest != nullptr) pattern_names_into(*a.rest, out);
      return;
    }
    case ast::PatternKind::Object: {
      const auto& o = p.as<ast::BindingPattern::Object>();
      for (const auto& prop : o.properties) pattern_names_into(*prop.target, out);
      if (o.rest) out.push_back(*o.rest);
      return;
    }
  }
}

}  // namespace

void pattern_names(const ast::BindingPattern& p, std::vector<std::string_view>& out) {
  pattern_names_into(p, out);
}

namespace {

std::pmr::memory_resource* resource_of(const Names& names) {
  return names.get_allocator().resource();
}
std::pmr::memory_resource* resource_of(const std::vector<std::string_view>&) {
  return std::pmr::new_delete_resource();
}

/// Drops every later repetition of a name from `out[from..]` (the first occurrence keeps its
/// place, also against names before `from`).
template <class Out>
void dedup(Out& out, size_t from = 0) {
  if (out.size() - from <= 1 && from == 0) return;
  if (out.size() <= kLinearLimit) {
    size_t w = from;
    for (size_t i = from; i < out.size(); ++i) {
      bool seen = false;
      for (size_t j = 0; j < w && !seen; ++j) seen = out[j] == out[i];
      if (!seen) out[w++] = out[i];
    }
    out.resize(w);
    return;
  }
  std::pmr::unordered_set<std::string_view> seen(out.begin(), out.begin() + static_cast<long>(from),
                                                 0, resource_of(out));
  size_t w = from;
  for (size_t i = from; i < out.size(); ++i) {
    if (seen.insert(out[i]).second) out[w++] = out[i];
  }
  out.resize(w);
}

template <class Out>
void raw_decl_names(const ast::VarDecl& decl, Out& out) {
  for (const ast::Declarator& d : decl.declarations) pattern_names_into(*d.pattern, out);
}

bool is_lexical(ast::VarKind k) { return k != ast::VarKind::Var; }

template <class Out>
void raw_collect_lexical(ast::List<const ast::Stmt*> list, Out& out) {
  for (const ast::Stmt* s : list) {
    switch (s->type) {
      case ast::StmtKind::VarDecl: {
        const auto& d = s->as<ast::Stmt::VarDecl>().decl;
        if (is_lexical(d.kind)) raw_decl_names(d, out);
        break;
      }
      case ast::StmtKind::FunctionDecl:
        out.push_back(s->as<ast::Stmt::FunctionDecl>().name);
        break;
      case ast::StmtKind::ClassDecl: {
        const auto& c = s->as<ast::Stmt::ClassDecl>().cls;
        if (c.name) out.push_back(*c.name);
        break;
      }
      default:
        break;
    }
  }
}

/// Whether a statement list gets a block record: the interpreter's own test (a lexical
/// declaration, a function or a class declaration directly in the list).
bool has_lexical(ast::List<const ast::Stmt*> list) {
  for (const ast::Stmt* s : list) {
    switch (s->type) {
      case ast::StmtKind::VarDecl:
        if (is_lexical(s->as<ast::Stmt::VarDecl>().decl.kind)) return true;
        break;
      case ast::StmtKind::FunctionDecl:
      case ast::StmtKind::ClassDecl:
        return true;
      default:
        break;
    }
  }
  return false;
}

template <class Out>
void raw_var_names(const ast::Stmt& stmt, Out& out) {
  const ast::Stmt* s = &stmt;
  while (s->type == ast::StmtKind::Labeled) s = s->as<ast::Stmt::Labeled>().body;
  if (!native_stack_ok()) [[unlikely]]
    return;
  switch (s->type) {
    case ast::StmtKind::VarDecl: {
      const auto& d = s->as<ast::Stmt::VarDecl>().decl;
      if (d.kind == ast::VarKind::Var) raw_decl_names(d, out);
      return;
    }
    case ast::StmtKind::Block:
      for (const ast::Stmt* c : s->as<ast::Stmt::Block>().body) raw_var_names(*c, out);
      return;
    case ast::StmtKind::If: {
      const auto& i = s->as<ast::Stmt::If>();
      raw_var_names(*i.consequent, out);
      if (i.alternate != nullptr) raw_var_names(*i.alternate, out);
      return;
    }
    case ast::StmtKind::While:
      return raw_var_names(*s->as<ast::Stmt::While>().body, out);
    case ast::StmtKind::DoWhile:
      return raw_var_names(*s->as<ast::Stmt::DoWhile>().body, out);
    case ast::StmtKind::With:
      return raw_var_names(*s->as<ast::Stmt::With>().body, out);
    case ast::StmtKind::For: {
      const auto& f = s->as<ast::Stmt::For>();
      if (f.init && f.init->kind == ast::ForInitKind::VarDecl &&
          f.init->decl.kind == ast::VarKind::Var) {
        raw_decl_names(f.init->decl, out);
      }
      return raw_var_names(*f.body, out);
    }
    case ast::StmtKind::ForIn:
    case ast::StmtKind::ForOf: {
      bool in = s->type == ast::StmtKind::ForIn;
      const ast::ForTarget& target =
          in ? s->as<ast::Stmt::ForIn>().target : s->as<ast::Stmt::ForOf>().target;
      std::optional<ast::VarKind> kind =
          in ? s->as<ast::Stmt::ForIn>().kind : s->as<ast::Stmt::ForOf>().kind;
      if (kind == ast::VarKind::Var && target.pattern != nullptr) {
        pattern_names_into(*target.pattern, out);
      }
      return raw_var_names(in ? *s->as<ast::Stmt::ForIn>().body : *s->as<ast::Stmt::ForOf>().body,
                           out);
    }
    case ast::StmtKind::Try: {
      const auto& t = s->as<ast::Stmt::Try>();
      for (const ast::Stmt* c : t.block) raw_var_names(*c, out);
      if (t.handler) {
        for (const ast::Stmt* c : *t.handler) raw_var_names(*c, out);
      }
      if (t.finalizer) {
        for (const ast::Stmt* c : *t.finalizer) raw_var_names(*c, out);
      }
      return;
    }
    case ast::StmtKind::Switch:
      for (const ast::SwitchCase& c : s->as<ast::Stmt::Switch>().cases) {
        for (const ast::Stmt* st : c.body) raw_var_names(*st, out);
      }
      return;
    default:
      return;
  }
}

/// One frame: its names in slot order, with a hash index once it is large.
struct Scope {
  Names names;
  std::pmr::unordered_map<std::string_view, uint32_t> index;
  /// Per slot: read somewhere other than as the callee of a call, or possibly found by name.
  std::pmr::vector<bool> escapes;
  /// Arrows that initialise a `let` or `const` of this frame: the binding's slot and the
  /// arrow, marked call-only when the frame ends if the binding never escaped.
  std::pmr::vector<std::pair<uint32_t, const ast::Expr::Function*>> arrows;

  explicit Scope(Names n)
      : names(std::move(n)),
        index(names.get_allocator()),
        escapes(names.size(), false, names.get_allocator()),
        arrows(names.get_allocator()) {
    if (names.size() > kLinearLimit) {
      index.reserve(names.size());
      for (uint32_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
    }
  }
  int64_t find(std::string_view name) const {
    if (!index.empty()) {
      auto it = index.find(name);
      return it == index.end() ? int64_t{-1} : int64_t{it->second};
    }
    for (uint32_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return -1;
  }
};

class Resolver {
 public:
  explicit Resolver(std::pmr::memory_resource* mem) : mem_(mem) {}

  void visit_stmts(ast::List<const ast::Stmt*> list) {
    for (const ast::Stmt* s : list) visit_stmt(*s);
  }

  void visit_stmt(const ast::Stmt& s) {
    if (!native_stack_ok()) [[unlikely]]
      return;  // what stays unannotated is looked up by name
    switch (s.type) {
      case ast::StmtKind::Expression:
        return visit_expr(s.as<ast::Stmt::Expression>().expr);
      case ast::StmtKind::Empty:
      case ast::StmtKind::Break:
      case ast::StmtKind::Continue:
        return;
      case ast::StmtKind::VarDecl:
        return visit_var_decl(s.as<ast::Stmt::VarDecl>().decl);
      case ast::StmtKind::FunctionDecl: {
        const auto& f = s.as<ast::Stmt::FunctionDecl>();
        return visit_function(f.params, f.body, false, f.is_generator || f.is_async);
      }
      case ast::StmtKind::Return:
        return visit_expr(s.as<ast::Stmt::Return>().argument);
      case ast::StmtKind::Throw:
        return visit_expr(s.as<ast::Stmt::Throw>().argument);
      case ast::StmtKind::Block:
        return visit_block(s.as<ast::Stmt::Block>().body);
      case ast::StmtKind::If: {
        const auto& i = s.as<ast::Stmt::If>();
        visit_expr(i.test);
        visit_stmt(*i.consequent);
        if (i.alternate != nullptr) visit_stmt(*i.alternate);
        return;
      }
      case ast::StmtKind::While: {
        const auto& w = s.as<ast::Stmt::While>();
        visit_expr(w.test);
        return visit_stmt(*w.body);
      }
      case ast::StmtKind::DoWhile: {
        const auto& w = s.as<ast::Stmt::DoWhile>();
        visit_stmt(*w.body);
        return visit_expr(w.test);
      }
      case ast::StmtKind::Labeled:
        return visit_stmt(*s.as<ast::Stmt::Labeled>().body);
      case ast::StmtKind::With: {
        const auto& w = s.as<ast::Stmt::With>();
        visit_expr(w.object);
        push(Names(mem_));
        ++dynamic_depth_;
        visit_stmt(*w.body);
        --dynamic_depth_;
        pop();
        return;
      }
      case ast::StmtKind::For:
        return visit_for(s.as<ast::Stmt::For>());
      case ast::StmtKind::ForIn: {
        const auto& f = s.as<ast::Stmt::ForIn>();
        return visit_foreach(f.target, f.kind, f.object, *f.body);
      }
      case ast::StmtKind::ForOf: {
        const auto& f = s.as<ast::Stmt::ForOf>();
        return visit_foreach(f.target, f.kind, f.iterable, *f.body);
      }
      case ast::StmtKind::Switch: {
        const auto& sw = s.as<ast::Stmt::Switch>();
        visit_expr(sw.discriminant);
        Names names(mem_);
        for (const ast::SwitchCase& c : sw.cases) raw_collect_lexical(c.body, names);
        dedup(names);
        push(std::move(names));
        for (const ast::SwitchCase& c : sw.cases) {
          visit_expr(c.test);
          visit_stmts(c.body);
        }
        pop();
        return;
      }
      case ast::StmtKind::Try: {
        const auto& t = s.as<ast::Stmt::Try>();
        visit_block(t.block);
        if (t.handler) {
          // The parameter's record always exists; the defaults inside its pattern are not
          // visited (they stay unresolved).
          Names names(mem_);
          if (t.param != nullptr) pattern_names_into(*t.param, names);
          dedup(names);
          push(std::move(names));
          if (t.param != nullptr) {
            // Walked for what they may find by name, their annotations left unresolved.
            ++dynamic_depth_;
            visit_pattern_exprs(*t.param);
            --dynamic_depth_;
          }
          visit_block(*t.handler);
          pop();
        }
        if (t.finalizer) visit_block(*t.finalizer);
        return;
      }
      case ast::StmtKind::ClassDecl:
        return visit_class(s.as<ast::Stmt::ClassDecl>().cls);
    }
  }

  void visit_expr(const ast::Expr* e) {
    if (e == nullptr) return;
    if (!native_stack_ok()) [[unlikely]]
      return;
    switch (e->type) {
      case ast::ExprKind::Number:
      case ast::ExprKind::BigInt:
      case ast::ExprKind::String:
      case ast::ExprKind::RegExp:
      case ast::ExprKind::Bool:
      case ast::ExprKind::Null:
      case ast::ExprKind::This:
      case ast::ExprKind::NewTarget:
      case ast::ExprKind::Super:
        return;
      case ast::ExprKind::Ident:
        return resolve_ident(e->as<ast::Expr::Ident>());
      case ast::ExprKind::Template:
        for (const ast::Expr* x : e->as<ast::Expr::Template>().exprs) visit_expr(x);
        return;
      case ast::ExprKind::TaggedTemplate: {
        const auto& t = e->as<ast::Expr::TaggedTemplate>();
        visit_expr(t.tag);
        for (const ast::Expr* x : t.exprs) visit_expr(x);
        return;
      }
      case ast::ExprKind::Object:
        for (const ast::ObjectMember& m : e->as<ast::Expr::Object>().members) {
          if (m.kind != ast::ObjectMemberKind::Spread) visit_key(m.key);
          visit_expr(m.value);
        }
        return;
      case ast::ExprKind::Array:
        for (const ast::Expr* x : e->as<ast::Expr::Array>().elements) visit_expr(x);
        return;
      case ast::ExprKind::Member: {
        const auto& m = e->as<ast::Expr::Member>();
        visit_expr(m.object);
        if (m.property.kind == ast::MemberPropKind::Computed) visit_expr(m.property.computed);
        return;
      }
      case ast::ExprKind::Function: {
        const auto& f = e->as<ast::Expr::Function>();
        // A named function expression's own name lives in a record between the function
        // and the scope it was made in.
        bool named = f.name && f.kind == ast::FunctionKind::Normal;
        if (named) push({*f.name});
        visit_function(f.params, f.body, f.kind == ast::FunctionKind::Arrow,
                       f.is_generator || f.is_async);
        if (named) pop();
        return;
      }
      case ast::ExprKind::Call: {
        const auto& c = e->as<ast::Expr::Call>();
        if (const auto* id = c.callee->get_if<ast::Expr::Ident>()) {
          resolve_ident(*id, true);
        } else {
          visit_expr(c.callee);
        }
        for (const ast::Expr* x : c.args) visit_expr(x);
        return;
      }
      case ast::ExprKind::New: {
        const auto& n = e->as<ast::Expr::New>();
        visit_expr(n.callee);
        for (const ast::Expr* x : n.args) visit_expr(x);
        return;
      }
      case ast::ExprKind::Unary:
        return visit_expr(e->as<ast::Expr::Unary>().operand);
      case ast::ExprKind::Update:
        return visit_expr(e->as<ast::Expr::Update>().target);
      case ast::ExprKind::Binary: {
        const auto& b = e->as<ast::Expr::Binary>();
        visit_expr(b.left);
        return visit_expr(b.right);
      }
      case ast::ExprKind::Logical: {
        const auto& l = e->as<ast::Expr::Logical>();
        visit_expr(l.left);
        return visit_expr(l.right);
      }
      case ast::ExprKind::Assign: {
        const auto& a = e->as<ast::Expr::Assign>();
        visit_expr(a.target);
        return visit_expr(a.value);
      }
      case ast::ExprKind::Conditional: {
        const auto& c = e->as<ast::Expr::Conditional>();
        visit_expr(c.test);
        visit_expr(c.consequent);
        return visit_expr(c.alternate);
      }
      case ast::ExprKind::Sequence:
        for (const ast::Expr* x : e->as<ast::Expr::Sequence>().exprs) visit_expr(x);
        return;
      case ast::ExprKind::Spread:
        return visit_expr(e->as<ast::Expr::Spread>().argument);
      case ast::ExprKind::Class:
        return visit_class(e->as<ast::Expr::Class>().cls);
      case ast::ExprKind::Yield:
        ++suspensions_;
        return visit_expr(e->as<ast::Expr::Yield>().argument);
      case ast::ExprKind::Await:
        ++suspensions_;
        return visit_expr(e->as<ast::Expr::Await>().argument);
      case ast::ExprKind::PrivateIn:
        return visit_expr(e->as<ast::Expr::PrivateIn>().object);
    }
  }

 private:
  void push(Names names) { frames_.emplace_back(std::move(names)); }
  void pop() {
    for (const auto& [slot, arrow] : frames_.back().arrows) {
      if (!frames_.back().escapes[slot]) const_cast<ast::Expr::Function*>(arrow)->call_only = true;
    }
    frames_.pop_back();
  }

  /// `callee`: the identifier is the callee of a call, which reads the value only to call
  /// it.
  void resolve_ident(const ast::Expr::Ident& id, bool callee = false) {
    // The tree is const for every later stage; the resolver alone annotates it, in place.
    auto& r = const_cast<ast::Resolution&>(id.resolved);
    if (resolve_binding(id.name, r)) {
      if (!callee) frames_[frames_.size() - 1 - r.hops].escapes[r.slot] = true;
      return;
    }
    if (dynamic_depth_ == 0) {
      r.global = 1;
      return;
    }
    // Looked up by name at run time: it may find the name in any frame.
    for (Scope& f : frames_) {
      int64_t slot = f.find(id.name);
      if (slot >= 0) f.escapes[static_cast<size_t>(slot)] = true;
    }
  }

  /// Annotates `r` with the frame position of `name`; false when no frame holds it (or the
  /// region is dynamic).
  bool resolve_binding(std::string_view name, ast::Resolution& r) {
    r = ast::Resolution{};
    if (dynamic_depth_ > 0) return false;
    uint32_t hops = 0;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it, ++hops) {
      int64_t slot = it->find(name);
      if (slot >= 0) {
        r = ast::Resolution{1, hops, static_cast<uint32_t>(slot)};
        return true;
      }
    }
    return false;
  }

  void visit_key(const ast::PropKey& key) {
    if (key.kind == ast::PropKeyKind::Computed) visit_expr(key.computed);
  }

  /// `arrows`: an arrow initialising a `let` or `const` here may be call-only. Not in a
  /// `for` head: later iterations run in copies of the head's record, or in the record itself
  /// while nothing retained it, and the arrow must see the record it was made in.
  void visit_var_decl(const ast::VarDecl& decl, bool arrows = true) {
    for (const ast::Declarator& d : decl.declarations) {
      if (arrows) note_arrow(decl.kind, d);
      visit_pattern_exprs(*d.pattern);
      visit_expr(d.init);
      // The store of `var x = init` finds the hoisted binding as a reference to x would;
      // a `let` or `const` declarator finds its own binding in the innermost frame.
      const auto* id = d.pattern->get_if<ast::BindingPattern::Ident>();
      if (id != nullptr && d.init != nullptr && decl.kind == ast::VarKind::Var) {
        resolve_binding(id->name, const_cast<ast::BindingPattern::Ident*>(id)->resolved);
      }
      if (decl.kind != ast::VarKind::Var) resolve_pattern_bindings(*d.pattern);
    }
  }

  /// An arrow that initialises a `let` or `const` of the innermost frame, outside dynamic
  /// regions and suspendable bodies (whose rewriting may hold values in hidden bindings):
  /// a candidate for call-only.
  void note_arrow(ast::VarKind kind, const ast::Declarator& d) {
    if ((kind != ast::VarKind::Let && kind != ast::VarKind::Const) || d.init == nullptr ||
        dynamic_depth_ > 0 || suspendable_ || frames_.empty()) {
      return;
    }
    const auto* id = d.pattern->get_if<ast::BindingPattern::Ident>();
    const auto* f = d.init->get_if<ast::Expr::Function>();
    if (id == nullptr || f == nullptr || f->kind != ast::FunctionKind::Arrow || f->is_async) return;
    int64_t slot = frames_.back().find(id->name);
    if (slot >= 0) frames_.back().arrows.emplace_back(static_cast<uint32_t>(slot), f);
  }

  /// Annotates the names a lexical pattern binds with their places, which the innermost
  /// frame holds.
  void resolve_pattern_bindings(const ast::BindingPattern& p) {
    if (!native_stack_ok()) [[unlikely]]
      return;
    switch (p.type) {
      case ast::PatternKind::Ident: {
        auto& id = const_cast<ast::BindingPattern::Ident&>(p.as<ast::BindingPattern::Ident>());
        resolve_binding(id.name, id.resolved);
        return;
      }
      case ast::PatternKind::Array: {
        const auto& a = p.as<ast::BindingPattern::Array>();
        for (const auto& el : a.elements) {
          if (el) resolve_pattern_bindings(*el->pattern);
        }
        if (a.rest != nullptr) resolve_pattern_bindings(*a.rest);
        return;
      }
      case ast::PatternKind::Object:
        for (const auto& prop : p.as<ast::BindingPattern::Object>().properties)
          resolve_pattern_bindings(*prop.target);
        return;
    }
  }

  void visit_pattern_exprs(const ast::BindingPattern& p) {
    if (!native_stack_ok()) [[unlikely]]
      return;
    switch (p.type) {
      case ast::PatternKind::Ident:
        return;
      case ast::PatternKind::Array: {
        const auto& a = p.as<ast::BindingPattern::Array>();
        for (const auto& el : a.elements) {
          if (!el) continue;
          visit_pattern_exprs(*el->pattern);
          visit_expr(el->default_value);
        }
        if (a.rest != nullptr) visit_pattern_exprs(*a.rest);
        return;
      }
      case ast::PatternKind::Object:
        for (const auto& prop : p.as<ast::BindingPattern::Object>().properties) {
          visit_key(prop.key);
          visit_pattern_exprs(*prop.target);
          visit_expr(prop.default_value);
        }
        return;
    }
  }

  void visit_block(ast::List<const ast::Stmt*> list) {
    if (!has_lexical(list)) return visit_stmts(list);
    Names names(mem_);
    raw_collect_lexical(list, names);
    dedup(names);
    push(std::move(names));
    visit_stmts(list);
    pop();
  }

  void visit_for(const ast::Stmt::For& f) {
    // Only a lexical head gives the loop a record of its own.
    bool lexical =
        f.init && f.init->kind == ast::ForInitKind::VarDecl && is_lexical(f.init->decl.kind);
    if (lexical) {
      Names names(mem_);
      raw_decl_names(f.init->decl, names);
      dedup(names);
      push(std::move(names));
    }
    if (f.init) {
      if (f.init->kind == ast::ForInitKind::VarDecl) {
        visit_var_decl(f.init->decl, false);
      } else {
        visit_expr(f.init->expr);
      }
    }
    visit_expr(f.test);
    visit_expr(f.update);
    visit_stmt(*f.body);
    if (lexical) pop();
  }

  void visit_foreach(const ast::ForTarget& target, std::optional<ast::VarKind> kind,
                     const ast::Expr* head, const ast::Stmt& body) {
    Names names(mem_);
    if (kind && is_lexical(*kind) && target.pattern != nullptr) {
      pattern_names_into(*target.pattern, names);
      dedup(names);
    }
    // Lexical heads (let, const, using) evaluate the head in a record of the loop's names
    // (their dead zone).
    bool head_inside = kind && is_lexical(*kind);
    if (head_inside) {
      push(Names(names, mem_));
      uint64_t before = suspensions_;
      visit_expr(head);
      if (suspensions_ != before && dynamic_depth_ == 0) {
        // A head that suspends is rewritten into statements that run before the loop, in
        // the enclosing record, ahead of the part left in the head: by name it is.
        ++dynamic_depth_;
        visit_expr(head);
        --dynamic_depth_;
      }
      pop();
    } else {
      visit_expr(head);
    }
    push(std::move(names));
    if (target.kind == ast::ForTargetKind::Pattern && target.pattern != nullptr) {
      ++dynamic_depth_;
      visit_pattern_exprs(*target.pattern);
      --dynamic_depth_;
      // Each iteration's record holds the names a lexical head binds.
      if (head_inside) resolve_pattern_bindings(*target.pattern);
    } else {
      visit_expr(target.expr);
    }
    visit_stmt(body);
    pop();
  }

 public:
  void visit_function(ast::List<ast::Param> params, ast::List<const ast::Stmt*> body, bool is_arrow,
                      bool suspendable) {
    // The suspensions of a nested function are its own.
    uint64_t outer_suspensions = suspensions_;
    bool outer_suspendable = suspendable_;
    suspendable_ = suspendable;
    Names names(mem_);
    for (const ast::Param& p : params) pattern_names_into(*p.pattern, names);
    dedup(names);
    if (!is_arrow) {
      bool bound = false;
      for (std::string_view n : names) bound = bound || n == "arguments";
      if (!bound) names.push_back("arguments");
    }
    size_t from = names.size();
    for (const ast::Stmt* stmt : body) {
      const ast::Stmt* s = stmt;
      while (s->type == ast::StmtKind::Labeled) s = s->as<ast::Stmt::Labeled>().body;
      switch (s->type) {
        case ast::StmtKind::VarDecl:
          raw_decl_names(s->as<ast::Stmt::VarDecl>().decl, names);
          break;
        case ast::StmtKind::FunctionDecl:
          names.push_back(s->as<ast::Stmt::FunctionDecl>().name);
          break;
        case ast::StmtKind::ClassDecl: {
          const auto& c = s->as<ast::Stmt::ClassDecl>().cls;
          if (c.name && !c.name->empty()) names.push_back(*c.name);
          break;
        }
        default:
          // Every other statement contributes the var names inside it, as hoisting
          // declares them (for-in and for-of bodies included, whatever the head).
          raw_var_names(*s, names);
          break;
      }
    }
    dedup(names, from);
    push(std::move(names));
    ++dynamic_depth_;
    for (const ast::Param& p : params) {
      visit_pattern_exprs(*p.pattern);
      visit_expr(p.default_value);
    }
    --dynamic_depth_;
    visit_stmts(body);
    pop();
    suspensions_ = outer_suspensions;
    suspendable_ = outer_suspendable;
  }

  void visit_class(const ast::Class& cls) {
    visit_expr(cls.superclass);
    bool named = cls.name && !cls.name->empty();
    if (named) push(Names({*cls.name}, mem_));
    for (const ast::ClassElement& el : cls.elements) {
      switch (el.kind) {
        case ast::ClassElementKind::Method:
          ++dynamic_depth_;
          visit_key(el.key);
          --dynamic_depth_;
          visit_function(el.params, el.body, false, el.is_generator || el.is_async);
          break;
        case ast::ClassElementKind::Field:
          ++dynamic_depth_;
          visit_key(el.key);
          visit_expr(el.value);
          --dynamic_depth_;
          break;
        case ast::ClassElementKind::Accessor:
          ++dynamic_depth_;
          visit_key(el.key);
          --dynamic_depth_;
          visit_expr(el.function);
          break;
        case ast::ClassElementKind::StaticBlock:
          ++dynamic_depth_;
          visit_stmts(el.body);
          --dynamic_depth_;
          break;
      }
    }
    if (named) pop();
  }

 private:
  std::pmr::memory_resource* mem_;
  std::vector<Scope> frames_;
  uint32_t dynamic_depth_ = 0;
  /// The yield and await expressions visited so far (a nested function's are dropped when
  /// it ends).
  uint64_t suspensions_ = 0;
  /// Inside the body of a generator, an async function or an async generator.
  bool suspendable_ = false;
};

}  // namespace

void push_unique(std::vector<std::string_view>& list, std::string_view name) {
  for (std::string_view n : list) {
    if (n == name) return;
  }
  list.push_back(name);
}

void decl_names(const ast::VarDecl& decl, std::vector<std::string_view>& out) {
  size_t from = out.size();
  raw_decl_names(decl, out);
  dedup(out, from);
}

void collect_lexical(ast::List<const ast::Stmt*> list, std::vector<std::string_view>& out) {
  size_t from = out.size();
  raw_collect_lexical(list, out);
  dedup(out, from);
}

void hoist_var_only_stmt_names(const ast::Stmt& s, std::vector<std::string_view>& out) {
  size_t from = out.size();
  raw_var_names(s, out);
  dedup(out, from);
}

ast::Program resolve(ast::Program program) {
  Resolver r(program.arena != nullptr ? program.arena->resource()
                                      : std::pmr::new_delete_resource());
  r.visit_stmts(program.body);
  return program;
}

}  // namespace fenk_js_engine::resolver
