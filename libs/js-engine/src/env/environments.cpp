/*
 * Stores the scope records of running scripts as a chain: a record has an id, a parent and an
 * array of values. The names belong to a ScopeShape that records of the same scope share, so a
 * name is resolved to a slot in the shape and the slot then indexes the record's own array. State
 * bits on each value say whether the slot is declared, initialized and mutable. A shape can gain
 * names after a record was made, so a slot is checked against the record's capacity before use.
 * Records are dropped from the newest down, while arena memory is not freed piece by piece.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fenk_js_engine/env.h"
#include "value/js_string.h"

namespace fenk_js_engine::env {

namespace {

// The least the arena asks for at a time; a larger request gets a block of its own size plus room
// for alignment.
constexpr size_t kArenaChunk = 64 * 1024;

// A name in the shared shape may be undeclared in this record, so the slot's own bit decides.
bool is_declared(const JsValue& b) { return (b.aux() & kDeclared) != 0; }

}  // namespace

// Returns the slot of the name, or -1. Up to eight names are scanned in order; from the ninth on,
// add_name keeps a hash index, probed linearly. Index entries hold slot + 1, so that 0 can mark a
// free place. The probe ends because the index is at most half full.
int64_t ScopeShape::find(std::string_view name, uint32_t hash) const {
  if (index.empty()) {
    for (size_t i = 0; i < names.size(); ++i) {
      const Name& n = names[i];
      if (n.hash == hash && n.view() == name) return static_cast<int64_t>(i);
    }
    return -1;
  }
  auto mask = static_cast<uint32_t>(index.size() - 1);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t e = index[i];
    if (e == 0) return -1;
    const Name& n = names[e - 1];
    if (n.hash == hash && n.view() == name) return e - 1;
  }
}

// Makes the outermost record. It has has_this set, so a search for `this` that climbs the whole
// chain ends here with a holder.
Environments::Environments(memory::MemoryMeter& meter, uint64_t seed)
    : meter_(&meter), seed_(seed), chunks_(&meter), shapes_(&meter) {
  EnvId g = append(kNoEnv, shape_for(nullptr), false, false);
  EnvExtras* x = extras(rec(g));
  x->has_this = true;
}

Environments::~Environments() = default;  // the meter releases the arena wholesale

void Environments::bad_id(EnvId id) {
  std::fprintf(stderr, "fenk_js_engine: environment id %u names no record\n", id);
  std::abort();
}

uint32_t Environments::hash(std::string_view name) const { return value::hash_text(name, seed_); }

// Hands out memory by moving a pointer forward; align must be a power of two. With the pointer at
// 0x1003 and align 8, (0x1003 + 7) & ~7 gives 0x1008. When the request does not fit, a new block
// is started and the rest of the old one stays unused.
void* Environments::arena(size_t bytes, size_t align) {
  auto p = reinterpret_cast<uintptr_t>(arena_);
  uintptr_t aligned = (p + align - 1) & ~(uintptr_t{align} - 1);
  if (arena_ == nullptr || aligned + bytes > reinterpret_cast<uintptr_t>(arena_end_)) {
    size_t size = std::max(kArenaChunk, bytes + align);
    arena_ = static_cast<char*>(meter_->allocate_lasting(size));
    arena_end_ = arena_ + size;
    p = reinterpret_cast<uintptr_t>(arena_);
    aligned = (p + align - 1) & ~(uintptr_t{align} - 1);
  }
  arena_ = reinterpret_cast<char*>(aligned + bytes);
  return reinterpret_cast<void*>(aligned);
}

// The scope pointer serves only as a key and is not read through. A null scope gets a new shape on
// each call, shared with no other scope.
ScopeShape* Environments::shape_for(const void* scope) {
  if (scope != nullptr) {
    auto it = shapes_.find(scope);
    if (it != shapes_.end()) return it->second;
  }
  auto* shape = new (arena(sizeof(ScopeShape), alignof(ScopeShape))) ScopeShape(meter_);
  if (scope != nullptr) shapes_.emplace(scope, shape);
  return shape;
}

// Room in the list is reserved first, so that push_back cannot fail once the chunk is allocated.
// Existing chunks stay where they are, which keeps references to their records valid as more are
// added.
void Environments::add_chunk() {
  chunks_.reserve(chunks_.size() + 1);
  void* mem = meter_->allocate_lasting(sizeof(Environment) << kChunkShift);
  chunks_.push_back(static_cast<Environment*>(mem));
}

// The record gets one undefined value for each name its shape knows now; names learnt later lie
// beyond its capacity until reserve_slot enlarges it.
EnvId Environments::append(EnvId parent, ScopeShape* shape, bool strict, bool in_with) {
  ensure_chunk();
  EnvId id = size_;
  auto n = static_cast<uint32_t>(shape->names.size());
  JsValue* b = take_bindings(n);
  for (uint32_t i = 0; i < n; ++i) new (&b[i]) JsValue();
  // The id's high bits pick the chunk and its low bits the place in it. An id is used again after
  // release_records lowers size_, whereas the serial number goes on rising.
  chunks_[id >> kChunkShift][id & kChunkMask] =
      Environment{shape, b, n, parent, strict, in_with, ++serial_, nullptr};
  ++size_;
  return id;
}

JsValue* Environments::fresh_bindings(uint64_t n) {
  return static_cast<JsValue*>(arena(n * sizeof(JsValue), alignof(JsValue)));
}

// Made on first need, so that a record without `this`, home object, new.target or `with` object
// carries only a null pointer.
EnvExtras* Environments::extras(Environment& e) {
  if (e.extras == nullptr) {
    void* mem = extras_memory();
    e.extras = new (mem) EnvExtras();
  }
  return e.extras;
}

// Drops records from the top down to the mark, but not below retained_floor_. With size 10, mark 4
// and floor 6, records 9 to 6 go and 0 to 5 stay.
void Environments::release_records(uint32_t mark) {
  uint32_t floor = std::max(mark, retained_floor_);
  while (size_ > floor) {
    --size_;
    free_record(chunks_[size_ >> kChunkShift][size_ & kChunkMask]);
  }
}

EnvId Environments::new_child(EnvId parent, const void* scope) {
  return new_child_shaped(parent, shape_for(scope));
}

EnvId Environments::new_child_shaped(EnvId parent, ScopeShape* shape) {
  const Environment& p = rec(parent);
  return append(parent, shape, p.strict, p.in_with);
}

// An absent this_value leaves has_this false, and lookups of `this` then pass on to the parent. A
// new_target that is present but undefined still counts as present.
EnvId Environments::new_function_env_shaped(EnvId parent, std::optional<JsValue> this_value,
                                            std::optional<ObjId> home_object,
                                            std::optional<JsValue> new_target, ScopeShape* shape) {
  const Environment& p = rec(parent);
  EnvId id = append(parent, shape, p.strict, p.in_with);
  EnvExtras* x = extras(rec(id));
  x->has_this = this_value.has_value();
  if (this_value) x->this_value = std::move(*this_value);
  x->has_home = home_object.has_value();
  // The 0 is only a filler; has_home tells whether the field means anything.
  x->home_object = home_object.value_or(0);
  x->has_new_target = new_target.has_value();
  if (new_target) x->new_target = std::move(*new_target);
  return id;
}

// Takes the state bits of a record as the starting bits of its scope. The answer is settled once:
// after Known or Never, later calls change nothing.
void Environments::learn_start(EnvId env) {
  Environment& e = rec(env);
  ScopeShape& shape = *e.shape;
  if (shape.start_state != ScopeShape::Start::Unknown) return;
  const auto n = static_cast<uint32_t>(shape.names.size());
  if (e.cap < n) {
    shape.start_state = ScopeShape::Start::Never;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Only state bits are kept in `start`, so a record that already holds a value cannot serve as
    // the pattern.
    if (!e.bindings[i].is_undefined()) {
      shape.start_state = ScopeShape::Start::Never;
      return;
    }
  }
  // Sized first: moving a value does not carry its state bits.
  shape.start.resize(n);
  for (uint32_t i = 0; i < n; ++i) shape.start[i].set_aux(e.bindings[i].aux());
  shape.start_state = ScopeShape::Start::Known;
}

// Copies the bindings into a new record beside the source, under the same parent. The extras are
// not copied, so a `this` or `with` object of the source does not come along.
EnvId Environments::copy_record(EnvId env) {
  const Environment src = rec(env);
  EnvId id = append(src.parent, src.shape, src.strict, src.in_with);
  Environment& dst = rec(id);
  // The shape may have gained names since the source was made, so the copy can have more slots;
  // those stay undefined.
  uint32_t n = std::min(src.cap, dst.cap);
  for (uint32_t i = 0; i < n; ++i) {
    dst.bindings[i] = src.bindings[i];
    dst.bindings[i].set_aux(src.bindings[i].aux());
  }
  return id;
}

// The record has an empty shape of its own, so name lookups here pass through it to the parent.
// Its in_with flag is handed down to the records made below it.
EnvId Environments::new_with_object_env(EnvId parent, JsValue object) {
  const Environment& p = rec(parent);
  EnvId id = append(parent, shape_for(nullptr), p.strict, true);
  EnvExtras* x = extras(rec(id));
  x->has_with = true;
  x->with_object = std::move(object);
  return id;
}

// The text is copied into the arena, so the caller's string need not outlive the call. The shape
// is shared, so the new slot number holds for other records of the scope too.
uint32_t Environments::add_name(ScopeShape& shape, std::string_view name, uint32_t h) {
  auto* text = static_cast<char*>(arena(name.size() + 1, 1));
  std::memcpy(text, name.data(), name.size());
  auto slot = static_cast<uint32_t>(shape.names.size());
  shape.names.push_back({text, static_cast<uint32_t>(name.size()), h});
  if (shape.names.size() > 8) {
    if (shape.names.size() * 2 > shape.index.size()) {
      // The smallest power of two, from 16, that is at least twice the names: 9 names need 18 and
      // get 32, and the 17th name moves the index to 64.
      size_t cap = 16;
      while (cap < shape.names.size() * 2) cap *= 2;
      shape.index.assign(cap, 0);
      auto mask = static_cast<uint32_t>(cap - 1);
      for (uint32_t s = 0; s < shape.names.size(); ++s) {
        uint32_t i = shape.names[s].hash & mask;
        while (shape.index[i] != 0) i = (i + 1) & mask;
        shape.index[i] = s + 1;
      }
    } else {
      auto mask = static_cast<uint32_t>(shape.index.size() - 1);
      uint32_t i = h & mask;
      while (shape.index[i] != 0) i = (i + 1) & mask;
      shape.index[i] = slot + 1;
    }
  }
  return slot;
}

// Replaces the binding array when the slot does not fit, so pointers and references into the old
// array must not be used afterwards. With capacity 4, 5 names and slot 4, the new capacity is
// max(5, 5, 8) = 8.
void Environments::reserve_slot(Environment& e, uint32_t slot) {
  if (slot < e.cap) return;
  // Records made after their scope's names are known never grow; a record that is still
  // learning its names (the global record) grows geometrically.
  uint32_t cap = std::max<uint32_t>(static_cast<uint32_t>(e.shape->names.size()),
                                    std::max<uint32_t>(slot + 1, e.cap * 2));
  // Of its size class, as every binding array a released record may hand on.
  JsValue* b = take_bindings(cap);
  for (uint32_t i = 0; i < cap; ++i) {
    if (i < e.cap) {
      new (&b[i]) JsValue(std::move(e.bindings[i]));
      b[i].set_aux(e.bindings[i].aux());
    } else {
      new (&b[i]) JsValue();
    }
  }
  e.bindings = b;
  e.cap = cap;
}

// Declaring a name again overwrites both its value and its state bits. The binding may only be
// referenced after reserve_slot, which can move the array.
void Environments::declare(EnvId env, std::string_view name, bool is_mutable, bool initialized,
                           JsValue value) {
  Environment& e = rec(env);
  uint32_t h = hash(name);
  int64_t found = e.shape->find(name, h);
  uint32_t slot = found >= 0 ? static_cast<uint32_t>(found) : add_name(*e.shape, name, h);
  reserve_slot(e, slot);
  JsValue& b = e.bindings[slot];
  b = std::move(value);
  b.set_aux(static_cast<uint8_t>(kDeclared | (is_mutable ? kMutable : 0) |
                                 (initialized ? kInitialized : 0)));
}

// Acts on this record alone and does nothing when the name is not declared in it.
void Environments::initialize(EnvId env, std::string_view name, JsValue value) {
  Environment& e = rec(env);
  int64_t slot = e.shape->find(name, hash(name));
  if (slot < 0 || static_cast<uint32_t>(slot) >= e.cap) return;
  JsValue& b = e.bindings[slot];
  if (!is_declared(b)) return;
  b = std::move(value);
  // Adds to the bits the slot had before, so a constant stays a constant.
  b.set_aux(static_cast<uint8_t>(b.aux() | kInitialized));
}

// The name keeps its slot in the shared shape, so declaring it again finds the same slot.
void Environments::undeclare(EnvId env, std::string_view name) {
  Environment& e = rec(env);
  int64_t slot = e.shape->find(name, hash(name));
  if (slot < 0 || static_cast<uint32_t>(slot) >= e.cap) return;
  e.bindings[slot] = JsValue();
  e.bindings[slot].set_aux(0);
}

// One hash serves the whole chain, since every shape's names are hashed with the same seed. A slot
// that is out of range or undeclared here does not stop the search; the parent is tried next.
std::optional<Environments::Found> Environments::find(EnvId env, std::string_view name,
                                                      uint32_t h) {
  for (EnvId id = env; id != kNoEnv;) {
    Environment& e = rec(id);
    int64_t slot = e.shape->find(name, h);
    if (slot >= 0 && static_cast<uint32_t>(slot) < e.cap && is_declared(e.bindings[slot])) {
      return Found{id, &e.bindings[slot]};
    }
    id = e.parent;
  }
  return std::nullopt;
}

std::expected<JsValue, BindingError> Environments::get(EnvId env, std::string_view name) const {
  auto f = const_cast<Environments*>(this)->find(env, name);
  if (!f) return std::unexpected(BindingError::NotFound);
  // An uninitialized binding still hides an outer one of the same name: the read fails instead of
  // searching on.
  if ((f->slot->aux() & kInitialized) == 0) return std::unexpected(BindingError::Uninitialized);
  return *f->slot;
}

std::expected<void, BindingError> Environments::set(EnvId env, std::string_view name,
                                                    JsValue value) {
  auto f = find(env, name);
  if (!f) return std::unexpected(BindingError::NotFound);
  uint8_t bits = f->slot->aux();
  // Checked before mutability, so assigning to a constant that has no value yet reports
  // Uninitialized, not AssignToConst.
  if ((bits & kInitialized) == 0) return std::unexpected(BindingError::Uninitialized);
  if ((bits & kMutable) == 0) return std::unexpected(BindingError::AssignToConst);
  *f->slot = std::move(value);
  return {};
}

// Reads by position without comparing names: hops 2 and slot 0 mean the first slot of the parent's
// parent. Unlike find, it does not look further out when the slot is undeclared.
std::expected<JsValue, BindingError> Environments::get_slot(EnvId env, uint32_t hops,
                                                            uint32_t slot) const {
  EnvId id = env;
  for (uint32_t i = 0; i < hops; ++i) {
    id = rec(id).parent;
    if (id == kNoEnv) return std::unexpected(BindingError::NotFound);
  }
  const Environment& e = rec(id);
  if (slot >= e.cap || !is_declared(e.bindings[slot])) {
    return std::unexpected(BindingError::NotFound);
  }
  const JsValue& b = e.bindings[slot];
  if ((b.aux() & kInitialized) == 0) return std::unexpected(BindingError::Uninitialized);
  return b;
}

std::expected<void, BindingError> Environments::set_slot(EnvId env, uint32_t hops, uint32_t slot,
                                                         JsValue value) {
  EnvId id = env;
  for (uint32_t i = 0; i < hops; ++i) {
    id = rec(id).parent;
    if (id == kNoEnv) return std::unexpected(BindingError::NotFound);
  }
  Environment& e = rec(id);
  if (slot >= e.cap || !is_declared(e.bindings[slot])) {
    return std::unexpected(BindingError::NotFound);
  }
  JsValue& b = e.bindings[slot];
  if ((b.aux() & kInitialized) == 0) return std::unexpected(BindingError::Uninitialized);
  if ((b.aux() & kMutable) == 0) return std::unexpected(BindingError::AssignToConst);
  b = std::move(value);
  return {};
}

bool Environments::has_own(EnvId env, std::string_view name) const {
  const Environment& e = rec(env);
  int64_t slot = e.shape->find(name, hash(name));
  return slot >= 0 && static_cast<uint32_t>(slot) < e.cap && is_declared(e.bindings[slot]);
}

// Slot order is the order in which the shared shape learnt the names, which may differ from the
// order of declaration in this record.
std::vector<std::string> Environments::binding_names_in_order(EnvId env) const {
  const Environment& e = rec(env);
  std::vector<std::string> out;
  for (uint32_t s = 0; s < e.cap && s < e.shape->names.size(); ++s) {
    if (is_declared(e.bindings[s])) out.emplace_back(e.shape->names[s].view());
  }
  return out;
}

std::vector<std::string> Environments::binding_names(EnvId env) const {
  std::vector<std::string> out = binding_names_in_order(env);
  std::sort(out.begin(), out.end());
  return out;
}

// Finds the nearest record with its own `this`. Records made by new_child, as for arrow functions,
// have none and are passed over.
const Environment* Environments::holder_of_this(EnvId env) const {
  for (EnvId id = env; id != kNoEnv;) {
    const Environment& e = rec(id);
    if (e.extras != nullptr && e.extras->has_this) return &e;
    id = e.parent;
  }
  return nullptr;
}

std::optional<JsValue> Environments::this_value(EnvId env) const {
  const Environment* e = holder_of_this(env);
  if (e == nullptr) return std::nullopt;
  return e->extras->this_value;
}

// Only the nearest holder of `this` is asked; if it has no new.target, the search does not go on
// to outer ones.
std::optional<JsValue> Environments::new_target_value(EnvId env) const {
  const Environment* e = holder_of_this(env);
  if (e == nullptr || !e->extras->has_new_target) return std::nullopt;
  return e->extras->new_target;
}

// Writes to the holder, which may be an outer record, whereas set_this changes the given record
// itself.
bool Environments::bind_this_value(EnvId env, JsValue value) {
  const Environment* e = holder_of_this(env);
  if (e == nullptr) return false;
  e->extras->this_value = std::move(value);
  return true;
}

// An empty value takes `this` away from the record, so that lookups from it reach the parent's.
void Environments::set_this(EnvId env, std::optional<JsValue> value) {
  EnvExtras* x = extras(rec(env));
  x->has_this = value.has_value();
  x->this_value = value ? std::move(*value) : JsValue();
}

std::optional<JsValue> Environments::with_object(EnvId env) const {
  const Environment& e = rec(env);
  if (e.extras == nullptr || !e.extras->has_with) return std::nullopt;
  return e.extras->with_object;
}

std::optional<ObjId> Environments::home_object(EnvId env) const {
  const Environment& e = rec(env);
  if (e.extras == nullptr || !e.extras->has_home) return std::nullopt;
  return e.extras->home_object;
}

uint32_t Environments::append_private_env(std::optional<uint32_t> outer) {
  privates_.push_back(PrivateEnvRecord{{}, outer});
  return static_cast<uint32_t>(privates_.size() - 1);
}

// private_env must be an index that append_private_env returned.
void Environments::declare_private(uint32_t private_env, std::string_view name, uint32_t id) {
  privates_[private_env].names.emplace_back(std::string(name), id);
}

}  // namespace fenk_js_engine::env
