// Direct paths for numeric code: binary expressions whose operands are all Numbers read from
// literals, local bindings and typed-array elements, and compound updates of elements.
//
// A numeric operand tree is evaluated speculatively: every read in it is of a binding slot
// or of a buffer's bytes, so nothing in it can run script, allocate or fail. It counts the
// steps the general evaluation would count as it goes; the first operand of another shape
// (a string, a getter, a missing element, a call) abandons it, the step count is put back,
// and the general path evaluates the whole expression as if nothing had been tried.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

#include "builtins/array/array_support.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/bigint_ops.h"
#include "interpreter/property_keys.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::interpreter {

namespace {

// Deeper operand trees go to the general path, so that an abandoned attempt costs at most
// this many levels, however tall the tree.
constexpr uint32_t kMaxNumericDepth = 24;

// The declared and initialised binding a resolved name reaches from `rec`, or null when the
// chain or the record is shorter than the resolver saw or the binding is not live yet.
[[gnu::always_inline]] inline const JsValue* placed_live_binding(const env::Environments& envs,
                                                                 const ast::Resolution& r,
                                                                 const env::Environment* rec) {
  for (uint32_t hops = r.hops; hops > 0; --hops) {
    if (rec->parent == env::kNoEnv) return nullptr;
    rec = &envs.rec(rec->parent);
  }
  if (r.slot >= rec->cap) return nullptr;
  const JsValue* b = &rec->bindings[r.slot];
  constexpr uint8_t kLive = env::kDeclared | env::kInitialized;
  return (b->aux() & kLive) == kLive ? b : nullptr;
}

// The Number result of the arithmetic or bitwise operator `op` on two Numbers, as the
// general operators compute it; false for `%` outside int32 values, `**` and every operator
// that gives no Number.
[[gnu::always_inline]] inline bool number_binary(ast::BinaryOp op, double a, double b,
                                                 double& out) {
  switch (op) {
    case ast::BinaryOp::Add:
      out = a + b;
      return true;
    case ast::BinaryOp::Sub:
      out = a - b;
      return true;
    case ast::BinaryOp::Mul:
      out = a * b;
      return true;
    case ast::BinaryOp::Div:
      out = a / b;
      return true;
    case ast::BinaryOp::Rem:
      return int32_remainder(a, b, out);
    case ast::BinaryOp::BitAnd:
      out = to_int32_fast(a) & to_int32_fast(b);
      return true;
    case ast::BinaryOp::BitOr:
      out = to_int32_fast(a) | to_int32_fast(b);
      return true;
    case ast::BinaryOp::BitXor:
      out = to_int32_fast(a) ^ to_int32_fast(b);
      return true;
    case ast::BinaryOp::Shl:
      out = static_cast<int32_t>(static_cast<uint32_t>(to_int32_fast(a))
                                 << (to_uint32_fast(b) & 31u));
      return true;
    case ast::BinaryOp::Shr:
      out = to_int32_fast(a) >> (to_uint32_fast(b) & 31u);
      return true;
    case ast::BinaryOp::UShr:
      out = to_uint32_fast(a) >> (to_uint32_fast(b) & 31u);
      return true;
    default:
      return false;
  }
}

// The binary operator that the compound assignment `op` applies (`+=` gives `+`); Assign
// for the logical assignments, which have none.
ast::BinaryOp compound_operator(ast::AssignOp op) {
  switch (op) {
    case ast::AssignOp::AddAssign:
      return ast::BinaryOp::Add;
    case ast::AssignOp::SubAssign:
      return ast::BinaryOp::Sub;
    case ast::AssignOp::MulAssign:
      return ast::BinaryOp::Mul;
    case ast::AssignOp::DivAssign:
      return ast::BinaryOp::Div;
    case ast::AssignOp::RemAssign:
      return ast::BinaryOp::Rem;
    case ast::AssignOp::ExpAssign:
      return ast::BinaryOp::Exp;
    case ast::AssignOp::ShlAssign:
      return ast::BinaryOp::Shl;
    case ast::AssignOp::ShrAssign:
      return ast::BinaryOp::Shr;
    case ast::AssignOp::UShrAssign:
      return ast::BinaryOp::UShr;
    case ast::AssignOp::BitAndAssign:
      return ast::BinaryOp::BitAnd;
    case ast::AssignOp::BitOrAssign:
      return ast::BinaryOp::BitOr;
    case ast::AssignOp::BitXorAssign:
      return ast::BinaryOp::BitXor;
    default:
      return ast::BinaryOp::In;
  }
}

}  // namespace

