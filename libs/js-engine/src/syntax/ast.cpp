/*
 * Provides the memory behind syntax trees and a deep copy of them. Arena cuts allocations from
 * large blocks and gives the blocks back together when it is destroyed, without running
 * destructors of what lies in them. The clone functions at the end run a Cloner, which walks a
 * tree recursively and rebuilds its nodes, lists and texts in the target arena. A copy therefore
 * lives as long as that arena and does not depend on the one the source came from.
 */
#include "fenk_js_engine/ast.h"

#include <cstdlib>
#include <new>

namespace fenk_js_engine::ast {

// Bump blocks and dedicated blocks hang on the same chain, so one walk from head_ releases both.
Arena::~Arena() {
  Block* b = head_;
  while (b) {
    // The link is stored inside the block, so it must be read before the block is released.
    Block* next = b->next;
    if (upstream_) {
      // The upstream must get back the size and alignment it was asked for; that is why allocate
      // records the size in the block.
      upstream_->deallocate(b, b->size, alignof(std::max_align_t));
    } else {
      std::free(b);
    }
    b = next;
  }
}

// A null from malloc becomes std::bad_alloc, so allocate can use the block without a null test.
void* Arena::take_block(size_t size) {
  if (upstream_) return upstream_->allocate(size, alignof(std::max_align_t));
  void* b = std::malloc(size);
  if (!b) throw std::bad_alloc();
  return b;
}

// Rounds the bump pointer up to the alignment and moves it past the request, opening a new block
// when the current one is too small. align must be a power of two for the mask to work: an address
// of 0x1003 with align 8 becomes 0x100A and is masked to 0x1008.
void* Arena::allocate(size_t bytes, size_t align) {
  uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
  if (cur_ == nullptr || p + bytes > reinterpret_cast<uintptr_t>(end_)) {
    // Large requests get a block of their own so the current block keeps its free space.
    size_t need = bytes + align + sizeof(Block);
    // A request needing more than a quarter of the next block size gets its own block: with
    // next_block_ at 65536, that is anything above 16384 bytes. `need` includes the header and a
    // full `align`, so rounding the start up cannot push the request past the end.
    bool dedicated = need > next_block_ / 4;
    size_t size = dedicated ? need : next_block_;
    auto* b = static_cast<Block*>(take_block(size));
    // Counts whole blocks, with their headers and unused tails, not the bytes handed out.
    reserved_ += size;
    b->size = size;
    char* start = reinterpret_cast<char*>(b) + sizeof(Block);
    if (!dedicated) {
      b->next = head_;
      head_ = b;
      cur_ = start;
      end_ = reinterpret_cast<char*>(b) + size;
      // Doubling keeps the number of blocks small for big trees; it stops once the size has
      // reached 8 MiB.
      if (next_block_ < 8 * 1024 * 1024) next_block_ *= 2;
      // The earlier p was computed from the old block. No second bounds test is needed, since
      // `need` was at most a quarter of this block.
      p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
    } else {
      // Keep the current block as the bump block; chain the large one behind the head.
      if (head_) {
        // head_ stays the block that cur_ and end_ point into, so later small requests go on
        // filling it.
        b->next = head_->next;
        head_->next = b;
      } else {
        // With no block yet, the dedicated one becomes the head while cur_ stays null, so the next
        // ordinary request still opens a bump block.
        b->next = nullptr;
        head_ = b;
      }
      // cur_ is left alone on this path; the block belongs to this one request.
      uintptr_t q = (reinterpret_cast<uintptr_t>(start) + align - 1) & ~(uintptr_t(align) - 1);
      return reinterpret_cast<void*>(q);
    }
  }
  cur_ = reinterpret_cast<char*>(p + bytes);
  return reinterpret_cast<void*>(p);
}

// The copy has no terminating zero, so it must be used with its length. Empty text takes no arena
// memory and comes back as a default view.
std::string_view Arena::copy_text(std::string_view text) {
  if (text.empty()) return std::string_view();
  char* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return std::string_view(p, text.size());
}

namespace {

// Deep-copies a tree into one arena. The usual step is a shallow copy of a node whose texts, lists
// and child pointers are then replaced by clones. Until it is replaced, a member of the new node
// still refers to the source, which is why lines such as o->left = expr(o->left) read the original
// child.
class Cloner {
 public:
  explicit Cloner(Arena& arena) : a_(arena) {}

