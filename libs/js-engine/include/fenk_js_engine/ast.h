#pragma once
// The syntax tree of a script. Nodes live in an arena owned by the `Program` (through a shared
// pointer, so later stages can keep the tree alive and share subtrees instead of copying
// them); no node has a destructor, so dropping a tree is one walk over the arena's blocks.
// Every node and pattern records its height (1 for a leaf; a statement counts no level of
// its own, statements nesting at most 512 deep), which bounds every later recursive walk:
// the parser refuses trees taller than `kMaxTreeHeight`.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fenk_js_engine/span.h"

namespace fenk_js_engine::ast {

/// The tallest tree the parser accepts.
inline constexpr uint32_t kMaxTreeHeight = 8192;

/// A bump allocator for syntax-tree nodes, lists and texts. Only trivially destructible
/// objects go in; memory is released when the arena is dropped. Blocks come from the
/// system allocator, or from `upstream` when one is given (an interpreter hands in its
/// counting resource, so that nodes built during a run count against its memory limit).
class Arena {
 public:
  Arena() = default;
  explicit Arena(std::pmr::memory_resource* upstream) : upstream_(upstream) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  void* allocate(size_t bytes, size_t align);

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  /// A copy of the text that lives as long as the arena.
  std::string_view copy_text(std::string_view text);

  /// Bytes handed out so far (blocks included), for memory tests.
  size_t bytes_reserved() const { return reserved_; }
  /// Where the blocks come from: `upstream`, or the system's resource when none was given.
  /// Tables that live only while the tree is built or resolved are taken from it too, so
  /// that they count where the tree counts.
  std::pmr::memory_resource* resource() const {
    return upstream_ != nullptr ? upstream_ : std::pmr::new_delete_resource();
  }

 private:
  struct Block {
    Block* next;
    size_t size;
  };
  void* take_block(size_t size);

  std::pmr::memory_resource* upstream_ = nullptr;
  Block* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t next_block_ = 64 * 1024;
  size_t reserved_ = 0;
};

/// An immutable sequence stored in an arena.
template <class T>
class List {
 public:
  List() = default;
  List(const T* data, uint32_t size) : data_(data), size_(size) {}
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }
  const T* data() const { return data_; }

 private:
  const T* data_ = nullptr;
  uint32_t size_ = 0;
};

/// Copies a run of elements into the arena as a list.
template <class T>
List<T> make_list(Arena& arena, std::span<const T> items) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  if (items.empty()) return {};
  T* data = static_cast<T*>(arena.allocate(sizeof(T) * items.size(), alignof(T)));
  std::memcpy(static_cast<void*>(data), items.data(), sizeof(T) * items.size());
  return List<T>(data, static_cast<uint32_t>(items.size()));
}

/// Texts are views into the arena (identifier and string texts without escapes point at the
/// arena's copy of the source).
using Text = std::string_view;

struct Expr;
struct Stmt;
struct BindingPattern;

enum class BinaryOp : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Rem,
  Exp,
  Eq,
  NotEq,
  StrictEq,
  StrictNotEq,
  Lt,
  Gt,
  LtEq,
  GtEq,
  In,
  InstanceOf,
  BitAnd,
  BitOr,
  BitXor,
  Shl,
  Shr,
  UShr,
};
enum class LogicalOp : uint8_t { And, Or, Nullish };
enum class AssignOp : uint8_t {
  Assign,
  AddAssign,
  SubAssign,
  MulAssign,
  DivAssign,
  RemAssign,
  ExpAssign,
  ShlAssign,
  ShrAssign,
  UShrAssign,
  BitAndAssign,
  BitOrAssign,
  BitXorAssign,
  AndAssign,
  OrAssign,
  NullishAssign,
};
enum class UnaryOp : uint8_t { Neg, Plus, Not, BitNot, TypeOf, Void, Delete };
enum class UpdateOp : uint8_t { Inc, Dec };
/// How the interpreter creates the function object: a function expression (and hoisted
/// declarations), an arrow, or an object-literal method or accessor / class accessor.
enum class FunctionKind : uint8_t { Normal, Arrow, Method };
enum class VarKind : uint8_t { Var, Let, Const, Using, AwaitUsing };