// The record of the environment the expression runs in, found once: nothing the numeric
// paths do can make or move a record. Likewise nothing in an attempt can detach, resize or
// replace a buffer, so the elements of the typed array read last stay where they were found
// until the attempt ends: a tree that reads one array several times (`s[p - 4] + s[p] +
// s[p + 4]`) checks its view once.
struct Interpreter::NumericScope {
  explicit NumericScope(const env::Environment* r) : rec(r) {}
  const env::Environment* rec;
  TypedView view;  ///< the typed array read last, if any
};

[[gnu::always_inline]] inline const JsValue* Interpreter::numeric_binding(
    const ast::Expr::Ident& id, const NumericScope& scope) {
  // The reads eval_operand makes in place: a placed binding, or the global binding the name
  // found last. Outside `with` and resolution checks, which numeric_binary has ruled out.
  const ast::Resolution& r = id.resolved;
  if (r.resolved != 0) [[likely]]
    return placed_live_binding(envs, r, scope.rec);
  if (r.global == 0) return nullptr;
  const JsValue* b = global_memo_slot(id.memo);
  return b != nullptr && (b->aux() & env::kInitialized) != 0 ? b : nullptr;
}

[[gnu::always_inline]] inline Interpreter::NumericRead Interpreter::numeric_leaf(
    const ast::Expr& e, NumericScope& scope, uint32_t depth) {
  if (e.type == ast::ExprKind::Number) {
    ++steps;
    return {e.as<ast::Expr::Number>().value, true};
  }
  if (e.type != ast::ExprKind::Ident) return numeric_operand(e, scope, depth);
  ++steps;
  const JsValue* b = numeric_binding(e.as<ast::Expr::Ident>(), scope);
  if (b == nullptr || !b->is_number()) return {0, false};
  return {b->as_number(), true};
}

[[gnu::always_inline]] inline const JsValue* Interpreter::numeric_member_base(
    const ast::Expr::Member& m, const NumericScope& scope, uint32_t depth) {
  if (m.property.kind != ast::MemberPropKind::Name || m.optional) return nullptr;
  const ast::Expr& object = *m.object;
  switch (object.type) {
    case ast::ExprKind::Ident:
      ++steps;
      return numeric_binding(object.as<ast::Expr::Ident>(), scope);
    case ast::ExprKind::This: {
      // What eval_this gives; a record without one gives undefined, which has no table.
      const env::Environment* rec = scope.rec;
      while (rec->extras == nullptr || !rec->extras->has_this) {
        if (rec->parent == env::kNoEnv) return nullptr;
        rec = &envs.rec(rec->parent);
      }
      ++steps;
      return &rec->extras->this_value;
    }
    case ast::ExprKind::Member:
      if (depth >= kMaxNumericDepth) return nullptr;
      return plain_named_value(object.as<ast::Expr::Member>(), scope, depth + 1);
    default:
      return nullptr;
  }
}

const JsValue* Interpreter::plain_named_value(const ast::Expr::Member& m, const NumericScope& scope,
                                              uint32_t depth) {
  // `o.name` as eval_named_member and eval_member read it when the object is a leaf, `this`
  // or another such member, and the member's hint names an own data property: the member's
  // step, the object's (a leaf's or `this`'s; an inner member counts its own) and the read's.
  const JsValue* base = numeric_member_base(m, scope, depth);
  if (base == nullptr) return nullptr;
  const object::PropSlot* own = hinted_own_slot(*base, m.property);
  if (own == nullptr || (own->attrs() & object::kAccessor) != 0) return nullptr;
  steps += 2;
  return &own->value;
}