  Text text(Text t) { return a_.copy_text(t); }
  // Absent and empty stay distinct: nullopt remains nullopt, and empty text remains present.
  std::optional<Text> text(const std::optional<Text>& t) {
    if (!t) return std::nullopt;
    return a_.copy_text(*t);
  }

  // Reserves the array first and then constructs its elements in place with what f returns. f may
  // allocate from the same arena meanwhile, because blocks do not move once handed out. An empty
  // list takes no memory.
  template <class T, class F>
  List<T> list(const List<T>& in, F&& f) {
    if (in.empty()) return {};
    T* data = static_cast<T*>(a_.allocate(sizeof(T) * in.size(), alignof(T)));
    for (uint32_t i = 0; i < in.size(); ++i) new (&data[i]) T(f(in[i]));
    return List<T>(data, in.size());
  }

  List<Text> texts(const List<Text>& in) {
    return list(in, [&](Text t) { return text(t); });
  }
  List<const Expr*> exprs(const List<const Expr*>& in) {
    return list(in, [&](const Expr* e) { return expr(e); });
  }
  List<const Stmt*> stmts(const List<const Stmt*>& in) {
    return list(in, [&](const Stmt* s) { return stmt(s); });
  }

  // Starting from a full copy carries the plain fields over; the text and the computed expression
  // must then be replaced, or they would still refer to the source tree.
  PropKey key(const PropKey& k) {
    PropKey out = k;
    out.text = text(k.text);
    out.computed = expr(k.computed);
    return out;
  }

  List<Param> params(const List<Param>& in) {
    return list(in, [&](const Param& p) {
      return Param{pattern(p.pattern), expr(p.default_value), p.rest};
    });
  }

  // Unlike key and var_decl, this starts from an empty value, so a field added to ast::Class is
  // lost in clones until it is copied here too.
  ast::Class cls(const ast::Class& c) {
    ast::Class out;
    out.name = text(c.name);
    out.superclass = expr(c.superclass);
    out.span = c.span;
    out.elements = list(c.elements, [&](const ClassElement& el) {
      // The element is copied whole for its plain fields; a new member that points into the tree
      // needs its own line below.
      ClassElement o = el;
      o.key = key(el.key);
      o.params = params(el.params);
      o.body = stmts(el.body);
      o.value = expr(el.value);
      o.function = expr(el.function);
      return o;
    });
    return out;
  }

  ast::VarDecl var_decl(const ast::VarDecl& d) {
    ast::VarDecl out = d;
    out.declarations = list(d.declarations, [&](const Declarator& x) {
      return Declarator{pattern(x.pattern), expr(x.init), x.span};
    });
    return out;
  }

  // Both members are cloned whatever the kind is; a null one stays null.
  ForTarget target(const ForTarget& t) {
    return ForTarget{t.kind, expr(t.expr), pattern(t.pattern)};
  }

  // Shallow only: plain values such as spans are complete afterwards, but pointers, texts and
  // lists still refer to the source until the caller replaces them.
  template <class T>
  T* copy(const T& n) {
    T* out = a_.make<T>();
    *out = n;
    return out;
  }

