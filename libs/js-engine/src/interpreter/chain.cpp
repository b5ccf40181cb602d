// Member chains: property access, calls, optional chains, `new`, `super` property reads
// and calls, argument lists with spread, and private-member reads.

#include <atomic>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "builtins/array/array_support.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/property_keys.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

bool is_chain(const ast::Expr& e) {
  return e.type == ast::ExprKind::Member || e.type == ast::ExprKind::Call;
}

/// The record holding the `this` binding that `env` sees, if any.
std::optional<EnvId> this_holder(const env::Environments& envs, EnvId env) {
  for (EnvId id = env; id != env::kNoEnv;) {
    const env::Environment& e = envs.rec(id);
    if (e.extras != nullptr && e.extras->has_this) return id;
    id = e.parent;
  }
  return std::nullopt;
}

JsError super_unexpected() { return JsError::syntax_error("'super' keyword unexpected here"); }

}  // namespace

std::string Interpreter::describe_callee(const ast::Expr& callee) {
  if (const auto* id = callee.get_if<ast::Expr::Ident>()) return std::string(id->name);
  if (const auto* m = callee.get_if<ast::Expr::Member>()) {
    if (m->property.kind == ast::MemberPropKind::Name) return std::string(m->property.name);
  }
  return "expression";
}

JsResult<JsValue> Interpreter::member_key_of_super(const ast::MemberProp& prop, EnvId env) {
  switch (prop.kind) {
    case ast::MemberPropKind::Name:
      return make_string(prop.name);
    case ast::MemberPropKind::Computed: {
      JsValue k = TRY(eval(*prop.computed, env));
      return coerce_to_string(k);
    }
    case ast::MemberPropKind::Private:
      break;
  }
  return std::unexpected(JsError::syntax_error("private class elements are not yet supported"));
}

JsResult<JsValue> Interpreter::super_get(const MemberKey& key, EnvId env) {
  std::optional<EnvId> holder = this_holder(envs, env);
  if (!holder) return std::unexpected(super_unexpected());
  std::optional<ObjId> home = envs.home_object(*holder);
  if (!home) return std::unexpected(super_unexpected());
  std::optional<ObjId> proto = heap.proto_of(*home);
  if (!proto) return JsValue();
  JsValue receiver = envs.this_value(env).value_or(JsValue());
  // The home object's prototype is the first link of the walk, so a proxy there gets its
  // [[Get]] (trap or forwarding) with this receiver, as it would further down the chain.
  if (heap.is_exotic_link(*proto)) [[unlikely]]
    return get_through_chain(*proto, key, receiver);
  if (key.is_symbol) return get_with_receiver_sym(*proto, key.symbol, receiver);
  return get_with_receiver(*proto, key.text.as_string(), receiver);
}

namespace {

// A member's slot hint: the link count at which its key was last found (below 16) and the
// slot position there (below 2^24).
constexpr uint32_t kHintLinkShift = 24;
constexpr uint32_t kHintPosMask = (1u << kHintLinkShift) - 1;
// Walks this long charge steps for their links; the store's walk does that.
constexpr uint32_t kPlainChainLinks = 16;

}  // namespace

uint32_t Interpreter::find_member_atom(const ast::MemberProp& prop) {
  std::atomic_ref<uint64_t> word(prop.memo);
  std::optional<uint32_t> atom = heap.interner().find(prop.name);
  if (!atom) return kNoAtom;
  // Without a known "length" atom a member could not tell arrays' and strings' length apart,
  // so nothing is remembered and every read asks the interner.
  if (run_id_ != 0 && length_atom_ != kNoAtom)
    word.store(uint64_t{run_id_} << 32 | *atom, std::memory_order_relaxed);
  return *atom;
}

