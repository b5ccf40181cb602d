// Classes: ClassDefinitionEvaluation, the instance elements a constructor installs
// (InitializeInstanceElements), and the private-member operations that only class code
// reaches (private writes and `#x in o`).

#include <string>
#include <vector>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

/// One field of a class: a property key or a private name id, and its initialiser (a view
/// into the syntax tree, which outlives the run). Static blocks are kept in the same list
/// during class evaluation, with `block` set. `element` names the scope of the records the
/// initialiser runs in, so that they share one (empty) set of names.
struct FieldInit {
  MemberKey key;
  std::optional<uint32_t> private_id;
  const ast::Expr* init = nullptr;
  const ast::ClassElement* block = nullptr;
  const ast::ClassElement* element = nullptr;
};

/// The instance elements a class constructor installs on every new object, in class order.
struct ClassElements {
  explicit ClassElements(std::pmr::memory_resource* res) : fields(res), private_methods(res) {}
  std::pmr::vector<FieldInit> fields;
  std::pmr::vector<std::pair<uint32_t, object::PrivateElement>> private_methods;
};

bool is_constructor_element(const ast::ClassElement& el) {
  return el.kind == ast::ClassElementKind::Method && !el.is_static &&
         el.key.kind == ast::PropKeyKind::Ident && el.key.text == "constructor";
}

/// Restores the current private environment however the scope is left.
struct PrivateEnvScope {
  std::optional<uint32_t>& slot;
  std::optional<uint32_t> saved;
  PrivateEnvScope(std::optional<uint32_t>& s, std::optional<uint32_t> next) : slot(s), saved(s) {
    slot = next;
  }
  ~PrivateEnvScope() { slot = saved; }
  PrivateEnvScope(const PrivateEnvScope&) = delete;
  PrivateEnvScope& operator=(const PrivateEnvScope&) = delete;
};

/// The text a function made for `key` is named after: the key itself, or "[description]"
/// for a symbol ("" when it has none), with an optional "get "/"set " prefix.
std::string key_function_name(const Interpreter& in, const MemberKey& key,
                              std::string_view prefix) {
  std::string name(prefix);
  if (!key.is_symbol) {
    name += key.text.as_string();
    return name;
  }
  const JsValue& d = in.symbols[key.symbol];
  if (d.is_string()) {
    name += '[';
    name += d.as_string();
    name += ']';
  }
  return name;
}

/// The key as error messages show it.
std::string key_text(const Interpreter& in, const MemberKey& key) {
  if (!key.is_symbol) return std::string(key.text.as_string());
  const JsValue& d = in.symbols[key.symbol];
  return "Symbol(" + (d.is_string() ? std::string(d.as_string()) : std::string()) + ")";
}

/// CreateDataPropertyOrThrow of a class field: a configurable property is replaced.
JsResult<void> define_field(Interpreter& in, const JsValue& target, const MemberKey& key,
                            JsValue value) {
  bool done = false;
  if (!key.is_symbol) {
    done = TRY(in.create_data_property(target, key.text.as_string(), std::move(value)));
  } else if (auto p = in.as_proxy(target)) {
    done = TRY(in.proxy_define_data_property(*p, key, std::move(value)));
  } else if (std::optional<ObjId> id = in.object_props_of(target)) {
    std::optional<Property> current = in.heap.get_own_property_sym(*id, key.symbol);
    if (current ? current->configurable() : in.heap.obj(*id).non_extensible == 0) {
      in.heap.define_sym(*id, key.symbol, Property::data(std::move(value), true, true, true));
      done = true;
    }
  }
  if (!done) {
    return std::unexpected(JsError::type_error("Cannot redefine property: " + key_text(in, key)));
  }
  return {};
}

}  // namespace