  // Null gives null, so optional patterns such as a missing rest element need no test at the call
  // site.
  const BindingPattern* pattern(const BindingPattern* p) {
    if (!p) return nullptr;
    switch (p->type) {
      case PatternKind::Ident: {
        auto* o = copy(p->as<BindingPattern::Ident>());
        o->name = text(o->name);
        return o;
      }
      case PatternKind::Array: {
        auto* o = copy(p->as<BindingPattern::Array>());
        o->elements = list(o->elements, [&](const std::optional<BindingElement>& el) {
          // A hole, as in [a, , b], is kept as an empty entry so that later elements keep their
          // positions.
          if (!el) return std::optional<BindingElement>();
          return std::optional<BindingElement>(
              BindingElement{pattern(el->pattern), expr(el->default_value)});
        });
        o->rest = pattern(o->rest);
        return o;
      }
      case PatternKind::Object: {
        auto* o = copy(p->as<BindingPattern::Object>());
        o->properties = list(o->properties, [&](const ObjectPatternProperty& pp) {
          return ObjectPatternProperty{key(pp.key), pattern(pp.target), expr(pp.default_value)};
        });
        o->rest = text(o->rest);
        return o;
      }
    }
    // Reached only if the type matches none of the cases, so a new pattern kind without a case
    // would be cloned as null.
    return nullptr;
  }

  // Null gives null, which lets callers pass optional children directly. Nodes returned straight
  // from copy are treated as leaves; if one of them gains a text, list or child, it needs a block
  // like the others. The recursion is as deep as the tree is nested.
  const Expr* expr(const Expr* e) {
    if (!e) return nullptr;
    switch (e->type) {
      case ExprKind::Number:
        return copy(e->as<Expr::Number>());
      case ExprKind::BigInt: {
        auto* o = copy(e->as<Expr::BigInt>());
        o->digits = text(o->digits);
        return o;
      }
      case ExprKind::String: {
        auto* o = copy(e->as<Expr::String>());
        o->value = text(o->value);
        return o;
      }
      case ExprKind::RegExp: {
        auto* o = copy(e->as<Expr::RegExp>());
        o->pattern = text(o->pattern);
        o->flags = text(o->flags);
        return o;
      }
      case ExprKind::Template: {
        auto* o = copy(e->as<Expr::Template>());
        o->cooked = texts(o->cooked);
        o->exprs = exprs(o->exprs);
        return o;
      }
      case ExprKind::TaggedTemplate: {
        auto* o = copy(e->as<Expr::TaggedTemplate>());
        o->tag = expr(o->tag);
        o->cooked = texts(o->cooked);
        o->raw = texts(o->raw);
        o->exprs = exprs(o->exprs);
        return o;
      }
      case ExprKind::Bool:
        return copy(e->as<Expr::Bool>());
      case ExprKind::Null:
        return copy(e->as<Expr::Null>());
      case ExprKind::Ident: {
        auto* o = copy(e->as<Expr::Ident>());
        o->name = text(o->name);
        return o;
      }
      case ExprKind::This:
        return copy(e->as<Expr::This>());
      case ExprKind::Object: {
        auto* o = copy(e->as<Expr::Object>());
        o->members = list(o->members, [&](const ObjectMember& m) {
          ObjectMember out = m;
          out.key = key(m.key);
          out.value = expr(m.value);
          return out;
        });
        return o;
      }
      case ExprKind::Array: {
        auto* o = copy(e->as<Expr::Array>());
        o->elements = exprs(o->elements);
        return o;
      }
      case ExprKind::Member: {
        auto* o = copy(e->as<Expr::Member>());
        o->object = expr(o->object);
        // The property is stored inside the node rather than pointed to, so its name and its
        // computed expression are replaced one by one.
        o->property.name = text(o->property.name);
        o->property.computed = expr(o->property.computed);
        return o;
      }
      case ExprKind::Function: {
        auto* o = copy(e->as<Expr::Function>());
        o->name = text(o->name);
        o->params = params(o->params);
        // Here expressions lead back into stmts, so cloning a function expression copies its whole
        // body.
        o->body = stmts(o->body);
        return o;
      }
      case ExprKind::Call: {
        auto* o = copy(e->as<Expr::Call>());
        o->callee = expr(o->callee);
        o->args = exprs(o->args);
        return o;
      }
      case ExprKind::New: {
        auto* o = copy(e->as<Expr::New>());
        o->callee = expr(o->callee);
        o->args = exprs(o->args);
        return o;
      }
      case ExprKind::NewTarget:
        return copy(e->as<Expr::NewTarget>());
      case ExprKind::Unary: {
        auto* o = copy(e->as<Expr::Unary>());
        o->operand = expr(o->operand);
        return o;
      }
      case ExprKind::Update: {
        auto* o = copy(e->as<Expr::Update>());
        o->target = expr(o->target);
        return o;
      }
      case ExprKind::Binary: {
        auto* o = copy(e->as<Expr::Binary>());
        o->left = expr(o->left);
        o->right = expr(o->right);
        return o;
      }
      case ExprKind::Logical: {
        auto* o = copy(e->as<Expr::Logical>());
        o->left = expr(o->left);
        o->right = expr(o->right);
        return o;
      }
      case ExprKind::Assign: {
        auto* o = copy(e->as<Expr::Assign>());
        o->target = expr(o->target);
        o->value = expr(o->value);
        return o;
      }
      case ExprKind::Conditional: {
        auto* o = copy(e->as<Expr::Conditional>());
        o->test = expr(o->test);
        o->consequent = expr(o->consequent);
        o->alternate = expr(o->alternate);
        return o;
      }
      case ExprKind::Sequence: {
        auto* o = copy(e->as<Expr::Sequence>());
        o->exprs = exprs(o->exprs);
        return o;
      }
      case ExprKind::Spread: {
        auto* o = copy(e->as<Expr::Spread>());
        o->argument = expr(o->argument);
        return o;
      }
      case ExprKind::Class: {
        auto* o = copy(e->as<Expr::Class>());
        // The class is held by value; cls builds a complete new one from the shallow copy before
        // the assignment overwrites it.
        o->cls = cls(o->cls);
        return o;
      }
      case ExprKind::Super:
        return copy(e->as<Expr::Super>());
      case ExprKind::Yield: {
        auto* o = copy(e->as<Expr::Yield>());
        o->argument = expr(o->argument);
        return o;
      }
      case ExprKind::Await: {
        auto* o = copy(e->as<Expr::Await>());
        o->argument = expr(o->argument);
        return o;
      }
      case ExprKind::PrivateIn: {
        auto* o = copy(e->as<Expr::PrivateIn>());
        o->name = text(o->name);
        o->object = expr(o->object);
        return o;
      }
    }
    return nullptr;
  }