// Out of line, as plain_named_value is, so that numeric_operand keeps its small frame.
[[gnu::noinline]] Interpreter::NumericRead Interpreter::numeric_named(const ast::Expr::Member& m,
                                                                      const NumericScope& scope,
                                                                      uint32_t depth) {
  // plain_named_value's read; then, for the length of a string or a plain Array (which have
  // no table slot), the read read_named_member makes after the hint, which runs no script.
  const JsValue* base = numeric_member_base(m, scope, depth);
  if (base == nullptr) return {0, false};
  double value;
  if (const object::PropSlot* own = hinted_own_slot(*base, m.property)) {
    if ((own->attrs() & object::kAccessor) != 0 || !own->value.is_number()) return {0, false};
    value = own->value.as_number();
  } else {
    JsValue v;
    if (!native_fast_paths || length_atom_ == kNoAtom || member_atom(m.property) != length_atom_ ||
        !read_named_plain(*base, m.property, v) || !v.is_number())
      return {0, false};
    value = v.as_number();
  }
  steps += 2;
  return {value, true};
}

Interpreter::NumericRead Interpreter::numeric_operand(const ast::Expr& e, NumericScope& scope,
                                                      uint32_t depth) {
  if (depth >= kMaxNumericDepth) return {0, false};
  switch (e.type) {
    case ast::ExprKind::Binary: {
      const auto& b = e.as<ast::Expr::Binary>();
      ++steps;
      NumericRead x = numeric_leaf(*b.left, scope, depth + 1);
      if (!x.ok) return x;
      NumericRead y = numeric_leaf(*b.right, scope, depth + 1);
      if (!y.ok) return y;
      double out = 0;
      bool ok = number_binary(b.op, x.value, y.value, out);
      return {out, ok};
    }
    case ast::ExprKind::Unary: {
      const auto& u = e.as<ast::Expr::Unary>();
      if (u.op != ast::UnaryOp::Neg && u.op != ast::UnaryOp::Plus && u.op != ast::UnaryOp::BitNot)
        return {0, false};
      ++steps;
      NumericRead x = numeric_leaf(*u.operand, scope, depth + 1);
      if (!x.ok) return x;
      return {u.op == ast::UnaryOp::Neg    ? -x.value
              : u.op == ast::UnaryOp::Plus ? x.value
                                           : static_cast<double>(~to_int32(x.value)),
              true};
    }
    case ast::ExprKind::Member: {
      const auto& m = e.as<ast::Expr::Member>();
      if (m.property.kind != ast::MemberPropKind::Name) return numeric_element(m, scope, depth);
      return numeric_named(m, scope, depth);
    }
    default:
      return {0, false};
  }
}

Interpreter::NumericRead Interpreter::numeric_element(const ast::Expr::Member& m,
                                                      NumericScope& scope, uint32_t depth) {
  // `t[k]` as eval_element reads it: the member's step, the object's, the key's, and the
  // element's, for a typed array of a number kind or a plain Array in a placed binding.
  // Nothing here runs script or changes anything, so the key may be read before the
  // object: a miss anywhere gives the general path the whole expression.
  if (m.property.kind != ast::MemberPropKind::Computed || m.optional ||
      m.object->type != ast::ExprKind::Ident)
    return {0, false};
  const ast::Resolution& r = m.object->as<ast::Expr::Ident>().resolved;
  if (r.resolved == 0) return {0, false};
  NumericRead k = numeric_leaf(*m.property.computed, scope, depth + 1);
  if (!k.ok) return k;
  steps += 3;
  const JsValue* o = placed_live_binding(envs, r, scope.rec);
  if (o == nullptr || !o->is_object()) return {0, false};
  ObjId id = o->as_object();
  if (id != scope.view.id) {
    const object::JsObject& obj = heap.obj(id);
    if (!obj.has_internal()) {
      // A plain Array's present element, as get_index_direct reads it (an accessor element
      // is a hole there); a hole, a key past the end and a value that is not a Number are
      // the general path's.
      if (!obj.is_array()) return {0, false};
      std::optional<uint32_t> i = array::small_index(k.value);
      const auto& els = obj.side()->elements;
      if (!i || *i >= els.size() || !els[*i].is_number()) return {0, false};
      return {els[*i].as_number(), true};
    }
    const TypedView* v = cached_typed_view(id);
    if (v == nullptr) {
      v = find_typed_view(id);
      if (v == nullptr) return {0, false};
    }
    scope.view = *v;
  }
  // An integer index below the length (-0 counts as 0); the length is below 2^53, so an
  // index in range converts exactly and without overflow.
  const uint8_t* p = view_element_bytes(scope.view, k.value);
  if (p == nullptr) return {0, false};
  return {typed_array::load_number(p, static_cast<typed_array::TypedArrayKind>(scope.view.kind)),
          true};
}