/// Where an identifier's binding lives, written once by the resolver: `resolved` is 1 when
/// `hops` (environments to walk outwards) and `slot` (binding index there) are valid.
/// `global` is 1 when no enclosing scope declares the name and every record between the
/// identifier and the global one is fixed by the text: only the global record, then the
/// global object, can hold it.
struct Resolution {
  uint32_t resolved = 0;
  uint32_t hops = 0;
  uint32_t slot = 0;
  uint32_t global = 0;
};

enum class PropKeyKind : uint8_t { Ident, String, Number, Computed, Private };
/// A property key: `text` for Ident, String and Private (without '#'), `number` for Number,
/// `computed` for Computed.
struct PropKey {
  PropKeyKind kind = PropKeyKind::Ident;
  Text text;
  double number = 0;
  const Expr* computed = nullptr;
};

enum class MemberPropKind : uint8_t { Name, Computed, Private };
/// The property of a member access: `name` for Name (`a.b`) and Private (`a.#b`, without
/// '#'), `computed` for Computed (`a[b]`).
struct MemberProp {
  MemberPropKind kind = MemberPropKind::Name;
  /// For Name: where the interpreter last found the key (link count and slot position), a
  /// hint it checks against the table before believing; read and written atomically.
  mutable uint32_t slot_hint = 0;
  Text name;
  const Expr* computed = nullptr;
  /// For Name: the interpreter's memo of the name's interned key, tagged with its run id;
  /// read and written atomically (trees are shared between threads).
  mutable uint64_t memo = 0;
};

/// One formal parameter; `default_value` is absent for a rest parameter.
struct Param {
  const BindingPattern* pattern = nullptr;
  const Expr* default_value = nullptr;
  bool rest = false;
};

enum class ObjectMemberKind : uint8_t { Property, Spread, Accessor };
/// One member of an object literal.
/// - Property (`key: value`, shorthand, method): `key`, `value`, `sets_prototype` (a
///   non-shorthand, non-computed `__proto__: value`), `span`. A shorthand with an
///   initializer has an `Expr::Assign` value.
/// - Spread (`...x`): `value` is the argument.
/// - Accessor: `key`, `value` is the getter or setter (`Expr::Function`, kind Method),
///   `is_setter`, `span`.
struct ObjectMember {
  ObjectMemberKind kind = ObjectMemberKind::Property;
  bool sets_prototype = false;
  bool is_setter = false;
  PropKey key;
  const Expr* value = nullptr;
  Span span;
};

enum class ClassElementKind : uint8_t { Method, Field, Accessor, StaticBlock };
/// One element of a class body.
/// - Method: `key`, `params`, `body`, `is_static`, `is_generator`, `is_async` (the
///   constructor is the non-static method keyed "constructor");
/// - Field: `key`, `value` (optional initializer), `is_static`;
/// - Accessor: `key`, `function` (an `Expr::Function` of kind Method), `is_static`,
///   `is_setter`;
/// - StaticBlock: `body`.
struct ClassElement {
  ClassElementKind kind = ClassElementKind::Method;
  bool is_static = false;
  bool is_generator = false;
  bool is_async = false;
  bool is_setter = false;
  PropKey key;
  List<Param> params;
  List<const Stmt*> body;
  const Expr* value = nullptr;
  const Expr* function = nullptr;
  Span span;
};

/// A class: optional name, optional heritage (`extends`), elements in source order.
struct Class {
  std::optional<Text> name;
  const Expr* superclass = nullptr;
  List<ClassElement> elements;
  Span span;
};

enum class ExprKind : uint8_t {
  Number,
  BigInt,
  String,
  RegExp,
  Template,
  TaggedTemplate,
  Bool,
  Null,
  Ident,
  This,
  Object,
  Array,
  Member,
  Function,
  Call,
  New,
  NewTarget,
  Unary,
  Update,
  Binary,
  Logical,
  Assign,
  Conditional,
  Sequence,
  Spread,
  Class,
  Super,
  Yield,
  Await,
  PrivateIn,
};