bool Interpreter::read_named_plain(const JsValue& base, const ast::MemberProp& prop, JsValue& out) {
  JsType type = base.type();
  if (type != JsType::Object && type != JsType::Function && type != JsType::Str) return false;
  if (!plain_member_access) return false;
  uint32_t atom = member_atom(prop);
  if (atom == kNoAtom) return false;
  ObjId cur;
  if (type == JsType::Object) {
    cur = base.as_object();
  } else if (type == JsType::Function) {
    const FuncRecord& rec = functions[base.as_function()];
    if (rec.kind == FuncKind::CallableProxy) return false;
    cur = rec.props;
  } else {
    if (atom == length_atom_) {
      out = JsValue::number(static_cast<double>(base.str_buf()->count));
      return true;
    }
    // A name is never an index, so every other key comes from String.prototype's chain.
    std::optional<ObjId> p = intrinsics.get(Intrinsic::StringPrototype);
    if (!p) return false;
    cur = *p;
  }
  std::atomic_ref<uint32_t> hint_word(prop.slot_hint);
  uint32_t hint = hint_word.load(std::memory_order_relaxed);
  uint32_t hint_links = hint >> kHintLinkShift;
  uint32_t hint_pos = hint & kHintPosMask;
  uint32_t seed = heap.table_seed();
  for (uint32_t links = 0; links < kPlainChainLinks; ++links) {
    const object::JsObject& o = heap.obj(cur);
    if (o.has_internal()) {
      // Proxies and typed arrays answer keys by their own rules, and a String wrapper its
      // length; other internal slots leave named keys to the table.
      object::InternalKind kind = o.internal()->kind;
      if (kind == object::InternalKind::Proxy || kind == object::InternalKind::TypedArray ||
          atom == length_atom_)
        return false;
    }
    if (o.is_array() && atom == length_atom_) {
      out = JsValue::number(static_cast<double>(o.side()->elements.size()));
      return true;
    }
    if (const object::PropTable* t = o.props; t != nullptr) {
      uint32_t pos;
      if (links == hint_links && hint_pos < t->used && t->slots()[hint_pos].key() == atom) {
        pos = hint_pos;
      } else {
        pos = object::table::find(t, object::atom_key(atom), seed);
      }
      if (pos != object::table::kNotFound) {
        const object::PropSlot& slot = t->slots()[pos];
        if ((slot.attrs() & object::kAccessor) != 0) return false;
        out = slot.value;
        uint32_t found = links << kHintLinkShift | pos;
        if (found != hint && pos <= kHintPosMask) hint_word.store(found, std::memory_order_relaxed);
        return true;
      }
    }
    if (o.proto == object::kNoProto) {
      out = JsValue();
      return true;
    }
    cur = o.proto;
  }
  return false;
}

[[gnu::always_inline]] inline JsResult<JsValue> Interpreter::read_named_member(
    const JsValue& base, const ast::MemberProp& prop) {
  if (const object::PropSlot* own = hinted_own_slot(base, prop);
      own != nullptr && (own->attrs() & object::kAccessor) == 0) {
    TRY(tick());
    return own->value;
  }
  JsValue v;
  if (read_named_plain(base, prop, v)) {
    TRY(tick());
    return v;
  }
  return get_named(base, prop.name, &prop.memo);
}

JsResult<JsValue> Interpreter::eval_chain(const ast::Expr& e, EnvId env) {
  // A chain cut short gives undefined, and eval_member and eval_call return undefined once
  // they have cut it short, so their results are handed on as they are.
  bool short_circuit = false;
  if (const auto* m = e.get_if<ast::Expr::Member>())
    return eval_member(*m, env, short_circuit, nullptr);
  if (const auto* c = e.get_if<ast::Expr::Call>()) return eval_call(*c, env, short_circuit);
  return eval(e, env);
}