namespace {

// An element `o[k]` read as a whole value, with the steps numeric_element counts: a typed
// array's element as it reads it, or a plain Array's present element of any type (it takes
// Numbers only). False for anything else (the caller restores the step count). Out of line,
// so that the reads inline in numeric_element stay inline there.
[[gnu::noinline]] bool element_value(Interpreter& in, const ast::Expr::Member& m,
                                     Interpreter::NumericScope& scope, JsValue& out) {
  if (m.optional || m.object->type != ast::ExprKind::Ident) return false;
  const ast::Resolution& r = m.object->as<ast::Expr::Ident>().resolved;
  if (r.resolved == 0) return false;
  const JsValue* o = placed_live_binding(in.envs, r, scope.rec);
  if (o == nullptr || !o->is_object()) return false;
  ObjId id = o->as_object();
  const object::JsObject& obj = in.heap.obj(id);
  if (!obj.is_array() && !obj.has_internal()) return false;
  // The key, then the element; nothing the key reads can change the object.
  Interpreter::NumericRead k = in.numeric_leaf(*m.property.computed, scope, 1);
  if (!k.ok) return false;
  in.steps += 3;
  if (obj.has_internal()) {
    const Interpreter::TypedView* v = in.cached_typed_view(id);
    if (v == nullptr) v = in.find_typed_view(id);
    const uint8_t* p = v != nullptr ? view_element_bytes(*v, k.value) : nullptr;
    if (p == nullptr) return false;
    out = JsValue::number(
        typed_array::load_number(p, static_cast<typed_array::TypedArrayKind>(v->kind)));
    return true;
  }
  std::optional<uint32_t> i = array::small_index(k.value);
  const auto& els = obj.side()->elements;
  if (!i || *i >= els.size() || els[*i].is_empty()) return false;
  out = els[*i];
  return true;
}

}  // namespace

[[gnu::noinline]] const Interpreter::TypedView* Interpreter::find_typed_view(ObjId id) {
  // The view as typed_element_bytes finds it: an attached buffer, the view inside it.
  const auto* t = heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray);
  if (t == nullptr || !is_number_kind(*t)) return nullptr;
  const auto* b =
      heap.internal_as<object::ArrayBufferSlot>(t->buffer, object::InternalKind::ArrayBuffer);
  if (b == nullptr || b->detached != 0 || t->byte_offset > b->length) return nullptr;
  unsigned shift = typed_array::kElementSizeShift[t->kind];
  uint64_t length = (b->length - t->byte_offset) >> shift;
  if (t->fixed_length) {
    if (*t->fixed_length > length) return nullptr;  // the buffer shrank below the view
    length = *t->fixed_length;
  }
  TypedView& v = typed_views_[id & 3];
  v.id = id;
  v.kind = t->kind;
  v.shift = static_cast<uint8_t>(shift);
  v.buffer = b;
  v.buffer_bytes = b->bytes;
  v.buffer_length = b->length;
  v.first = b->bytes + t->byte_offset;
  v.length = static_cast<double>(length);
  return &v;
}