JsResult<JsValue> Interpreter::eval_class(const ast::Class& cls, EnvId env) {
  // 1. The constructor element: a non-static method named by the identifier `constructor`.
  const ast::ClassElement* ctor_el = nullptr;
  for (const ast::ClassElement& el : cls.elements) {
    if (is_constructor_element(el)) {
      ctor_el = &el;
      break;
    }
  }
  // 2. The class's private names, each with a new id; a getter and a setter of one name
  // declare it twice and every lookup takes the first entry.
  uint32_t penv = envs.append_private_env(current_private_env);
  for (const ast::ClassElement& el : cls.elements) {
    if (el.kind != ast::ClassElementKind::StaticBlock && el.key.kind == ast::PropKeyKind::Private)
      envs.declare_private(penv, el.key.text, next_private_name_id++);
  }
  // 3. The class scope (the resolver's class frame) holds only the class's own name.
  bool named = cls.name && !cls.name->empty();
  EnvId class_env = named ? envs.new_child(env, &cls) : env;
  // 4. The constructor.
  ast::List<ast::Param> ctor_params =
      ctor_el != nullptr ? ctor_el->params : ast::List<ast::Param>();
  ast::List<const ast::Stmt*> ctor_body =
      ctor_el != nullptr ? ctor_el->body : ast::List<const ast::Stmt*>();
  uint32_t c = TRY(alloc_function(ctor_params, ctor_body, ast::FunctionKind::Normal, class_env,
                                  named ? std::string_view(*cls.name) : std::string_view(), false,
                                  false, true));
  ObjId c_props = func_props(c);
  // 5. The inner binding holds the constructor from here on.
  if (named) envs.declare(class_env, *cls.name, false, true, JsValue::function(c));
  // 6. The prototype object.
  JsValue proto_v = heap.get(c_props, "prototype");
  ObjId proto = proto_v.as_object();
  // 7. The heritage, in the outer scope with the outer private names.
  std::optional<uint32_t> parent;
  if (cls.superclass != nullptr) {
    JsValue heritage = TRY(eval(*cls.superclass, env));
    if (!heritage.is_function()) {
      return std::unexpected(JsError::type_error("class extends value is not a constructor"));
    }
    uint32_t f = heritage.as_function();
    // Read as stored data; a proxy has none of its own, so its [[Get]] answers (its trap, or
    // its target's property), as the heritage it stands for would.
    JsValue parent_proto = as_proxy(heritage) ? TRY(get_property(heritage, "prototype"))
                                              : heap.get(func_props(f), "prototype");
    heap.set_proto(proto,
                   parent_proto.is_object_like() ? object_props_of(parent_proto) : std::nullopt);
    heap.set_proto(c_props, func_props(f));
    parent = f;
  }
  // 8. The constructor's class fields.
  {
    ClosureData* cd = closure_of(c);
    cd->home_object = proto;
    cd->private_env = penv;
    cd->parent_ctor = parent;
    cd->default_ctor = ctor_el == nullptr;
    cd->class_ctor = true;
  }
  // 9. Class code sees the class's private names.
  PrivateEnvScope private_scope(current_private_env, penv);
  using PrivateList = std::pmr::vector<std::pair<uint32_t, object::PrivateElement>>;
  PrivateList static_privates(&meter);
  // Allocated from the run's storage like the closure record that keeps it.
  auto* elements =
      new (meter.allocate(sizeof(ClassElements), alignof(ClassElements))) ClassElements(&meter);
  auto install_private = [](PrivateList& list, uint32_t id, std::optional<uint32_t> getter,
                            std::optional<uint32_t> setter) {
    for (auto& [existing, el] : list) {
      if (existing == id && el.kind == object::PrivateElement::Kind::Accessor) {
        if (getter) el.getter = getter;
        if (setter) el.setter = setter;
        return;
      }
    }
    list.emplace_back(id, object::PrivateElement::accessor(getter, setter));
  };
  // 10. Private methods and accessors exist before any initialiser runs.
  for (const ast::ClassElement& el : cls.elements) {
    if (el.key.kind != ast::PropKeyKind::Private) continue;
    if (el.kind != ast::ClassElementKind::Method && el.kind != ast::ClassElementKind::Accessor)
      continue;
    TRY(tick());
    uint32_t id = TRY(resolve_private_name(el.key.text));
    ObjId home = el.is_static ? c_props : proto;
    auto& list = el.is_static ? static_privates : elements->private_methods;
    if (el.kind == ast::ClassElementKind::Method) {
      std::string name = "#" + std::string(el.key.text);
      uint32_t m = TRY(alloc_function(el.params, el.body, ast::FunctionKind::Method, class_env,
                                      name, el.is_generator, el.is_async, true));
      closure_of(m)->home_object = home;
      list.emplace_back(id, object::PrivateElement::method_of(m));
      continue;
    }
    JsValue fn = TRY(eval(*el.function, class_env));
    if (!fn.is_function()) {
      return std::unexpected(JsError::type_error("class accessor must be a function"));
    }
    if (ClosureData* fd = closure_of(fn.as_function())) fd->home_object = home;
    set_function_name(fn, (el.is_setter ? "set #" : "get #") + std::string(el.key.text));
    std::optional<uint32_t> half = fn.as_function();
    install_private(list, id, el.is_setter ? std::nullopt : half,
                    el.is_setter ? half : std::nullopt);
  }
  // 11. The static private methods and accessors.
  for (auto& [id, el] : static_privates) (void)heap.private_add(c_props, id, std::move(el));
  // 12. Public methods and accessors are defined and field keys computed in class order;
  // static fields and static blocks run afterwards, in class order, so that an initialiser
  // sees every method of the class.
  std::pmr::vector<FieldInit> statics(&meter);
  for (const ast::ClassElement& el : cls.elements) {
    if (&el == ctor_el) continue;
    TRY(tick());
    ObjId target = el.is_static ? c_props : proto;
    switch (el.kind) {
      case ast::ClassElementKind::Method: {
        if (el.key.kind == ast::PropKeyKind::Private) break;
        MemberKey key = TRY(prop_key_pk(el.key, class_env));
        uint32_t m = TRY(alloc_function(el.params, el.body, ast::FunctionKind::Method, class_env,
                                        key_function_name(*this, key, ""), el.is_generator,
                                        el.is_async, true));
        closure_of(m)->home_object = target;
        Property p = Property::data(JsValue::function(m), true, false, true);
        if (key.is_symbol) {
          heap.define_sym(target, key.symbol, std::move(p));
        } else {
          auto r = heap.define(target, key.text.as_string(), std::move(p));
          if (!r) return std::unexpected(heap_error(r.error()));
        }
        break;
      }
      case ast::ClassElementKind::Accessor: {
        if (el.key.kind == ast::PropKeyKind::Private) break;
        MemberKey key = TRY(prop_key_pk(el.key, class_env));
        JsValue fn = TRY(eval(*el.function, class_env));
        if (fn.is_function()) {
          if (ClosureData* fd = closure_of(fn.as_function())) fd->home_object = target;
        }
        set_function_name(fn, key_function_name(*this, key, el.is_setter ? "set " : "get "));
        std::optional<Property> existing =
            key.is_symbol ? heap.get_own_property_sym(target, key.symbol)
                          : heap.get_own_property(target, key.text.as_string());
        JsValue getter, setter;
        if (existing && existing->is_accessor()) {
          getter = existing->getter;
          setter = existing->setter;
        }
        (el.is_setter ? setter : getter) = std::move(fn);
        Property p = Property::accessor(std::move(getter), std::move(setter), false, true);
        if (key.is_symbol) {
          heap.define_sym(target, key.symbol, std::move(p));
        } else {
          auto r = heap.define(target, key.text.as_string(), std::move(p));
          if (!r) return std::unexpected(heap_error(r.error()));
        }
        break;
      }
      case ast::ClassElementKind::Field: {
        FieldInit field;
        field.init = el.value;
        field.element = &el;
        if (el.key.kind == ast::PropKeyKind::Private) {
          field.private_id = TRY(resolve_private_name(el.key.text));
        } else {
          field.key = TRY(prop_key_pk(el.key, class_env));
        }
        (el.is_static ? statics : elements->fields).push_back(std::move(field));
        break;
      }
      case ast::ClassElementKind::StaticBlock: {
        FieldInit block;
        block.block = &el;
        statics.push_back(std::move(block));
        break;
      }
    }
  }
  // 13. The instance elements belong to the constructor from now on.
  if (!elements->fields.empty() || !elements->private_methods.empty()) {
    closure_of(c)->class_elements = elements;
  } else {
    elements->~ClassElements();
    meter.deallocate(elements, sizeof(ClassElements), alignof(ClassElements));
  }
  JsValue c_value = JsValue::function(c);
  for (FieldInit& s : statics) {
    TRY(tick());
    if (s.block != nullptr) {
      uint32_t b =
          TRY(alloc_function(ast::List<ast::Param>(), s.block->body, ast::FunctionKind::Method,
                             class_env, "", false, false, true));
      closure_of(b)->home_object = c_props;
      TRY(call_function(b, c_value, {}));
      continue;
    }
    JsValue value;
    if (s.init != nullptr) {
      EnvId init_env =
          envs.new_function_env(class_env, c_value, std::nullopt, JsValue(), s.element);
      envs.set_strict(init_env, true);
      value = TRY(eval(*s.init, init_env));
    }
    if (s.private_id) {
      if (!heap.private_add(c_props, *s.private_id,
                            object::PrivateElement::field(std::move(value))))
        return std::unexpected(JsError::type_error("private field is already defined"));
      continue;
    }
    TRY(define_field(*this, c_value, s.key, std::move(value)));
  }
  return c_value;
}