JsResult<JsValue> Interpreter::eval_member(const ast::Expr::Member& m, EnvId env,
                                           bool& short_circuit, JsValue* base_out) {
  if (m.object->type == ast::ExprKind::Super) {
    JsValue key = TRY(member_key_of_super(m.property, env));
    if (base_out != nullptr) *base_out = envs.this_value(env).value_or(JsValue());
    return super_get(MemberKey::str(std::move(key)), env);
  }
  JsValue base;
  // A chain in parentheses cuts only itself short: the access around it reads undefined.
  bool inner_cut = false;
  if (const auto* inner = m.object->get_if<ast::Expr::Member>()) {
    TRY(tick());
    base = TRY(eval_member(*inner, env, inner->parenthesized ? inner_cut : short_circuit, nullptr));
  } else if (const auto* call = m.object->get_if<ast::Expr::Call>()) {
    TRY(tick());
    base = TRY(eval_call(*call, env, call->parenthesized ? inner_cut : short_circuit));
  } else {
    base = TRY(named_member_object(*m.object, env));
  }
  if (short_circuit) return JsValue();
  if (m.optional && base.is_nullish()) {
    short_circuit = true;
    return JsValue();
  }
  if (base_out != nullptr) *base_out = base;
  switch (m.property.kind) {
    case ast::MemberPropKind::Name:
      return read_named_member(base, m.property);
    case ast::MemberPropKind::Private:
      return private_member_get(m.property.name, base);
    case ast::MemberPropKind::Computed:
      break;
  }
  JsValue k = TRY(eval(*m.property.computed, env));
  return computed_member_get(base, k);
}

JsResult<JsValue> Interpreter::eval_named_member(const ast::Expr::Member& m, EnvId env) {
  // eval_member's steps for a member whose object is neither `super` nor a chain.
  JsValue base = TRY(named_member_object(*m.object, env));
  return read_named_member(base, m.property);
}

JsResult<JsValue> Interpreter::eval_element(const ast::Expr::Member& m, EnvId env) {
  if (const JsValue* b = leaf_binding(*m.object, env); b != nullptr && b->is_object()) {
    ObjId id = b->as_object();
    if (!heap.obj(id).has_internal()) {
      // An ordinary object or an Array held by a leaf binding: the object's read ticks, then
      // the key is evaluated; a Number key naming a present element of a plain Array reads
      // it with the element's tick, as get_index_direct does. Everything else is
      // computed_member_get's, with the object as it was read.
      TRY(tick());
      const ast::Expr& key = *m.property.computed;
      double index;
      if (const JsValue* k = leaf_binding(key, env); k != nullptr && k->is_number()) {
        index = k->as_number();
        TRY(tick());
      } else {
        JsValue kv = TRY(eval_operand(key, env));
        if (!kv.is_number()) return computed_member_get(JsValue::object(id), kv);
        index = kv.as_number();
      }
      // The key may have run script: the record is fetched again.
      const object::JsObject& rec = heap.obj(id);
      if (rec.is_array() && !rec.has_internal()) {
        if (std::optional<uint32_t> i = array::small_index(index)) {
          const auto& els = rec.side()->elements;
          if (*i < els.size() && !els[*i].is_empty()) {
            // A tick neither allocates nor runs script, so the elements stay where they are.
            TRY(tick());
            return els[*i];
          }
        }
      }
      return computed_member_get(JsValue::object(id), JsValue::number(index));
    }
    // A typed array of a number kind: the ticks of the object's read, the key's and the
    // element's, with a Number key the element straight from the buffer.
    const auto* t = heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray);
    if (t != nullptr && is_number_kind(*t)) {
      const ast::Expr& key = *m.property.computed;
      if (const JsValue* k = leaf_binding(key, env); k != nullptr && k->is_number()) {
        double index = k->as_number();
        TRY(tick_n(3));
        return typed_number_element(heap, *t, index);
      }
      JsValue base = *b;
      TRY(tick());
      JsValue k = TRY(eval_operand(key, env));
      if (!k.is_number()) return computed_member_get(base, k);
      TRY(tick());
      // The key may have run script: the record is fetched again (its kind never changes).
      t = heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray);
      return typed_number_element(heap, *t, k.as_number());
    }
  }
  JsValue base = TRY(eval_operand(*m.object, env));
  JsValue k = TRY(eval_operand(*m.property.computed, env));
  if (k.is_number() && base.is_object()) {
    ObjId id = base.as_object();
    if (const auto* t =
            heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray)) {
      TRY(tick());
      return typed_array_element(*this, id, *t, k.as_number());
    }
  }
  return computed_member_get(base, k);
}

