// Element access by index with the direct paths over plain dense Arrays, ArrayCreate,
// ArraySpeciesCreate, IsConcatSpreadable and SortCompare with the two sorts.
//
// A direct path runs only where the generic property operation would take exactly the
// same course: a present element of an open Array is an own writable data property, and
// appending past the end of an extensible Array whose prototype chain holds no index key
// reaches no setter. Each direct path counts the one step the operation counts.

#include "builtins/array/array_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "builtins/array/array_natives.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter::array {

IndexKey::IndexKey(uint64_t k) {
  start_ = sizeof(buf_);
  do {
    buf_[--start_] = static_cast<char>('0' + k % 10);
    k /= 10;
  } while (k != 0);
}

uint64_t to_length(double d) {
  if (!(d > 0)) return 0;
  if (d >= kMaxSafeLength) return static_cast<uint64_t>(kMaxSafeLength);
  return static_cast<uint64_t>(std::floor(d));
}

JsResult<uint64_t> length_of(Interpreter& in, const JsValue& o) {
  if (plain_array(in, o)) {
    TRY(in.tick());
    return in.heap.array_len(o.as_object());
  }
  JsValue v = TRY(in.get_property(o, "length"));
  if (v.is_number()) return to_length(v.as_number());
  return to_length(TRY(in.coerce_to_number(v)));
}

uint64_t clamp_relative(double rel, uint64_t len) {
  auto flen = static_cast<double>(len);
  if (rel < 0) {
    double r = flen + rel;
    return r > 0 ? static_cast<uint64_t>(r) : 0;
  }
  return rel < flen ? static_cast<uint64_t>(rel) : len;
}

JsResult<uint64_t> relative_index(Interpreter& in, const JsValue& v, uint64_t len) {
  double rel = TRY(in.coerce_to_integer_or_infinity(&v));
  return clamp_relative(rel, len);
}

namespace {

// Whether no object on `id`'s prototype chain can answer an index key: no slot (proxies,
// wrappers, typed arrays), no elements and no index-like property key.
bool chain_without_indices(Interpreter& in, ObjId id) {
  ObjId p = in.heap.obj(id).proto;
  for (int links = 0; p != object::kNoProto; ++links) {
    if (links == 8) return false;
    const object::JsObject& r = in.heap.obj(p);
    if (r.has_internal()) return false;
    // An object with elements (Array.prototype is an empty Array) may not hold any.
    if (r.side() != nullptr && (!r.side()->elements.empty() || r.side()->has_overrides())) {
      return false;
    }
    if (r.props != nullptr && r.props->has_index_keys()) return false;
    p = r.proto;
  }
  return true;
}

}  // namespace

JsResult<JsValue> get_index(Interpreter& in, const JsValue& o, uint64_t k) {
  if (plain_array(in, o)) {
    const auto& els = in.heap.obj(o.as_object()).side()->elements;
    if (k < els.size() && !els[k].is_empty()) {
      TRY(in.tick());
      return in.heap.obj(o.as_object()).side()->elements[k];
    }
  }
  // A hole or an array-like: the key's text is made and looked up along the chain, which
  // costs a step more than the read itself counts.
  TRY(in.charge(1));
  IndexKey key(k);
  return in.get_property(o, key);
}

JsResult<bool> has_index(Interpreter& in, const JsValue& o, uint64_t k) {
  if (plain_array(in, o)) {
    const auto& els = in.heap.obj(o.as_object()).side()->elements;
    if (k < els.size() && !els[k].is_empty()) {
      TRY(in.tick());
      return true;
    }
  }
  TRY(in.charge(1));
  IndexKey key(k);
  return in.has_property(o, key);
}

JsResult<bool> set_index_direct(Interpreter& in, const JsValue& o, uint64_t k, JsValue& v) {
  if (plain_array(in, o)) {
    ObjId id = o.as_object();
    object::JsObject& rec = in.heap.obj(id);
    if (rec.elements_state == 0) {
      auto& els = rec.side()->elements;
      if (k < els.size() && !els[k].is_empty()) {
        TRY(in.tick());
        in.heap.obj(id).side()->elements[k] = std::move(v);
        return true;
      }
      if (k == els.size() && k < object::kMaxArrayLength && rec.non_extensible == 0 &&
          rec.length_read_only == 0 && chain_without_indices(in, id)) {
        TRY(in.tick());
        auto& grown = in.heap.obj(id).side()->elements;
        object::reserve_elements(grown, grown.size() + 1);
        grown.push_back(std::move(v));
        return true;
      }
    }
  }
  return false;
}

