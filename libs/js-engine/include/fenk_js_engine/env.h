#pragma once
// Environments: every scope record of one run, in an append-only arena addressed by 32-bit
// ids. A record's names live in a ScopeShape built once per scope (the first time the
// scope is entered) and shared by every later record of that scope, so entering a scope
// again allocates only its bindings, sized from the shape. Only the global record, which
// gains names at run time, keeps a shape of its own.

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fenk_js_engine/memory_meter.h"
#include "fenk_js_engine/value.h"

namespace fenk_js_engine::env {

using EnvId = uint32_t;
inline constexpr EnvId kNoEnv = 0xFFFFFFFFu;

enum class BindingError : uint8_t { NotFound, Uninitialized, AssignToConst };

/// Binding state bits, kept in the spare byte of the bound value.
/// kSilentConst marks an immutable binding whose sloppy-mode writes are ignored (the name
/// of a named function expression).
enum BindingBits : uint8_t { kDeclared = 1, kMutable = 2, kInitialized = 4, kSilentConst = 8 };

/// The names of one scope, in slot order, with a hash index.
struct ScopeShape {
  explicit ScopeShape(std::pmr::memory_resource* res) : names(res), index(res), start(res) {}
  struct Name {
    const char* text;
    uint32_t len;
    uint32_t hash;
    std::string_view view() const { return {text, len}; }
  };
  std::pmr::vector<Name> names;
  std::pmr::vector<uint32_t> index;  ///< slot + 1, 0 when empty; power-of-two size
  /// How every record of a block or loop scope starts, once one has been made and declared
  /// name by name: undefined values carrying each slot's state bits. Kept only for scopes
  /// whose declarations give no value before their code runs (no function declarations).
  std::pmr::vector<JsValue> start;
  enum class Start : uint8_t { Unknown, Known, Never };
  Start start_state = Start::Unknown;
  /// The slot of `name`, or -1.
  int64_t find(std::string_view name, uint32_t hash) const;
};

/// The parts of a record that only function activations, the global record, class
/// scopes and `with` records have.
struct EnvExtras {
  JsValue this_value;
  JsValue new_target;
  JsValue with_object;
  ObjId home_object = 0;
  bool has_this = false;
  bool has_new_target = false;
  bool has_with = false;
  bool has_home = false;
};

struct Environment {
  ScopeShape* shape;
  JsValue* bindings;  ///< `cap` slots; a slot is a binding only when declared
  uint32_t cap;
  EnvId parent;
  bool strict;
  bool in_with;
  /// Tells this record apart from the earlier and later records that had or will have its
  /// id (ids of released records are given out again).
  uint32_t serial;
  EnvExtras* extras;
};
static_assert(sizeof(Environment) == 40);

/// One class body's private names with their ids, and the enclosing private environment.
struct PrivateEnvRecord {
  std::vector<std::pair<std::string, uint32_t>> names;
  std::optional<uint32_t> outer;
};

class Environments {
 public:
  /// The arena with its global record (id 0): no bindings, `this` undefined.
  Environments(memory::MemoryMeter& meter, uint64_t seed);
  ~Environments();
  Environments(const Environments&) = delete;
  Environments& operator=(const Environments&) = delete;

  static constexpr EnvId kGlobal = 0;