JsResult<JsValue> Interpreter::computed_member_get(const JsValue& base, const JsValue& k) {
  switch (k.type()) {
    case JsType::Str:
      return get_property(base, k.as_string());
    case JsType::Number: {
      // A typed array answers a numeric key from its buffer alone: no key text is needed.
      if (base.is_object() && is_typed_array(heap, base.as_object())) {
        TRY(tick());
        return typed_array_element(*this, base.as_object(), k.as_number());
      }
      if (auto i = array::small_index(k.as_number())) {
        auto v = TRY(array::get_index_direct(*this, base, *i));
        if (v) return std::move(*v);
      }
      char buf[40];
      size_t n = value::number_to_chars(k.as_number(), buf);
      return get_property(base, std::string_view(buf, n));
    }
    case JsType::Symbol:
      return get_property_sym(base, k.as_symbol());
    default: {
      MemberKey key = TRY(to_property_key(k));
      return get_by_key(base, key);
    }
  }
}

namespace {

/// A few argument values on the stack: only as many are made and destroyed as were pushed.
class StackArgs {
 public:
  static constexpr size_t kCapacity = 4;
  StackArgs() = default;
  StackArgs(const StackArgs&) = delete;
  StackArgs& operator=(const StackArgs&) = delete;
  ~StackArgs() {
    for (size_t i = 0; i < n_; ++i) values()[i].~JsValue();
  }
  void push(JsValue v) {
    new (bytes_ + n_ * sizeof(JsValue)) JsValue(std::move(v));
    ++n_;
  }
  std::span<const JsValue> span() { return {values(), n_}; }

 private:
  JsValue* values() { return std::launder(reinterpret_cast<JsValue*>(bytes_)); }
  alignas(JsValue) unsigned char bytes_[kCapacity * sizeof(JsValue)];
  size_t n_ = 0;
};

}  // namespace

JsResult<JsValue> Interpreter::eval_call(const ast::Expr::Call& c, EnvId env, bool& short_circuit) {
  const ast::Expr& callee = *c.callee;
  if (callee.type == ast::ExprKind::Super) return eval_super_call(c, env);
  JsValue fn;
  JsValue this_value;
  if (const auto* m = callee.get_if<ast::Expr::Member>()) {
    if (m->object->type == ast::ExprKind::Super) {
      JsValue key = TRY(member_key_of_super(m->property, env));
      fn = TRY(super_get(MemberKey::str(key), env));
      this_value = envs.this_value(env).value_or(JsValue());
      if (!fn.is_function()) {
        return std::unexpected(
            JsError::type_error("super." + std::string(key.as_string()) + " is not a function"));
      }
    } else if (m->property.kind == ast::MemberPropKind::Name && !m->optional &&
               !is_chain(*m->object)) {
      // `o.name(...)`, `o` neither `super` nor a chain: eval_member's steps, with `o` read
      // in place as the call's this value.
      TRY(tick());
      this_value = TRY(named_member_object(*m->object, env));
      fn = TRY(read_named_member(this_value, m->property));
    } else {
      // A callee in parentheses cuts only itself short: the call is of undefined.
      bool callee_cut = false;
      TRY(tick());
      fn = TRY(eval_member(*m, env, m->parenthesized ? callee_cut : short_circuit, &this_value));
      if (short_circuit) return JsValue();
    }
  } else if (const auto* inner = callee.get_if<ast::Expr::Call>()) {
    bool callee_cut = false;
    TRY(tick());
    fn = TRY(eval_call(*inner, env, inner->parenthesized ? callee_cut : short_circuit));
    if (short_circuit) return JsValue();
  } else {
    fn = TRY(eval_operand(callee, env));
  }
  if (c.optional && fn.is_nullish()) {
    short_circuit = true;
    return JsValue();
  }
  if (!fn.is_function()) {
    return std::unexpected(JsError::type_error(
        describe_callee(callee) + " is not a function (got " + std::string(fn.type_of()) + ")"));
  }
  // A few plain arguments are evaluated on the stack, so most calls allocate nothing here.
  if (c.args.size() <= StackArgs::kCapacity) {
    StackArgs stack_args;
    const ast::Expr* const* x = c.args.begin();
    for (; x != c.args.end() && (*x)->type != ast::ExprKind::Spread; ++x)
      stack_args.push(TRY(eval_operand(**x, env)));
    if (x == c.args.end()) {
      std::span<const JsValue> args = stack_args.span();
      // A closure with a plan is entered here, without the general [[Call]] dispatch. Only
      // plain closures get a plan: never a class constructor, generator or async function.
      if (const FuncRecord& rec = functions[fn.as_function()];
          rec.kind == FuncKind::Closure && direct_calls) {
        const auto* cd = static_cast<const ClosureData*>(rec.data);
        if (cd->plan != nullptr && !cd->class_ctor)
          return call_planned(*cd, this_value, args, nullptr);
      } else if (rec.kind == FuncKind::Native && native_fast_paths) {
        // A built-in runs here as the general [[Call]] runs it: one depth level deeper.
        NativeFn native = rec.native;
        TRY(enter_depth());
        JsResult<JsValue> result = native(*this, std::move(this_value), args);
        leave_depth();
        return result;
      }
      return call_function(fn.as_function(), std::move(this_value), args);
    }
    // A spread: the values so far, then the rest as eval_value_list evaluates them.
    std::vector<JsValue> rest = TRY(eval_value_list(
        ast::List<const ast::Expr*>(x, static_cast<uint32_t>(c.args.end() - x)), env));
    std::span<const JsValue> before = stack_args.span();
    std::vector<JsValue> args(before.begin(), before.end());
    args.insert(args.end(), std::make_move_iterator(rest.begin()),
                std::make_move_iterator(rest.end()));
    return call_function(fn.as_function(), std::move(this_value), args);
  }
  std::vector<JsValue> args = TRY(eval_value_list(c.args, env));
  return call_function(fn.as_function(), std::move(this_value), args);
}