/// An expression node. `type` tells the variant; `as<Expr::Binary>()` and friends give it.
/// `span` is the node's span (for `Expr::Class` equal to the class's).
struct Expr {
  ExprKind type;
  /// Scratch of the generator stepper in the node's spare byte: whether the expression holds
  /// a yield or await (0 not known yet, 1 no, 2 yes). Only ever read and written through
  /// `std::atomic_ref`, since a tree may be shared between engine threads.
  mutable uint8_t step_memo = 0;
  uint16_t height;
  Span span;

  struct Number;
  struct BigInt;
  struct String;
  struct RegExp;
  struct Template;
  struct TaggedTemplate;
  struct Bool;
  struct Null;
  struct Ident;
  struct This;
  struct Object;
  struct Array;
  struct Member;
  struct Function;
  struct Call;
  struct New;
  struct NewTarget;
  struct Unary;
  struct Update;
  struct Binary;
  struct Logical;
  struct Assign;
  struct Conditional;
  struct Sequence;
  struct Spread;
  struct Class;
  struct Super;
  struct Yield;
  struct Await;
  struct PrivateIn;

  template <class T>
  bool is() const {
    return type == T::kTag;
  }
  template <class T>
  const T& as() const {
    assert(type == T::kTag);
    return static_cast<const T&>(*this);
  }
  template <class T>
  const T* get_if() const {
    return type == T::kTag ? static_cast<const T*>(this) : nullptr;
  }
};