JsResult<void> Interpreter::run_instance_fields(uint32_t f, ObjId object) {
  ClosureData* cd = closure_of(f);
  if (cd == nullptr || cd->class_elements == nullptr) return {};
  const auto* elements = static_cast<const ClassElements*>(cd->class_elements);
  for (const auto& [id, el] : elements->private_methods) {
    if (!heap.private_add(object, id, el)) {
      return std::unexpected(JsError::type_error("private method is already defined"));
    }
  }
  if (elements->fields.empty()) return {};
  PrivateEnvScope private_scope(current_private_env, cd->private_env);
  JsValue receiver = proto_value_from_id(object);
  EnvId closure_env = cd->env;
  for (const FieldInit& field : elements->fields) {
    TRY(tick());
    JsValue value;
    if (field.init != nullptr) {
      EnvId init_env =
          envs.new_function_env(closure_env, receiver, std::nullopt, JsValue(), field.element);
      envs.set_strict(init_env, true);
      value = TRY(eval(*field.init, init_env));
    }
    if (field.private_id) {
      if (!heap.private_add(object, *field.private_id,
                            object::PrivateElement::field(std::move(value)))) {
        return std::unexpected(JsError::type_error("private field is already defined"));
      }
      continue;
    }
    TRY(define_field(*this, receiver, field.key, std::move(value)));
  }
  return {};
}