  // The counterpart of expr for statements, with the same rules: null gives null, and a kind
  // without a case would end up as null.
  const Stmt* stmt(const Stmt* s) {
    if (!s) return nullptr;
    switch (s->type) {
      case StmtKind::Expression: {
        auto* o = copy(s->as<Stmt::Expression>());
        o->expr = expr(o->expr);
        return o;
      }
      case StmtKind::Empty:
        return copy(s->as<Stmt::Empty>());
      case StmtKind::VarDecl: {
        auto* o = copy(s->as<Stmt::VarDecl>());
        o->decl = var_decl(o->decl);
        return o;
      }
      case StmtKind::FunctionDecl: {
        auto* o = copy(s->as<Stmt::FunctionDecl>());
        o->name = text(o->name);
        o->params = params(o->params);
        o->body = stmts(o->body);
        return o;
      }
      case StmtKind::Return: {
        auto* o = copy(s->as<Stmt::Return>());
        o->argument = expr(o->argument);
        return o;
      }
      case StmtKind::Block: {
        auto* o = copy(s->as<Stmt::Block>());
        o->body = stmts(o->body);
        return o;
      }
      case StmtKind::If: {
        auto* o = copy(s->as<Stmt::If>());
        o->test = expr(o->test);
        o->consequent = stmt(o->consequent);
        o->alternate = stmt(o->alternate);
        return o;
      }
      case StmtKind::While: {
        auto* o = copy(s->as<Stmt::While>());
        o->test = expr(o->test);
        o->body = stmt(o->body);
        return o;
      }
      case StmtKind::DoWhile: {
        auto* o = copy(s->as<Stmt::DoWhile>());
        o->body = stmt(o->body);
        o->test = expr(o->test);
        return o;
      }
      case StmtKind::With: {
        auto* o = copy(s->as<Stmt::With>());
        o->object = expr(o->object);
        o->body = stmt(o->body);
        return o;
      }
      case StmtKind::For: {
        auto* o = copy(s->as<Stmt::For>());
        // The initializer may be missing altogether. When present, its declaration and its
        // expression are both cloned, without asking which one is in use.
        if (o->init) {
          o->init->decl = var_decl(o->init->decl);
          o->init->expr = expr(o->init->expr);
        }
        o->test = expr(o->test);
        o->update = expr(o->update);
        o->body = stmt(o->body);
        return o;
      }
      case StmtKind::Break: {
        auto* o = copy(s->as<Stmt::Break>());
        o->label = text(o->label);
        return o;
      }
      case StmtKind::Continue: {
        auto* o = copy(s->as<Stmt::Continue>());
        o->label = text(o->label);
        return o;
      }
      case StmtKind::Try: {
        auto* o = copy(s->as<Stmt::Try>());
        o->block = stmts(o->block);
        o->param = pattern(o->param);
        // An absent handler must stay apart from an empty one: catch {} has a list with no
        // statements, and try without catch has no list.
        if (o->handler) o->handler = stmts(*o->handler);
        if (o->finalizer) o->finalizer = stmts(*o->finalizer);
        return o;
      }
      case StmtKind::Throw: {
        auto* o = copy(s->as<Stmt::Throw>());
        o->argument = expr(o->argument);
        return o;
      }
      case StmtKind::ForOf: {
        auto* o = copy(s->as<Stmt::ForOf>());
        o->target = target(o->target);
        o->iterable = expr(o->iterable);
        o->body = stmt(o->body);
        return o;
      }
      case StmtKind::ForIn: {
        auto* o = copy(s->as<Stmt::ForIn>());
        o->target = target(o->target);
        o->object = expr(o->object);
        o->body = stmt(o->body);
        return o;
      }
      case StmtKind::Switch: {
        auto* o = copy(s->as<Stmt::Switch>());
        o->discriminant = expr(o->discriminant);
        o->cases = list(o->cases, [&](const SwitchCase& c) {
          // A null test stays null, so a clause without one, as for default, keeps its place among
          // the cases.
          return SwitchCase{expr(c.test), stmts(c.body), c.span};
        });
        return o;
      }
      case StmtKind::Labeled: {
        auto* o = copy(s->as<Stmt::Labeled>());
        o->label = text(o->label);
        o->body = stmt(o->body);
        return o;
      }
      case StmtKind::ClassDecl: {
        auto* o = copy(s->as<Stmt::ClassDecl>());
        o->cls = cls(o->cls);
        return o;
      }
    }
    return nullptr;
  }

 private:
  // Held by reference, so the arena must outlive the Cloner; the functions below use one only for
  // a single call.
  Arena& a_;
};

}  // namespace

// The source is taken by const reference and left unchanged. Every call makes a fresh copy, so a
// subtree the source reaches twice is copied twice.
const Expr* clone(const Expr& e, Arena& arena) { return Cloner(arena).expr(&e); }
const Stmt* clone(const Stmt& s, Arena& arena) { return Cloner(arena).stmt(&s); }
const BindingPattern* clone(const BindingPattern& p, Arena& arena) {
  return Cloner(arena).pattern(&p);
}
// The target itself is returned by value; only what it points to lies in the arena.
ForTarget clone(const ForTarget& t, Arena& arena) { return Cloner(arena).target(t); }

}  // namespace fenk_js_engine::ast