JsResult<std::optional<uint64_t>> push_direct(Interpreter& in, const JsValue& o,
                                              std::span<const JsValue> items) {
  if (!plain_array(in, o)) return std::nullopt;
  ObjId id = o.as_object();
  const object::JsObject& rec = in.heap.obj(id);
  uint64_t len = rec.side()->elements.size();
  if (rec.elements_state != 0 || rec.non_extensible != 0 || rec.length_read_only != 0 ||
      len + items.size() > object::kMaxArrayLength || !chain_without_indices(in, id)) {
    return std::nullopt;
  }
  // The generic path ticks for reading the length and for each element, appends each one
  // where set_index_direct would, then ticks for writing the length (which changes
  // nothing more); no script runs in between.
  for (size_t i = 0; i <= items.size(); ++i) TRY(in.tick());
  auto& els = in.heap.obj(id).side()->elements;
  object::reserve_elements(els, els.size() + items.size());
  for (const JsValue& item : items) els.push_back(item);
  TRY(in.tick());
  return len + items.size();
}

namespace {

/// The arrays whose elements shift_direct and unshift_direct move as a block.
bool queue_array(Interpreter& in, const JsValue& o) {
  if (!in.native_fast_paths || !plain_array(in, o)) return false;
  const object::JsObject& rec = in.heap.obj(o.as_object());
  return rec.elements_state == 0 && rec.non_extensible == 0 && rec.length_read_only == 0 &&
         !rec.side()->has_overrides() && chain_without_indices(in, o.as_object());
}

}  // namespace

JsResult<std::optional<JsValue>> shift_direct(Interpreter& in, const JsValue& o) {
  if (!queue_array(in, o) || in.heap.array_len(o.as_object()) == 0) return std::nullopt;
  // The generic path over one element: the length, the first element, its delete and the
  // length again; no script runs in between.
  for (int i = 0; i < 4; ++i) TRY(in.tick());
  auto& els = in.heap.obj(o.as_object()).side()->elements;
  JsValue first = els[0].is_empty() ? JsValue() : std::move(els[0]);
  els.pop_front();
  return first;
}

JsResult<std::optional<uint64_t>> unshift_direct(Interpreter& in, const JsValue& o,
                                                 std::span<const JsValue> items) {
  if (items.empty() || !queue_array(in, o)) return std::nullopt;
  uint64_t len = in.heap.array_len(o.as_object());
  if (len + items.size() > object::kMaxArrayLength) return std::nullopt;
  // The generic path over no element: the length, each item's write and the length again.
  for (size_t i = 0; i < items.size() + 2; ++i) TRY(in.tick());
  in.heap.obj(o.as_object()).side()->elements.insert_front(items.data(), items.size());
  return len + items.size();
}

JsResult<void> set_index(Interpreter& in, const JsValue& o, uint64_t k, JsValue v) {
  if (TRY(set_index_direct(in, o, k, v))) return {};
  // Off the element fast path the index is written out, interned and looked up along the
  // chain before the set: a few steps' work.
  TRY(in.charge(4));
  IndexKey key(k);
  return in.set_property_or_throw(o, key, std::move(v));
}

JsResult<void> delete_index(Interpreter& in, const JsValue& o, uint64_t k) {
  if (plain_array(in, o)) {
    object::JsObject& rec = in.heap.obj(o.as_object());
    auto& els = rec.side()->elements;
    if (rec.elements_state == 0 && k < els.size() && !els[k].is_empty()) {
      TRY(in.tick());
      in.heap.obj(o.as_object()).side()->elements[k] = JsValue::empty();
      return {};
    }
  }
  IndexKey key(k);
  return in.delete_property_or_throw(o, key);
}

JsResult<void> create_index(Interpreter& in, const JsValue& a, uint64_t k, JsValue v) {
  if (plain_array(in, a)) {
    object::JsObject& rec = in.heap.obj(a.as_object());
    auto& els = rec.side()->elements;
    if (rec.elements_state == 0 && rec.non_extensible == 0 && k < object::kMaxArrayLength) {
      // A hole with no override behind it is filled as a new open element would be;
      // arrays made by length (species results, `new Array(n)`) start as holes.
      if (k < els.size() && (!els[k].is_empty() || !rec.side()->has_overrides())) {
        els[k] = std::move(v);
        return {};
      }
      if (k >= els.size() && rec.length_read_only == 0) {
        // The holes made on the way are charged as a resize of dense storage.
        if (k > els.size()) TRY(in.charge(k - els.size()));
        object::reserve_elements(els, k + 1);
        els.resize(k + 1, JsValue::empty());
        els[k] = std::move(v);
        return {};
      }
    }
  }
  IndexKey key(k);
  bool ok = TRY(in.create_data_property(a, key, std::move(v)));
  if (!ok) {
    return std::unexpected(
        JsError::type_error("Cannot create property '" + std::string(key.view()) + "'"));
  }
  return {};
}