namespace {

// Misses in a row beyond which the pause stops growing (4,095 evaluations): a node that
// becomes numeric later, when an array has been filled or a global assigned, is tried
// again soon enough.
constexpr unsigned kMaxMissLevel = 12;

// Whether the operand `e` has a shape numeric_leaf can read at `depth`, judged by kinds and
// resolution alone: when it has not, no attempt on the expression can ever succeed.
bool numeric_shape(const ast::Expr& e, uint32_t depth) {
  if (e.type == ast::ExprKind::Number) return true;
  if (e.type == ast::ExprKind::Ident) {
    const ast::Resolution& r = e.as<ast::Expr::Ident>().resolved;
    return r.resolved != 0 || r.global != 0;
  }
  if (depth >= kMaxNumericDepth) return false;
  switch (e.type) {
    case ast::ExprKind::Binary: {
      const auto& b = e.as<ast::Expr::Binary>();
      double unused;
      return number_binary(b.op, 0, 1, unused) && numeric_shape(*b.left, depth + 1) &&
             numeric_shape(*b.right, depth + 1);
    }
    case ast::ExprKind::Unary: {
      const auto& u = e.as<ast::Expr::Unary>();
      return (u.op == ast::UnaryOp::Neg || u.op == ast::UnaryOp::Plus ||
              u.op == ast::UnaryOp::BitNot) &&
             numeric_shape(*u.operand, depth + 1);
    }
    case ast::ExprKind::Member: {
      const auto& m = e.as<ast::Expr::Member>();
      if (m.optional) return false;
      if (m.property.kind == ast::MemberPropKind::Name) {
        // A named member of a leaf, of `this` or of another such member.
        const ast::Expr& o = *m.object;
        return o.type == ast::ExprKind::This ||
               (o.type == ast::ExprKind::Ident && numeric_shape(o, depth + 1)) ||
               (o.type == ast::ExprKind::Member && numeric_shape(o, depth + 1));
      }
      return m.property.kind == ast::MemberPropKind::Computed &&
             m.object->type == ast::ExprKind::Ident &&
             m.object->as<ast::Expr::Ident>().resolved.resolved != 0 &&
             numeric_shape(*m.property.computed, depth + 1);
    }
    default:
      return false;
  }
}

// Records a miss of the attempt on `e`: the pause before the next one doubles.
void numeric_missed(const ast::Expr::Binary& e) {
  std::atomic_ref<uint16_t> memo(e.numeric_memo);
  uint16_t m = memo.load(std::memory_order_relaxed);
  if (m == 0 && (e.op == ast::BinaryOp::Exp || e.op == ast::BinaryOp::In ||
                 e.op == ast::BinaryOp::InstanceOf || !numeric_shape(*e.left, 0) ||
                 !numeric_shape(*e.right, 0))) {
    memo.store(Interpreter::kNumericNever, std::memory_order_relaxed);
    return;
  }
  unsigned level = std::min<unsigned>((m >> Interpreter::kNumericPauseBits) + 1, kMaxMissLevel);
  memo.store(static_cast<uint16_t>(level << Interpreter::kNumericPauseBits | ((1u << level) - 1)),
             std::memory_order_relaxed);
}

}  // namespace

namespace {

// numeric_binary's body, inline in the tests and values of numeric_paths.cpp (a call and its
// frame cost as much as a small tree's reads).
[[gnu::always_inline]] inline Interpreter::NumericOutcome numeric_attempt(
    Interpreter& in, const ast::Expr::Binary& e, EnvId env, double& out) {
  using NumericOutcome = Interpreter::NumericOutcome;
  if (in.verify_resolution) return NumericOutcome::Miss;
  const env::Environment& rec = in.envs.rec(env);
  if (!rec.in_with) [[likely]] {
    Interpreter::NumericScope scope(&rec);
    uint64_t start = in.steps;
    Interpreter::NumericRead left = in.numeric_leaf(*e.left, scope, 0);
    Interpreter::NumericRead right =
        left.ok ? in.numeric_leaf(*e.right, scope, 0) : Interpreter::NumericRead{0, false};
    // Over the ceiling, the general path stops at the very step that crossed it.
    if (right.ok && in.steps <= in.max_steps) {
      double a = left.value;
      double b = right.value;
      NumericOutcome found = NumericOutcome::Bool;
      switch (e.op) {
        case ast::BinaryOp::Eq:
        case ast::BinaryOp::StrictEq:
          out = a == b;
          break;
        case ast::BinaryOp::NotEq:
        case ast::BinaryOp::StrictNotEq:
          out = a != b;
          break;
        case ast::BinaryOp::Lt:
          out = a < b;
          break;
        case ast::BinaryOp::Gt:
          out = a > b;
          break;
        case ast::BinaryOp::LtEq:
          out = a <= b;
          break;
        case ast::BinaryOp::GtEq:
          out = a >= b;
          break;
        default:
          found = number_binary(e.op, a, b, out) ? NumericOutcome::Number : NumericOutcome::Miss;
          break;
      }
      if (found != NumericOutcome::Miss) {
        std::atomic_ref<uint16_t> memo(e.numeric_memo);
        if (memo.load(std::memory_order_relaxed) != 0) memo.store(0, std::memory_order_relaxed);
        return found;
      }
    }
    in.steps = start;
  }
  numeric_missed(e);
  return NumericOutcome::Miss;
}

}  // namespace