  /// A declarative child of `parent` (blocks, loop heads, catch clauses, class scopes,
  /// arrow activations). `scope` names the syntax the record is made for; records of the
  /// same scope share their names. A null scope gives the record names of its own.
  EnvId new_child(EnvId parent, const void* scope = nullptr);
  /// A function activation below `parent`.
  EnvId new_function_env(EnvId parent, std::optional<JsValue> this_value,
                         std::optional<ObjId> home_object, std::optional<JsValue> new_target,
                         const void* scope = nullptr) {
    return new_function_env_shaped(parent, std::move(this_value), home_object,
                                   std::move(new_target), shape_for(scope));
  }
  /// The names records of `scope` share (made on first use); null gives fresh names.
  ScopeShape* shape_for(const void* scope);
  /// new_child and new_function_env with the scope's names already found (shape_for).
  EnvId new_child_shaped(EnvId parent, ScopeShape* shape);
  EnvId new_function_env_shaped(EnvId parent, std::optional<JsValue> this_value,
                                std::optional<ObjId> home_object, std::optional<JsValue> new_target,
                                ScopeShape* shape);
  /// A record of `shape` below `parent`, as new_child_shaped makes it with `strict` set,
  /// whose first `n` slots (at most the shape's names) start as `start` holds them:
  /// undefined values carrying each slot's state bits. A planned activation fills its
  /// record in one pass. Unless `this_value` is null the record is a function activation,
  /// as new_function_env_shaped makes it with `this` and new.target both present (a null
  /// `new_target` gives undefined); both values may be moved from. The record's binding
  /// storage is left in `bindings`. Inline: every planned call makes one.
  [[gnu::always_inline]] EnvId new_filled(EnvId parent, ScopeShape* shape, bool strict,
                                          const JsValue* start, uint32_t n, JsValue* this_value,
                                          std::optional<ObjId> home_object, JsValue* new_target,
                                          JsValue*& bindings) {
    const bool in_with = rec(parent).in_with;
    ensure_chunk();
    EnvId id = size_;
    auto cap = static_cast<uint32_t>(shape->names.size());
    JsValue* b = take_bindings(cap);
    n = n < cap ? n : cap;
    // Undefined values own nothing, so their bytes are the whole copy, state bits included.
    for (uint32_t i = 0; i < n; ++i)
      std::memcpy(static_cast<void*>(&b[i]), static_cast<const void*>(&start[i]), sizeof(JsValue));
    for (uint32_t i = n; i < cap; ++i) new (&b[i]) JsValue();
    EnvExtras* x = nullptr;
    if (this_value != nullptr) {
      x = new (extras_memory())
          EnvExtras{std::move(*this_value),
                    new_target != nullptr ? std::move(*new_target) : JsValue(),
                    JsValue(),
                    home_object.value_or(0),
                    true,
                    true,
                    false,
                    home_object.has_value()};
    }
    chunks_[id >> kChunkShift][id & kChunkMask] =
        Environment{shape, b, cap, parent, strict, in_with, ++serial_, x};
    ++size_;
    bindings = b;
    return id;
  }
  /// A record of `shape`'s scope below `parent`, as new_child_shaped makes it, that starts
  /// as the shape's known start (start_state Known).
  EnvId new_started(EnvId parent, ScopeShape* shape) {
    JsValue* bindings;
    return new_filled(parent, shape, rec(parent).strict, shape->start.data(),
                      static_cast<uint32_t>(shape->start.size()), nullptr, std::nullopt, nullptr,
                      bindings);
  }
  /// Records `env`'s bindings as its scope's start, when every one is undefined (state bits
  /// aside); otherwise the scope's records are never started that way.
  void learn_start(EnvId env);
  /// A new record of the same scope, parent and flags as `env`, holding copies of its
  /// bindings (values and states); slots stay the same. Extras are not copied.
  EnvId copy_record(EnvId env);
  /// The record a `for (let …)` loop's next iteration runs in: `env` itself when it is the
  /// newest record and nothing retained it, else copy_record(env). Unretained, no closure
  /// or suspended body can ever see the old record again, so a copy would hold the same
  /// values in a record that differs in nothing observable, and a long loop would grow the
  /// arena by one record per iteration.
  EnvId next_iteration(EnvId env) {
    if (env >= retained_floor_ && env + 1 == size_) return env;
    return copy_record(env);
  }
  /// The record of a `with` statement over `object`.
  EnvId new_with_object_env(EnvId parent, JsValue object);