bool Interpreter::private_element_present(ObjId object, uint32_t private_id) {
  return heap.private_get(object, private_id).has_value();
}

JsResult<void> Interpreter::private_member_set(std::string_view name, const JsValue& base,
                                               JsValue value) {
  uint32_t id = TRY(resolve_private_name(name));
  auto missing = [&] {
    return JsError::type_error("object has no private member #" + std::string(name));
  };
  std::optional<ObjId> obj = private_base_obj(base);
  if (!obj) return std::unexpected(missing());
  object::PrivateElement* p = heap.private_find(*obj, id);
  if (p == nullptr) return std::unexpected(missing());
  switch (p->kind) {
    case object::PrivateElement::Kind::Field:
      p->value = std::move(value);
      return {};
    case object::PrivateElement::Kind::Method:
      return std::unexpected(
          JsError::type_error("private method #" + std::string(name) + " is not writable"));
    case object::PrivateElement::Kind::Accessor:
      break;
  }
  if (!p->setter) {
    return std::unexpected(
        JsError::type_error("private member #" + std::string(name) + " has no setter"));
  }
  uint32_t setter = *p->setter;
  JsValue arg[1] = {std::move(value)};
  TRY(call_function(setter, base, arg));
  return {};
}

}  // namespace fenk_js_engine::interpreter