JsResult<JsValue> Interpreter::eval_super_call(const ast::Expr::Call& c, EnvId env) {
  std::vector<JsValue> args = TRY(eval_value_list(c.args, env));
  std::optional<EnvId> holder = this_holder(envs, env);
  if (!holder) return std::unexpected(super_unexpected());
  std::optional<ObjId> home = envs.home_object(*holder);
  if (!home) return std::unexpected(super_unexpected());
  JsValue this_value = envs.this_value(env).value_or(JsValue());
  if (!this_value.is_object()) {
    return std::unexpected(JsError::type_error("'super' call with no object 'this'"));
  }
  // The frame of this call's own constructor activation: once that constructor has
  // returned (an escaped arrow function), there is none.
  auto called_once = [] {
    return JsError::reference_error("Super constructor may only be called once per derived class");
  };
  std::optional<size_t> frame;
  for (size_t i = constructor_frames.size(); i-- > 0;) {
    if (constructor_frames[i].activation == *holder) {
      frame = i;
      break;
    }
  }
  if (!frame || constructor_frames[*frame].super_called) return std::unexpected(called_once());
  JsValue ctor = heap.get(*home, "constructor");
  if (!ctor.is_function()) {
    return std::unexpected(JsError::type_error("'super' outside a class constructor"));
  }
  ClosureData* cd = closure_of(ctor.as_function());
  if (cd == nullptr || !cd->parent_ctor) return std::unexpected(super_unexpected());
  uint32_t parent = *cd->parent_ctor;
  JsValue new_target = envs.new_target_value(env).value_or(JsValue());
  if (!intrinsics.is(Intrinsic::Iterator, parent)) {
    if (parent_delegates_construct(parent)) {
      uint32_t nt = new_target.is_function() ? new_target.as_function() : parent;
      JsValue r = TRY(construct_with_target(parent, args, nt));
      // A proxy's construct trap may answer with a function: it becomes `this` as it is.
      if (r.is_object_like()) this_value = r;
    } else {
      JsValue r = TRY(run_constructor(parent, this_value.as_object(), args, new_target));
      if (r.is_object() || (r.is_function() && closure_of(parent) != nullptr)) this_value = r;
    }
  }
  // The parent may have run this constructor's super call already, through an arrow.
  if (constructor_frames[*frame].super_called) return std::unexpected(called_once());
  envs.bind_this_value(*holder, this_value);
  ObjId instance = *object_props_of(this_value);
  constructor_frames[*frame].this_object = instance;
  constructor_frames[*frame].super_called = true;
  if (cd->class_elements != nullptr) TRY(run_instance_fields(ctor.as_function(), instance));
  return this_value;
}