#define FENK_AST_EXPR(Name) static constexpr ExprKind kTag = ExprKind::Name
struct Expr::Number : Expr {
  FENK_AST_EXPR(Number);
  double value;
};
/// `digits`: decimal digits, or a lower-case `0b`/`0o`/`0x` prefix and digits; no separators.
struct Expr::BigInt : Expr {
  FENK_AST_EXPR(BigInt);
  Text digits;
};
struct Expr::String : Expr {
  FENK_AST_EXPR(String);
  Text value;
};
struct Expr::RegExp : Expr {
  FENK_AST_EXPR(RegExp);
  Text pattern;
  Text flags;
};
/// `cooked` has one more entry than `exprs`.
struct Expr::Template : Expr {
  FENK_AST_EXPR(Template);
  List<Text> cooked;
  List<const Expr*> exprs;
};
struct Expr::TaggedTemplate : Expr {
  FENK_AST_EXPR(TaggedTemplate);
  const Expr* tag;
  List<Text> cooked;
  List<Text> raw;
  List<const Expr*> exprs;
};
struct Expr::Bool : Expr {
  FENK_AST_EXPR(Bool);
  bool value;
};
struct Expr::Null : Expr {
  FENK_AST_EXPR(Null);
};
struct Expr::Ident : Expr {
  FENK_AST_EXPR(Ident);
  Text name;
  Resolution resolved;
  /// A memo the interpreter keeps for `global` identifiers (which global binding the name
  /// found last), tagged with the interpreter's run id; trees are shared between threads, so
  /// it is only read and written atomically.
  mutable uint64_t memo = 0;
};
struct Expr::This : Expr {
  FENK_AST_EXPR(This);
};
struct Expr::Object : Expr {
  FENK_AST_EXPR(Object);
  List<ObjectMember> members;
};
/// A null element is a hole; a spread element is an `Expr::Spread`.
struct Expr::Array : Expr {
  FENK_AST_EXPR(Array);
  List<const Expr*> elements;
};
struct Expr::Member : Expr {
  FENK_AST_EXPR(Member);
  const Expr* object;
  MemberProp property;
  bool optional;
  /// Written in parentheses: the chain ends here, so an optional link inside that cuts it
  /// short gives undefined to the member access or call around the parentheses
  /// (`(a?.b).c` reads `c` of undefined).
  bool parenthesized = false;
};
struct Expr::Function : Expr {
  FENK_AST_EXPR(Function);
  std::optional<Text> name;
  List<Param> params;
  List<const Stmt*> body;
  FunctionKind kind;
  bool is_generator;
  bool is_async;
  bool strict;
  /// Set by the resolver on an arrow that initialises a `let` or `const` binding which the
  /// program reads only as the callee of calls: its value never leaves the records that
  /// hold that binding, the one it is made in and the copies of it.
  bool call_only = false;
  /// The interpreter's memo of the last closure it made here (its function index, tagged
  /// with its run id); read and written atomically (trees are shared between threads).
  mutable uint64_t memo = 0;
};
struct Expr::Call : Expr {
  FENK_AST_EXPR(Call);
  const Expr* callee;
  List<const Expr*> args;
  bool optional;
  /// As Member::parenthesized (`(a?.b())()` calls undefined).
  bool parenthesized = false;
};
struct Expr::New : Expr {
  FENK_AST_EXPR(New);
  const Expr* callee;
  List<const Expr*> args;
};
struct Expr::NewTarget : Expr {
  FENK_AST_EXPR(NewTarget);
};
struct Expr::Unary : Expr {
  FENK_AST_EXPR(Unary);
  UnaryOp op;
  const Expr* operand;
};
struct Expr::Update : Expr {
  FENK_AST_EXPR(Update);
  UpdateOp op;
  bool prefix;
  const Expr* target;
};
struct Expr::Binary : Expr {
  FENK_AST_EXPR(Binary);
  BinaryOp op;
  /// The interpreter's record of its numeric attempts on this node (whether and when to
  /// try the next), in the node's spare bytes. It only decides whether an attempt is made,
  /// never what the expression gives; trees are shared between engine threads, so it is
  /// only read and written through `std::atomic_ref`.
  mutable uint16_t numeric_memo = 0;
  const Expr* left;
  const Expr* right;
};
struct Expr::Logical : Expr {
  FENK_AST_EXPR(Logical);
  LogicalOp op;
  const Expr* left;
  const Expr* right;
};
/// `ident_target`: the target is an identifier written without parentheses (the evaluator
/// names an anonymous function or class after it).
struct Expr::Assign : Expr {
  FENK_AST_EXPR(Assign);
  AssignOp op;
  bool ident_target;
  const Expr* target;
  const Expr* value;
};
struct Expr::Conditional : Expr {
  FENK_AST_EXPR(Conditional);
  const Expr* test;
  const Expr* consequent;
  const Expr* alternate;
};
struct Expr::Sequence : Expr {
  FENK_AST_EXPR(Sequence);
  List<const Expr*> exprs;
};
struct Expr::Spread : Expr {
  FENK_AST_EXPR(Spread);
  const Expr* argument;
};
struct Expr::Class : Expr {
  FENK_AST_EXPR(Class);
  ast::Class cls;
};
struct Expr::Super : Expr {
  FENK_AST_EXPR(Super);
};
struct Expr::Yield : Expr {
  FENK_AST_EXPR(Yield);
  bool delegate;
  const Expr* argument;  // may be null
};
struct Expr::Await : Expr {
  FENK_AST_EXPR(Await);
  const Expr* argument;
};
/// `#name in object`.
struct Expr::PrivateIn : Expr {
  FENK_AST_EXPR(PrivateIn);
  Text name;
  const Expr* object;
};
#undef FENK_AST_EXPR

enum class PatternKind : uint8_t { Ident, Array, Object };

/// A binding target.
struct BindingPattern {
  PatternKind type;
  uint16_t height;
  Span span;

  struct Ident;
  struct Array;
  struct Object;

  template <class T>
  bool is() const {
    return type == T::kTag;
  }
  template <class T>
  const T& as() const {
    assert(type == T::kTag);
    return static_cast<const T&>(*this);
  }
  template <class T>
  const T* get_if() const {
    return type == T::kTag ? static_cast<const T*>(this) : nullptr;
  }
};

struct BindingElement {
  const BindingPattern* pattern = nullptr;
  const Expr* default_value = nullptr;
};
struct ObjectPatternProperty {
  PropKey key;
  const BindingPattern* target = nullptr;
  const Expr* default_value = nullptr;
};

