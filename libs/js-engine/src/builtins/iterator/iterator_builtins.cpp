// The `Iterator` global and Iterator.prototype's own members that are not built-in cursors:
// the constructor's call, Iterator.from with its wrapper objects, the two accessors that
// ignore prototype properties, the creating natives of the lazy helpers, Iterator.concat,
// Iterator.zip and Iterator.zipKeyed, and the consumers (reduce, toArray, forEach, some,
// every, find). Each consumer pass costs one step and one allocation check, so an endless
// iterator ends at a ceiling instead of hanging the run.

#include <string>

#include "builtins/array/array_support.h"
#include "builtins/builtins.h"
#include "builtins/iterator/iterator_helpers.h"

namespace fenk_js_engine::interpreter {

using object::InternalKind;

namespace {

// Natives here check their receiver and arguments, obtain an IteratorRecord (the iterator with its
// next method), and then either store it for later or step it to the end. Wrappers and concat
// objects keep their state in the interpreter's IteratorTables, and the script object holds just
// an index into them, so table positions must stay stable. The consumers share one pattern: step
// the record, call the callback through call_or_close, count, and charge. An error thrown by a
// callback closes the source iterator, while an error from stepping passes through without a
// close. The table at the end binds the natives to their names.
JsError type_error(std::string text) { return JsError::type_error(std::move(text)); }

// ---- the constructor and Iterator.from ----

JsResult<JsValue> native_iterator_ctor(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(type_error("Abstract class Iterator not directly constructable"));
}

JsResult<JsValue> native_iterator_from(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // Primitive strings are accepted here and iterated, unlike the sources of zip and zipKeyed,
  // which reject primitives.
  IteratorRecord record =
      TRY(get_iterator_flattenable(in, arg(args, 0), PrimitiveHandling::IterateStrings));
  // OrdinaryHasInstance(%Iterator%, iterator): one step per 16 links, so a prototype loop
  // through a proxy ends at the step ceiling.
  const auto iterator_proto = in.intrinsics.get(Intrinsic::IteratorPrototype);
  // The walk begins at the iterator's prototype, not at the iterator itself, as instanceof does.
  // Reading a prototype can fail, so each link goes through TRY.
  JsValue p = TRY(in.proto_of_value(record.iterator));
  for (uint64_t links = 1; p.is_object_like(); ++links) {
    // An iterator that already inherits from Iterator.prototype is returned as it is, with no
    // wrapper and no table entry.
    if (p.is_object() && iterator_proto && p.as_object() == *iterator_proto) return record.iterator;
    if ((links & 15) == 0) TRY(in.charge(1));
    p = TRY(in.proto_of_value(p));
  }
  IteratorTables& t = iterator_tables_of(in);
  // The record goes into the table first, so that size() - 1 below is its index. Removing or
  // reordering entries would make existing wrappers step the wrong iterator.
  t.wraps.push_back(std::move(record));
  ObjId o = in.heap.alloc(
      in.intrinsics.get(Intrinsic::WrapForValidIteratorPrototype).value_or(object::kNoProto));
  in.heap.set_internal(
      o, in.heap.make_internal<object::IndexSlot>(InternalKind::IteratorWrap, t.wraps.size() - 1));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

/// The record of an Iterator.from wrapper (a copy), or the receiver's TypeError.
JsResult<IteratorRecord> wrapped_record(Interpreter& in, const JsValue& self) {
  auto* slot = self.is_object() ? in.heap.internal_as<object::IndexSlot>(self.as_object(),
                                                                         InternalKind::IteratorWrap)
                                : nullptr;
  if (slot == nullptr) return std::unexpected(type_error("receiver is not an Iterator wrapper"));
  // The copy matters because the callers go on to run script, which may call Iterator.from again
  // and add to this table.
  return iterator_tables_of(in).wraps[slot->index];
}

JsResult<JsValue> native_wrap_next(Interpreter& in, JsValue self, std::span<const JsValue>) {
  IteratorRecord r = TRY(wrapped_record(in, self));
  // Tested at the time of the call, so a `next` that is not a function shows up when the wrapper
  // is stepped.
  if (!r.next.is_function())
    return std::unexpected(type_error("iterator next method is not callable"));
  // The wrapped iterator becomes the receiver, not the wrapper, and arguments given to the
  // wrapper's next are dropped. The result object is passed on unchanged.
  return in.call_function(r.next.as_function(), r.iterator, {});
}

JsResult<JsValue> native_wrap_return(Interpreter& in, JsValue self, std::span<const JsValue>) {
  IteratorRecord r = TRY(wrapped_record(in, self));
  // `return` is looked up at each call instead of being stored in the record. An iterator without
  // one still answers with a finished result whose value is undefined.
  std::optional<uint32_t> method = TRY(in.iterator_method(r.iterator, "return"));
  if (!method) return in.iter_result(JsValue(), true);
  return in.call_function(*method, r.iterator, {});
}

// ---- the accessors ----

JsResult<JsValue> native_get_constructor(Interpreter& in, JsValue, std::span<const JsValue>) {
  // Gives undefined if the Iterator intrinsic has not been set.
  auto f = in.intrinsics.get(Intrinsic::Iterator);
  return f ? JsValue::function(*f) : JsValue();
}

JsResult<JsValue> native_set_constructor(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  return iterator_proto_ignoring_setter(in, self, MemberKey::str(in.make_string("constructor")),
                                        arg(args, 0));
}

JsResult<JsValue> native_get_to_string_tag(Interpreter& in, JsValue, std::span<const JsValue>) {
  return in.make_string("Iterator");
}

JsResult<JsValue> native_set_to_string_tag(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args) {
  return iterator_proto_ignoring_setter(in, self, MemberKey::sym(sym(WellKnown::ToStringTag)),
                                        arg(args, 0));
}

// ---- the lazy helpers ----

JsResult<JsValue> make_callback_helper(Interpreter& in, const JsValue& self, const JsValue& fn,
                                       HelperKind kind, std::string_view name,
                                       std::string_view callable_text) {
  // Shared by map, filter and flatMap. The checks run in a visible order: receiver, then callback,
  // and only then is `next` read. `name` and `callable_text` serve just the error messages.
  if (!self.is_object_like()) {
    return std::unexpected(
        type_error("Iterator.prototype." + std::string(name) + " called on a non-object"));
  }
  if (!fn.is_function()) {
    // The iterator is closed although its "next" was never read.
    return std::unexpected(
        in.close_on_error(self, type_error("Iterator.prototype." + std::string(name) +
                                           " requires a callable " + std::string(callable_text))));
  }
  IteratorRecord record = TRY(in.get_iterator_direct(self));
  // The source is not stepped here. The callback kinds pass 0 for the limit, as the limit kinds
  // below pass undefined for the callback.
  return create_iterator_helper(in, std::move(record), kind, fn, 0);
}

JsResult<JsValue> make_limit_helper(Interpreter& in, const JsValue& self, const JsValue& limit,
                                    HelperKind kind, std::string_view name) {
  if (!self.is_object_like()) {
    return std::unexpected(
        type_error("Iterator.prototype." + std::string(name) + " called on a non-object"));
  }
  // The limit is read before the record is made, so a bad limit fails before get_iterator_direct
  // runs. Converting the limit may run script, which makes this order observable.
  double n = TRY(read_iterator_helper_limit(in, self, limit));
  IteratorRecord record = TRY(in.get_iterator_direct(self));
  return create_iterator_helper(in, std::move(record), kind, JsValue(), n);
}

JsResult<JsValue> native_map(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return make_callback_helper(in, self, arg(args, 0), HelperKind::Map, "map", "mapper");
}
JsResult<JsValue> native_filter(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return make_callback_helper(in, self, arg(args, 0), HelperKind::Filter, "filter", "predicate");
}
JsResult<JsValue> native_flat_map(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return make_callback_helper(in, self, arg(args, 0), HelperKind::FlatMap, "flatMap", "mapper");
}
JsResult<JsValue> native_take(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return make_limit_helper(in, self, arg(args, 0), HelperKind::Take, "take");
}
JsResult<JsValue> native_drop(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return make_limit_helper(in, self, arg(args, 0), HelperKind::Drop, "drop");
}

// ---- Iterator.concat ----

JsResult<JsValue> native_concat(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The list is built locally because reading Symbol.iterator may run script or fail. An argument
  // refused halfway therefore leaves no entry in the table.
  std::pmr::vector<std::pair<JsValue, JsValue>> items(&in.meter);
  for (const JsValue& item : args) {
    if (!item.is_object_like())
      return std::unexpected(type_error("Iterator.concat argument is not an object"));
    // The method is read now but not called, so no argument is opened yet. Keeping it with its
    // item means a later change to the item's Symbol.iterator has no effect on this object.
    JsValue method = TRY(in.get_property_sym(item, sym(WellKnown::Iterator)));
    if (method.is_nullish())
      return std::unexpected(type_error("Iterator.concat argument is not iterable"));
    if (!method.is_function())
      return std::unexpected(type_error("Symbol.iterator is not callable"));
    items.emplace_back(item, std::move(method));
  }
  IteratorTables& t = iterator_tables_of(in);
  IteratorConcatState& st = t.concats.emplace_back(&in.meter);
  // `st` refers into the table, so it is filled at once, before script can run again and add
  // another entry.
  st.items = std::move(items);
  ObjId o = in.heap.alloc(
      in.intrinsics.get(Intrinsic::IteratorHelperPrototype).value_or(object::kNoProto));
  in.heap.set_internal(o, in.heap.make_internal<object::IndexSlot>(InternalKind::IteratorConcat,
                                                                   t.concats.size() - 1));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

// ---- Iterator.zip and Iterator.zipKeyed ----

JsResult<JsValue> native_zip(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& iterables = arg(args, 0);
  if (!iterables.is_object_like())
    return std::unexpected(type_error("Iterator.zip called with a non-object"));
  // Options are read before the input is opened, so a bad mode or padding leaves no iterator to
  // close.
  auto [mode, padding] = TRY(iterator_zip_options(in, arg(args, 1)));
  IteratorRecord input = TRY(in.get_iterator_sync(iterables));
  std::pmr::vector<IteratorRecord> sources(&in.meter);
  // Gathers the iterators to close after a failure: the input first if asked for, then the sources
  // in the order they were opened.
  auto opened = [&](bool with_input) {
    std::pmr::vector<JsValue> iters(&in.meter);
    if (with_input) iters.push_back(input.iterator);
    for (const IteratorRecord& r : sources) iters.push_back(r.iterator);
    return iters;
  };
  for (;;) {
    // Charged on every pass, so an endless input of iterables reaches the step ceiling.
    TRY(in.tick());
    auto v = step_iterator_record(in, input);
    // An input that fails while being stepped is not closed itself; just the sources already
    // opened are.
    if (!v) return std::unexpected(in.close_all_on_error(opened(false), std::move(v).error()));
    if (!*v) break;
    auto source = get_iterator_flattenable(in, **v, PrimitiveHandling::RejectPrimitives);
    // Here the input is still live, because the failure came from the value it produced, so it is
    // closed along with the sources.
    if (!source)
      return std::unexpected(in.close_all_on_error(opened(true), std::move(source).error()));
    sources.push_back(std::move(*source));
  }
  // The empty key list and the final false select the positional form, where zipKeyed passes its
  // keys and true.
  return iterator_zip_finish(in, std::move(sources), std::pmr::vector<MemberKey>(&in.meter), mode,
                             std::move(padding), false);
}

JsResult<JsValue> native_zip_keyed(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& iterables = arg(args, 0);
  if (!iterables.is_object_like())
    return std::unexpected(type_error("Iterator.zipKeyed called with a non-object"));
  auto [mode, padding] = TRY(iterator_zip_options(in, arg(args, 1)));
  std::vector<MemberKey> all_keys;
  // A proxy lists its keys through its own trap, which can run script and so counts towards the
  // call depth. An ordinary object's keys are read directly.
  if (auto p = in.as_proxy(iterables)) {
    all_keys = TRY(in.with_depth([&] { return in.proxy_own_keys(*p); }));
  } else {
    all_keys = TRY(in.ordinary_own_keys(*in.object_props_of(iterables)));
  }
  std::pmr::vector<IteratorRecord> sources(&in.meter);
  std::pmr::vector<MemberKey> keys(&in.meter);
  // Captures `sources` by reference, so a failure at any key closes exactly the iterators opened
  // up to then.
  auto fail = [&](JsError e) {
    return std::unexpected(in.close_keyed_iters(sources, std::move(e)));
  };
  for (MemberKey& key : all_keys) {
    TRY(in.tick());
    auto desc = in.own_property_by_key(iterables, key);
    if (!desc) return fail(std::move(desc).error());
    // The descriptor is read when the key's turn comes, not with the key list. A getter run for an
    // earlier key may have deleted this one, so a missing property is skipped like a
    // non-enumerable one.
    if (!*desc || !(*desc)->enumerable()) continue;
    auto value = in.get_by_key(iterables, key);
    if (!value) return fail(std::move(value).error());
    // An undefined value drops its key altogether: {a: [1], b: undefined} zips over `a` alone.
    if (value->is_undefined()) continue;
    auto source = get_iterator_flattenable(in, *value, PrimitiveHandling::RejectPrimitives);
    if (!source) return fail(std::move(source).error());
    // `sources` and `keys` grow together, so the same index names a source and its key. A skip
    // must come before both pushes.
    sources.push_back(std::move(*source));
    keys.push_back(std::move(key));
  }
  return iterator_zip_finish(in, std::move(sources), std::move(keys), mode, std::move(padding),
                             true);
}

// ---- the consumers ----

/// Calls a consumer's callback; a throw closes the iterator with that throw completion.
JsResult<JsValue> call_or_close(Interpreter& in, const JsValue& fn, const JsValue& iterator,
                                std::span<const JsValue> args) {
  // The callback gets undefined as its receiver. `fn` must already be known to be a function,
  // which the consumers check before they start.
  auto r = in.call_function(fn.as_function(), JsValue(), args);
  if (!r) return std::unexpected(in.close_on_error(iterator, std::move(r).error()));
  return r;
}

JsResult<JsValue> native_reduce(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  if (!self.is_object_like())
    return std::unexpected(type_error("Iterator.prototype.reduce called on a non-object"));
  if (args.empty() || !args[0].is_function()) {
    return std::unexpected(type_error("Iterator.prototype.reduce requires a callable reducer"));
  }
  JsValue reducer = args[0];
  IteratorRecord record = TRY(in.get_iterator_direct(self));
  JsValue accumulator;
  double counter = 0;
  // The number of arguments decides, not the value, so reduce(f, undefined) does start from
  // undefined.
  if (args.size() >= 2) {
    accumulator = args[1];
  } else {
    std::optional<JsValue> first = TRY(step_iterator_record(in, record));
    if (!first)
      return std::unexpected(type_error("Reduce of an empty iterator with no initial value"));
    // Without an initial value the first item becomes the accumulator and is never passed as a
    // current value, so the counter starts at 1.
    accumulator = std::move(*first);
    counter = 1;
  }
  TRY(in.tick());
  for (;;) {
    TRY(in.check_allocation());
    std::optional<JsValue> v = TRY(step_iterator_record(in, record));
    if (!v) return accumulator;
    // The accumulator is moved out and assigned again from the callback's result; if the callback
    // fails, the function returns before it is read. Summing 1, 2, 3 with no initial value calls
    // (1, 2, 1) and then (3, 3, 2), and returns 6.
    JsValue call_args[3] = {std::move(accumulator), std::move(*v), JsValue::number(counter)};
    accumulator = TRY(call_or_close(in, reducer, record.iterator, call_args));
    counter += 1;
    TRY(in.tick());
  }
}

JsResult<JsValue> native_to_array(Interpreter& in, JsValue self, std::span<const JsValue>) {
  if (!self.is_object_like())
    return std::unexpected(type_error("Iterator.prototype.toArray called on a non-object"));
  IteratorRecord record = TRY(in.get_iterator_direct(self));
  // On the run's meter, so an endless iterator ends with the memory Fatal at the latest.
  array::ValueVec values = array::value_vec(in);
  for (;;) {
    // The step is charged before each read, including the one that finds the end, so three values
    // cost four ticks here.
    TRY(in.tick());
    std::optional<JsValue> v = TRY(step_iterator_record(in, record));
    if (!v) break;
    values.push_back(std::move(*v));
  }
  JsValue a = array::array_from_values(in, std::move(values));
  TRY(in.check_allocation());
  return a;
}

JsResult<JsValue> native_for_each(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  if (!self.is_object_like())
    return std::unexpected(type_error("Iterator.prototype.forEach called on a non-object"));
  JsValue fn = arg(args, 0);
  if (!fn.is_function())
    return std::unexpected(type_error("Iterator.prototype.forEach requires a callable"));
  IteratorRecord record = TRY(in.get_iterator_direct(self));
  double counter = 0;
  // One tick before the loop and one after each callback pay for each pass, the final empty one
  // included. reduce and iterator_short_circuit charge in the same way.
  TRY(in.tick());
  for (;;) {
    TRY(in.check_allocation());
    std::optional<JsValue> v = TRY(step_iterator_record(in, record));
    if (!v) return JsValue();
    JsValue call_args[2] = {std::move(*v), JsValue::number(counter)};
    // The callback's result is dropped, but TRY is still needed to pass on a throw, by which time
    // call_or_close has closed the iterator.
    TRY(call_or_close(in, fn, record.iterator, call_args));
    counter += 1;
    TRY(in.tick());
  }
}

JsResult<JsValue> native_some(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  // The last argument picks the behaviour of the shared loop: 0 for some, 1 for every, 2 for find.
  return iterator_short_circuit(in, self, arg(args, 0), 0);
}
JsResult<JsValue> native_every(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return iterator_short_circuit(in, self, arg(args, 0), 1);
}
JsResult<JsValue> native_find(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return iterator_short_circuit(in, self, arg(args, 0), 2);
}

/// The text of a property key in error messages.
std::string key_text(Interpreter& in, const MemberKey& key) {
  // A string key is shown as it is. A symbol is shown with its description, or as "Symbol()" when
  // it has none.
  if (!key.is_symbol) return std::string(key.text.as_string());
  const JsValue& d = in.symbols[key.symbol];
  return "Symbol(" + (d.is_string() ? std::string(d.as_string()) : std::string()) + ")";
}

}  // namespace

// The one loop behind some, every and find. It stops at the first verdict that settles the answer
// and closes the iterator then; a source that runs out is not closed.
JsResult<JsValue> iterator_short_circuit(Interpreter& in, const JsValue& self,
                                         const JsValue& predicate, uint8_t mode) {
  if (!self.is_object_like())
    return std::unexpected(type_error("Iterator helper called on a non-object"));
  if (!predicate.is_function())
    return std::unexpected(type_error("Iterator helper requires a callable predicate"));
  IteratorRecord record = TRY(in.get_iterator_direct(self));
  double counter = 0;
  TRY(in.tick());
  for (;;) {
    TRY(in.check_allocation());
    std::optional<JsValue> v = TRY(step_iterator_record(in, record));
    if (!v) {
      // Running out means no verdict settled the matter: every gives true, some gives false and
      // find gives undefined. An empty iterator gets these answers without a call to the
      // predicate.
      if (mode == 1) return JsValue::boolean(true);
      if (mode == 0) return JsValue::boolean(false);
      return JsValue();
    }
    // The value is copied here, where forEach moves it, because find still has to return it after
    // the predicate has run.
    JsValue call_args[2] = {*v, JsValue::number(counter)};
    JsValue verdict = TRY(call_or_close(in, predicate, record.iterator, call_args));
    counter += 1;
    bool truthy = verdict.to_boolean();
    if (mode == 0 && truthy) {
      // The iterator is closed before the answer is given, so an error from closing replaces the
      // answer. The same holds for the two cases below.
      TRY(in.iterator_close(record.iterator));
      return JsValue::boolean(true);
    }
    if (mode == 1 && !truthy) {
      TRY(in.iterator_close(record.iterator));
      return JsValue::boolean(false);
    }
    if (mode == 2 && truthy) {
      TRY(in.iterator_close(record.iterator));
      return std::move(*v);
    }
    TRY(in.tick());
  }
}

// Backs the setters for `constructor` and Symbol.toStringTag. It looks at the receiver's own
// properties alone: since the accessor lives on the prototype, a plain assignment would find it
// there and call this setter again.
JsResult<JsValue> iterator_proto_ignoring_setter(Interpreter& in, const JsValue& self,
                                                 const MemberKey& key, JsValue value) {
  if (!self.is_object())
    return std::unexpected(type_error("Iterator.prototype setter requires an object receiver"));
  // Refuses a write to the prototype itself, so the shared accessors cannot be replaced by
  // assignment.
  if (in.intrinsics.is(Intrinsic::IteratorPrototype, self.as_object())) {
    return std::unexpected(type_error("cannot reassign this property of Iterator.prototype"));
  }
  std::optional<Property> own = TRY(in.own_property_by_key(self, key));
  // With no own property, a fresh writable, enumerable and configurable one is defined on the
  // receiver, which from then on hides the prototype's accessor.
  if (!own) {
    // CreateDataPropertyOrThrow.
    if (auto p = in.as_proxy(self)) {
      // The proxy's trap may run script and may refuse. A refusal is reported as false and turned
      // into a TypeError here, apart from an error the trap itself throws.
      bool done = TRY(
          in.with_depth([&] { return in.proxy_define_data_property(*p, key, std::move(value)); }));
      if (!done)
        return std::unexpected(
            type_error("Object.defineProperty on proxy was rejected by the trap"));
      return JsValue();
    }
    bool done = false;
    if (key.is_symbol) {
      // Extensibility is tested here before define_sym is called. If the object is closed to new
      // properties, `done` stays false and the shared TypeError below is raised, as for a string
      // key that create_data_property turns down.
      if (in.heap.obj(self.as_object()).non_extensible == 0) {
        in.heap.define_sym(self.as_object(), key.symbol,
                           Property::data_attrs(std::move(value), object::kWEC));
        done = true;
      }
    } else {
      done = TRY(in.create_data_property(self, key.text.as_string(), std::move(value)));
    }
    if (!done) {
      return std::unexpected(
          type_error("Cannot add property " + key_text(in, key) + ", object is not extensible"));
    }
    return JsValue();
  }
  // Set(this, key, value, true), setters and proxy traps running.
  if (!in.as_proxy(self) && ((!own->is_accessor() && !own->writable()) ||
                             (own->is_accessor() && !own->setter.is_function()))) {
    // Reached for a read-only data property or an accessor without a setter. A proxy skips this
    // test, so that its own set handling decides.
    return std::unexpected(
        type_error("Cannot assign to read-only property '" + key_text(in, key) + "'"));
  }
  TRY(in.set_by_key(self, key, std::move(value), true));
  return JsValue();
}

// The table is static because the returned span just points at it and must stay valid after the
// call.
std::span<const BuiltinNative> iterator_builtins() {
  static const BuiltinNative kTable[] = {
      {"Iterator", native_iterator_ctor, 0},
      {"get Iterator.prototype.constructor", native_get_constructor, 0},
      {"set Iterator.prototype.constructor", native_set_constructor, 1},
      {"get Iterator.prototype[Symbol.toStringTag]", native_get_to_string_tag, 0},
      {"set Iterator.prototype[Symbol.toStringTag]", native_set_to_string_tag, 1},
      {"%IteratorHelperPrototype%.next", native_iterator_helper_next, 0},
      {"%IteratorHelperPrototype%.return", native_iterator_helper_return, 0},
      {"%WrapForValidIteratorPrototype%.next", native_wrap_next, 0},
      {"%WrapForValidIteratorPrototype%.return", native_wrap_return, 0},
      {"Iterator.prototype.map", native_map, 1},
      {"Iterator.prototype.filter", native_filter, 1},
      {"Iterator.prototype.take", native_take, 1},
      {"Iterator.prototype.drop", native_drop, 1},
      {"Iterator.prototype.flatMap", native_flat_map, 1},
      {"Iterator.prototype.reduce", native_reduce, 1},
      {"Iterator.prototype.toArray", native_to_array, 0},
      {"Iterator.prototype.forEach", native_for_each, 1},
      {"Iterator.prototype.some", native_some, 1},
      {"Iterator.prototype.every", native_every, 1},
      {"Iterator.prototype.find", native_find, 1},
      {"Iterator.from", native_iterator_from, 1},
      {"Iterator.concat", native_concat, 0},
      {"Iterator.zip", native_zip, 1},
      {"Iterator.zipKeyed", native_zip_keyed, 1},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter
