// Array literals, object literals (properties are defined, never assigned) and tagged
// templates.

#include <algorithm>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

/// The most property slots an object literal reserves before its members are defined.
constexpr size_t kLiteralReserve = 64;

}  // namespace

JsResult<JsValue> Interpreter::eval_array_literal(const ast::Expr::Array& e, EnvId env) {
  std::vector<JsValue> slots;
  slots.reserve(e.elements.size());
  for (const ast::Expr* x : e.elements) {
    if (x == nullptr) {
      slots.push_back(JsValue::empty());
    } else if (const auto* s = x->get_if<ast::Expr::Spread>()) {
      JsValue v = TRY(eval(*s->argument, env));
      TRY(spread_into(v, slots));
    } else {
      slots.push_back(TRY(eval(*x, env)));
    }
  }
  ObjId a = heap.alloc_array_holes(
      intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto), std::move(slots));
  TRY(check_allocation());
  return JsValue::object(a);
}

JsResult<JsValue> Interpreter::eval_object_literal(const ast::Expr::Object& e, EnvId env) {
  ObjId o = heap.alloc(intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  TRY(check_allocation());
  // Room for every member up front, so a literal of many members never regrows its table.
  heap.reserve_props(o, static_cast<uint32_t>(std::min<size_t>(e.members.size(), kLiteralReserve)));
  JsValue self = JsValue::object(o);
  for (const ast::ObjectMember& m : e.members) {
    switch (m.kind) {
      case ast::ObjectMemberKind::Property: {
        if (m.sets_prototype) {
          JsValue v = TRY(eval(*m.value, env));
          if (v.is_null()) {
            heap.set_proto(o, std::nullopt);
          } else if (v.is_object()) {
            heap.set_proto(o, v.as_object());
          }
          break;
        }
        if (m.key.kind == ast::PropKeyKind::Ident || m.key.kind == ast::PropKeyKind::String) {
          // A key written out in the source defines straight from its text, with no key
          // string made per evaluation.
          JsValue v = TRY(eval(*m.value, env));
          if (ast::is_anonymous_function_definition(m.value)) set_function_name(v, m.key.text);
          auto r = heap.define(o, m.key.text, Property::data(std::move(v), true, true, true));
          if (!r) return std::unexpected(heap_error(r.error()));
          break;
        }
        MemberKey key = TRY(prop_key_pk(m.key, env));
        JsValue v = TRY(eval(*m.value, env));
        if (key.is_symbol) {
          heap.define_sym(o, key.symbol, Property::data(std::move(v), true, true, true));
          break;
        }
        if (ast::is_anonymous_function_definition(m.value))
          set_function_name(v, key.text.as_string());
        // A data member replaces an accessor of the same key defined before it.
        auto r =
            heap.define(o, key.text.as_string(), Property::data(std::move(v), true, true, true));
        if (!r) return std::unexpected(heap_error(r.error()));
        break;
      }
      case ast::ObjectMemberKind::Accessor: {
        MemberKey key = TRY(prop_key_pk(m.key, env));
        JsValue fn = TRY(eval(*m.value, env));
        std::optional<Property> existing = key.is_symbol
                                               ? heap.get_own_property_sym(o, key.symbol)
                                               : heap.get_own_property(o, key.text.as_string());
        JsValue getter, setter;
        if (existing && existing->is_accessor()) {
          getter = existing->getter;
          setter = existing->setter;
        }
        (m.is_setter ? setter : getter) = std::move(fn);
        Property p = Property::accessor(std::move(getter), std::move(setter), true, true);
        if (key.is_symbol) {
          heap.define_sym(o, key.symbol, std::move(p));
        } else {
          auto r = heap.define(o, key.text.as_string(), std::move(p));
          if (!r) return std::unexpected(heap_error(r.error()));
        }
        break;
      }
      case ast::ObjectMemberKind::Spread: {
        JsValue src = TRY(eval(*m.value, env));
        if (src.is_string()) {
          {
            value::StrBuf* b = src.str_buf();
            // One property per code point, under a key made as text and holding a new
            // string: the work of a typed array's element spread.
            TRY(list_fits(b->count));
            TRY(charge(kIndexPropertySteps * uint64_t{b->count}));
            const char* p = b->data();
            const char* end = p + b->len;
            uint32_t i = 0;
            while (p < end) {
              TRY(cancel_point(i, kIndexPropertySteps));
              const char* start = p;
              (void)value::decode_utf8(p);
              auto r = heap.define(o, std::to_string(i++),
                                   Property::data(make_string(std::string_view(
                                                      start, static_cast<size_t>(p - start))),
                                                  true, true, true));
              if (!r) return std::unexpected(heap_error(r.error()));
            }
          }
          break;
        }
        if (as_proxy(src)) {
          auto pairs = TRY(own_enumerable_pairs(src));
          // Each pair defined on the new object, whose table grows as it goes.
          TRY(charge(8 * pairs.size()));
          uint64_t pass = 0;
          for (auto& [k, v] : pairs) {
            TRY(cancel_point(pass++, 8));
            auto r = heap.define(o, k.as_string(), Property::data(std::move(v), true, true, true));
            if (!r) return std::unexpected(heap_error(r.error()));
          }
          break;
        }
        std::optional<ObjId> from = object_props_of(src);
        if (!from) break;
        // CopyDataProperties: string keys, then symbols; each key's own record is read
        // afresh, so a getter that deletes a later key removes it from the copy. A typed
        // array's elements come first; reading them runs nothing, so its length holds.
        if (uint64_t elements = typed_array_key_count(*from); elements > 0) {
          // Each element becomes a property under its index, looked up among the keys and
          // put in the new object's table, which grows (and is rehashed) as it goes.
          TRY(list_fits(elements));
          TRY(charge(kIndexPropertySteps * elements));
          for (uint64_t i = 0; i < elements; ++i) {
            TRY(cancel_point(i, kIndexPropertySteps));
            std::string k = std::to_string(i);
            JsValue v = TRY(typed_array_get(*from, static_cast<double>(i)));
            auto r = heap.define(o, k, Property::data(std::move(v), true, true, true));
            if (!r) return std::unexpected(heap_error(r.error()));
          }
        }
        if (!heap.obj(*from).is_array()) {
          // The table's keys are atoms already: each is looked up by its atom, read and
          // defined on the new object, whose table grows as it goes.
          std::vector<uint32_t> atoms = heap.ordered_atoms(*from, false);
          TRY(charge(8 * atoms.size()));
          uint64_t pass = 0;
          for (uint32_t a : atoms) {
            TRY(cancel_point(pass++, 8));
            const object::PropSlot* slot = heap.own_slot_atom(*from, a);
            if (slot == nullptr || (slot->attrs() & object::kEnumerable) == 0) continue;
            JsValue v = slot->value;
            if ((slot->attrs() & object::kAccessor) != 0)
              v = TRY(get_with_receiver(*from, heap.interner().text(a), src));
            heap.define_atom(o, a, Property::data(std::move(v), true, true, true));
          }
        } else {
          std::vector<std::string> keys = heap.own_keys(*from);
          // Each key is made as text, looked up, read and defined on the new object, whose
          // table grows as it goes: as object rest pays.
          TRY(charge(kIndexPropertySteps * keys.size()));
          uint64_t pass = 0;
          for (const std::string& k : keys) {
            TRY(cancel_point(pass++, kIndexPropertySteps));
            std::optional<Property> p = own_property(*from, k);
            if (!p || !p->enumerable()) continue;
            JsValue v = TRY(get_with_receiver(*from, k, src));
            auto r = heap.define(o, k, Property::data(std::move(v), true, true, true));
            if (!r) return std::unexpected(heap_error(r.error()));
          }
        }
        for (uint32_t s : heap.own_symbols(*from)) {
          std::optional<Property> p = heap.get_own_property_sym(*from, s);
          if (!p || !p->enumerable()) continue;
          JsValue v = TRY(get_with_receiver_sym(*from, s, src));
          heap.define_sym(o, s, Property::data(std::move(v), true, true, true));
        }
        break;
      }
    }
  }
  return self;
}

JsResult<JsValue> Interpreter::eval_tagged_template(const ast::Expr::TaggedTemplate& e, EnvId env) {
  JsValue fn;
  JsValue this_value;
  const auto* m = e.tag->get_if<ast::Expr::Member>();
  if (m != nullptr && m->object->type != ast::ExprKind::Super) {
    bool short_circuit = false;
    fn = TRY(eval_member(*m, env, short_circuit, &this_value));
    if (short_circuit) fn = JsValue();
  } else {
    fn = TRY(eval(*e.tag, env));
  }
  if (!fn.is_function()) {
    return std::unexpected(JsError::type_error("tagged template tag is not a function (got " +
                                               std::string(fn.type_of()) + ")"));
  }
  ObjId array_proto = intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto);
  std::vector<JsValue> raw, cooked;
  for (std::string_view t : e.raw) raw.push_back(make_string(t));
  for (std::string_view t : e.cooked) cooked.push_back(make_string(t));
  ObjId raw_array = heap.alloc_array(array_proto, std::move(raw));
  ObjId strings = heap.alloc_array(array_proto, std::move(cooked));
  (void)heap.define(strings, "raw",
                    Property::data(JsValue::object(raw_array), false, false, false));
  for (ObjId a : {raw_array, strings}) {
    object::JsObject& rec = heap.obj(a);
    rec.elements_state = 2;
    rec.length_read_only = 1;
    rec.non_extensible = 1;
  }
  TRY(check_allocation());
  std::vector<JsValue> args;
  args.reserve(e.exprs.size() + 1);
  args.push_back(JsValue::object(strings));
  for (const ast::Expr* x : e.exprs) args.push_back(TRY(eval(*x, env)));
  return call_function(fn.as_function(), std::move(this_value), args);
}

}  // namespace fenk_js_engine::interpreter