struct BindingPattern::Ident : BindingPattern {
  static constexpr PatternKind kTag = PatternKind::Ident;
  Text name;
  /// For the name of a `var` declarator with an initialiser: where the hoisted binding it
  /// stores into lives (as for identifier references).
  Resolution resolved;
};
/// An absent element is an elision.
struct BindingPattern::Array : BindingPattern {
  static constexpr PatternKind kTag = PatternKind::Array;
  List<std::optional<BindingElement>> elements;
  const BindingPattern* rest;  // may be null
};
struct BindingPattern::Object : BindingPattern {
  static constexpr PatternKind kTag = PatternKind::Object;
  List<ObjectPatternProperty> properties;
  std::optional<Text> rest;
};

struct Declarator {
  const BindingPattern* pattern = nullptr;
  const Expr* init = nullptr;
  Span span;
};
struct VarDecl {
  List<Declarator> declarations;
  VarKind kind = VarKind::Var;
  Span span;
};

enum class ForInitKind : uint8_t { VarDecl, Expr };
struct ForInit {
  ForInitKind kind = ForInitKind::Expr;
  ast::VarDecl decl;                // for VarDecl
  const ast::Expr* expr = nullptr;  // for Expr
};

enum class ForTargetKind : uint8_t { Expr, Pattern };
/// The left side of a for-in or for-of head: an assignment-target expression, or the pattern
/// of a declaration (the loop's `kind` tells which declaration).
struct ForTarget {
  ForTargetKind kind = ForTargetKind::Expr;
  const ast::Expr* expr = nullptr;
  const BindingPattern* pattern = nullptr;
};

/// A `case` (with `test`) or `default` (without) clause.
struct SwitchCase {
  const Expr* test = nullptr;
  List<const Stmt*> body;
  Span span;
};

enum class StmtKind : uint8_t {
  Expression,
  Empty,
  VarDecl,
  FunctionDecl,
  Return,
  Block,
  If,
  While,
  DoWhile,
  With,
  For,
  Break,
  Continue,
  Try,
  Throw,
  ForOf,
  ForIn,
  Switch,
  Labeled,
  ClassDecl,
};

/// A statement node. Every statement carries a span (expression statements that of their
/// expression).
struct Stmt {
  StmtKind type;
  /// Scratch of the generator stepper in the node's spare byte: whether the statement runs
  /// whole or is stepped (0 not known yet, 1 whole, 2 stepped). Only ever read and written
  /// through `std::atomic_ref`, since a tree may be shared between engine threads.
  mutable uint8_t step_memo = 0;
  uint16_t height;
  Span span;

  struct Expression;
  struct Empty;
  struct VarDecl;
  struct FunctionDecl;
  struct Return;
  struct Block;
  struct If;
  struct While;
  struct DoWhile;
  struct With;
  struct For;
  struct Break;
  struct Continue;
  struct Try;
  struct Throw;
  struct ForOf;
  struct ForIn;
  struct Switch;
  struct Labeled;
  struct ClassDecl;

  template <class T>
  bool is() const {
    return type == T::kTag;
  }
  template <class T>
  const T& as() const {
    assert(type == T::kTag);
    return static_cast<const T&>(*this);
  }
  template <class T>
  const T* get_if() const {
    return type == T::kTag ? static_cast<const T*>(this) : nullptr;
  }
};