JsResult<void> set_length(Interpreter& in, const JsValue& o, uint64_t n) {
  if (plain_array(in, o)) {
    ObjId id = o.as_object();
    object::JsObject& rec = in.heap.obj(id);
    if (rec.length_read_only == 0) {
      TRY(in.tick());
      if (rec.elements_state != 0) return {};
      if (n > object::kMaxArrayLength)
        return std::unexpected(heap_error(HeapError::InvalidArrayLength));
      if (rec.non_extensible != 0 && n > in.heap.array_len(id)) return {};
      auto r = in.heap.array_resize_length(id, static_cast<uint32_t>(n));
      if (!r) return std::unexpected(heap_error(r.error()));
      return {};
    }
  }
  return in.set_property_or_throw(o, "length", JsValue::number(static_cast<double>(n)));
}

JsResult<JsValue> array_create(Interpreter& in, uint64_t len) {
  if (len > object::kMaxArrayLength)
    return std::unexpected(heap_error(HeapError::InvalidArrayLength));
  ObjId proto = in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto);
  auto id = in.heap.alloc_array_with_length(proto, JsValue::number(static_cast<double>(len)));
  if (!id) return std::unexpected(heap_error(id.error()));
  TRY(in.check_allocation());
  return JsValue::object(*id);
}

JsValue array_from_values(Interpreter& in, ValueVec values) {
  ObjId proto = in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto);
  ObjId id = in.heap.alloc_array_holes(proto, {});
  auto& els = in.heap.obj(id).side()->elements;
  if (values.get_allocator().resource() == els.get_allocator().resource()) {
    els = std::move(values);
  } else {
    els.assign(values.begin(), values.end());
  }
  return JsValue::object(id);
}

namespace {

// Whether ArraySpeciesCreate of `source` comes to constructing %Array% itself with the
// length: `source` is a plain Array without own properties whose prototype is
// %Array.prototype%, which holds %Array% as its "constructor" data property; %Array%'s
// @@species is an accessor whose getter is the built-in that gives back its receiver; no
// proxy or typed array is on any prototype chain; and the getter's call would stay within
// the depth limits.
bool species_is_array(Interpreter& in, const JsValue& source) {
  if (!in.native_fast_paths || !plain_array(in, source) || in.heap.exotic_protos()) return false;
  std::optional<uint32_t> array_proto = in.intrinsics.get(Intrinsic::ArrayPrototype);
  std::optional<uint32_t> array_ctor = in.intrinsics.get(Intrinsic::Array);
  if (!array_proto || !array_ctor) return false;
  const object::JsObject& o = in.heap.obj(source.as_object());
  if (o.props != nullptr || o.proto != *array_proto) return false;
  std::optional<uint32_t> constructor = in.heap.interner().find("constructor");
  if (!constructor) return false;
  const object::PropSlot* c = in.heap.own_slot_atom(*array_proto, *constructor);
  if (c == nullptr || (c->attrs() & object::kAccessor) != 0 || !c->value.is_function() ||
      c->value.as_function() != *array_ctor)
    return false;
  object::PropLookup species =
      in.heap.lookup_sym(in.func_props(*array_ctor), sym(WellKnown::Species));
  if (species.kind != object::PropLookup::Kind::Accessor || !species.getter.is_function())
    return false;
  const FuncRecord& getter = in.functions[species.getter.as_function()];
  if (getter.kind != FuncKind::Native || getter.native != &native_array_species) return false;
  return in.call_depth + 1 <= 512 && native_stack_ok();
}

}  // namespace

JsResult<JsValue> array_species_create(Interpreter& in, const JsValue& source, uint64_t len) {
  if (species_is_array(in, source)) {
    // The general path's steps: the read of "constructor", then the read of %Array%'s
    // "prototype" when it constructs; the getter and the checks count none.
    TRY(in.tick());
    TRY(in.tick());
    return array_create(in, len);
  }
  bool source_is_array = TRY(in.is_array(source));
  if (!source_is_array) return array_create(in, len);
  JsValue c = TRY(in.get_property(source, "constructor"));
  if (c.is_object_like()) {
    c = TRY(in.get_property_sym(c, sym(WellKnown::Species)));
    if (c.is_null()) c = JsValue();
  }
  if (c.is_undefined()) return array_create(in, len);
  if (!in.is_constructor(c)) {
    return std::unexpected(JsError::type_error("Array species is not a constructor"));
  }
  JsValue n = JsValue::number(static_cast<double>(len));
  return in.construct_with_target(c.as_function(), std::span<const JsValue>(&n, 1),
                                  c.as_function());
}