JsResult<uint32_t> Interpreter::resolve_private_name(std::string_view name) {
  PrivateNameMemo* memo = nullptr;
  if (current_private_env && !name.empty() && name.size() <= sizeof(memo->text)) {
    size_t h = *current_private_env * 0x9E3779B1u + name.size() * 31 +
               static_cast<unsigned char>(name.front()) * 131 +
               static_cast<unsigned char>(name.back());
    memo = &private_name_memo_[h % kPrivateNameMemos];
    if (memo->private_env == *current_private_env && memo->len == name.size() &&
        std::memcmp(memo->text, name.data(), name.size()) == 0)
      return memo->id;
  }
  for (std::optional<uint32_t> cur = current_private_env; cur;) {
    const env::PrivateEnvRecord& rec = envs.private_env(*cur);
    for (const auto& [n, id] : rec.names) {
      if (n != name) continue;
      if (memo != nullptr) {
        memo->private_env = *current_private_env;
        memo->id = id;
        memo->len = static_cast<uint8_t>(name.size());
        std::memcpy(memo->text, name.data(), name.size());
      }
      return id;
    }
    cur = rec.outer;
  }
  return std::unexpected(
      JsError::syntax_error("private name #" + std::string(name) + " is not defined"));
}

std::optional<ObjId> Interpreter::private_base_obj(const JsValue& v) { return object_props_of(v); }

JsResult<JsValue> Interpreter::private_member_get(std::string_view name, const JsValue& base) {
  uint32_t id = TRY(resolve_private_name(name));
  std::optional<ObjId> obj = private_base_obj(base);
  auto missing = [&] {
    return JsError::type_error("object has no private member #" + std::string(name));
  };
  if (!obj) return std::unexpected(missing());
  const object::PrivateElement* p = heap.private_find(*obj, id);
  if (p == nullptr) return std::unexpected(missing());
  switch (p->kind) {
    case object::PrivateElement::Kind::Field:
      return p->value;
    case object::PrivateElement::Kind::Method:
      return JsValue::function(p->method);
    case object::PrivateElement::Kind::Accessor:
      break;
  }
  if (!p->getter) {
    return std::unexpected(
        JsError::type_error("private member #" + std::string(name) + " has no getter"));
  }
  uint32_t getter = *p->getter;
  return call_function(getter, base, {});
}

JsResult<JsValue> Interpreter::eval_new(const ast::Expr::New& e, EnvId env) {
  // A leaf callee (a constructor held by a local or remembered global binding) is read in
  // place, as a call's callee is.
  JsValue callee = TRY(eval_operand(*e.callee, env));
  bool refused = !callee.is_function();
  if (!refused) {
    if (ClosureData* cd = closure_of(callee.as_function())) {
      refused = cd->kind != ast::FunctionKind::Normal;
    }
  }
  if (refused) {
    return std::unexpected(
        JsError::type_error(describe_callee(*e.callee) + " is not a constructor"));
  }
  uint32_t f = callee.as_function();
  // A few plain arguments are evaluated on the stack, as a call's are.
  if (e.args.size() <= StackArgs::kCapacity) {
    bool plain = true;
    for (const ast::Expr* x : e.args) plain = plain && x->type != ast::ExprKind::Spread;
    if (plain) {
      StackArgs stack_args;
      for (const ast::Expr* x : e.args) stack_args.push(TRY(eval_operand(*x, env)));
      return construct_with_target(f, stack_args.span(), f);
    }
  }
  std::vector<JsValue> args = TRY(eval_value_list(e.args, env));
  return construct_with_target(f, args, f);
}

JsResult<std::vector<JsValue>> Interpreter::eval_value_list(ast::List<const ast::Expr*> exprs,
                                                            EnvId env) {
  std::vector<JsValue> out;
  out.reserve(exprs.size());
  for (const ast::Expr* x : exprs) {
    if (const auto* s = x->get_if<ast::Expr::Spread>()) {
      JsValue v = TRY(eval(*s->argument, env));
      TRY(spread_into(v, out));
      continue;
    }
    out.push_back(TRY(eval(*x, env)));
  }
  return out;
}

bool Interpreter::direct_iteration_allowed(std::optional<ObjId> array) {
  auto own_is = [&](std::optional<ObjId> holder, uint32_t symbol, const JsValue& expected) {
    if (!holder || !expected.is_function()) return false;
    std::optional<Property> p = heap.get_own_property_sym(*holder, symbol);
    return p && !p->is_accessor() && p->value.is_function() &&
           p->value.as_function() == expected.as_function();
  };
  uint32_t it = sym(WellKnown::Iterator);
  if (!own_is(intrinsics.get(Intrinsic::ArrayPrototype), it, array_iterator_fn_)) return false;
  if (!own_is(intrinsics.get(Intrinsic::StringPrototype), it, string_iterator_fn_)) return false;
  std::optional<ObjId> aip = intrinsics.get(Intrinsic::ArrayIteratorPrototype);
  if (!aip || !array_iterator_next_fn_.is_function()) return false;
  std::optional<Property> next = heap.get_own_property(*aip, "next");
  if (!next || next->is_accessor() || !next->value.is_function() ||
      next->value.as_function() != array_iterator_next_fn_.as_function()) {
    return false;
  }
  return !array || !heap.get_own_property_sym(*array, it);
}

void Interpreter::capture_iteration_intrinsics() {
  auto own_sym = [&](Intrinsic holder) {
    auto id = intrinsics.get(holder);
    if (!id) return JsValue();
    auto p = heap.get_own_property_sym(*id, sym(WellKnown::Iterator));
    return p && !p->is_accessor() ? p->value : JsValue();
  };
  array_iterator_fn_ = own_sym(Intrinsic::ArrayPrototype);
  string_iterator_fn_ = own_sym(Intrinsic::StringPrototype);
  if (auto aip = intrinsics.get(Intrinsic::ArrayIteratorPrototype)) {
    array_iterator_next_fn_ = heap.get(*aip, "next");
  }
  if (auto ap = intrinsics.get(Intrinsic::ArrayPrototype))
    array_values_fn_ = heap.get(*ap, "values");
}

JsResult<void> Interpreter::spread_into(const JsValue& value, std::vector<JsValue>& out) {
  if (value.is_string() && direct_iteration_allowed(std::nullopt)) {
    value::StrBuf* b = value.str_buf();
    // Each code point a string of its own, and the list's consumer copies or walks it
    // again: two steps each. A list longer than an array can be fails before it is built.
    TRY(list_fits(out.size() + b->count));
    TRY(charge(2 * uint64_t{b->count}));
    out.reserve(out.size() + b->count);
    std::string_view text = b->view();
    const char* p = text.data();
    const char* end = p + text.size();
    for (uint64_t i = 0; p < end; ++i) {
      TRY(cancel_point(i, 2));
      const char* start = p;
      (void)value::decode_utf8(p);
      out.push_back(make_string(std::string_view(start, static_cast<size_t>(p - start))));
    }
    return {};
  }
  if (value.is_object() && heap.obj(value.as_object()).is_array() &&
      direct_iteration_allowed(value.as_object())) {
    ObjId a = value.as_object();
    TRY(list_fits(out.size() + heap.array_len(a)));
    out.reserve(out.size() + heap.array_len(a));
    for (uint32_t i = 0; i < heap.array_len(a); ++i) {
      const auto& el = heap.obj(a).side()->elements;
      if (!el[i].is_empty()) {
        // The element, and its copy or walk by the list's consumer.
        TRY(charge(1));
        TRY(tick());
        out.push_back(el[i]);
        continue;
      }
      // A hole is looked up along the chain by its index text, charged as the array
      // natives charge it.
      out.push_back(TRY(array::get_index(*this, value, i)));
    }
    return {};
  }
  JsValue iterator = TRY(get_iterator(value));
  for (;;) {
    std::optional<JsValue> next = TRY(iterator_step(iterator));
    if (!next) return {};
    TRY(list_fits(out.size() + 1));
    TRY(charge(1));
    out.push_back(std::move(*next));
  }
}

}  // namespace fenk_js_engine::interpreter
