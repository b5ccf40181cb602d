// The realm bootstrap: the intrinsics, the well-known symbols, the global object and the
// error constructors, then every other built-in installed from its line of the unbuilt
// list (constructors as native constructors, namespaces as plain objects, methods
// writable and configurable, not enumerable).

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builtins/builtins.h"
#include "interpreter/unbuilt.h"
#include "realm/core_natives.h"
#include "realm/function_shapes.h"
#include "realm/realm.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::kNoProto;

// Fills a fresh interpreter with its global environment. The constant tables are joined once per
// process into a NativeIndex, which each Bootstrap borrows while keeping its own record of the
// functions already made. run() creates prototypes and symbols, then constructors, then binds the
// globals, installs the rows still unmade, adds aliases and tags, and lastly copies the global
// bindings onto the global object. Scripts can see the order in which keys were defined, so the
// sequence of calls is part of the result; moving a step can also leave a slot empty when a later
// one reads it.
constexpr uint8_t W = object::kWritable;
constexpr uint8_t E = object::kEnumerable;
constexpr uint8_t C = object::kConfigurable;

// Position counts here: symbols() creates one symbol per entry in this order, while prototypes()
// has by then already used ids from sym(). The entries must therefore stay in line with those ids.
constexpr std::string_view kWellKnownDescriptions[] = {
    "Symbol.iterator",    "Symbol.asyncIterator",
    "Symbol.toStringTag", "Symbol.toPrimitive",
    "Symbol.hasInstance", "Symbol.match",
    "Symbol.matchAll",    "Symbol.replace",
    "Symbol.split",       "Symbol.search",
    "Symbol.dispose",     "Symbol.asyncDispose",
    "Symbol.species",     "Symbol.isConcatSpreadable",
    "Symbol.unscopables"};

// The order in which Symbol's own keys list the well-known symbols.
constexpr std::string_view kSymbolConstantOrder[] = {"iterator",    "asyncIterator",
                                                     "hasInstance", "toPrimitive",
                                                     "toStringTag", "match",
                                                     "matchAll",    "replace",
                                                     "split",       "search",
                                                     "dispose",     "asyncDispose",
                                                     "species",     "isConcatSpreadable",
                                                     "unscopables"};

// A constructor the skeleton makes: its native comes from the list (or the built table).
struct CtorSpec {
  // Also the key in ctors_ and the stem of the "<name>.prototype" path whose members ctor()
  // installs, which is why %TypedArray% keeps its percent signs.
  std::string_view name;
  std::optional<Intrinsic> slot;        // constructor slot
  std::optional<Intrinsic> proto_slot;  // prototype slot
  uint8_t proto_attrs;                  // attributes of "prototype"
  bool data_constructor;                // the prototype gets a data "constructor"
};

// Good for a single run(): made_ is not reset, so a second run would skip the members placed by
// the first. The interpreter must outlive the object, which holds it by reference.
class Bootstrap {
 public:
  // The first Bootstrap of the process builds the shared index here; later ones just bind
  // references to it.
  explicit Bootstrap(Interpreter& in)
      : in_(in),
        natives_(native_index().natives),
        rows_(native_index().rows),
        names_(native_index().names),
        by_base_(native_index().by_base) {}

  void run();