Interpreter::NumericOutcome Interpreter::numeric_binary(const ast::Expr::Binary& e, EnvId env,
                                                        double& out) {
  return numeric_attempt(*this, e, env, out);
}

JsResult<bool> Interpreter::eval_condition(const ast::Expr& e, EnvId env) {
  if (e.type == ast::ExprKind::Binary && numeric_fast_paths) {
    // The step and the checks eval makes for the node, then the node itself; with less
    // stack to spare than an attempt needs, eval does it all.
    if (steps < max_steps && heap.size() <= alloc_trip_ && native_stack_ok(kNumericStackMargin))
        [[likely]] {
      ++steps;
      const auto& b = e.as<ast::Expr::Binary>();
      if (numeric_armed(b)) {
        double x;
        NumericOutcome found = numeric_attempt(*this, b, env, x);
        // ToBoolean of a Number: false for zeros and NaN.
        if (found != NumericOutcome::Miss) return x != 0 && !std::isnan(x);
      }
      if (b.right->type == ast::ExprKind::Null &&
          (b.op == ast::BinaryOp::StrictEq || b.op == ast::BinaryOp::StrictNotEq) &&
          !verify_resolution) {
        // `x === null` and `x !== null`, x a leaf or a named member read in place: the steps
        // of both operands' evaluations, and the identity test of strict_equals. The stack
        // has the attempt's margin, checked above.
        const env::Environment& rec = envs.rec(env);
        if (!rec.in_with) [[likely]] {
          NumericScope scope{&rec};
          uint64_t start = steps;
          const ast::Expr& left = *b.left;
          const JsValue* v = nullptr;
          if (left.type == ast::ExprKind::Ident) {
            ++steps;
            v = numeric_binding(left.as<ast::Expr::Ident>(), scope);
          } else if (left.type == ast::ExprKind::Member) {
            v = plain_named_value(left.as<ast::Expr::Member>(), scope, 0);
          }
          ++steps;
          if (v != nullptr && steps <= max_steps)
            return v->is_null() == (b.op == ast::BinaryOp::StrictEq);
          steps = start;
        }
      }
      JsValue v = TRY(eval_binary_general(b, env));
      return v.is_bool() ? v.as_bool() : v.to_boolean();
    }
  }
  if (e.type == ast::ExprKind::Logical && numeric_fast_paths) {
    const auto& l = e.as<ast::Expr::Logical>();
    if (l.op != ast::LogicalOp::Nullish && steps < max_steps && heap.size() <= alloc_trip_ &&
        native_stack_ok()) [[likely]] {
      // eval's step and checks, then eval_logical's operands as tests: the value `a && b`
      // and `a || b` give is the operand that decided, so its truth is theirs.
      ++steps;
      bool left = TRY(eval_condition(*l.left, env));
      if (left == (l.op == ast::LogicalOp::Or)) return left;
      return eval_condition(*l.right, env);
    }
  }
  JsValue v = TRY(eval(e, env));
  return v.to_boolean();
}

