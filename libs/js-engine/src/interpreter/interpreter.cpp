#include "fenk_js_engine/interpreter.h"

#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "builtins/regexp/regexp_tables.h"
#include "builtins/temporal/temporal_support.h"
#include "interpreter/generator.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

// The seed comes from the kernel's random source, the one OpenSSL's generator draws from
// itself. Asking OpenSSL instead would set its generator up and link its provider tables
// into every engine-only program, which costs a process more start-up time than the
// whole realm.
uint64_t random_seed() {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) return seed;
  // No random source: still a seed that differs between runs and processes.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  seed = reinterpret_cast<uintptr_t>(&seed) ^ (static_cast<uint64_t>(ts.tv_nsec) << 20) ^
         static_cast<uint64_t>(ts.tv_sec) ^ 0x9E3779B97F4A7C15ull;
  return seed;
}

uint32_t next_run_id() {
  static std::atomic<uint64_t> counter{0};
  uint64_t id = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  return id <= UINT32_MAX ? static_cast<uint32_t>(id) : 0;
}

}  // namespace

Interpreter::Interpreter() : Interpreter(random_seed()) {}

Interpreter::Interpreter(uint64_t seed, uint32_t key_limit)
    : envs(meter, seed), heap(meter, seed, key_limit), temporal_values(&meter) {
  heap.set_step_counter(&steps);
  run_id_ = next_run_id();
  for (int c = 0; c < 128; ++c) {
    char ch = static_cast<char>(c);
    one_char_[c] = value::make_string_counted(&meter, std::string_view(&ch, 1), 1);
  }
  // Room for the realm's objects, so that building it regrows nothing.
  function_by_object.reserve(4096);
  init_builtins();
  capture_iteration_intrinsics();
  length_atom_ = heap.interner().find("length").value_or(kNoAtom);
}

Interpreter::~Interpreter() {
  destroy_generator_tables(*this);
  destroy_regexp_tables(*this);
}

JsResult<void> Interpreter::step_limit_reached() {
  if (cancel_flag != nullptr && max_steps < step_ceiling_) {
    // Only a point to read the flag at, below the real ceiling.
    cancel_reads.fetch_add(1, std::memory_order_relaxed);
    if (cancel_flag->load(std::memory_order_relaxed)) {
      return std::unexpected(JsError::fatal(kCancelledText));
    }
    if (steps <= step_ceiling_) {
      max_steps = next_cancel_check(steps, step_ceiling_);
      return {};
    }
    max_steps = step_ceiling_;
  }
  return std::unexpected(JsError::fatal(kStepLimitText));
}

JsResult<void> Interpreter::poll_cancel() const {
  if (cancel_flag == nullptr) return {};
  cancel_reads.fetch_add(1, std::memory_order_relaxed);
  if (cancel_flag->load(std::memory_order_relaxed))
    return std::unexpected(JsError::fatal(kCancelledText));
  return {};
}

JsResult<void> Interpreter::list_too_long() {
  return std::unexpected(heap_error(HeapError::InvalidArrayLength));
}

JsResult<void> Interpreter::call_too_deep() {
  return std::unexpected(JsError::range_error(kStackOverflowText));
}

JsResult<void> Interpreter::ceiling_slow() {
  if (pending_fatal_) return std::unexpected(JsError::fatal(*pending_fatal_));
  if (meter.over_limit()) return std::unexpected(JsError::fatal(memory::kMemoryLimitText));
  uint64_t allocated = heap.size() > allocation_baseline ? heap.size() - allocation_baseline : 0;
  if (allocated > max_allocations) return std::unexpected(JsError::fatal(kAllocationLimitText));
  alloc_trip_ = allocation_baseline + max_allocations;
  return {};
}

void Interpreter::raise_pending_fatal(std::string_view message) {
  if (!pending_fatal_) pending_fatal_ = std::string(message);
  alloc_trip_ = 0;
}