#define FENK_AST_STMT(Name) static constexpr StmtKind kTag = StmtKind::Name
struct Stmt::Expression : Stmt {
  FENK_AST_STMT(Expression);
  const Expr* expr;
};
struct Stmt::Empty : Stmt {
  FENK_AST_STMT(Empty);
};
struct Stmt::VarDecl : Stmt {
  FENK_AST_STMT(VarDecl);
  ast::VarDecl decl;
};
struct Stmt::FunctionDecl : Stmt {
  FENK_AST_STMT(FunctionDecl);
  Text name;
  List<Param> params;
  List<const Stmt*> body;
  bool is_generator;
  bool is_async;
  bool strict;
};
struct Stmt::Return : Stmt {
  FENK_AST_STMT(Return);
  const Expr* argument;  // may be null
};
struct Stmt::Block : Stmt {
  FENK_AST_STMT(Block);
  List<const Stmt*> body;
  /// The interpreter's memo of what the body declares directly (0 not known yet; else
  /// 0x80 with bit 0 for lexical names and bit 1 for `using`); a pure function of the tree,
  /// only ever read and written through `std::atomic_ref`.
  mutable uint8_t facts_memo = 0;
};
struct Stmt::If : Stmt {
  FENK_AST_STMT(If);
  const Expr* test;
  const Stmt* consequent;
  const Stmt* alternate;  // may be null
};
struct Stmt::While : Stmt {
  FENK_AST_STMT(While);
  const Expr* test;
  const Stmt* body;
};
struct Stmt::DoWhile : Stmt {
  FENK_AST_STMT(DoWhile);
  const Stmt* body;
  const Expr* test;
};
struct Stmt::With : Stmt {
  FENK_AST_STMT(With);
  const Expr* object;
  const Stmt* body;
};
struct Stmt::For : Stmt {
  FENK_AST_STMT(For);
  std::optional<ForInit> init;
  const Expr* test;    // may be null
  const Expr* update;  // may be null
  const Stmt* body;
};
struct Stmt::Break : Stmt {
  FENK_AST_STMT(Break);
  std::optional<Text> label;
};
struct Stmt::Continue : Stmt {
  FENK_AST_STMT(Continue);
  std::optional<Text> label;
};
/// `handler` is present exactly when there is a `catch`, `finalizer` exactly when there is a
/// `finally`; `param` (may be null) only with a handler.
struct Stmt::Try : Stmt {
  FENK_AST_STMT(Try);
  List<const Stmt*> block;
  const BindingPattern* param;
  std::optional<List<const Stmt*>> handler;
  std::optional<List<const Stmt*>> finalizer;
};
struct Stmt::Throw : Stmt {
  FENK_AST_STMT(Throw);
  const Expr* argument;
};
/// `kind` is absent when the head is an assignment target (`target` is then an Expr).
struct Stmt::ForOf : Stmt {
  FENK_AST_STMT(ForOf);
  ForTarget target;
  const Expr* iterable;
  const Stmt* body;
  std::optional<VarKind> kind;
  bool is_await;
};
struct Stmt::ForIn : Stmt {
  FENK_AST_STMT(ForIn);
  ForTarget target;
  const Expr* object;
  const Stmt* body;
  std::optional<VarKind> kind;
};
struct Stmt::Switch : Stmt {
  FENK_AST_STMT(Switch);
  const Expr* discriminant;
  List<SwitchCase> cases;
};
struct Stmt::Labeled : Stmt {
  FENK_AST_STMT(Labeled);
  Text label;
  const Stmt* body;
};
struct Stmt::ClassDecl : Stmt {
  FENK_AST_STMT(ClassDecl);
  ast::Class cls;
};
#undef FENK_AST_STMT

/// A parsed script: its statements and whether its directive prologue holds "use strict".
/// Copies share the arena that holds the nodes.
struct Program {
  List<const Stmt*> body;
  bool strict = false;
  std::shared_ptr<Arena> arena;
};

/// Deep copies into `arena`: every text, list and node is copied, spans and resolutions
/// included, so the copy outlives the original. Used only where a copy is changed.
const Expr* clone(const Expr& e, Arena& arena);
const Stmt* clone(const Stmt& s, Arena& arena);
const BindingPattern* clone(const BindingPattern& p, Arena& arena);
ForTarget clone(const ForTarget& t, Arena& arena);

/// A member access or call written in parentheses: a chain that ends there.
inline bool ends_chain(const Expr& e) {
  if (auto* m = e.get_if<Expr::Member>()) return m->parenthesized;
  if (auto* c = e.get_if<Expr::Call>()) return c->parenthesized;
  return false;
}

/// A function, arrow or class expression without a name of its own: the forms that take
/// the name of the binding or key they are assigned to.
inline bool is_anonymous_function_definition(const Expr* e) {
  if (e == nullptr) return false;
  if (auto* f = e->get_if<Expr::Function>()) return !f->name.has_value();
  if (auto* c = e->get_if<Expr::Class>()) return !c->cls.name.has_value();
  return false;
}

}  // namespace fenk_js_engine::ast