  /// Declares `name` in `env` itself; an existing name keeps its slot and takes the new
  /// value and flags.
  void declare(EnvId env, std::string_view name, bool is_mutable, bool initialized, JsValue value);
  /// Ends the dead zone of `name` in `env` itself; nothing when `env` lacks the name.
  void initialize(EnvId env, std::string_view name, JsValue value);
  /// Removes `name` from `env` itself: no lookup finds it afterwards; its slot stays for a
  /// later declaration. Nothing when `env` lacks the name.
  void undeclare(EnvId env, std::string_view name);
  std::expected<JsValue, BindingError> get(EnvId env, std::string_view name) const;
  std::expected<void, BindingError> set(EnvId env, std::string_view name, JsValue value);
  std::expected<JsValue, BindingError> get_slot(EnvId env, uint32_t hops, uint32_t slot) const;
  std::expected<void, BindingError> set_slot(EnvId env, uint32_t hops, uint32_t slot,
                                             JsValue value);
  /// The storage of the declared binding `hops` records out from `env` at `slot`, and its
  /// record in `holder`; null when there is none. Inline: every resolved access uses it.
  JsValue* binding_at(EnvId env, uint32_t hops, uint32_t slot, EnvId* holder = nullptr) {
    EnvId id = env;
    for (; hops > 0; --hops) {
      id = rec(id).parent;
      if (id == kNoEnv) return nullptr;
    }
    Environment& e = rec(id);
    if (slot >= e.cap) return nullptr;
    JsValue* b = &e.bindings[slot];
    if ((b->aux() & kDeclared) == 0) return nullptr;
    if (holder != nullptr) *holder = id;
    return b;
  }
  bool has_own(EnvId env, std::string_view name) const;
  /// The names declared in `env` itself, in byte order.
  std::vector<std::string> binding_names(EnvId env) const;
  /// The names declared in `env` itself, in slot (declaration) order.
  std::vector<std::string> binding_names_in_order(EnvId env) const;

  std::optional<JsValue> this_value(EnvId env) const;
  std::optional<JsValue> new_target_value(EnvId env) const;
  bool bind_this_value(EnvId env, JsValue value);
  void set_this(EnvId env, std::optional<JsValue> value);
  std::optional<JsValue> with_object(EnvId env) const;
  std::optional<ObjId> home_object(EnvId env) const;

  /// The nearest binding of `name` from `env` outwards: its record and its storage. The
  /// pointer stays valid until the next declaration.
  struct Found {
    EnvId env;
    JsValue* slot;
  };
  std::optional<Found> find(EnvId env, std::string_view name) {
    return find(env, name, hash(name));
  }
  /// As find, with the name's hash already computed (hash(name)).
  std::optional<Found> find(EnvId env, std::string_view name, uint32_t hash);

  /// Whether the record that had id `env` and serial `serial` has been released.
  bool released(EnvId env, uint32_t serial) const {
    return env >= size_ || rec(env).serial != serial;
  }

  /// Records that outlive the call that made them (closures, suspended generators) must
  /// never be released: `retain(id)` keeps `id` and every older record, `retain_all()`
  /// every record that exists now. Whoever stores an id beyond the current call retains it.
  void retain(EnvId id) {
    if (id != kNoEnv && id >= retained_floor_) retained_floor_ = id + 1;
  }
  void retain_all() { retained_floor_ = size_; }
  /// Releases the records made since `mark` (a size() taken earlier), down to the oldest
  /// record still retained; their ids and binding storage are reused by later records. A
  /// plain call releases its activation this way when it returns, so that loops of calls
  /// do not grow the arena. Nothing made since `mark` costs only the comparison.
  void release_to(uint32_t mark) {
    if (size_ > mark) release_records(mark);
  }
  /// release_to for a plain call, inline: most calls made exactly one record (their
  /// activation), released here.
  [[gnu::always_inline]] void release_call(uint32_t mark) {
    if (size_ != mark + 1 || mark < retained_floor_) [[unlikely]] {
      release_to(mark);
      return;
    }
    size_ = mark;
    free_record(chunks_[mark >> kChunkShift][mark & kChunkMask]);
  }

  uint32_t append_private_env(std::optional<uint32_t> outer);
  void declare_private(uint32_t private_env, std::string_view name, uint32_t id);
  const PrivateEnvRecord& private_env(uint32_t id) const { return privates_[id]; }