void Interpreter::begin_run() {
  steps = 0;
  if (cancel_flag != nullptr) {
    step_ceiling_ = max_steps;
    // A run cancelled before it began stops at its first step.
    uint64_t first = cancel_flag->load(std::memory_order_relaxed) ? 0 : kCancelCheckSteps;
    max_steps = first < step_ceiling_ ? first : step_ceiling_;
  }
  array_buffer_bytes = 0;
  allocation_baseline = heap.size();
  alloc_trip_ = allocation_baseline + max_allocations;
  arm_memory();
  pending_fatal_.reset();
}

void Interpreter::arm_memory() {
  meter.set_limit(max_heap_bytes, &alloc_trip_);
  meter.share(shared_memory);
}

namespace {
// The scalar count make_string leaves to be counted when a new buffer is made.
constexpr uint32_t kUncounted = ~uint32_t{0};
}  // namespace

JsValue Interpreter::make_string(std::string_view text) {
  return make_string_counted(text, kUncounted);
}

JsValue Interpreter::make_string_counted(std::string_view text, uint32_t count) {
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 128) {
    return one_char_[static_cast<unsigned char>(text[0])];
  }
  // Scripts keep many equal short strings (captures, split words, keys read back as
  // values), each held as long as the object it went into. Equal short texts made close
  // together share one buffer: a string value is immutable, so no script can tell.
  constexpr size_t kShortMax = 24;
  if (text.size() < 2 || text.size() > kShortMax) {
    if (count == kUncounted) count = value::count_scalars(text);
    return value::make_string_counted(&meter, text, count);
  }
  if (short_strings_.empty()) short_strings_.resize(kShortStringSlots);
  uint64_t h = text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
  JsValue& slot = short_strings_[(h >> 54) & (kShortStringSlots - 1)];
  if (slot.is_string() && slot.str_buf()->view() == text) return slot;
  if (count == kUncounted) count = value::count_scalars(text);
  slot = value::make_string_counted(&meter, text, count);
  return slot;
}

static_assert(kStringCeilingBytes == value::kMaxStringBytes);

JsResult<void> Interpreter::string_too_long() {
  return std::unexpected(JsError::range_error(kInvalidStringLengthText));
}

JsResult<JsValue> Interpreter::concat(JsValue left, const JsValue& right) {
  const value::StrBuf* rb = right.str_buf();
  if (rb->len == 0) return left;
  if (left.str_buf()->len == 0) return right;
  TRY(check_string_size(uint64_t{left.str_buf()->len} + rb->len));
  return value::concat_strings(&meter, std::move(left), rb->view(), rb->count);
}

JsValue Interpreter::atom_string(uint32_t atom) {
  if (atom >= atom_strings_.size()) atom_strings_.resize(heap.interner().size());
  JsValue& s = atom_strings_[atom];
  if (!s.is_string()) s = make_string(heap.interner().text(atom));
  return s;
}

uint32_t Interpreter::key_hash(const JsValue& s) const {
  return value::string_hash(*s.str_buf(), heap.interner().seed());
}

uint32_t Interpreter::new_symbol(JsValue description) {
  symbols.push_back(std::move(description));
  return static_cast<uint32_t>(symbols.size() - 1);
}

std::optional<uint32_t> Interpreter::registry_symbol(std::string_view key) const {
  auto it = symbol_registry.find(key);
  if (it == symbol_registry.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string_view> Interpreter::registry_key(uint32_t symbol) const {
  auto it = symbol_registry_keys.find(symbol);
  if (it == symbol_registry_keys.end()) return std::nullopt;
  return std::string_view(it->second);
}

uint32_t Interpreter::register_symbol(std::string_view key) {
  uint32_t s = new_symbol(make_string(key));
  symbol_registry.emplace(std::pmr::string(key, &meter), s);
  symbol_registry_keys.emplace(s, std::pmr::string(key, &meter));
  return s;
}

}  // namespace fenk_js_engine::interpreter