 private:
  // Dereferences the slot unchecked, so run() has to set ObjectPrototype before anything calls
  // this.
  ObjId object_proto() const { return *in_.intrinsics.get(Intrinsic::ObjectPrototype); }
  // Allocates an empty object under `parent` and records it in the slot, where ctor() and others
  // look it up later.
  ObjId proto(Intrinsic slot, ObjId parent) {
    ObjId id = in_.heap.alloc(parent);
    in_.intrinsics.set(slot, id);
    return id;
  }
  // `attrs` combines W, E and C. With 0 the property is a constant that scripts cannot write, list
  // or delete, such as Math.PI.
  void data(ObjId o, std::string_view key, JsValue v, uint8_t attrs) {
    (void)in_.heap.define(o, key, Property::data_attrs(std::move(v), attrs));
  }
  // Defines Symbol.toStringTag, the text that Object.prototype.toString puts in its result: the
  // tag "Map" gives "[object Map]". Scripts cannot assign to it but can redefine it.
  void tag(ObjId o, std::string_view text) {
    in_.heap.define_sym(o, sym(WellKnown::ToStringTag),
                        Property::data_attrs(in_.make_string(text), C));
  }
  // The function of a path the skeleton places itself; members() then skips the path.
  std::optional<uint32_t> native(std::string_view path) {
    // An entry whose fn is null is known to the shape table alone; the caller gets nullopt and
    // leaves the member out. Nothing here asks made(), so calling this twice for one path would
    // create two distinct function objects.
    auto it = natives_.find(path);
    if (it == natives_.end() || !it->second.fn) return std::nullopt;
    mark_made(it->second);
    return make(it->first, it->second);
  }
  // A native with its row of the shape table and the function that runs it.
  struct Entry {
    // A null fn means that no table supplies an implementation. A null shape means that the path
    // has no row, in which case make() falls back to a name derived from the path and a length of
    // 0.
    NativeFn fn = nullptr;
    const realm::FunctionShape* shape = nullptr;
  };
  // Derived from the constant tables alone, so it is built once per process rather than
  // for every run's realm.
  struct NativeIndex {
    // The keys are views of the tables' own path strings, so those strings have to last as long as
    // the index.
    std::unordered_map<std::string_view, Entry> natives;
    // Per row of the shape table: its entry and its function's name.
    std::vector<Entry> rows;
    // Kept as strings because a row without an explicit name gets one computed from its path. The
    // index matches that of `rows`.
    std::vector<std::string> names;
    // The rows grouped by object path, each group in table order.
    std::vector<std::pair<std::string_view, uint16_t>> by_base;
  };
  static const NativeIndex& native_index() {
    static const NativeIndex index = [] {
      NativeIndex x;
      x.natives.reserve(std::size(realm::kRealmFunctions));
      for (const realm::FunctionShape& row : realm::kRealmFunctions)
        x.natives.emplace(row.path, Entry{nullptr, &row});
      // Later assignments win. A path in the core table or a built-in table replaces the function
      // that the unbuilt list gave it, so an implementation takes over just by being listed. A
      // path without a shape row gets a new entry whose shape is null.
      for (const UnbuiltNative& n : unbuilt_natives()) x.natives[n.path].fn = n.fn;
      for (const realm::CoreNative& n : realm::core_natives()) x.natives[n.path].fn = n.fn;
      for (auto table :
           {string_builtins(),         regexp_builtins(),         number_builtins(),
            math_builtins(),           boolean_builtins(),        bigint_builtins(),
            error_builtins(),          json_builtins(),           collection_builtins(),
            generator_builtins(),      disposal_builtins(),       promise_builtins(),
            async_builtins(),          async_disposal_builtins(), date_builtins(),
            temporal_field_builtins(), temporal_plain_builtins(), array_builtins(),
            proxy_reflect_builtins(),  object_level_builtins(),   object_builtins(),
            weak_builtins(),           iterator_builtins(),
            typed_array_builtins()}) {
        for (const BuiltinNative& n : table) x.natives[n.path].fn = n.fn;
      }
      // The rows are copies of the map's entries, so this must follow the loops that fill in fn; a
      // copy taken earlier would keep the null.
      x.rows.reserve(std::size(realm::kRealmFunctions));
      x.names.reserve(std::size(realm::kRealmFunctions));
      for (const realm::FunctionShape& row : realm::kRealmFunctions) {
        x.rows.push_back(x.natives.at(row.path));
        x.names.push_back(row.name.empty() ? realm::function_name(row.path)
                                           : std::string(row.name));
      }
      x.by_base.reserve(std::size(realm::kRealmFunctions));
      // Each group member is stored as a 16-bit row number, so the shape table may hold at most
      // 65535 rows.
      for (uint16_t i = 0; i < std::size(realm::kRealmFunctions); ++i)
        x.by_base.emplace_back(realm::parse_path(realm::kRealmFunctions[i].path).base, i);
      // The comparison looks at the object path alone, so the sort has to be stable: rows of one
      // object keep their table order, which members_of() turns into the order of the object's
      // keys.
      std::stable_sort(x.by_base.begin(), x.by_base.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      return x;
    }();
    return index;
  }
  // Every function of the realm gets its "length" then its "name" (W0 E0 C1).
  uint32_t make(std::string_view path, const Entry& e) {
    // With a row, name and length both come from the table. `path` matters just for entries that
    // have none.
    if (e.shape) return in_.alloc_native_meta(e.fn, names_[row_of(e)], e.shape->length);
    return in_.alloc_native_meta(e.fn, realm::function_name(path), 0);
  }
  static size_t row_of(const Entry& e) {
    // The distance from the table's start is the row number, so `shape` must point into
    // kRealmFunctions itself and not at a copy of a row.
    return static_cast<size_t>(e.shape - realm::kRealmFunctions);
  }
  // Whether a function of the table was made already: by row, without hashing its path.
  bool made(const Entry& e) const { return e.shape && made_[row_of(e)]; }
  // An entry without a shape has no bit to set, and made() keeps answering false for it. members()
  // is not affected, since it walks the table rows alone.
  void mark_made(const Entry& e) {
    if (e.shape) made_[row_of(e)] = true;
  }
  // Installs a member on `holder` at once, so that it takes its place among the keys
  // defined next.
  void member(ObjId holder, std::string_view path) {
    auto it = natives_.find(path);
    if (it == natives_.end()) return;
    member_row(holder, it->second);
  }
  // Makes repeated requests harmless: a row without a function, or one already made, is skipped.
  // The path is read through e.shape, so the entry must belong to a table row.
  void member_row(ObjId holder, const Entry& e) {
    if (!e.fn || made(e)) return;
    mark_made(e);
    install(e.shape->path, e, holder);
  }
  // Every member of the table whose object path is `base`, in table order.
  void members_of(ObjId holder, std::string_view base) {
    // The comparator ignores the row number, so the 0 in the search key is a filler. For
    // "Function.prototype" the range holds rows such as "Function.prototype.call"; a path with no
    // rows gives an empty range and installs nothing.
    auto [first, last] = std::equal_range(
        by_base_.begin(), by_base_.end(), std::pair<std::string_view, uint16_t>{base, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = first; it != last; ++it) member_row(holder, rows_[it->second]);
  }
  // Declares the name in the global environment and not on the global object; finish() copies it
  // there, in the order in which these calls were made.
  void bind(std::string_view name, JsValue v) {
    in_.envs.declare(in_.global_env, name, true, true, std::move(v));
  }
  std::optional<uint32_t> ctor(const CtorSpec& spec);
  void prototypes();
  void symbols();
  void constructors();
  void temporal();
  void function_kinds();
  void members();
  void links(std::string_view only = {}, std::optional<ObjId> on = {});
  void install(std::string_view path, const Entry& fn, std::optional<ObjId> holder = {});
  void finish();

  Interpreter& in_;
  const std::unordered_map<std::string_view, Entry>& natives_;
  const std::vector<Entry>& rows_;
  const std::vector<std::string>& names_;
  // Function handle by constructor name, filled by ctor() and by the typed-array loop. The keys
  // are views, so the names must be static text. install() consults it to avoid binding a
  // constructor a second time as a plain global function.
  std::unordered_map<std::string_view, uint32_t> ctors_;
  // One flag per row of the shape table, in table order, belonging to this realm alone while the
  // index is shared.
  std::vector<bool> made_ = std::vector<bool>(std::size(realm::kRealmFunctions));
  const std::vector<std::pair<std::string_view, uint16_t>>& by_base_;
  // The object the previous install resolved, by its object path.
  std::string_view last_base_;
  std::optional<ObjId> last_holder_;
};

// Makes the constructor, records it in ctors_ and in its intrinsic slot, and ties it to its
// prototype in both directions. prototypes() must have run, because the prototype slot is
// dereferenced unchecked. Without a native nothing is recorded, and bind_ctor in run() then finds
// no entry and binds nothing.
std::optional<uint32_t> Bootstrap::ctor(const CtorSpec& spec) {
  auto f = native(spec.name);
  if (!f) return std::nullopt;
  ctors_.emplace(spec.name, *f);
  if (spec.slot) in_.intrinsics.set(*spec.slot, *f);
  if (spec.proto_slot) {
    ObjId p = *in_.intrinsics.get(*spec.proto_slot);
    data(in_.func_props(*f), "prototype", JsValue::object(p), spec.proto_attrs);
    // The prototype's methods come before its "constructor".
    members_of(p, std::string(spec.name) + ".prototype");
    // The aliases go in here so that they also precede "constructor". The prototype is passed
    // along because its constructor is not yet bound as a global when constructors() runs.
    links(std::string(spec.name) + ".prototype", p);
    if (spec.data_constructor) data(p, "constructor", JsValue::function(*f), W | C);
  }
  return f;
}

// Creates the prototypes that constructors() will read from their slots. A parent has to come
// before its children: the native error prototypes need ErrorPrototype, and the built-in iterator
// prototypes need IteratorPrototype.
void Bootstrap::prototypes() {
  ObjId op = object_proto();
  proto(Intrinsic::ArrayPrototype, op);
  proto(Intrinsic::StringPrototype, op);
  ObjId np = proto(Intrinsic::NumberPrototype, op);
  // In JavaScript Number.prototype is itself a Number object with the value 0, so it needs the
  // wrapper slot that a plain object lacks.
  in_.heap.set_internal(np,
                        in_.heap.make_internal<object::PrimitiveWrapperSlot>(JsValue::number(0)));
  proto(Intrinsic::BooleanPrototype, op);
  proto(Intrinsic::SymbolPrototype, op);
  ObjId ep = proto(Intrinsic::ErrorPrototype, op);
  data(ep, "name", in_.make_string("Error"), W | C);
  data(ep, "message", in_.make_string(""), W | C);
  if (auto f = native("Error.prototype.toString"))
    data(ep, "toString", JsValue::function(*f), W | C);
  auto get_stack = native("get Error.prototype.stack");
  auto set_stack = native("set Error.prototype.stack");
  // Getter and setter form one property, so both functions are made before the single define. If
  // just one exists, the other half stays undefined.
  if (get_stack || set_stack) {
    auto fn = [](std::optional<uint32_t> f) { return f ? JsValue::function(*f) : JsValue(); };
    (void)in_.heap.define(ep, "stack",
                          Property::accessor(fn(get_stack), fn(set_stack), false, true));
  }
  // Walks the enum by number from 1 to EvalError. Kind 0 gets no prototype here, and a kind
  // declared after EvalError would be missed, so EvalError has to remain the last one.
  for (int k = 1; k <= static_cast<int>(NativeErrorKind::EvalError); ++k) {
    auto kind = static_cast<NativeErrorKind>(k);
    ObjId p = proto(Intrinsics::error_prototype(kind), ep);
    data(p, "name", in_.make_string(error::native_error_name(kind)), W | C);
  }
  proto(Intrinsic::BigIntPrototype, op);
  ObjId iter = proto(Intrinsic::IteratorPrototype, op);
  tag(proto(Intrinsic::IteratorHelperPrototype, iter), "Iterator Helper");
  proto(Intrinsic::WrapForValidIteratorPrototype, iter);
  tag(proto(Intrinsic::ArrayIteratorPrototype, iter), "Array Iterator");
  tag(proto(Intrinsic::MapIteratorPrototype, iter), "Map Iterator");
  tag(proto(Intrinsic::SetIteratorPrototype, iter), "Set Iterator");
  tag(proto(Intrinsic::StringIteratorPrototype, iter), "String Iterator");
  proto(Intrinsic::GeneratorPrototype, iter);
  ObjId async_iter = proto(Intrinsic::AsyncIteratorPrototype, op);
  proto(Intrinsic::AsyncGeneratorPrototype, async_iter);
  proto(Intrinsic::SetPrototype, op);
  proto(Intrinsic::MapPrototype, op);
  proto(Intrinsic::WeakMapPrototype, op);
  proto(Intrinsic::WeakSetPrototype, op);
  proto(Intrinsic::DatePrototype, op);
  tag(proto(Intrinsic::ArrayBufferPrototype, op), "ArrayBuffer");
  proto(Intrinsic::TypedArrayPrototype, op);
  tag(proto(Intrinsic::DataViewPrototype, op), "DataView");
  proto(Intrinsic::PromisePrototype, op);
  proto(Intrinsic::RegExpPrototype, op);
  tag(proto(Intrinsic::RegExpStringIteratorPrototype, iter), "RegExp String Iterator");
  tag(proto(Intrinsic::DisposableStackPrototype, op), "DisposableStack");
  tag(proto(Intrinsic::AsyncDisposableStackPrototype, op), "AsyncDisposableStack");
  tag(*in_.intrinsics.get(Intrinsic::BigIntPrototype), "BigInt");
  // Array.prototype[Symbol.unscopables]: a prototype-less object of `true` flags.
  ObjId unscopables = in_.heap.alloc(kNoProto);
  // Inside a `with` block over an array, a name flagged true here is passed over, so an outer
  // variable called `values` keeps its meaning. Having no prototype, the object cannot pick up
  // further flags by inheritance.
  for (std::string_view k :
       {"at", "copyWithin", "entries", "fill", "find", "findIndex", "findLast", "findLastIndex",
        "flat", "flatMap", "includes", "keys", "toReversed", "toSorted", "toSpliced", "values"}) {
    data(unscopables, k, JsValue::boolean(true), W | E | C);
  }
  in_.heap.define_sym(*in_.intrinsics.get(Intrinsic::ArrayPrototype), sym(WellKnown::Unscopables),
                      Property::data_attrs(JsValue::object(unscopables), C));
}

void Bootstrap::symbols() {
  // The returned ids are not stored, since users of these symbols name them through sym() or
  // well_known_by_name().
  for (std::string_view d : kWellKnownDescriptions) in_.new_symbol(in_.make_string(d));
}

// Makes the functions without binding them; run() decides when each becomes a global, so the order
// of the specs does not set the global order. Object and Symbol have no prototype slot here
// because run() defines their statics first, and JavaScript's Proxy has no "prototype" property.
void Bootstrap::constructors() {
  constexpr uint8_t kNone = 0;
  const CtorSpec specs[] = {
      // Object's "prototype" follows its statics (run()).
      {"Object", Intrinsic::Object, std::nullopt, kNone, false},
      {"Proxy", Intrinsic::Proxy, std::nullopt, kNone, false},
      {"Symbol", Intrinsic::Symbol, std::nullopt, kNone, false},
      {"Error", Intrinsic::Error, Intrinsic::ErrorPrototype, kNone, true},
      {"TypeError", Intrinsic::TypeError, Intrinsic::TypeErrorPrototype, kNone, true},
      {"RangeError", Intrinsic::RangeError, Intrinsic::RangeErrorPrototype, kNone, true},
      {"ReferenceError", Intrinsic::ReferenceError, Intrinsic::ReferenceErrorPrototype, kNone,
       true},
      {"SyntaxError", Intrinsic::SyntaxError, Intrinsic::SyntaxErrorPrototype, kNone, true},
      {"URIError", Intrinsic::URIError, Intrinsic::URIErrorPrototype, kNone, true},
      {"EvalError", Intrinsic::EvalError, Intrinsic::EvalErrorPrototype, kNone, true},
      {"AggregateError", Intrinsic::AggregateError, Intrinsic::AggregateErrorPrototype, W | C,
       true},
      {"SuppressedError", Intrinsic::SuppressedError, Intrinsic::SuppressedErrorPrototype, kNone,
       true},
      {"eval", std::nullopt, std::nullopt, kNone, false},
      {"Function", std::nullopt, Intrinsic::FunctionPrototype, C, true},
      {"Number", Intrinsic::Number, Intrinsic::NumberPrototype, C, true},
      {"BigInt", Intrinsic::BigInt, Intrinsic::BigIntPrototype, C, true},
      {"Array", Intrinsic::Array, Intrinsic::ArrayPrototype, C, true},
      {"String", Intrinsic::String, Intrinsic::StringPrototype, C, true},
      {"Boolean", Intrinsic::Boolean, Intrinsic::BooleanPrototype, C, true},
      {"Iterator", Intrinsic::Iterator, Intrinsic::IteratorPrototype, kNone, false},
      {"Set", std::nullopt, Intrinsic::SetPrototype, C, true},
      {"Map", std::nullopt, Intrinsic::MapPrototype, C, true},
      {"WeakMap", std::nullopt, Intrinsic::WeakMapPrototype, C, true},
      {"WeakSet", std::nullopt, Intrinsic::WeakSetPrototype, C, true},
      {"Date", Intrinsic::Date, Intrinsic::DatePrototype, C, true},
      {"ArrayBuffer", Intrinsic::ArrayBuffer, Intrinsic::ArrayBufferPrototype, C, true},
      {"%TypedArray%", Intrinsic::TypedArray, Intrinsic::TypedArrayPrototype, kNone, true},
      {"DataView", Intrinsic::DataView, Intrinsic::DataViewPrototype, kNone, true},
      {"Promise", Intrinsic::Promise, Intrinsic::PromisePrototype, kNone, true},
      {"RegExp", Intrinsic::RegExp, Intrinsic::RegExpPrototype, C, true},
      {"DisposableStack", std::nullopt, Intrinsic::DisposableStackPrototype, kNone, true},
      {"AsyncDisposableStack", std::nullopt, Intrinsic::AsyncDisposableStackPrototype, kNone, true},
  };
  for (const CtorSpec& s : specs) ctor(s);

  // The twelve typed-array constructors inherit from %TypedArray%.
  const auto& kTyped = fenk_js_engine::typed_array::kTypedArrayNames;
  // Element sizes by position in kTypedArrayNames. The two lists must stay in step: kBytes[7] is
  // 2, so the name at index 7 has to be a two-byte type.
  static constexpr double kBytes[] = {1, 1, 1, 2, 2, 4, 4, 2, 4, 8, 8, 8};
  auto base = in_.intrinsics.get(Intrinsic::TypedArray);
  ObjId tap = *in_.intrinsics.get(Intrinsic::TypedArrayPrototype);
  for (uint8_t k = 0; k < 12; ++k) {
    ObjId p = in_.heap.alloc(tap);
    data(p, "BYTES_PER_ELEMENT", JsValue::number(kBytes[k]), 0);
    auto f = native(kTyped[k]);
    if (!f) continue;
    ctors_.emplace(kTyped[k], *f);
    in_.functions[*f].is_ctor = true;
    ObjId props = in_.func_props(*f);
    // Statics such as `from` and `of` live on %TypedArray%, and `Int8Array.from` finds them
    // through this link. Without a %TypedArray% the constructor keeps its default parent.
    if (base) in_.heap.set_proto(props, in_.func_props(*base));
    data(props, "prototype", JsValue::object(p), 0);
    data(p, "constructor", JsValue::function(*f), W | C);
    data(props, "BYTES_PER_ELEMENT", JsValue::number(kBytes[k]), 0);
    // These prototypes have no intrinsic slot of their own, so this record is what keeps function
    // and prototype together. The kind `k` is stored because a skipped constructor leaves no gap,
    // and a record's position may then differ from its kind.
    in_.typed_array_ctors.push_back(TypedArrayCtor{*f, k, p});
  }
}

void Bootstrap::temporal() {
  static constexpr std::string_view kClasses[] = {
      "PlainDate",      "Duration",      "PlainTime", "PlainDateTime",
      "PlainYearMonth", "PlainMonthDay", "Instant",   "ZonedDateTime"};
  ObjId op = object_proto();
  ObjId ns = in_.heap.alloc(op);
  tag(ns, "Temporal");
  for (int i = 0; i < 8; ++i) {
    // Relies on the enum listing prototype and constructor in pairs, in the order of kClasses. For
    // PlainTime, i is 2: its prototype is 4 places after TemporalPlainDatePrototype and its
    // constructor 5.
    auto proto_slot =
        static_cast<Intrinsic>(static_cast<int>(Intrinsic::TemporalPlainDatePrototype) + 2 * i);
    auto ctor_slot = static_cast<Intrinsic>(static_cast<int>(proto_slot) + 1);
    ObjId p = proto(proto_slot, op);
    std::string full = "Temporal." + std::string(kClasses[i]);
    tag(p, full);
    auto it = natives_.find(full);
    // A class without a native keeps its tagged prototype but does not appear on the Temporal
    // object.
    if (it == natives_.end() || !it->second.fn) continue;
    mark_made(it->second);
    uint32_t f = make(it->first, it->second);
    in_.intrinsics.set(ctor_slot, f);
    data(in_.func_props(f), "prototype", JsValue::object(p), 0);
    members_of(p, full + ".prototype");
    data(p, "constructor", JsValue::function(f), W | C);
    data(ns, kClasses[i], JsValue::function(f), W | C);
  }
  // Starts out with nothing but its tag; functions whose path lies under Temporal.Now are left to
  // members(), which runs after "Temporal" is bound.
  ObjId now = in_.heap.alloc(op);
  tag(now, "Temporal.Now");
  data(ns, "Now", JsValue::object(now), W | C);
  bind("Temporal", JsValue::object(ns));
}

// Sets up the constructors of generator, async generator and async functions. JavaScript has no
// global names for them, so nothing is bound; scripts reach them through the "constructor" of a
// function's prototype. Must follow constructors(), which puts "Function" into ctors_.
void Bootstrap::function_kinds() {
  struct Kind {
    std::string_view path;
    std::string_view name;
    Intrinsic slot;
    // What the objects returned by such functions inherit from. Async functions return promises,
    // so they have none.
    std::optional<Intrinsic> instance_proto;
  };
  const Kind kinds[] = {
      {"%GeneratorFunction%", "GeneratorFunction", Intrinsic::GeneratorFunctionPrototype,
       Intrinsic::GeneratorPrototype},
      {"%AsyncGeneratorFunction%", "AsyncGeneratorFunction",
       Intrinsic::AsyncGeneratorFunctionPrototype, Intrinsic::AsyncGeneratorPrototype},
      {"%AsyncFunction%", "AsyncFunction", Intrinsic::AsyncFunctionPrototype, std::nullopt},
  };
  ObjId fp = *in_.intrinsics.get(Intrinsic::FunctionPrototype);
  auto function_ctor = ctors_.find("Function");
  for (const Kind& k : kinds) {
    ObjId p = proto(k.slot, fp);
    tag(p, k.name);
    if (k.instance_proto) {
      ObjId instance = *in_.intrinsics.get(*k.instance_proto);
      data(p, "prototype", JsValue::object(instance), C);
      // This "constructor" is an object and not a function: GeneratorPrototype points back at
      // GeneratorFunctionPrototype, which in turn holds the real constructor.
      data(instance, "constructor", JsValue::object(p), C);
    }
    auto f = native(k.path);
    if (!f) continue;
    in_.functions[*f].is_ctor = true;
    ObjId props = in_.func_props(*f);
    // As in the language standard, these constructors inherit from `Function` itself and not
    // directly from Function.prototype.
    if (function_ctor != ctors_.end())
      in_.heap.set_proto(props, in_.func_props(function_ctor->second));
    data(props, "prototype", JsValue::object(p), 0);
    data(p, "constructor", JsValue::function(*f), C);
  }
}

// Turns one path into one property. A path without an object part is a global or a %name%;
// otherwise the holder is `on`, the object resolved from the path, or a namespace created on the
// spot. The row is not marked as made here, so a caller that may meet it again has to do that
// first.
void Bootstrap::install(std::string_view path, const Entry& fn, std::optional<ObjId> on) {
  realm::NativePath p = realm::parse_path(path);
  if (p.base.empty()) {
    if (path == "%ThrowTypeError%") {
      // A single function serves as getter and setter of both keys, so it is made once, ahead of
      // the loop.
      uint32_t f = make(path, fn);
      ObjId fp = *in_.intrinsics.get(Intrinsic::FunctionPrototype);
      for (std::string_view key : {"caller", "arguments"}) {
        (void)in_.heap.define(
            fp, key, Property::accessor(JsValue::function(f), JsValue::function(f), false, true));
      }
      return;
    }
    // Global functions that are not constructors (parseInt, queueMicrotask and the like).
    if (!path.starts_with("%") && !ctors_.contains(path) &&
        !in_.envs.has_own(in_.global_env, path)) {
      bind(path, JsValue::function(make(path, fn)));
    }
    return;
  }
  std::optional<ObjId> holder = on;
  if (!holder) {
    // Rows of one object follow each other: resolve its path once.
    holder =
        p.base == last_base_ && last_holder_ ? last_holder_ : realm::resolve_object(in_, p.base);
    if (!holder) {
      // A namespace the skeleton did not make: a plain object bound as a global.
      if (p.base.find('.') != std::string_view::npos || p.base.starts_with("%")) return;
      // Reached for a bare name alone: a dotted or percent path that does not resolve has returned
      // above, and its native is dropped. As in run(), `console` gets no prototype.
      ObjId ns = in_.heap.alloc(p.base == "console" ? kNoProto : object_proto());
      bind(p.base, JsValue::object(ns));
      holder = ns;
    }
    // This is a view into `path`, so `path` must refer to text that outlives the call, as the
    // table's strings do. Calls that pass `on` leave the cached pair untouched.
    last_base_ = p.base;
    last_holder_ = holder;
  }
  uint32_t f = make(path, fn);
  JsValue fv = JsValue::function(f);
  std::optional<uint32_t> symbol;
  if (p.is_symbol) {
    symbol = realm::well_known_by_name(p.key);
    // A symbol name that is not well known has no key to install under, so the native is left out.
    if (!symbol) return;
  }
  auto existing = symbol ? in_.heap.get_own_property_sym(*holder, *symbol)
                         : in_.heap.get_own_property(*holder, p.key);
  Property prop;
  if (p.kind == realm::NativePath::Kind::Method) {
    prop = Property::data_attrs(fv, W | C);
  } else {
    JsValue get = p.kind == realm::NativePath::Kind::Getter ? fv : JsValue();
    JsValue set = p.kind == realm::NativePath::Kind::Setter ? fv : JsValue();
    // A getter and a setter for one key arrive as separate rows. The first leaves the other half
    // undefined; the second finds that accessor and takes over the half it does not supply.
    // Without this merge the setter's row would erase the getter.
    if (existing && existing->is_accessor()) {
      if (get.is_undefined()) get = existing->getter;
      if (set.is_undefined()) set = existing->setter;
    }
    prop = Property::accessor(get, set, false, true);
  }
  if (symbol) {
    in_.heap.define_sym(*holder, *symbol, std::move(prop));
  } else {
    (void)in_.heap.define(*holder, p.key, std::move(prop));
  }
}

// Sweeps up, in table order, the rows that no earlier step placed. It marks nothing, which is
// enough because each row is visited once and no later step installs rows.
void Bootstrap::members() {
  for (const Entry& e : rows_) {
    if (e.fn && !made(e)) install(e.shape->path, e);
  }
}

// `only` limits the work to one object path, and `on` supplies that object when its path cannot be
// resolved yet. ctor() uses both for a prototype under construction; the call without arguments in
// run() goes through the whole list again.
void Bootstrap::links(std::string_view only, std::optional<ObjId> on) {
  // Keys that hold the same function object as another key of their object.
  struct Link {
    std::string_view object;
    std::string_view key;  ///< a symbol's short name when `symbol`
    bool symbol;
    std::string_view source;
  };
  static constexpr Link kLinks[] = {
      {"String.prototype", "trimLeft", false, "trimStart"},
      {"String.prototype", "trimRight", false, "trimEnd"},
      {"%TypedArray%.prototype", "iterator", true, "values"},
      {"DisposableStack.prototype", "dispose", true, "dispose"},
      {"AsyncDisposableStack.prototype", "asyncDispose", true, "disposeAsync"},
  };
  for (const Link& l : kLinks) {
    if (!only.empty() && l.object != only) continue;
    auto holder = on ? on : realm::resolve_object(in_, l.object);
    if (!holder) continue;
    // Copies the function value, so `trimLeft` and `trimStart` are the same function and both
    // report the name "trimStart". A missing source leaves the alias out.
    auto value = in_.heap.get_own(*holder, l.source);
    if (!value) continue;
    Property prop = Property::data_attrs(*value, W | C);
    if (l.symbol) {
      if (auto s = realm::well_known_by_name(l.key)) in_.heap.define_sym(*holder, *s, prop);
    } else {
      (void)in_.heap.define(*holder, l.key, prop);
    }
  }
}

// Runs last, since it reads the finished set of global bindings. It places the constant globals,
// marks the functions that `new` accepts and mirrors the bindings onto the global object.
void Bootstrap::finish() {
  ObjId g = in_.global_object;
  data(g, "globalThis", JsValue::object(g), W | C);
  // With no attributes set, scripts can neither reassign nor delete these three names on the
  // global object.
  data(g, "undefined", JsValue(), 0);
  data(g, "NaN", JsValue::number(std::numeric_limits<double>::quiet_NaN()), 0);
  data(g, "Infinity", JsValue::number(std::numeric_limits<double>::infinity()), 0);
  bind("globalThis", JsValue::object(g));
  in_.envs.set_this(in_.global_env, JsValue::object(g));
  static constexpr std::string_view kCtorNames[] = {"Object",
                                                    "Function",
                                                    "Boolean",
                                                    "Number",
                                                    "String",
                                                    "Array",
                                                    "BigInt",
                                                    "Symbol",
                                                    "Error",
                                                    "TypeError",
                                                    "RangeError",
                                                    "ReferenceError",
                                                    "SyntaxError",
                                                    "URIError",
                                                    "EvalError",
                                                    "AggregateError",
                                                    "SuppressedError",
                                                    "Map",
                                                    "Set",
                                                    "WeakMap",
                                                    "WeakSet",
                                                    "Promise",
                                                    "RegExp",
                                                    "Date",
                                                    "Proxy",
                                                    "DisposableStack",
                                                    "AsyncDisposableStack",
                                                    "ArrayBuffer",
                                                    "DataView",
                                                    "Int8Array",
                                                    "Uint8Array",
                                                    "Uint8ClampedArray",
                                                    "Int16Array",
                                                    "Uint16Array",
                                                    "Int32Array",
                                                    "Uint32Array",
                                                    "Float16Array",
                                                    "Float32Array",
                                                    "Float64Array",
                                                    "BigInt64Array",
                                                    "BigUint64Array"};
  // Looks each constructor up by its global binding. A name that is unbound, or bound to something
  // other than a native function, is passed over, so an absent built-in needs no change to the
  // list.
  for (std::string_view name : kCtorNames) {
    auto v = in_.envs.get(in_.global_env, name);
    if (v && v->is_function() && in_.functions[v->as_function()].kind == FuncKind::Native) {
      in_.functions[v->as_function()].is_ctor = true;
    }
  }
  // Iterator is constructible so that subclasses construct; the native itself refuses
  // direct calls and direct construction.
  if (auto it = in_.intrinsics.get(Intrinsic::Iterator)) in_.functions[*it].is_ctor = true;
  // These constructors have no global binding of their own, so they are found through their
  // intrinsic slots; an empty slot is skipped.
  for (Intrinsic slot :
       {Intrinsic::TypedArray, Intrinsic::TemporalPlainDate, Intrinsic::TemporalPlainTime,
        Intrinsic::TemporalPlainDateTime, Intrinsic::TemporalDuration,
        Intrinsic::TemporalPlainYearMonth, Intrinsic::TemporalPlainMonthDay,
        Intrinsic::TemporalInstant, Intrinsic::TemporalZonedDateTime}) {
    if (auto f = in_.intrinsics.get(slot)) in_.functions[*f].is_ctor = true;
  }
  // Every global binding the global object lacks becomes its property, in binding order.
  for (const std::string& name : in_.envs.binding_names_in_order(in_.global_env)) {
    // `globalThis` is both bound and defined above, so this keeps the earlier property as it is.
    if (in_.heap.has_own(g, name)) continue;
    auto v = in_.envs.get(in_.global_env, name);
    if (v) data(g, name, *v, W | C);
  }
}

void Bootstrap::run() {
  // The root of the prototype chains has no parent. It comes first because the global object,
  // Function.prototype and object_proto() all need it.
  ObjId op = in_.heap.alloc(kNoProto);
  in_.intrinsics.set(Intrinsic::ObjectPrototype, op);
  in_.global_object = in_.heap.alloc(op);
  ObjId fp = proto(Intrinsic::FunctionPrototype, op);
  // The holder is passed directly, since "Function" is not bound yet. The methods come first, then
  // "caller" and "arguments" from %ThrowTypeError%, and "constructor" follows when ctor() reaches
  // Function.
  members_of(fp, "Function.prototype");
  if (auto it = natives_.find("%ThrowTypeError%"); it != natives_.end() && it->second.fn) {
    mark_made(it->second);
    install(it->first, it->second);
  }
  members_of(op, "Object.prototype");
  prototypes();
  symbols();

  // Namespaces and constructors, bound in the realm's global order.
  ObjId math = in_.heap.alloc(op);
  static constexpr std::pair<std::string_view, double> kMath[] = {
      {"PI", 3.141592653589793},     {"E", 2.718281828459045},       {"LN2", 0.6931471805599453},
      {"LN10", 2.302585092994046},   {"LOG2E", 1.4426950408889634},  {"LOG10E", 0.4342944819032518},
      {"SQRT2", 1.4142135623730951}, {"SQRT1_2", 0.7071067811865476}};
  for (const auto& [k, v] : kMath) data(math, k, JsValue::number(v), 0);
  bind("Math", JsValue::object(math));
  constructors();
  auto bind_ctor = [&](std::string_view name) {
    auto it = ctors_.find(name);
    if (it != ctors_.end()) bind(name, JsValue::function(it->second));
  };
  // Completes Object by hand so that its statics precede "prototype". The methods of
  // Object.prototype are already in place, so "constructor" comes after them.
  if (auto o = ctors_.find("Object"); o != ctors_.end()) {
    ObjId props = in_.func_props(o->second);
    members_of(props, "Object");
    data(props, "prototype", JsValue::object(op), C);
    data(op, "constructor", JsValue::function(o->second), W | C);
  }
  bind_ctor("Object");
  // Bound empty to claim its place in the global order; members() fills it later. `console` and
  // `JSON` are handled the same way.
  bind("Reflect", JsValue::object(in_.heap.alloc(op)));
  bind_ctor("Proxy");
  if (auto s = ctors_.find("Symbol"); s != ctors_.end()) {
    ObjId props = in_.func_props(s->second);
    for (std::string_view k : kSymbolConstantOrder) {
      // The lookup is dereferenced unchecked, so each name in kSymbolConstantOrder must be one
      // that well_known_by_name() knows.
      data(props, k, JsValue::symbol(*realm::well_known_by_name(k)), 0);
    }
    members_of(props, "Symbol");
    ObjId sp = *in_.intrinsics.get(Intrinsic::SymbolPrototype);
    data(props, "prototype", JsValue::object(sp), 0);
    members_of(sp, "Symbol.prototype");
    data(sp, "constructor", JsValue::function(s->second), W | C);
  }
  bind_ctor("Symbol");
  bind("console", JsValue::object(in_.heap.alloc(kNoProto)));
  // Going through native() marks the row as made, which keeps members() from creating a second
  // function for it.
  if (auto q = native("queueMicrotask")) bind("queueMicrotask", JsValue::function(*q));
  bind("JSON", JsValue::object(in_.heap.alloc(op)));
  for (std::string_view n :
       {"Error", "TypeError", "RangeError", "ReferenceError", "SyntaxError", "URIError",
        "EvalError", "AggregateError", "SuppressedError", "eval", "Function", "Number", "BigInt"}) {
    bind_ctor(n);
  }
  if (auto n = ctors_.find("Number"); n != ctors_.end()) {
    ObjId props = in_.func_props(n->second);
    // MIN_VALUE in JavaScript is the smallest positive number, about 5e-324, hence denorm_min()
    // and not min(), which gives the smallest normal one.
    static constexpr std::pair<std::string_view, double> kNumber[] = {
        {"MAX_SAFE_INTEGER", 9007199254740991.0},
        {"MIN_SAFE_INTEGER", -9007199254740991.0},
        {"MAX_VALUE", std::numeric_limits<double>::max()},
        {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {"EPSILON", std::numeric_limits<double>::epsilon()},
        {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
        {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {"NaN", std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& [k, v] : kNumber) data(props, k, JsValue::number(v), 0);
  }
  for (std::string_view n : {"parseInt", "parseFloat", "isNaN", "isFinite", "encodeURI",
                             "encodeURIComponent", "decodeURI", "decodeURIComponent"}) {
    if (auto f = native(n)) bind(n, JsValue::function(*f));
  }
  for (std::string_view n :
       {"Array", "String", "Boolean", "Iterator", "Set", "Map", "WeakMap", "WeakSet", "Date"}) {
    bind_ctor(n);
  }
  function_kinds();
  // Called at this point because it binds "Temporal", which thereby lands between `Date` and
  // `ArrayBuffer` in the global order.
  temporal();
  bind_ctor("ArrayBuffer");
  for (std::string_view n :
       {"Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array",
        "Uint32Array", "Float16Array", "Float32Array", "Float64Array", "BigInt64Array",
        "BigUint64Array", "DataView", "Promise", "RegExp", "DisposableStack",
        "AsyncDisposableStack"}) {
    bind_ctor(n);
  }
  // By now the constructors and namespaces are bound, so install() can resolve the remaining
  // object paths. links() has to follow, because an alias can copy just a function that is already
  // there.
  members();
  links();
  // These tags wait until members() is done, so that they are defined after the symbol-keyed
  // members of the same prototypes.
  for (auto [slot, text] : {std::pair{Intrinsic::MapPrototype, "Map"},
                            {Intrinsic::SetPrototype, "Set"},
                            {Intrinsic::WeakMapPrototype, "WeakMap"},
                            {Intrinsic::WeakSetPrototype, "WeakSet"},
                            {Intrinsic::PromisePrototype, "Promise"},
                            {Intrinsic::SymbolPrototype, "Symbol"},
                            {Intrinsic::GeneratorPrototype, "Generator"},
                            {Intrinsic::AsyncGeneratorPrototype, "AsyncGenerator"}}) {
    tag(*in_.intrinsics.get(slot), text);
  }
  tag(math, "Math");
  if (auto json = in_.envs.get(in_.global_env, "JSON"); json && json->is_object())
    tag(json->as_object(), "JSON");
  finish();
}

}  // namespace

// The interpreter's global_env must exist already: run() creates the global object but merely adds
// to that environment. The bookkeeping in Bootstrap ends with this statement, while what it built
// stays in the interpreter.
void Interpreter::init_builtins() { Bootstrap(*this).run(); }

}  // namespace fenk_js_engine::interpreter