  Environment& rec(EnvId id) {
    if (id >= size_) [[unlikely]]
      bad_id(id);
    return chunks_[id >> kChunkShift][id & kChunkMask];
  }
  const Environment& rec(EnvId id) const { return const_cast<Environments*>(this)->rec(id); }
  uint32_t size() const { return size_; }
  bool is_strict(EnvId id) const { return rec(id).strict; }
  void set_strict(EnvId id, bool strict) { rec(id).strict = strict; }
  uint32_t hash(std::string_view name) const;

 private:
  struct FreeNode {
    FreeNode* next;
  };
  /// release_to once some record was made since `mark`.
  void release_records(uint32_t mark);
  /// Ends a released record's bindings and extras and hands their memory to the free lists.
  [[gnu::always_inline]] void free_record(Environment& e) {
    for (uint32_t i = 0; i < e.cap; ++i) e.bindings[i].~JsValue();
    if (e.cap != 0) {
      FreeNode*& list = free_list(e.cap);
      auto* node = reinterpret_cast<FreeNode*>(e.bindings);
      node->next = list;
      list = node;
    }
    if (e.extras != nullptr) {
      e.extras->~EnvExtras();
      auto* node = reinterpret_cast<FreeNode*>(e.extras);
      node->next = free_extras_;
      free_extras_ = node;
    }
  }
  static constexpr uint32_t kChunkShift = 10;
  static constexpr uint32_t kChunkMask = (1u << kChunkShift) - 1;
  [[noreturn]] static void bad_id(EnvId id);
  /// Makes room for the next record: a new chunk when the last one is full.
  void ensure_chunk() {
    if ((size_ & kChunkMask) == 0) [[unlikely]]
      add_chunk();
  }
  void add_chunk();
  EnvId append(EnvId parent, ScopeShape* shape, bool strict, bool in_with);
  /// Storage for `n` bindings: a released array of its size class when there is one.
  JsValue* take_bindings(uint32_t n) {
    if (n == 0) return nullptr;
    FreeNode*& list = free_list(n);
    if (list != nullptr) {
      FreeNode* node = list;
      list = node->next;
      return reinterpret_cast<JsValue*>(node);
    }
    return fresh_bindings(class_size(n));
  }
  JsValue* fresh_bindings(uint64_t n);
  /// The size class of `n` bindings: itself up to kPooledCaps, past that the next power
  /// of two, so that records of many bindings are reused by their neighbours in size.
  static uint64_t class_size(uint32_t n) {
    return n <= kPooledCaps ? n : std::bit_ceil(static_cast<uint64_t>(n));
  }
  /// The free list of the size class of `n` (at least 1) bindings.
  FreeNode*& free_list(uint32_t n) {
    if (n <= kPooledCaps) return free_bindings_[n];
    return free_large_[std::bit_width(static_cast<uint64_t>(n) - 1)];
  }
  uint32_t add_name(ScopeShape& shape, std::string_view name, uint32_t hash);
  void reserve_slot(Environment& e, uint32_t slot);
  void* arena(size_t bytes, size_t align);
  /// Room for one EnvExtras: a released one when there is one, else fresh arena space.
  void* extras_memory() {
    if (free_extras_ == nullptr) [[unlikely]]
      return arena(sizeof(EnvExtras), alignof(EnvExtras));
    void* mem = free_extras_;
    free_extras_ = free_extras_->next;
    return mem;
  }
  EnvExtras* extras(Environment& e);
  const Environment* holder_of_this(EnvId env) const;

  memory::MemoryMeter* meter_;
  uint64_t seed_;
  std::pmr::vector<Environment*> chunks_;
  uint32_t size_ = 0;
  std::pmr::unordered_map<const void*, ScopeShape*> shapes_;
  std::vector<PrivateEnvRecord> privates_;
  char* arena_ = nullptr;
  char* arena_end_ = nullptr;
  uint32_t retained_floor_ = 1;  // the global record is never released
  uint32_t serial_ = 0;          // the serial of the newest record
  // Binding arrays of released records by capacity, and their extras, linked through
  // their own storage.
  static constexpr uint32_t kPooledCaps = 32;
  FreeNode* free_bindings_[kPooledCaps + 1] = {};
  FreeNode* free_large_[33] = {};  // by the power of two of the class
  FreeNode* free_extras_ = nullptr;
};

}  // namespace fenk_js_engine::env