JsResult<JsValue> Interpreter::eval_value(const ast::Expr& e, EnvId env, bool* in_place) {
  if (e.type == ast::ExprKind::Binary && numeric_fast_paths) {
    // As eval_condition: eval's step and checks, then the node.
    if (steps < max_steps && heap.size() <= alloc_trip_ && native_stack_ok(kNumericStackMargin))
        [[likely]] {
      ++steps;
      const auto& b = e.as<ast::Expr::Binary>();
      if (numeric_armed(b)) {
        double x;
        NumericOutcome found = numeric_attempt(*this, b, env, x);
        if (found != NumericOutcome::Miss) {
          if (in_place != nullptr) *in_place = true;
          return found == NumericOutcome::Number ? JsValue::number(x) : JsValue::boolean(x != 0);
        }
      }
      return eval_binary_general(b, env);
    }
  }
  if (e.type == ast::ExprKind::Member && numeric_fast_paths && !verify_resolution &&
      heap.size() <= alloc_trip_ && native_stack_ok(kNumericStackMargin)) {
    // `o.name` read in place as the numeric attempt reads it, with the steps eval and
    // eval_named_member count; any other case is evaluated as if nothing had been tried.
    const env::Environment& rec = envs.rec(env);
    if (!rec.in_with) [[likely]] {
      NumericScope scope{&rec};
      uint64_t start = steps;
      const auto& m = e.as<ast::Expr::Member>();
      if (m.property.kind == ast::MemberPropKind::Computed) {
        // `o[k]`, an element of a typed array or a present element of a plain Array.
        JsValue v;
        if (element_value(*this, m, scope, v) && steps <= max_steps) return v;
      } else {
        const JsValue* v = plain_named_value(m, scope, 0);
        if (v != nullptr && steps <= max_steps) return *v;
      }
      steps = start;
    }
  }
  return eval_operand(e, env);
}

JsResult<JsValue> Interpreter::compound_element(const ast::Expr::Assign& e,
                                                const ast::Expr::Member& m, EnvId env) {
  // The reference of eval_ref: the object, then the key.
  Ref ref;
  ref.kind = Ref::Kind::Computed;
  ref.base = TRY(eval_member_object(*m.object, env));
  ref.raw_key = TRY(eval(*m.property.computed, env));
  ast::BinaryOp op = compound_operator(e.op);
  // The operator of both paths below: two Numbers in place, anything else as apply_compound.
  auto combine = [&](JsValue old, JsValue right) -> JsResult<JsValue> {
    if (double x; old.is_number() && right.is_number() &&
                  number_binary(op, old.as_number(), right.as_number(), x))
      return JsValue::number(x);
    return apply_compound(e.op, std::move(old), std::move(right));
  };
  if (ref.raw_key.is_number() && ref.base.is_object() &&
      is_typed_array(heap, ref.base.as_object())) {
    // get_ref and put_ref of a typed array with a Number key, with the Number operator in
    // place. The store converts and checks the index again, after the right side, which
    // may have detached or shrunk the buffer.
    ObjId id = ref.base.as_object();
    double index = ref.raw_key.as_number();
    TRY(tick());
    JsValue old = TRY(typed_array_element(*this, id, index));
    JsValue right = TRY(eval(*e.value, env));
    JsValue next = TRY(combine(std::move(old), std::move(right)));
    TRY(tick());
    TRY(typed_array_put(*this, id, index, next));
    return next;
  }
  JsValue old = TRY(get_ref(ref, env));
  JsValue right = TRY(eval(*e.value, env));
  JsValue next = TRY(combine(std::move(old), std::move(right)));
  TRY(put_ref(ref, next, env));
  return next;
}

JsResult<JsValue> Interpreter::update_element(const ast::Expr::Update& e,
                                              const ast::Expr::Member& m, EnvId env) {
  Ref ref;
  ref.kind = Ref::Kind::Computed;
  ref.base = TRY(eval_member_object(*m.object, env));
  ref.raw_key = TRY(eval(*m.property.computed, env));
  if (ref.raw_key.is_number() && ref.base.is_object() &&
      is_typed_array(heap, ref.base.as_object())) {
    // update_ref's read, conversion and write for a typed array with a Number key; a
    // Number element needs no conversion.
    ObjId id = ref.base.as_object();
    double index = ref.raw_key.as_number();
    TRY(tick());
    JsValue old = TRY(typed_array_element(*this, id, index));
    bool inc = e.op == ast::UpdateOp::Inc;
    JsValue n = old.is_number() ? old : TRY(coerce_to_numeric(old));
    JsValue next = n.is_bigint() ? TRY(bigint_step(*this, n, inc))
                                 : JsValue::number(n.as_number() + (inc ? 1 : -1));
    TRY(tick());
    TRY(typed_array_put(*this, id, index, next));
    return e.prefix ? next : n;
  }
  return update_ref(e, ref, env);
}

}  // namespace fenk_js_engine::interpreter