JsResult<bool> is_concat_spreadable(Interpreter& in, const JsValue& v) {
  if (!v.is_object_like()) return false;
  JsValue s = TRY(in.get_property_sym(v, sym(WellKnown::IsConcatSpreadable)));
  if (!s.is_undefined()) return s.to_boolean();
  return in.is_array(v);
}

JsResult<uint32_t> require_callback(const JsValue& v, std::string_view name) {
  if (!v.is_function()) {
    return std::unexpected(
        JsError::type_error(std::string(name) + " requires a callback function"));
  }
  return v.as_function();
}

JsResult<int> sort_compare(Interpreter& in, const JsValue& comparator, const JsValue& x,
                           const JsValue& y) {
  TRY(in.charge(1));
  if (x.is_undefined()) return y.is_undefined() ? 0 : 1;
  if (y.is_undefined()) return -1;
  if (comparator.is_function()) {
    JsValue argv[2] = {x, y};
    JsValue r = TRY(in.call_function(comparator.as_function(), JsValue(), argv));
    double d = r.is_number() ? r.as_number() : TRY(in.coerce_to_number(r));
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  JsValue xs = TRY(in.coerce_to_string(x));
  JsValue ys = TRY(in.coerce_to_string(y));
  return value::compare_text(xs.as_string(), ys.as_string());
}

namespace {

// A stable bottom-up merge sort of `order` (indices into `keys`) by the keys' UTF-8 bytes;
// each merge charges one step per element it merges, which bounds its comparisons.
JsResult<void> merge_sort(Interpreter& in, const std::pmr::vector<JsValue>& keys,
                          std::pmr::vector<uint32_t>& order) {
  size_t n = order.size();
  std::pmr::vector<uint32_t> buf(n, &in.meter);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n);
      size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, out = lo;
      if (mid < hi) TRY(in.charge(hi - lo));
      while (i < mid && j < hi) {
        // The right run wins only when strictly smaller, which keeps equal keys in order.
        if (value::compare_text(keys[order[j]].as_string(), keys[order[i]].as_string()) < 0) {
          buf[out++] = order[j++];
        } else {
          buf[out++] = order[i++];
        }
      }
      while (i < mid) buf[out++] = order[i++];
      while (j < hi) buf[out++] = order[j++];
    }
    order.swap(buf);
  }
  return {};
}

}  // namespace

JsResult<void> sort_values(Interpreter& in, const JsValue& comparator, ValueVec& values) {
  bool pure = !comparator.is_function();
  for (const JsValue& v : values) {
    if (!pure) break;
    pure = !v.is_object_like() && !v.is_symbol();
  }
  if (pure) {
    // Undefined values go last in their order; the rest sort by their strings, computed
    // once each (primitives convert without running script code).
    std::pmr::vector<JsValue> keys(&in.meter);
    std::pmr::vector<uint32_t> order(&in.meter);
    keys.reserve(values.size());
    order.reserve(values.size());
    size_t undefined_count = 0;
    uint64_t text_bytes = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].is_undefined()) {
        ++undefined_count;
        keys.emplace_back();
        continue;
      }
      keys.push_back(values[i].is_string() ? values[i] : TRY(in.coerce_to_string(values[i])));
      text_bytes += keys.back().as_string().size();
      order.push_back(static_cast<uint32_t>(i));
    }
    TRY(in.charge_text(text_bytes));
    TRY(merge_sort(in, keys, order));
    ValueVec sorted(&in.meter);
    sorted.reserve(values.size());
    for (uint32_t i : order) sorted.push_back(std::move(values[i]));
    sorted.resize(sorted.size() + undefined_count);
    values.swap(sorted);
    TRY(in.check_allocation());
    return {};
  }
  // The vector is the caller's snapshot: a comparator that throws leaves nothing to keep.
  return stable_sort(values, [&](const JsValue& x, const JsValue& y) -> JsResult<bool> {
    return TRY(sort_compare(in, comparator, x, y)) > 0;
  });
}

JsResult<void> append_checked(std::pmr::string& out, std::string_view piece) {
  TRY(Interpreter::check_string_size(static_cast<uint64_t>(out.size()) + piece.size()));
  out.append(piece);
  return {};
}

JsResult<void> charge_joined(Interpreter& in, const std::pmr::string& out, uint64_t& charged,
                             bool all) {
  if (!all && out.size() - charged < kJoinChargeBytes) return {};
  TRY(in.charge_text(out.size() - charged));
  charged = out.size();
  return {};
}

}  // namespace fenk_js_engine::interpreter::array
