#pragma once
// Interpreter: one JavaScript engine instance. It owns every table of a run (memory
// meter, environments, function records, the object store, symbols, the job queue and the
// console lines) and the resource ceilings. An embedder makes one, may lower the ceilings,
// runs one parsed Program and reads console_lines; values and errors a run returns must
// be dropped before the Interpreter, whose storage they share.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/charge_rates.h"
#include "fenk_js_engine/chunked_store.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/env.h"
#include "fenk_js_engine/error.h"
#include "fenk_js_engine/function_record.h"
#include "fenk_js_engine/intrinsics.h"
#include "fenk_js_engine/memory_meter.h"
#include "fenk_js_engine/object.h"
#include "fenk_js_engine/value.h"

/// Marks the declaration of an engine service that the unbuilt list may name: while its
/// name is listed, a generated definition ends the run with the unbuilt Fatal.
#define FENK_SERVICE

namespace fenk_js_engine::interpreter {

using env::EnvId;
using object::HeapError;
using object::Property;

/// The step ceiling's Fatal text.
using fenk_js_engine::kStepLimitText;
/// The Fatal text of a run stopped through `Interpreter::cancel_flag`.
using fenk_js_engine::kCancelledText;
/// The allocation ceiling's Fatal text.
inline constexpr const char* kAllocationLimitText =
    "allocation limit exceeded — execution aborted (excessive object allocation)";
/// The ArrayBuffer ceiling's Fatal text.
inline constexpr const char* kArrayBufferLimitText =
    "ArrayBuffer allocation limit exceeded — execution aborted (excessive buffer memory)";
/// The depth RangeError's message.
inline constexpr const char* kStackOverflowText = "Maximum call stack size exceeded";
/// No atom: a key no object has ever had (atoms are below the symbol bit).
inline constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
/// The Fatal text of the console limit.
inline constexpr const char* kConsoleLimitText =
    "console output limit exceeded — execution aborted (excessive console output)";
/// Bytes `text` takes inside a JSON string as frames are written: a quote, a backslash and
/// \b \f \n \r \t take two, the other control characters six (\u00XX), everything else
/// (UTF-8 included) its own bytes. The console limit counts these.
uint64_t json_wire_bytes(std::string_view text);
/// What one console line's break adds on the wire: the "\n" that joins it to the next.
inline constexpr uint64_t kConsoleBreakWireBytes = 2;
/// The RangeError of a string above the per-string ceiling.
inline constexpr const char* kInvalidStringLengthText = "Invalid string length";
/// The per-string ceiling in bytes (value::kMaxStringBytes).
inline constexpr uint64_t kStringCeilingBytes = 67'108'864;

/// The result of executing a statement.
struct Completion {
  enum class Kind : uint8_t { Normal, Break, Continue, Return };
  Kind kind = Kind::Normal;
  JsValue value;           ///< Normal and Return
  std::string_view label;  ///< Break and Continue; empty when absent (a view into the tree)

  static Completion normal(JsValue v = JsValue()) { return {Kind::Normal, std::move(v), {}}; }
  static Completion ret(JsValue v) { return {Kind::Return, std::move(v), {}}; }
  static Completion brk(std::string_view label) { return {Kind::Break, JsValue(), label}; }
  static Completion cont(std::string_view label) { return {Kind::Continue, JsValue(), label}; }
  bool is_normal() const { return kind == Kind::Normal; }
};

/// A property key: a string (integer keys as canonical decimal text) or a symbol index.
struct MemberKey {
  bool is_symbol = false;
  uint32_t symbol = 0;
  JsValue text;  ///< a string value when !is_symbol
  static MemberKey str(JsValue s) { return {false, 0, std::move(s)}; }
  static MemberKey sym(uint32_t s) { return {true, s, JsValue()}; }
};

/// An iterator record: the iterator and its `next` value, read once.
struct IteratorRecord {
  JsValue iterator;
  JsValue next;
};

/// An evaluated assignment target: a binding, a property (named or computed, its key
/// converted once) or a private member.
struct Ref {
  enum class Kind : uint8_t { Binding, Property, Computed, Private };
  Kind kind = Kind::Binding;
  std::string_view name;                  ///< Binding, Property and Private (a view into the tree)
  const ast::MemberProp* prop = nullptr;  ///< Property: the member node (for its memo and hint)
  ast::Resolution resolution;             ///< Binding
  const ast::Expr::Ident* ident = nullptr;  ///< Binding: the identifier node (for its memo)
  uint64_t* memo = nullptr;                 ///< Property: the member's key memo
  JsValue base;                             ///< Property, Computed and Private
  JsValue raw_key;                          ///< Computed, until converted
  std::optional<MemberKey> key;             ///< Computed, once converted
};

/// The fields of a property descriptor, each optional. Accessor-like with get or set,
/// data-like with value or writable, generic otherwise.
struct DescFields {
  std::optional<JsValue> value{};
  std::optional<JsValue> get{};
  std::optional<JsValue> set{};
  std::optional<bool> enumerable{};
  std::optional<bool> configurable{};
  std::optional<bool> writable{};
  bool is_accessor() const { return get.has_value() || set.has_value(); }
  bool is_data() const { return value.has_value() || writable.has_value(); }
};

/// The property that applying `desc` to `current` (none: a new property) gives.
Property build_property(const std::optional<Property>& current, const DescFields& desc);
/// ValidateAndApplyPropertyDescriptor without the write: none when refused.
std::optional<Property> validate_and_build_property(const std::optional<Property>& current,
                                                    bool extensible, const DescFields& desc);

/// The keys an object pattern has read, which its rest leaves out.
struct UsedKeySet {
  std::unordered_set<std::string> strings;
  std::unordered_set<uint32_t> symbols;
  void add(const MemberKey& k) {
    if (k.is_symbol) {
      symbols.insert(k.symbol);
    } else {
      strings.emplace(k.text.as_string());
    }
  }
};

/// The labels that directly enclose a loop or switch.
using LabelSet = std::span<const std::string_view>;

/// What a statement list declares directly: lexical names, `using` resources.
struct ListFacts {
  bool lexical = false;
  bool using_decl = false;
};

/// One pending job of the queue.
struct Job {
  enum class Kind : uint8_t { Call, PromiseReaction, PromiseResolveThenable };
  Kind kind = Kind::Call;
  // Call: function, this and arguments.
  std::vector<JsValue> args;
  JsValue this_value;
  uint32_t function = 0;
  // PromiseReaction: argument, the capability (promise, resolve, reject), the handler.
  JsValue argument;
  JsValue capability_promise;
  uint32_t resolve = 0;
  uint32_t reject = 0;
  std::optional<uint32_t> handler;
  bool is_reject = false;
  // PromiseResolveThenable: thenable, the promise to settle and the then function.
  JsValue thenable;
  uint32_t promise = 0;
  uint32_t then = 0;
};

/// One entry of the typed-array constructor table.
struct TypedArrayCtor {
  uint32_t constructor;
  uint8_t kind;
  ObjId prototype;
};

/// A string hash that also looks up by string_view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

/// One running derived-class constructor body, tied to its activation record so that a
/// `super(...)` call always finds the frame of its own constructor.
struct ConstructorFrame {
  std::optional<ObjId> this_object;
  bool super_called = false;
  EnvId activation = env::kNoEnv;
};

/// ToPrimitive hints.
enum class Hint : uint8_t { Number, String, Default };

struct RegExpTables;
struct GeneratorTables;
struct TemporalValue;
class PatternIterator;
class SeenKeys;

}  // namespace fenk_js_engine::interpreter

namespace fenk_js_engine::temporal {
struct IsoDate;
struct IsoTime;
struct IsoDateTime;
struct DurationRecord;
struct TimeZoneSlot;
}  // namespace fenk_js_engine::temporal

namespace fenk_js_engine::interpreter {

class Interpreter {
 public:
  /// Makes one instance with the default ceilings and builds the realm. Cannot fail.
  Interpreter();
  /// As Interpreter(), with the run's hash seed and the interner's key limit given (tests
  /// that need repeatable tables or a small key limit).
  explicit Interpreter(uint64_t seed, uint32_t key_limit = interner::StringInterner::kDefaultLimit);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// Runs one program: hoists, executes the top-level statements, then drains the job
  /// queue. Gives the last normal statement value, or the first error not caught.
  JsResult<JsValue> run(const ast::Program& program);
  /// The run's first step: resets the step count and the buffer total, takes the
  /// allocation baseline and arms the memory limit.
  void begin_run();
  /// Arms the memory limit (`max_heap_bytes`) and joins `shared_memory` before the run, so
  /// that a parse into `meter` (parser::ParseBudget::meter) already counts against both.
  void arm_memory();

  // ---- storage (declared first: everything below allocates from it) ----
  memory::MemoryMeter meter;

  // ---- ceilings the embedder may set between construction and run ----
  uint64_t max_steps = 100'000'000;
  uint64_t max_allocations = 10'000'000;
  uint64_t max_array_buffer_bytes = 8'589'934'592ull;
  uint64_t max_heap_bytes = 1ull << 30;
  /// When set, another thread may stop the run by making the flag true: the run then ends
  /// with the Fatal kCancelledText within kCancelCheckSteps steps (at once when the flag is
  /// already true as the run begins). The flag is read only on the step ceiling's slow path:
  /// while it is installed, `max_steps` holds the next point at which to look, never above
  /// the ceiling the embedder set (`step_room` gives what is left of that ceiling).
  const std::atomic<bool>* cancel_flag = nullptr;
  /// How many times the run has read `cancel_flag` (the matcher's readings included). A
  /// watcher that samples it against the run thread's CPU time sees the longest stretch in
  /// which a cancel would have gone unanswered.
  mutable std::atomic<uint64_t> cancel_reads{0};
  /// A budget this run's storage and array buffers count against together with other
  /// runs' (none: only the run's own limits apply). Set between construction and run.
  memory::SharedBudget* shared_memory = nullptr;
  /// When set, every identifier access that the resolver placed is also looked up by name,
  /// and a difference ends the run with the Fatal "resolver mismatch: {name}" (the test
  /// runners turn it on).
  bool verify_resolution = false;
  /// When clear, named member reads and writes always take the general [[Get]] and [[Set]]
  /// paths instead of their direct table accesses (tests compare the two).
  bool plain_member_access = true;
  /// When clear, calls of planned script functions go through the general [[Call]] path
  /// instead of entering the function's plan directly from the call expression (tests
  /// compare the two).
  bool direct_calls = true;
  /// When clear, every planned activation of a function that is no arrow gets its `this`,
  /// new.target and home object, even when its body cannot read them (tests compare the two).
  bool thisless_records = true;
  /// When clear, arithmetic over locals, literals and typed-array elements, compound
  /// updates of elements and the Number stores of typed arrays always take the general
  /// evaluation paths instead of their direct ones (tests compare the two).
  bool numeric_fast_paths = true;
  /// When clear, string `+=` on local bindings, String.fromCharCode and the element copy of
  /// Array.prototype.slice always take their general paths instead of their direct ones
  /// (tests compare the two).
  bool builder_fast_paths = true;
  /// When clear, built-in functions called from call expressions go through the general
  /// [[Call]] path, and Array.prototype.push, the length reads of arithmetic and the species
  /// creation of arrays take their general paths instead of their direct ones (tests compare
  /// the two).
  bool native_fast_paths = true;
  /// When clear, class constructors never get a plan: every construction builds their
  /// record by the general path, as the first two do (tests compare the two).
  bool planned_constructors = true;
  /// When clear, functions whose parameters have defaults, patterns or a rest element never
  /// get a plan (tests compare the two).
  bool planned_parameters = true;
  /// When clear, every iteration of a `for (let …)` loop gets a fresh copy of its record
  /// even when nothing could see the old one (tests compare the two).
  bool reuse_records = true;
  /// When clear, the records of blocks and of for-in and for-of iterations are always
  /// declared name by name, and `let` and `const` declarations find their binding by name,
  /// instead of starting from their scope's known start and writing by slot (tests compare
  /// the two).
  bool planned_records = true;
  /// When clear, for-of, spread and destructuring step the built-in array, String, Map and
  /// Set iterators through the result objects their `next` makes, and array patterns always
  /// make their iterator, instead of taking the values directly (tests compare the two).
  bool iteration_fast_paths = true;
  /// Unique among the interpreters of this process; 0 (no memos at all) once the 32-bit
  /// space is spent. It tags the memos this interpreter leaves in shared syntax trees, so a
  /// memo is only ever believed by the interpreter that wrote it.
  uint32_t run_id() const { return run_id_; }
  /// One line per console call, in order.
  std::pmr::vector<std::pmr::string> console_lines{&meter};

  // ---- the run's tables ----
  env::Environments envs;
  ChunkedStore<FuncRecord> functions{&meter};
  /// The function whose backing object an id is, by id (kNoFunction for other objects): a
  /// flat table, so that a run making millions of functions never stops to rehash them.
  std::pmr::vector<uint32_t> function_by_object{&meter};
  static constexpr uint32_t kNoFunction = ~uint32_t{0};
  object::ObjectHeap heap;
  ChunkedStore<JsValue> symbols{&meter};  ///< descriptions; undefined when none
  /// The Symbol.for registry, both ways.
  std::pmr::unordered_map<std::pmr::string, uint32_t, TextHash, std::equal_to<>> symbol_registry{
      &meter};
  std::pmr::unordered_map<uint32_t, std::pmr::string> symbol_registry_keys{&meter};
  std::vector<TypedArrayCtor> typed_array_ctors;
  std::pmr::deque<Job> jobs{&meter};
  std::pmr::vector<uint8_t> resolver_flags{&meter};  ///< already-resolved flags of promise pairs
  /// The objects whose `join` is running, innermost last (the cycle guard of join).
  std::vector<ObjId> join_stack;
  /// Compiled patterns (`regexps`) and matchAll iterator states, made on first use.
  RegExpTables* regexp_tables = nullptr;
  /// Generator states, dispose capabilities and scopes, disposable stacks and the lowering
  /// cache, made on first use.
  GeneratorTables* generator_tables = nullptr;
  /// The records of the run's Temporal objects, appended once and never changed, in
  /// chunks that never move. (Its element type is complete only inside the engine;
  /// interpreter.cpp constructs and destroys it.)
  ChunkedStore<TemporalValue> temporal_values;

  Intrinsics intrinsics;
  uint64_t call_depth = 0;
  double date_clock_ms = 0.0;
  __int128 temporal_clock_ns = 0;
  uint64_t steps = 0;
  uint64_t allocation_baseline = 0;
  uint64_t array_buffer_bytes = 0;
  EnvId global_env = env::Environments::kGlobal;
  ObjId global_object = 0;
  std::optional<uint32_t> current_private_env;
  uint32_t next_private_name_id = 0;

  // ---- ceilings (Part of every statement, expression, job and property operation) ----
  /// One step and the allocation and memory checks: two comparisons on the fast path.
  JsResult<void> tick() {
    if (++steps > max_steps) [[unlikely]]
      return step_limit_reached();
    if (heap.size() > alloc_trip_) [[unlikely]]
      return ceiling_slow();
    return {};
  }
  /// The checks of tick without the step.
  JsResult<void> check_allocation() {
    if (heap.size() > alloc_trip_) [[unlikely]]
      return ceiling_slow();
    return {};
  }
  /// Charges `n` steps of work whose size a script controls; fails when over the ceiling.
  JsResult<void> charge(uint64_t n) {
    steps += n;
    if (steps > max_steps) [[unlikely]]
      return step_limit_reached();
    return {};
  }
  /// Inside a loop whose steps were charged before it (`rate` steps per pass): reads the
  /// cancel flag on every pass that starts another kCancelCheckSteps steps, so that the
  /// loop answers a cancel at the shared cadence. Nothing else is checked or counted.
  JsResult<void> cancel_point(uint64_t pass, uint64_t rate = 1) const {
    if (cancel_flag == nullptr ||
        pass % (rate < kCancelCheckSteps ? kCancelCheckSteps / rate : 1) != 0) [[likely]]
      return {};
    return poll_cancel();
  }
  /// The Fatal kCancelledText when the cancel flag is set.
  JsResult<void> poll_cancel() const;
  /// A list of `count` values that becomes (or is as large as) an array fails with the
  /// array ceiling's RangeError before it is built: key lists, spread and argument lists.
  static JsResult<void> list_fits(uint64_t count) {
    if (count > object::kMaxArrayLength) [[unlikely]]
      return list_too_long();
    return {};
  }
  /// Steps left before the step ceiling; what a native that meters its own work may spend.
  uint64_t step_room() const {
    uint64_t ceiling = cancel_flag != nullptr ? step_ceiling_ : max_steps;
    return ceiling > steps ? ceiling - steps : 0;
  }
  /// Charges text that a native copies, compares or searches in bulk (kTextBytesPerStep).
  JsResult<void> charge_text(uint64_t bytes) { return charge(bytes / kTextBytesPerStep); }
  /// Charges text that a native decodes, escapes, parses or maps scalar by scalar
  /// (kScalarBytesPerStep).
  JsResult<void> charge_scalars(uint64_t bytes) { return charge(bytes / kScalarBytesPerStep); }
  /// Raises the call depth for the guard's lifetime; the RangeError when too deep.
  JsResult<void> enter_depth() {
    if (call_depth + 1 > 512 || !native_stack_ok()) [[unlikely]]
      return call_too_deep();
    ++call_depth;
    return {};
  }
  void leave_depth() { --call_depth; }
  /// Records an engine Fatal that a function unable to return an error has raised (an
  /// unbuilt service); the next ceiling check and the run report it.
  void raise_pending_fatal(std::string_view message);
  const std::optional<std::string>& pending_fatal() const { return pending_fatal_; }

  // ---- strings ----
  /// A string value holding a copy of `text` (valid UTF-8); one-character ASCII strings
  /// are shared.
  JsValue make_string(std::string_view text);
  /// As make_string, with the scalar count of `text` already known.
  JsValue make_string_counted(std::string_view text, uint32_t count);
  /// The concatenation of two string values, refused above the per-string ceiling.
  JsResult<JsValue> concat(JsValue left, const JsValue& right);
  /// RangeError "Invalid string length" when a string of `bytes` may not be built.
  static JsResult<void> check_string_size(uint64_t bytes) {
    if (bytes > kStringCeilingBytes) [[unlikely]]
      return string_too_long();
    return {};
  }
  /// The RangeError of check_string_size.
  [[gnu::cold]] static JsResult<void> string_too_long();
  /// The atom-free lookup hash of a string value (cached in its buffer).
  uint32_t key_hash(const JsValue& s) const;
  /// The string value of an interned key, made once per run and shared afterwards.
  JsValue atom_string(uint32_t atom);

  // ---- symbols ----
  /// A new symbol with an optional description (a string value or undefined).
  uint32_t new_symbol(JsValue description);
  /// The registered symbol of `key` in the Symbol.for registry, if any.
  std::optional<uint32_t> registry_symbol(std::string_view key) const;
  /// The registry key of `symbol`, if it is registered.
  std::optional<std::string_view> registry_key(uint32_t symbol) const;
  /// Registers a new symbol under `key` (a key occurs at most once).
  uint32_t register_symbol(std::string_view key);

  // ---- Temporal objects ----
  /// The creators: check, append one record, make the object with the class's prototype.
  JsResult<JsValue> create_temporal_date(const temporal::IsoDate& date);
  JsResult<JsValue> create_temporal_time(const temporal::IsoTime& time);
  JsResult<JsValue> create_temporal_date_time(const temporal::IsoDateTime& date_time);
  JsResult<JsValue> create_temporal_year_month(const temporal::IsoDate& date);
  JsResult<JsValue> create_temporal_month_day(const temporal::IsoDate& date);
  JsResult<JsValue> create_temporal_duration(const temporal::DurationRecord& duration);
  JsResult<JsValue> create_temporal_instant(__int128 epoch_ns);
  JsResult<JsValue> create_temporal_zoned_date_time(__int128 epoch_ns,
                                                    const temporal::TimeZoneSlot& zone);
  /// Gives a created object the new target's "prototype" when that is another object.
  JsResult<JsValue> retarget_temporal_proto(JsValue object, uint32_t new_target,
                                            Intrinsic proto_slot);
  /// The time-zone argument of new Temporal.ZonedDateTime: "UTC" or a numeric offset.
  JsResult<temporal::TimeZoneSlot> to_temporal_time_zone(const JsValue& v);

  // ---- functions ----
  /// A native function (not a constructor) with its "length" and "name".
  uint32_t alloc_native_meta(NativeFn fn, std::string_view name, uint32_t length);
  /// A native function with no "length" and no "name" (a directly created function).
  uint32_t alloc_native_direct(NativeFn fn);
  /// Appends a record and keeps function_by_object current.
  uint32_t add_function(FuncRecord rec);
  ObjId func_props(uint32_t f) const { return functions[f].props; }
  /// The object whose properties a value carries: an object, or a function's backing
  /// object.
  std::optional<ObjId> object_props_of(const JsValue& v) const;
  /// The function whose backing object is `id`, if any.
  std::optional<uint32_t> function_of_object(ObjId id) const;
  /// A proxy value's proxy object: an object with a Proxy slot, or a callable proxy.
  std::optional<ObjId> as_proxy(const JsValue& v) const;
  /// [[Call]] of function `f` with `this` and arguments (no new.target: undefined).
  JsResult<JsValue> call_function_with_new_target(uint32_t f, JsValue this_value,
                                                  std::span<const JsValue> args,
                                                  std::optional<JsValue> new_target);
  JsResult<JsValue> call_function(uint32_t f, JsValue this_value, std::span<const JsValue> args) {
    return call_function_with_new_target(f, std::move(this_value), args, std::nullopt);
  }

  // ---- errors ----
  /// A new Error object of `kind`, with an own "message" when a message is given.
  ObjId make_error(NativeErrorKind kind, std::optional<std::string_view> message);
  /// The value script code sees for a thrown error.
  JsValue reify_thrown(JsError error);
  /// InstallErrorCause.
  JsResult<void> install_error_cause(ObjId error, const JsValue* options);
  ObjId make_aggregate_error(std::vector<JsValue> errors, std::optional<std::string_view> message);
  ObjId make_suppressed_error(JsValue error, JsValue suppressed,
                              std::optional<std::string_view> message);

  // ---- conversions ----
  JsResult<JsValue> coerce_to_primitive(const JsValue& v, Hint hint);
  JsResult<double> coerce_to_number(const JsValue& v);
  JsResult<JsValue> coerce_to_numeric(const JsValue& v);
  /// ToString: a string value.
  JsResult<JsValue> coerce_to_string(const JsValue& v);
  JsResult<JsValue> coerce_to_object(const JsValue& v);
  JsValue make_primitive_wrapper(JsValue primitive, std::optional<ObjId> proto);
  JsResult<JsValue> coerce_to_bigint(const JsValue* v);
  JsResult<double> coerce_to_integer_or_infinity(const JsValue* v);
  JsResult<double> coerce_to_integer_if_integral(const JsValue& v);
  JsResult<double> coerce_to_integer_with_truncation(const JsValue& v);
  JsResult<double> coerce_to_positive_integer(const JsValue& v);
  JsResult<uint64_t> coerce_to_index(const JsValue* v);
  JsResult<JsValue> get_options_object(const JsValue& v, std::string_view type_error_text);
  JsResult<uint32_t> this_symbol_value(const JsValue& v);
  /// Converts a property key: symbols stay symbols, everything else goes through ToString.
  JsResult<MemberKey> to_property_key(const JsValue& v);

  // ---- operators ----
  JsResult<JsValue> add(JsValue left, JsValue right);
  /// `-` `*` `/` `%` `**` (codes 0 to 4).
  JsResult<JsValue> numeric_op(JsValue left, JsValue right, uint8_t code);
  /// `&` `|` `^` `<<` `>>` `>>>` (codes 0 to 5).
  JsResult<JsValue> bitwise_op(JsValue left, JsValue right, uint8_t code);
  /// `<` `>` `<=` `>=` (codes 0 to 3).
  JsResult<JsValue> relational(JsValue left, JsValue right, uint8_t code);
  JsResult<bool> abstract_equals(const JsValue& left, const JsValue& right);
  JsResult<JsValue> instanceof (const JsValue& left, JsValue right);

  // ---- statements ----
  JsResult<Completion> exec(const ast::Stmt& s, EnvId env);
  /// A bare statement list run like a block (try and finally blocks).
  JsResult<Completion> exec_block(ast::List<const ast::Stmt*> list, EnvId env);
  JsResult<Completion> exec_sequence(ast::List<const ast::Stmt*> list, EnvId env);
  JsResult<Completion> exec_var_decl(const ast::VarDecl& decl, EnvId env);
  JsResult<Completion> run_catch(const ast::BindingPattern* param, ast::List<const ast::Stmt*> body,
                                 JsError error, EnvId env);
  JsResult<void> bind_catch_param(const ast::BindingPattern& param, JsValue value, EnvId catch_env);
  /// The list runner of blocks, catch, finally and function bodies: plain exec_sequence
  /// unless the list declares `using` resources.
  JsResult<Completion> run_list(ast::List<const ast::Stmt*> list, EnvId env);

  // ---- hoisting ----
  // Each hoisting counts the bindings it makes and pays a step for each one past
  // kUnchargedBindings (see HoistCount).
  JsResult<void> hoist(ast::List<const ast::Stmt*> list, EnvId env);
  JsResult<void> hoist_decl(const ast::VarDecl& decl, EnvId env);
  JsResult<void> hoist_lexical(ast::List<const ast::Stmt*> list, EnvId env);
  /// What one hoisting has made so far: names declared or checked against the global
  /// object, functions made. Up to kUnchargedBindings of them are paid for by the step that
  /// began it; a hoisting of more pays for all of them, `rate` steps each (the global
  /// record's bindings are properties of the global object, which cost far more).
  struct HoistCount {
    uint64_t bindings = 0;
    uint64_t charged = 0;  ///< bindings paid for so far
    uint64_t rate = 1;
  };
  /// hoist, counting into `count`.
  JsResult<void> hoist_counted(ast::List<const ast::Stmt*> list, EnvId env, HoistCount& count);
  /// hoist_lexical, counting into `count` (the case lists of one switch share one count).
  JsResult<void> hoist_lexical_counted(ast::List<const ast::Stmt*> list, EnvId env,
                                       HoistCount& count);
  /// BoundNames of a pattern, in order, appended to `out`.
  static void pattern_names(const ast::BindingPattern& p, std::vector<std::string_view>& out);

  // ---- expressions ----
  JsResult<JsValue> eval(const ast::Expr& e, EnvId env);
  JsResult<JsValue> eval_unary(const ast::Expr::Unary& e, EnvId env);
  JsResult<JsValue> eval_binary(const ast::Expr::Binary& e, EnvId env);
  /// eval_binary's body, inline where a caller has already done eval's step and checks:
  /// the numeric attempt when the node is armed, else the general path.
  [[gnu::always_inline]] JsResult<JsValue> binary_value(const ast::Expr::Binary& e, EnvId env) {
    if (numeric_fast_paths && numeric_armed(e) && native_stack_ok(kNumericStackMargin)) {
      double x;
      switch (numeric_binary(e, env, x)) {
        case NumericOutcome::Number:
          return JsValue::number(x);
        case NumericOutcome::Bool:
          return JsValue::boolean(x != 0);
        case NumericOutcome::Miss:
          break;
      }
    }
    return eval_binary_general(e, env);
  }
  JsResult<JsValue> eval_logical(const ast::Expr::Logical& e, EnvId env);
  JsResult<JsValue> eval_update(const ast::Expr::Update& e, EnvId env);
  /// The read, conversion, step and write of an update expression through its reference.
  JsResult<JsValue> update_ref(const ast::Expr::Update& e, Ref& ref, EnvId env);
  JsResult<JsValue> eval_assign(const ast::Expr::Assign& e, EnvId env);
  /// `o.name = v` (`m` is the target, its object neither `super` nor private): eval_assign's
  /// steps in a function of their own, so that its few steps keep a small frame.
  JsResult<JsValue> assign_named(const ast::Expr::Assign& e, const ast::Expr::Member& m, EnvId env);
  /// `name = v` (`id` is the target): eval_assign's steps in a function of their own.
  JsResult<JsValue> assign_binding(const ast::Expr::Assign& e, const ast::Expr::Ident& id,
                                   EnvId env);
  /// `o[k] = v` for a computed member other than `super[k]`.
  JsResult<JsValue> assign_element(const ast::Expr::Assign& e, const ast::Expr::Member& m,
                                   EnvId env);
  /// The store of assign_element once the object, the key and the value are evaluated.
  JsResult<JsValue> store_element(JsValue base, JsValue key, JsValue v, EnvId env);
  /// The arithmetic and bitwise step of a compound assignment (`+=` to `^=`).
  JsResult<JsValue> apply_compound(ast::AssignOp op, JsValue old_value, JsValue right);
  /// What numeric_binary found: nothing (the general path evaluates the expression), a
  /// Number, or a boolean (1 for true, 0 for false).
  enum class NumericOutcome : uint8_t { Miss, Number, Bool };
  /// `e` when both its operands are Numbers computed from number literals, placed bindings
  /// and elements of typed arrays of a number kind by the arithmetic, bitwise and unary
  /// operators: its value in `out`, with the steps of the general path counted. Miss, with
  /// the step count as it was, for anything else: nothing it reads runs script or
  /// allocates, so the general path then does everything as if this had not been tried.
  /// Call it only when numeric_armed(e) says so, and with kNumericStackMargin bytes of native
  /// stack to spare.
  NumericOutcome numeric_binary(const ast::Expr::Binary& e, EnvId env, double& out);
  /// The stack an attempt needs above the native-depth guard's line: the general path's
  /// frames for the attempt's deepest tree fit in it many times over, so none of its depth
  /// checks inside the tree could fail where the attempt, checked once at its root, goes on.
  static constexpr uintptr_t kNumericStackMargin = 64 * 1024;
  /// A node's numeric_memo: 0 while attempts are made; after a miss, the number of misses
  /// in a row above kNumericPauseBits and the evaluations still to pass without an attempt
  /// below them; kNumericNever for a node whose operands can never be numeric.
  static constexpr unsigned kNumericPauseBits = 12;
  static constexpr uint16_t kNumericPauseMask = (1u << kNumericPauseBits) - 1;
  static constexpr uint16_t kNumericNever = 0xFFFF;
  /// Whether to make a numeric attempt on `e` now: always, until an attempt on it misses;
  /// then after a pause that doubles with each miss in a row, and never for a node whose
  /// operands cannot be numeric by their kinds. Counts the pause down.
  [[gnu::always_inline]] static bool numeric_armed(const ast::Expr::Binary& e) {
    std::atomic_ref<uint16_t> memo(e.numeric_memo);
    uint16_t m = memo.load(std::memory_order_relaxed);
    if ((m & kNumericPauseMask) == 0) [[likely]]
      return true;
    if (m != kNumericNever) memo.store(m - 1, std::memory_order_relaxed);
    return false;
  }
  /// Where the elements of a typed array of a number kind were found, with the state of its
  /// buffer then. A typed array's record never changes and a buffer's record never moves
  /// (no object gets a second internal slot, and none is freed before the run ends), so
  /// while the buffer still has the same bytes, length and attachment, the view is the same.
  /// Only `id` is set until a view is found (kNoTypedView: none).
  struct TypedView {
    static constexpr ObjId kNoTypedView = 0xFFFFFFFFu;
    ObjId id = kNoTypedView;
    uint8_t kind;
    uint8_t shift;
    const object::ArrayBufferSlot* buffer;
    const uint8_t* buffer_bytes;  ///< the buffer's bytes when found
    uint64_t buffer_length;       ///< its length when found
    uint8_t* first;               ///< the view's first element
    double length;                ///< its element count
  };
  /// The views found last, by the low bits of their ids: element reads and writes of the
  /// same arrays in statement after statement skip the object and buffer lookups.
  TypedView typed_views_[4];
  /// The entry of typed_views_ for `id` when it is still valid, else null. Defined in
  /// property_keys.h.
  const TypedView* cached_typed_view(ObjId id);
  /// The view of `id` when it is a typed array of a number kind whose view lies inside its
  /// attached buffer, looked up and remembered in typed_views_; null otherwise.
  const TypedView* find_typed_view(ObjId id);
  /// The record numeric_binary reads its bindings from.
  struct NumericScope;
  /// An operand's Number, or `ok` false when it is no such operand; returned in registers.
  struct NumericRead {
    double value;
    bool ok;
  };
  /// One operand of numeric_binary, its steps counted; not ok when it is no such operand
  /// (the caller restores the step count).
  NumericRead numeric_operand(const ast::Expr& e, NumericScope& scope, uint32_t depth);
  /// numeric_operand with number literals and identifiers read in place.
  NumericRead numeric_leaf(const ast::Expr& e, NumericScope& scope, uint32_t depth);
  /// The binding an identifier operand of numeric_binary reads in place, or null.
  const JsValue* numeric_binding(const ast::Expr::Ident& id, const NumericScope& scope);
  /// The value of `o.name`, `o` a placed or remembered identifier, `this` or another such
  /// member, when every member's hint names an own data property of an ordinary object, read
  /// in place with the steps of the general read counted; null for anything else (the caller
  /// restores the step count).
  const JsValue* plain_named_value(const ast::Expr::Member& m, const NumericScope& scope,
                                   uint32_t depth);
  /// numeric_operand for an element `o[k]`.
  NumericRead numeric_element(const ast::Expr::Member& m, NumericScope& scope, uint32_t depth);
  /// The object of plain_named_value's `o.name`, read in place with its steps counted; null
  /// for anything else.
  const JsValue* numeric_member_base(const ast::Expr::Member& m, const NumericScope& scope,
                                     uint32_t depth);
  /// numeric_operand for a named member: what plain_named_value reads, and the length of a
  /// string or a plain Array.
  NumericRead numeric_named(const ast::Expr::Member& m, const NumericScope& scope, uint32_t depth);
  /// ToBoolean of the value of the test `e` (of an `if` or a loop), as eval and to_boolean
  /// give it; a numeric comparison is decided in place.
  JsResult<bool> eval_condition(const ast::Expr& e, EnvId env);
  /// The value of the operand `e`, as eval_operand gives it; a numeric binary expression is
  /// computed in place, and then `in_place`, when given, is set: nothing ran, so no binding
  /// or table has moved.
  JsResult<JsValue> eval_value(const ast::Expr& e, EnvId env, bool* in_place = nullptr);
  /// eval_binary without its numeric attempt.
  JsResult<JsValue> eval_binary_general(const ast::Expr::Binary& e, EnvId env);
  /// `o[k] op= v` (an arithmetic or bitwise operator): the reference's reads, the right
  /// side, the operator and the store of the general path, without the reference record;
  /// a typed array's element and a plain Array's own element are read and written in place.
  JsResult<JsValue> compound_element(const ast::Expr::Assign& e, const ast::Expr::Member& m,
                                     EnvId env);
  /// `o[k]++` and its kin, as compound_element does them.
  JsResult<JsValue> update_element(const ast::Expr::Update& e, const ast::Expr::Member& m,
                                   EnvId env);

  // ---- references ----
  JsResult<Ref> eval_ref(const ast::Expr& e, EnvId env);
  JsResult<JsValue> get_ref(Ref& ref, EnvId env);
  JsResult<void> put_ref(Ref& ref, JsValue value, EnvId env);
  JsResult<JsValue> property_ref_base(const Ref& ref);
  JsResult<MemberKey> property_ref_key(Ref& ref);
  JsResult<MemberKey> member_key_pk(const ast::MemberProp& prop, EnvId env);
  JsResult<MemberKey> prop_key_pk(const ast::PropKey& key, EnvId env);
  JsResult<JsValue> prop_key_string(const ast::PropKey& key, EnvId env);
  /// Deletes an own string-keyed property; whether it is gone now.
  bool delete_str(ObjId object, std::string_view key);

  // ---- identifiers and binding writes ----
  JsResult<JsValue> eval_ident(std::string_view name, const ast::Resolution& r, EnvId env,
                               uint64_t* memo = nullptr);
  /// An identifier reference: eval_ident, with the memo of a global identifier.
  JsResult<JsValue> eval_ident(const ast::Expr::Ident& id, EnvId env);
  /// The slot of a resolved identifier's binding when a write may go straight into it: a
  /// live mutable binding of a record other than the global one (whose writes mirror into
  /// the global object), outside `with` and resolution checks; null otherwise.
  JsValue* live_local_slot(const ast::Expr::Ident& id, EnvId env);
  JsResult<JsValue> read_binding_with(std::string_view name, EnvId env);
  JsResult<bool> with_has_binding(const JsValue& object, std::string_view name);
  /// Writes the binding `name` resolves to from `env`. `memo` is a global identifier's
  /// per-node memo (Expr::Ident::memo): the write believes and refreshes it as reads do.
  JsResult<void> write_binding(std::string_view name, const ast::Resolution& r, JsValue value,
                               EnvId env, uint64_t* memo = nullptr);
  /// The global record slot a global identifier's memo names, when the memo carries this
  /// interpreter's run id and the slot still holds a declared binding; null otherwise.
  JsValue* global_memo_slot(uint64_t& memo) {
    uint64_t m = std::atomic_ref<uint64_t>(memo).load(std::memory_order_relaxed);
    if (m >> 32 != run_id_ || run_id_ == 0) return nullptr;
    env::Environment& g = envs.rec(global_env);
    auto slot = static_cast<uint32_t>(m);
    if (slot >= g.cap) return nullptr;
    JsValue* b = &g.bindings[slot];
    return (b->aux() & env::kDeclared) != 0 ? b : nullptr;
  }
  /// Remembers, in a global identifier's memo, the global record slot its name was found in.
  void remember_global(uint64_t* memo, const ast::Resolution& r,
                       const env::Environments::Found& f) {
    if (memo == nullptr || r.global == 0 || f.env != global_env || run_id_ == 0) return;
    auto slot = static_cast<uint64_t>(f.slot - envs.rec(global_env).bindings);
    std::atomic_ref<uint64_t>(*memo).store(uint64_t{run_id_} << 32 | slot,
                                           std::memory_order_relaxed);
  }
  JsResult<void> write_binding_with(std::string_view name, JsValue value, EnvId env);
  /// The Fatal "resolver mismatch: {name}" unless (hops, slot) names the binding that lookup
  /// by name finds from `env`.
  JsResult<void> check_resolution(std::string_view name, const ast::Resolution& r, EnvId env);
  /// Stores the value of a `var` declaration; errors of with-object and global-object
  /// writes are passed on.
  JsResult<void> set_var_binding(std::string_view name, JsValue value, EnvId env);
  /// set_var_binding through the declarator's resolution when it has one.
  JsResult<void> set_var_binding(const ast::BindingPattern::Ident& id, JsValue value, EnvId env);
  JsResult<void> bind_name(std::string_view name, JsValue value, bool lexical, EnvId env);

  // ---- property reads on values ----
  /// [[Get]] by member key (string or symbol).
  JsResult<JsValue> get_by_key(const JsValue& base, const MemberKey& key);
  JsResult<JsValue> get_with_receiver_sym(ObjId object, uint32_t symbol, const JsValue& receiver);
  /// GetMethod: none for undefined and null, the function's index, or a TypeError.
  JsResult<std::optional<uint32_t>> get_method(const JsValue& v, std::string_view name);
  JsResult<std::optional<uint32_t>> get_method_sym(const JsValue& v, uint32_t symbol);
  /// [[GetOwnProperty]] of a stored object (typed-array elements included; cannot fail).
  std::optional<Property> own_property(ObjId object, std::string_view key);
  JsResult<std::optional<Property>> own_property_by_key(const JsValue& v, const MemberKey& key);
  /// A prototype link as script code sees it: a backing object reads as its function.
  JsValue proto_value_from_id(std::optional<ObjId> id) const;
  JsResult<bool> is_extensible_value(const JsValue& v);
  /// IsArray: dense-element objects, and proxies of them.
  JsResult<bool> is_array(const JsValue& v);

  // ---- property writes on values ----
  JsResult<bool> set_on_object_sym(ObjId object, uint32_t symbol, JsValue value,
                                   const JsValue& receiver);
  /// [[Set]] by member key in the lenient or the strict form.
  JsResult<void> set_by_key(const JsValue& base, const MemberKey& key, JsValue value, bool strict);
  JsResult<bool> delete_property(const JsValue& v, std::string_view key);
  JsResult<void> delete_property_or_throw(const JsValue& v, std::string_view key);
  /// CreateDataProperty with a writable, enumerable, configurable data property.
  JsResult<bool> create_data_property(const JsValue& v, std::string_view key, JsValue value);

  // ---- own keys, enumeration and display ----
  /// OrdinaryOwnPropertyKeys, charged per key (kIndexKeySteps, kStoredKeySteps); a list
  /// past the array ceiling is its RangeError.
  JsResult<std::vector<MemberKey>> ordinary_own_keys(ObjId object);
  JsResult<std::vector<std::pair<JsValue, JsValue>>> own_enumerable_pairs(const JsValue& v);
  JsResult<std::vector<std::string>> enumerable_own_string_keys(const JsValue& v);
  /// The own enumerable string keys of a non-proxy object in property order: a typed
  /// array's in-bounds element indices first, then the store's keys; kIndexKeySteps per key,
  /// and a list past the array ceiling is its RangeError.
  JsResult<std::vector<std::string>> own_enumerable_string_keys(ObjId object);
  /// How many element indices a typed array lists as own keys: its length while in
  /// bounds, 0 when detached or out of bounds, or for any other object.
  uint64_t typed_array_key_count(ObjId object);
  /// The keys a for-in loop visits: enumerable string keys of the object and its chain,
  /// each once, shadowed keys left out; the walk stops after 100,000 objects and charges
  /// one step per key.
  JsResult<std::vector<std::string>> enumerable_keys_chain(ObjId object);
  /// Whether the object may have an enumerable own string key: a typed array's elements,
  /// stored elements, or an enumerable key of its table.
  bool has_enumerable_string_keys(ObjId object);
  /// One object's part of a for-in walk: its enumerable string keys not yet visited go to
  /// `result`, and every own key it has joins `visited` (so it shadows those further up).
  JsResult<void> append_unvisited_enumerable_keys(ObjId object, SeenKeys& visited,
                                                  std::vector<std::string>& result);
  /// The console text of a value; runs no script code. Charges one step per rendered
  /// value and counts the text against the console limit (`console_budget`), as it will be
  /// written to the wire (json_wire_bytes).
  JsResult<std::string> display_value(const JsValue& v, bool top_level, uint32_t depth);
  /// Bytes the console may still take in this run as written to the wire: every line
  /// escaped as a JSON string and followed by its escaped line break, the line being
  /// rendered included. 4 MiB, so that an answer that carries it stays readable by
  /// standard clients.
  uint64_t console_budget = 4'194'304;

  // ---- function records, calls and construction ----
  /// A bound function of `target` with a bound `this` and leading arguments.
  uint32_t alloc_bound(uint32_t target, JsValue this_value, std::vector<JsValue> args);
  /// A value thunk: returns `value`, or throws it when `thrower` is set.
  uint32_t alloc_value_thunk(JsValue value, bool thrower);
  ClosureData* closure_of(uint32_t f) const {
    return functions[f].kind == FuncKind::Closure ? static_cast<ClosureData*>(functions[f].data)
                                                  : nullptr;
  }
  /// Builds a script function's activation; the environment id.
  /// Binds the parameters of `cd` from the `from`-th on in `env`, in order, from `args`:
  /// defaults for missing or undefined arguments, patterns, the rest array.
  JsResult<void> bind_parameters(const ClosureData& cd, EnvId env, std::span<const JsValue> args,
                                 uint32_t from);
  JsResult<EnvId> build_function_activation(uint32_t f, JsValue this_value,
                                            std::span<const JsValue> args,
                                            std::optional<JsValue> new_target);
  /// Hoists a body into `env` and runs it; the returned value or undefined.
  JsResult<JsValue> run_function_body(ast::List<const ast::Stmt*> body, EnvId env);
  /// The value of a function's "prototype" as the store's get reads it (undefined for an
  /// accessor or an absent key).
  JsValue own_prototype_value(ObjId fn_props);
  /// [[Construct]] of function `f` with new.target `new_target`.
  JsResult<JsValue> construct_with_target(uint32_t f, std::span<const JsValue> args,
                                          uint32_t new_target);
  /// Runs constructor `f` on an existing object (also the super call's base case).
  JsResult<JsValue> run_constructor(uint32_t f, ObjId this_object, std::span<const JsValue> args,
                                    JsValue new_target);
  bool parent_delegates_construct(uint32_t f) const;
  /// IsConstructor (bound and proxy chains walked in a loop).
  bool is_constructor(const JsValue& v);
  JsResult<std::optional<ObjId>> get_prototype_from_constructor(uint32_t new_target,
                                                                std::optional<ObjId> fallback);
  JsResult<uint32_t> species_constructor(const JsValue& o, uint32_t fallback);
  /// Invoke: calls the method `name` of `receiver`.
  JsResult<JsValue> invoke(const JsValue& receiver, std::string_view name,
                           std::span<const JsValue> args);
  /// Appends the elements of a spread value.
  JsResult<void> spread_into(const JsValue& value, std::vector<JsValue>& out);
  /// The arguments `Function.prototype.apply` takes from an array: the values at 0 to
  /// length-1 read without getters; no key strings are made.
  std::vector<JsValue> array_like_arguments(ObjId array);
  /// The text that names a callee in "is not a function" errors.
  static std::string describe_callee(const ast::Expr& callee);
  /// Whether a break or continue with `label` belongs to a loop with `labels`.
  static bool targets(std::string_view label, LabelSet labels);
  /// Whether for-of and spread may iterate an array (when `array` is set) or a string
  /// directly: the iteration intrinsics are unchanged and the array has no own
  /// Symbol.iterator.
  bool direct_iteration_allowed(std::optional<ObjId> array);

  std::vector<ConstructorFrame> constructor_frames;
  /// The object the generic construction path has just allocated for the native it calls
  /// (natives that require `new` accept only this `this`).
  std::optional<ObjId> construction_marker;

  // ---- loops, switch, member chains and literals ----
  /// A fresh record of the same scope holding copies of `env`'s bindings (the per-iteration
  /// copy of `for (let ...)`).
  EnvId copy_iteration_env(EnvId env);
  JsResult<void> run_for_init(const ast::ForInit& init, EnvId loop_env);
  JsResult<EnvId> for_head_tdz_env(std::optional<ast::VarKind> kind, const ast::ForTarget& target,
                                   EnvId env);
  /// With `entry` given, the value is the array [entry[0], entry[1]] of an entries step that
  /// was not made (the target is an array pattern).
  JsResult<Completion> for_of_iteration(std::optional<ast::VarKind> kind,
                                        const ast::ForTarget& target, JsValue value,
                                        const ast::Stmt& body, EnvId env, JsValue* entry = nullptr);
  JsResult<void> bind_for_each(std::optional<ast::VarKind> kind, const ast::ForTarget& target,
                               JsValue value, EnvId env, JsValue* entry = nullptr);
  JsResult<Completion> run_switch_cases(ast::List<ast::SwitchCase> cases, uint32_t first,
                                        LabelSet labels, EnvId case_env);
  /// Argument lists with spread.
  JsResult<std::vector<JsValue>> eval_value_list(ast::List<const ast::Expr*> exprs, EnvId env);
  JsResult<JsValue> super_get(const MemberKey& key, EnvId env);

  // ---- services of other parts of the engine (see the unbuilt list) ----
  // ---- the iteration protocol ----
  /// GetIterator followed by GetIteratorDirect (a function result counts as an object).
  JsResult<IteratorRecord> get_iterator_sync(const JsValue& value);
  /// GetIterator(value, async) without an async-from-sync wrapper: a value without
  /// Symbol.asyncIterator gives its synchronous iterator.
  JsResult<JsValue> get_async_iterator(const JsValue& value);
  /// GetMethod(iterator, name) for "return" and "throw": none for undefined and null,
  /// TypeError "iterator.{name} is not a function" for another non-function.
  JsResult<std::optional<uint32_t>> iterator_method(const JsValue& iterator, std::string_view name);
  /// The value of an iterator result object; none when it is done ("value" unread).
  JsResult<std::optional<JsValue>> iterator_result_value(const JsValue& result);
  /// IfAbruptCloseIterator: closes with the throw completion `error` and gives the error
  /// to propagate (the same one, unless "return" raised an error scripts cannot catch).
  JsError close_on_error(const JsValue& iterator, JsError error);
  /// IteratorCloseAll with a throw completion, the last iterator closed first.
  JsError close_all_on_error(std::span<const JsValue> iterators, JsError error);
  /// close_all_on_error over the records' iterators.
  JsError close_keyed_iters(std::span<const IteratorRecord> records, JsError error);
  /// CreateIterResultObject: {value, done}.
  JsResult<JsValue> iter_result(JsValue value, bool done);
  /// {value, done: false} for a value, {value: undefined, done: true} for none.
  JsResult<JsValue> make_iter_result(std::optional<JsValue> value);
  /// A new list iterator over `values` with prototype `proto` (none: no prototype).
  JsValue make_list_iterator(std::optional<ObjId> proto, std::vector<JsValue> values);

  FENK_SERVICE JsResult<Completion> exec_while(const ast::Stmt::While& s, LabelSet labels,
                                               EnvId env);
  FENK_SERVICE JsResult<Completion> exec_do_while(const ast::Stmt::DoWhile& s, LabelSet labels,
                                                  EnvId env);
  FENK_SERVICE JsResult<Completion> exec_for(const ast::Stmt::For& s, LabelSet labels, EnvId env);
  FENK_SERVICE JsResult<Completion> exec_for_in(const ast::Stmt::ForIn& s, LabelSet labels,
                                                EnvId env);
  FENK_SERVICE JsResult<Completion> exec_for_of(const ast::Stmt::ForOf& s, LabelSet labels,
                                                EnvId env);
  FENK_SERVICE JsResult<Completion> exec_switch(const ast::Stmt::Switch& s, LabelSet labels,
                                                EnvId env);
  FENK_SERVICE JsResult<Completion> exec_sequence_disposing(ast::List<const ast::Stmt*> list,
                                                            EnvId env);
  FENK_SERVICE JsResult<void> add_disposable_resource(JsValue value, bool is_async);
  /// A new closure. Unless `retain_env` is false (a call-only arrow, whose value never
  /// outlives `env`), `env` is retained.
  FENK_SERVICE JsResult<uint32_t> alloc_function(ast::List<ast::Param> params,
                                                 ast::List<const ast::Stmt*> body,
                                                 ast::FunctionKind kind, EnvId env,
                                                 std::string_view name, bool is_generator,
                                                 bool is_async, bool strict,
                                                 bool retain_env = true);
  /// The closure of a call-only arrow (`ast::Expr::Function::call_only`) made in `env`: the
  /// one this arrow made last when the records that could reach it are all released (it
  /// can never be called again, so nothing can tell it from a new one), else a new one;
  /// neither retains `env`.
  JsResult<uint32_t> call_only_closure(const ast::Expr::Function& f, EnvId env);
  FENK_SERVICE void set_function_name(const JsValue& function, std::string_view name);
  FENK_SERVICE JsResult<JsValue> eval_chain(const ast::Expr& e, EnvId env);
  FENK_SERVICE JsResult<JsValue> eval_new(const ast::Expr::New& e, EnvId env);
  FENK_SERVICE JsResult<JsValue> eval_object_literal(const ast::Expr::Object& e, EnvId env);
  FENK_SERVICE JsResult<JsValue> eval_array_literal(const ast::Expr::Array& e, EnvId env);
  FENK_SERVICE JsResult<JsValue> eval_tagged_template(const ast::Expr::TaggedTemplate& e,
                                                      EnvId env);
  FENK_SERVICE JsResult<JsValue> eval_class(const ast::Class& cls, EnvId env);
  FENK_SERVICE JsResult<JsValue> get_iterator(const JsValue& value);
  /// The rest of get_iterator once Symbol.iterator of `value` has been read as `method`.
  JsResult<JsValue> iterator_from_method(const JsValue& value, const JsValue& method);
  FENK_SERVICE JsResult<std::optional<JsValue>> iterator_step(const JsValue& iterator);
  /// The rest of iterator_step once the iterator's "next" has been read as `next`.
  JsResult<std::optional<JsValue>> iterator_step_with(const JsValue& iterator, const JsValue& next);
  FENK_SERVICE JsResult<void> iterator_close_completion(const JsValue& iterator,
                                                        JsResult<void> completion);
  FENK_SERVICE JsResult<uint32_t> resolve_private_name(std::string_view name);
  FENK_SERVICE std::optional<ObjId> private_base_obj(const JsValue& v);
  FENK_SERVICE bool private_element_present(ObjId object, uint32_t private_id);
  FENK_SERVICE JsResult<JsValue> private_member_get(std::string_view name, const JsValue& base);
  FENK_SERVICE JsResult<void> private_member_set(std::string_view name, const JsValue& base,
                                                 JsValue value);
  FENK_SERVICE JsResult<JsValue> regexp_create(std::string_view pattern, std::string_view flags,
                                               std::optional<Span> literal);
  FENK_SERVICE JsResult<JsValue> get_property(const JsValue& base, std::string_view key);
  FENK_SERVICE JsResult<JsValue> get_property_sym(const JsValue& base, uint32_t symbol);
  FENK_SERVICE JsResult<JsValue> get_with_receiver(ObjId object, std::string_view key,
                                                   const JsValue& receiver);
  /// get_property and get_with_receiver for a key written as a name in the source: `memo`
  /// (the member's, see ast::MemberProp) spares finding the key's atom again.
  JsResult<JsValue> get_named(const JsValue& base, std::string_view key, uint64_t* memo);
  JsResult<JsValue> get_with_receiver_named(ObjId object, std::string_view key,
                                            const JsValue& receiver, uint64_t* memo);
  /// The atom of a member's name in this run (remembered in the member's memo), or kNoAtom
  /// when no object has ever had the key.
  uint32_t member_atom(const ast::MemberProp& prop) {
    uint64_t m = std::atomic_ref<uint64_t>(prop.memo).load(std::memory_order_relaxed);
    if (m >> 32 == run_id_ && run_id_ != 0) [[likely]]
      return static_cast<uint32_t>(m);
    return find_member_atom(prop);
  }
  uint32_t find_member_atom(const ast::MemberProp& prop);
  /// The slot of an ordinary object's own property `prop` names, where the member's hint
  /// says it was last found, when the hint still holds; null otherwise (the walks decide).
  object::PropSlot* hinted_own_slot(const JsValue& base, const ast::MemberProp& prop) {
    if (!base.is_object() || !plain_member_access) return nullptr;
    uint64_t m = std::atomic_ref<uint64_t>(prop.memo).load(std::memory_order_relaxed);
    if (m >> 32 != run_id_ || run_id_ == 0) return nullptr;
    object::JsObject& o = heap.obj(base.as_object());
    // Exotic objects answer some names outside their tables; an array its length.
    if (o.has_internal() || o.is_array() || o.props == nullptr) return nullptr;
    uint32_t pos = std::atomic_ref<uint32_t>(prop.slot_hint).load(std::memory_order_relaxed);
    if (pos >= o.props->used) return nullptr;
    object::PropSlot& slot = o.props->slots()[pos];
    return slot.key() == static_cast<uint32_t>(m) ? &slot : nullptr;
  }
  /// A read of `base.name` that runs no script: an object's, function's or string's own or
  /// inherited data property (or its absence) found in ordinary property tables, and the
  /// length of an array or a string. False, with nothing done and no step charged, for every
  /// other case (getters, proxies and typed arrays on the way, exotic receivers, long chains):
  /// those take get_named.
  bool read_named_plain(const JsValue& base, const ast::MemberProp& prop, JsValue& out);
  /// The slot of `base`'s own writable data property `name` when `base` is an ordinary,
  /// non-array object other than the global object, the one case where [[Set]] only replaces
  /// the slot's value; null otherwise. Valid until the next call that may run script or
  /// allocate.
  object::PropSlot* plain_own_writable_slot(const JsValue& base, const ast::MemberProp& prop);
  /// plain_own_writable_slot, trying the member's hint first.
  object::PropSlot* own_writable_slot(const JsValue& base, const ast::MemberProp& prop) {
    object::PropSlot* slot = hinted_own_slot(base, prop);
    if (slot == nullptr) return plain_own_writable_slot(base, prop);
    if ((slot->attrs() & (object::kAccessor | object::kWritable)) != object::kWritable ||
        base.as_object() == global_object)
      return nullptr;
    return slot;
  }
  /// `base.name = value` where [[Set]] only writes the table of an ordinary, non-array object
  /// other than the global object: an own writable data property takes the value in place;
  /// an absent key is appended to an extensible object when no setter, read-only property
  /// or exotic object can be on its chain. Charges the write's step and stores; false, with
  /// nothing done and no step charged, for every other case (those take [[Set]]).
  JsResult<bool> put_named_plain(const JsValue& base, const ast::MemberProp& prop,
                                 const JsValue& value);
  FENK_SERVICE JsResult<bool> has_property(const JsValue& base, std::string_view key);
  FENK_SERVICE bool has_str(ObjId object, std::string_view key);
  FENK_SERVICE JsResult<JsValue> proto_of_value(const JsValue& v);
  FENK_SERVICE JsResult<void> set_property(const JsValue& base, std::string_view key,
                                           JsValue value);
  /// set_property for a key written as a name in the source, with the member's memo (see
  /// get_named).
  JsResult<void> set_property_named(const JsValue& base, std::string_view key, JsValue value,
                                    uint64_t* memo);
  FENK_SERVICE JsResult<void> set_property_or_throw(const JsValue& base, std::string_view key,
                                                    JsValue value);
  FENK_SERVICE JsResult<void> set_property_sym(const JsValue& base, uint32_t symbol, JsValue value);
  FENK_SERVICE JsResult<void> set_property_sym_or_throw(const JsValue& base, uint32_t symbol,
                                                        JsValue value);
  /// `memo`: a named member's key memo, as for set_on_record.
  FENK_SERVICE JsResult<bool> set_on_object(ObjId object, std::string_view key, JsValue value,
                                            const JsValue& receiver, uint64_t* memo = nullptr);
  FENK_SERVICE JsResult<bool> proxy_has(ObjId proxy, const MemberKey& key);
  FENK_SERVICE JsResult<bool> proxy_delete(ObjId proxy, const MemberKey& key);
  /// IsValidIntegerIndex: an integral, non-negative, non-negative-zero index below the
  /// current length of a typed array over an attached buffer that still covers it.
  bool is_valid_integer_index(ObjId typed_array, double index);
  FENK_SERVICE uint32_t alloc_resolver(uint32_t promise, uint32_t flag, bool is_reject);
  FENK_SERVICE JsResult<JsValue> proxy_get(ObjId proxy, const MemberKey& key,
                                           const JsValue& receiver);
  FENK_SERVICE JsResult<bool> proxy_set(ObjId proxy, const MemberKey& key, JsValue value,
                                        const JsValue& receiver);
  FENK_SERVICE JsResult<std::optional<Property>> proxy_get_own_property(ObjId proxy,
                                                                        const MemberKey& key);
  FENK_SERVICE JsResult<JsValue> proxy_get_prototype_of(ObjId proxy);
  FENK_SERVICE JsResult<bool> proxy_is_extensible(ObjId proxy);
  FENK_SERVICE JsResult<bool> proxy_define_data_property(ObjId proxy, const MemberKey& key,
                                                         JsValue value);
  FENK_SERVICE JsResult<std::vector<std::string>> proxy_enumerable_own_keys(ObjId proxy);
  FENK_SERVICE JsResult<std::vector<std::string>> proxy_enumerable_keys_chain(ObjId proxy);
  /// A proxy's target and handler; undefined target and handler once revoked.
  FENK_SERVICE JsResult<std::pair<JsValue, JsValue>> proxy_parts(ObjId proxy);
  FENK_SERVICE JsResult<JsValue> typed_array_get(ObjId typed_array, double index);
  FENK_SERVICE JsResult<void> typed_array_set(ObjId typed_array, double index,
                                              const JsValue& value);
  FENK_SERVICE std::string regexp_display(ObjId regexp);
  /// `new` on a built-in constructor whose object the interpreter builds (recognised by
  /// its intrinsic slot or the typed-array table).
  JsResult<JsValue> construct_builtin(uint32_t f, std::span<const JsValue> args,
                                      uint32_t new_target);
  /// The construction of the error constructors that have an intrinsic slot.
  JsResult<JsValue> construct_error(NativeErrorKind kind, std::span<const JsValue> args,
                                    uint32_t new_target);
  /// `new DataView(buffer, byteOffset, byteLength)`.
  JsResult<JsValue> construct_data_view(std::span<const JsValue> args);
  /// A Date object with %Date.prototype% holding TimeClip(time_value).
  FENK_SERVICE JsValue date_create(double time_value);
  /// The time value of `new Date(y, m, ...)`: two or more fields through ToNumber.
  FENK_SERVICE JsResult<double> date_from_fields(std::span<const JsValue> args);
  /// ProxyCreate: the proxy value scripts see and the proxy object's id.
  FENK_SERVICE JsResult<std::pair<JsValue, ObjId>> proxy_create_checked(JsValue target,
                                                                        JsValue handler);
  /// TypedArray construction for one element kind.
  FENK_SERVICE JsResult<JsValue> construct_typed_array(uint8_t kind, uint32_t new_target,
                                                       ObjId default_proto,
                                                       std::span<const JsValue> args);
  /// `new` on the Temporal constructors: their arguments, checks and creators.
  FENK_SERVICE JsResult<JsValue> construct_temporal(uint32_t f, std::span<const JsValue> args,
                                                    uint32_t new_target);
  /// `new Temporal.ZonedDateTime(...)`: its arguments, zone, calendar and creator.
  FENK_SERVICE JsResult<JsValue> construct_zoned_date_time(std::span<const JsValue> args,
                                                           uint32_t new_target);
  FENK_SERVICE JsResult<JsValue> make_generator(uint32_t f, JsValue this_value,
                                                std::span<const JsValue> args);
  FENK_SERVICE JsResult<JsValue> make_async_call(uint32_t f, JsValue this_value,
                                                 std::span<const JsValue> args);
  FENK_SERVICE JsResult<JsValue> make_async_generator(uint32_t f, JsValue this_value,
                                                      std::span<const JsValue> args);
  FENK_SERVICE JsResult<JsValue> call_machinery_closure(uint32_t f, JsValue this_value,
                                                        std::span<const JsValue> args);
  FENK_SERVICE JsResult<void> revoke_proxy(ObjId proxy);
  FENK_SERVICE JsResult<void> run_instance_fields(uint32_t f, ObjId object);
  // Iteration records and collection iterators used by the built-ins.
  /// GetIteratorDirect: the record (v, v.next); TypeError for a primitive.
  FENK_SERVICE JsResult<IteratorRecord> get_iterator_direct(const JsValue& v);
  /// IteratorStepValue on a record (its next read once, when the record was made).
  FENK_SERVICE JsResult<std::optional<JsValue>> iterator_direct_step(IteratorRecord& record);
  /// IteratorClose after a normal completion.
  FENK_SERVICE JsResult<void> iterator_close(const JsValue& iterator);
  FENK_SERVICE JsValue make_collection_iterator(ObjId proto, ObjId collection, uint8_t kind);

  // ---- binding patterns and destructuring ----
  /// Binds a declaration, parameter or catch pattern: lexical kinds initialise the names
  /// in `env`, `var` stores them as var bindings.
  JsResult<void> bind_pattern(const ast::BindingPattern& pattern, JsValue value, ast::VarKind kind,
                              EnvId env);
  /// Destructuring assignment to an object or array literal read as a pattern; any other
  /// target is stored through its reference.
  JsResult<void> assign_destructure(const ast::Expr& target, JsValue value, EnvId env);
  /// One pattern element (`target` or `target = default`) with its reference evaluated
  /// beforehand (null for a literal pattern target).
  JsResult<void> destructuring_assign(const ast::Expr& element, Ref* ref, JsValue value, EnvId env);
  /// A rest or for-in/of head target: its reference, then destructuring_assign.
  JsResult<void> assign_target_expr(const ast::Expr& element, JsValue value, EnvId env);
  /// [[Get]] by a string or symbol key.
  JsResult<JsValue> get_member(const JsValue& base, const MemberKey& key);
  /// A new plain object with the enumerable own properties of `source` not in `used`.
  JsResult<JsValue> copy_rest_object(const JsValue& source, const UsedKeySet& used);

  // ---- property descriptors ----
  /// ToPropertyDescriptor of a descriptor object (fields read with [[Get]], getters run).
  JsResult<DescFields> read_property_descriptor(ObjId descriptor);
  /// The object whose properties form a descriptor (a function's own-properties object);
  /// TypeError "Property description must be an object" for a primitive.
  JsResult<ObjId> descriptor_props(const JsValue& v);
  /// The target of Object.defineProperty(ies); TypeError for a missing or primitive one.
  JsResult<ObjId> define_property_target(const JsValue* v);
  /// FromPropertyDescriptor: a new plain object with the property's fields.
  JsResult<JsValue> descriptor_to_object(const Property& prop);
  /// A fresh plain copy of a descriptor object's present fields (for proxy traps).
  JsResult<JsValue> normalized_descriptor(ObjId descriptor);
  /// OrdinaryDefineOwnProperty on the stored record; whether the definition was accepted
  /// (a store failure is its engine error).
  JsResult<bool> define_with_fields(ObjId id, const MemberKey& key, const DescFields& desc);
  /// The array part of [[DefineOwnProperty]] with a descriptor object: none when `id` is no
  /// array or `key` neither "length" nor an index (the caller continues on the ordinary
  /// The same with the descriptor's fields already read.
  JsResult<std::optional<bool>> array_define_with_fields(ObjId id, std::string_view key,
                                                         const DescFields& desc);
  /// [[DefineOwnProperty]] of the record behind a value that is not a proxy: typed-array
  /// indices, then array indices and "length", then the ordinary definition; whether the
  /// definition was accepted.
  JsResult<bool> define_own_property_with_fields(ObjId id, const MemberKey& key,
                                                 const DescFields& desc);
  /// path), else whether the definition was accepted.
  JsResult<std::optional<bool>> array_define_index_or_length(ObjId id, std::string_view key,
                                                             ObjId descriptor);
  /// Defines index `index` of an array by descriptor fields.
  JsResult<bool> array_define_validated_index(ObjId id, uint32_t index, const DescFields& desc);
  /// ArraySetLength; false when refused or when a non-configurable element stopped the
  /// shrink (the elements already removed stay removed).
  JsResult<bool> array_set_length_with_fields(ObjId id, const DescFields& desc);

  // ---- proxies (the services above hand the traps their work) ----
  /// The own property a proxy's target stores (a function's backing object); no trap runs.
  std::optional<Property> target_own_property(const JsValue& target, const MemberKey& key) const;
  /// The extensibility a proxy's target stores; no trap runs (a proxy target reads true).
  bool target_is_extensible(const JsValue& target) const;
  /// [[DefineOwnProperty]] of a proxy with the caller's attributes object.
  JsResult<bool> proxy_define_own_property(ObjId proxy, const MemberKey& key, ObjId attributes);
  /// [[DefineOwnProperty]] of a proxy with descriptor fields (their object is made only
  /// when a trap receives it).
  JsResult<bool> proxy_define_fields(ObjId proxy, const MemberKey& key, const DescFields& fields);
  /// Whether an attributes object says configurable: false (read with [[Get]]).
  JsResult<bool> descriptor_sets_nonconfigurable(ObjId attributes);
  /// [[OwnPropertyKeys]] of a proxy; the caller takes the call-depth step.
  JsResult<std::vector<MemberKey>> proxy_own_keys(ObjId proxy);
  /// [[SetPrototypeOf]] of a proxy (an object, a function or null).
  JsResult<bool> proxy_set_prototype_of(ObjId proxy, JsValue proto);
  /// [[PreventExtensions]] of a proxy.
  JsResult<bool> proxy_prevent_extensions(ObjId proxy);
  /// SetIntegrityLevel (frozen or sealed) through a proxy's traps.
  JsResult<void> proxy_set_integrity(ObjId proxy, bool frozen);
  /// TestIntegrityLevel (frozen or sealed) through a proxy's traps.
  JsResult<bool> proxy_test_integrity(ObjId proxy, bool frozen);
  /// The ordinary [[SetPrototypeOf]] of a stored record; false when the object is not
  /// extensible, when the change would close a cycle, or when the new chain is too long
  /// to check (100,000 objects).
  bool ordinary_set_prototype_of(ObjId object, std::optional<ObjId> proto);
  // ---- prototype walks that meet a proxy or a typed array ----
  /// Whether a walk up from `object` must leave the store: some prototype above it is a
  /// proxy or a typed array (checked only once a script has made such a link).
  bool chain_needs_exotic_walk(ObjId object);
  /// [[Get]], [[HasProperty]] and [[Set]] of a stored object, walked link by link with each
  /// object's own rules: a proxy's traps (with the original receiver), a typed array's
  /// numeric keys, a String wrapper's indices.
  JsResult<JsValue> get_through_chain(ObjId object, const MemberKey& key, const JsValue& receiver);
  JsResult<bool> has_through_chain(ObjId object, const MemberKey& key);
  JsResult<bool> set_through_chain(ObjId object, const MemberKey& key, JsValue value,
                                   const JsValue& receiver);
  /// [[HasProperty]] of a stored object (not a proxy) by key.
  JsResult<bool> has_key(ObjId object, const MemberKey& key);
  /// The stored-record part of set_on_object and set_on_object_sym: the store's chain walk.
  JsResult<bool> set_on_record(ObjId object, std::string_view key, JsValue value,
                               const JsValue& receiver, uint64_t* memo = nullptr);
  /// The atom of a key written as a name, through its member's memo when there is one
  /// (refreshed when it was made by another run); none when the key was never interned.
  std::optional<uint32_t> named_key_atom(std::string_view key, uint64_t* memo);
  JsResult<bool> set_on_record_sym(ObjId object, uint32_t symbol, JsValue value,
                                   const JsValue& receiver);
  /// OrdinarySet of `object` (the value `holder`) with a receiver; whether the write
  /// happened. A write to another receiver goes through its own definition (its traps).
  JsResult<bool> ordinary_set_with_receiver(ObjId object, const JsValue& holder,
                                            const MemberKey& key, JsValue value,
                                            const JsValue& receiver);
  /// Runs `op` one call-depth step deeper (the RangeError when too deep).
  template <class F>
  auto with_depth(F&& op) -> decltype(op()) {
    TRY(enter_depth());
    auto r = op();
    leave_depth();
    return r;
  }

  // ---- ArrayBuffers (byte totals checked against max_array_buffer_bytes) ----
  /// A fixed-length buffer with %ArrayBuffer.prototype%; its length is charged to the
  /// buffer total before any byte is allocated (the Fatal when the total would pass the
  /// ceiling; RangeError "Invalid ArrayBuffer length" above 1 GiB).
  JsResult<ObjId> alloc_array_buffer_metered(uint64_t byte_length);
  /// The same for a resizable buffer; the length is charged, not the maximum.
  JsResult<ObjId> alloc_resizable_array_buffer_metered(uint64_t byte_length, uint64_t max);
  /// Resizes a buffer, charging any growth first. The caller checks the maximum.
  JsResult<void> resize_array_buffer_metered(ObjId buffer, uint64_t new_size);
  /// The "maxByteLength" option of `new ArrayBuffer` (read only from an object or function
  /// argument); none when absent or undefined.
  JsResult<std::optional<uint64_t>> array_buffer_max_byte_length_option(const JsValue* options);
  /// The common body of `transfer` (preserve_resizability) and `transferToFixedLength`:
  /// copies the bytes into a new buffer, then detaches `this_value`'s buffer.
  JsResult<ObjId> array_buffer_copy_and_detach(const JsValue& this_value, const JsValue* new_length,
                                               bool preserve_resizability, std::string_view method);

  // ---- realm ----
  /// Builds the global object, the intrinsics and every built-in binding (last step of
  /// construction).
  void init_builtins();
  uint32_t well_known(WellKnown w) const { return sym(w); }
  /// An intrinsic object id (none when the slot is unset).
  std::optional<ObjId> intrinsic_object(Intrinsic i) const { return intrinsics.get(i); }

  // ---- jobs ----
  /// Drains the job queue (the run's last phase).
  JsResult<void> run_jobs();

 private:
  JsResult<void> ceiling_slow();
  /// The step ceiling's Fatal, built out of line so that tick stays a few instructions.
  /// With a `cancel_flag`, first the reading of the flag: success when the run may go on.
  [[gnu::cold, gnu::noinline]] JsResult<void> step_limit_reached();
  [[gnu::cold, gnu::noinline]] static JsResult<void> list_too_long();
  /// The RangeError of a call past the depth ceiling or the native stack's headroom.
  [[gnu::cold, gnu::noinline]] static JsResult<void> call_too_deep();
  JsResult<void> pending_check() {
    if (pending_fatal_) [[unlikely]]
      return std::unexpected(JsError::fatal(*pending_fatal_));
    return {};
  }
  JsResult<Completion> exec_after_checks(const ast::Stmt& s, EnvId env);
  JsResult<Completion> exec_dispatch(const ast::Stmt& s, EnvId env);
  JsResult<Completion> exec_expression_stmt(const ast::Stmt::Expression& s, EnvId env);
  JsResult<Completion> exec_return(const ast::Stmt::Return& s, EnvId env);
  JsResult<Completion> exec_if(const ast::Stmt::If& s, EnvId env);
  JsResult<Completion> exec_jump(const ast::Stmt& s);
  JsResult<Completion> exec_throw(const ast::Stmt::Throw& s, EnvId env);
  JsResult<Completion> exec_class_decl(const ast::Stmt::ClassDecl& s, EnvId env);
  JsResult<JsValue> eval_after_checks(const ast::Expr& e, EnvId env);
  JsResult<JsValue> eval_dispatch(const ast::Expr& e, EnvId env);
  JsResult<JsValue> eval_string_literal(const ast::Expr::String& s);
  JsResult<JsValue> eval_regexp_literal(const ast::Expr& e);
  JsResult<JsValue> eval_this(EnvId env);
  JsResult<JsValue> eval_new_target(EnvId env);
  JsResult<JsValue> eval_function_expr(const ast::Expr& e, EnvId env);
  JsResult<JsValue> eval_conditional(const ast::Expr::Conditional& c, EnvId env);
  JsResult<JsValue> eval_sequence(const ast::Expr::Sequence& s, EnvId env);
  JsResult<JsValue> eval_misplaced(const ast::Expr& e);
  JsResult<JsValue> eval_template(const ast::Expr::Template& e, EnvId env);
  JsResult<JsValue> eval_bigint_literal(const ast::Expr::BigInt& e);
  JsResult<JsValue> eval_private_in(const ast::Expr::PrivateIn& e, EnvId env);
  JsResult<JsValue> eval_typeof(const ast::Expr::Unary& e, EnvId env);
  JsResult<JsValue> eval_delete(const ast::Expr::Unary& e, EnvId env);
  JsResult<bool> delete_identifier(std::string_view name, EnvId env);
  JsResult<Completion> exec_try(const ast::Stmt::Try& s, EnvId env);
  JsResult<Completion> exec_labeled(const ast::Stmt::Labeled& s, EnvId env);
  JsResult<Completion> exec_with(const ast::Stmt::With& s, EnvId env);
  JsResult<Completion> exec_block_stmt(ast::List<const ast::Stmt*> list, EnvId env,
                                       const void* scope);
  /// A block statement, its list facts read from the node's memo.
  JsResult<Completion> exec_block_node(const ast::Stmt::Block& b, EnvId env);
  JsResult<Completion> exec_block_with(ast::List<const ast::Stmt*> list, EnvId env,
                                       const void* scope, ListFacts facts);
  JsResult<void> hoist_function(const ast::Stmt::FunctionDecl& f, EnvId env, bool mirror,
                                HoistCount& count);
  JsResult<void> hoist_var_name(std::string_view name, EnvId env, HoistCount& count);
  JsResult<void> hoist_decl_counted(const ast::VarDecl& decl, EnvId env, HoistCount& count);
  JsResult<void> hoist_vars_only_counted(const ast::Stmt& s, EnvId env, HoistCount& count);
  /// Counts `n` more bindings of one hoisting, paying for every one not yet paid for once
  /// there are more than kUnchargedBindings.
  JsResult<void> count_bindings(HoistCount& count, uint64_t n = 1);
  /// The checks a script's global declarations pass before any of them is made.
  JsResult<void> check_global_declarations(ast::List<const ast::Stmt*> list, HoistCount& count);
  /// Reads an own property of the global object (a getter runs).
  JsResult<std::optional<JsValue>> global_read(std::string_view name, uint32_t hash);
  /// Ordinary [[Set]] on the global object with itself as receiver; whether it was done.
  JsResult<bool> global_write(std::string_view name, JsValue value);
  /// The global object's own property that a global `var` or function binding named `name`
  /// is, or null: none, or the binding is lexical (it may shadow a property it is not).
  object::PropSlot* global_var_property(std::string_view name, uint32_t hash);
  /// global_var_property for the global record's binding at `slot`, its key found once.
  object::PropSlot* global_var_property_at(uint32_t slot, std::string_view name);
  /// Whether the property `prop` of a global `var` refuses a write because it was made
  /// read-only: sloppy code drops the write, strict code gets the TypeError.
  JsResult<bool> global_var_refuses(const object::PropSlot* prop, std::string_view name, EnvId env);
  /// Writes global binding `b` and its property `prop` (null for none), as [[Set]] on the
  /// global object would: a read-only property refuses it.
  JsResult<void> store_global_binding(JsValue* b, object::PropSlot* prop, std::string_view name,
                                      JsValue value, EnvId env);
  /// Mirrors a write to a global binding into its property, once that is found (or null).
  JsResult<void> mirror_global_prop(object::PropSlot* prop, std::string_view name,
                                    const JsValue& value);
  JsResult<JsValue> add_assign_binding(const ast::Expr::Assign& e, EnvId env);
  ListFacts list_facts(ast::List<const ast::Stmt*> list);
  JsResult<void> charge_buffer_bytes(uint64_t bytes);
  JsResult<JsValue> pattern_default(const ast::Expr& default_value,
                                    const ast::BindingPattern& target, EnvId env);
  JsResult<void> bind_array_pattern(const ast::BindingPattern::Array& a, JsValue value,
                                    ast::VarKind kind, EnvId env);
  JsResult<void> bind_element(const ast::BindingElement& el, JsValue value, ast::VarKind kind,
                              EnvId env);
  JsResult<void> assign_array_pattern(const ast::Expr::Array& a, const JsValue& value, EnvId env);
  /// Ends the dead zone of the binding `id` declares in `env` with `value`: in place when the
  /// resolver placed it there, else found by name (Environments::initialize).
  void initialize_binding(const ast::BindingPattern::Ident& id, EnvId env, JsValue value) {
    if (const ast::Resolution& r = id.resolved;
        r.resolved != 0 && r.hops == 0 && planned_records && !verify_resolution) {
      env::Environment& e = envs.rec(env);
      if (r.slot < e.cap && (e.bindings[r.slot].aux() & env::kDeclared) != 0) {
        JsValue& b = e.bindings[r.slot];
        b = std::move(value);
        b.set_aux(static_cast<uint8_t>(b.aux() | env::kInitialized));
        return;
      }
    }
    envs.initialize(env, id.name, std::move(value));
  }
  /// The elements of an array pattern bound or assigned from an opened iterator.
  JsResult<void> bind_array_elements(const ast::BindingPattern::Array& a, PatternIterator& iter,
                                     ast::VarKind kind, EnvId env);
  JsResult<void> assign_array_elements(const ast::Expr::Array& a, PatternIterator& iter, EnvId env);
  std::unordered_map<const ast::Expr*, JsValue> bigint_literals_;
  std::unordered_map<const void*, ListFacts> list_facts_;
  JsResult<JsValue> ordinary_to_primitive(const JsValue& v, Hint hint);

  /// Records the iteration intrinsics that direct for-of and spread compare against, and
  /// %Array.prototype.values% for the arguments object (end of construction).
  void capture_iteration_intrinsics();
  JsValue array_iterator_fn_, string_iterator_fn_, array_iterator_next_fn_, array_values_fn_;
  /// Names of global bindings made by `var` and function declarations.
  std::unordered_set<std::string, TextHash, std::equal_to<>> global_var_names_;
  /// Whether a global binding named `name` is the global object's property of that name (a
  /// `var`, a function declaration or one of the realm's globals), so that each follows
  /// the other; a lexical one only shadows the property.
  bool global_binding_is_property(std::string_view name) const {
    return !global_lexical_names_.contains(name);
  }
  /// Once the global object's property `name` is gone or has become an accessor, the
  /// global binding that was that property goes too, so that every read and write of the
  /// name reaches the property (its getter and setter) or finds nothing.
  void detach_global_binding(std::string_view name) {
    if (global_binding_is_property(name)) envs.undeclare(global_env, name);
  }
  /// Names of global bindings made by top-level `let`, `const`, `using` and class
  /// declarations (the realm's own bindings are in neither set).
  std::unordered_set<std::string, TextHash, std::equal_to<>> global_lexical_names_;
  /// [[Call]] of a script closure with a plan (never a class constructor, generator or async
  /// function): what call_function_with_new_target gives, without its general dispatch.
  /// `new_target` is null for a call (new.target undefined); it and `this_value` may be moved
  /// from.
  JsResult<JsValue> call_planned(const ClosureData& cd, JsValue& this_value,
                                 std::span<const JsValue> args, JsValue* new_target);
  /// Runs a planned function's body in its activation `env`: its return value, or
  /// undefined when it ends without one.
  JsResult<JsValue> run_planned_body(ast::List<const ast::Stmt*> body, EnvId env);
  /// [[Call]] of a script closure; `new_target` may be moved from.
  JsResult<JsValue> call_closure(uint32_t f, JsValue this_value, std::span<const JsValue> args,
                                 std::optional<JsValue>& new_target);
  JsResult<JsValue> call_callable_proxy(uint32_t f, JsValue this_value,
                                        std::span<const JsValue> args);
  JsResult<JsValue> make_arguments_object(std::span<const JsValue> args);
  JsResult<JsValue> read_string_key(const JsValue& s, std::string_view key, bool& handled);
  JsResult<void> set_global_property(std::string_view key, JsValue value);
  /// A write to a name no environment holds: the global object's property (strict code
  /// only when it exists).
  JsResult<void> write_global_fallback(std::string_view name, JsValue value, EnvId env);
  JsResult<JsValue> eval_call(const ast::Expr::Call& e, EnvId env, bool& short_circuit);
  JsResult<JsValue> eval_member(const ast::Expr::Member& e, EnvId env, bool& short_circuit,
                                JsValue* base_out);
  /// `o[k]` outside any optional chain, `o` neither `super` nor a chain: the object, the key,
  /// then the read.
  JsResult<JsValue> eval_element(const ast::Expr::Member& e, EnvId env);
  /// `o.name` outside any optional chain, `o` neither `super` nor a chain: as eval_member
  /// reads it.
  JsResult<JsValue> eval_named_member(const ast::Expr::Member& e, EnvId env);
  /// `base.name` once the object is evaluated: the member's hinted slot, a plain table read,
  /// or get_named.
  inline JsResult<JsValue> read_named_member(const JsValue& base, const ast::MemberProp& prop);
  /// The read of `base[k]` once both are evaluated.
  JsResult<JsValue> computed_member_get(const JsValue& base, const JsValue& k);
  /// The live binding that the resolver-placed identifier `e` names from `env`, in place;
  /// null when `e` is no such identifier or its read needs the general path (inside `with`,
  /// under resolution checks, a missing or uninitialised binding). Reading it ticks nothing
  /// and runs nothing; the pointer lasts until the next call that can declare or run script.
  [[gnu::always_inline]] const JsValue* placed_binding(const ast::Expr& e, EnvId env) {
    if (e.type != ast::ExprKind::Ident || verify_resolution) return nullptr;
    const ast::Resolution& r = e.as<ast::Expr::Ident>().resolved;
    if (r.resolved == 0 || envs.rec(env).in_with) return nullptr;
    const JsValue* b = envs.binding_at(env, r.hops, r.slot);
    return b != nullptr && (b->aux() & env::kInitialized) != 0 ? b : nullptr;
  }
  /// The storage eval_operand reads a leaf identifier from in place: placed_binding's, or the
  /// initialised global binding a global identifier's memo names; null when the read needs
  /// the general path. Ticks nothing and runs nothing; the pointer lasts until the next call
  /// that can declare or run script.
  /// Inline for a placed identifier, the common case; a global one goes to
  /// global_leaf_binding.
  [[gnu::always_inline]] const JsValue* leaf_binding(const ast::Expr& e, EnvId env) {
    if (e.type != ast::ExprKind::Ident) return nullptr;
    const auto& id = e.as<ast::Expr::Ident>();
    if (id.resolved.resolved == 0) return global_leaf_binding(id, env);
    return placed_binding(e, env);
  }
  /// leaf_binding of an identifier the resolver did not place: the initialised global
  /// binding its memo names, or null.
  const JsValue* global_leaf_binding(const ast::Expr::Ident& id, EnvId env);
  /// `n` ticks in a row with nothing between them that allocates or runs script: one check
  /// when none of them can fail, else each in turn, so the step count and the error are
  /// those of `n` calls of tick.
  JsResult<void> tick_n(uint64_t n) {
    if (max_steps - steps >= n && steps <= max_steps && heap.size() <= alloc_trip_) [[likely]] {
      steps += n;
      return {};
    }
    for (uint64_t i = 0; i < n; ++i) TRY(tick());
    return {};
  }
  /// Evaluates the object of a named member access: `this` in place and leaves as
  /// eval_operand does them, without the general dispatch; the steps counted are those of eval.
  JsResult<JsValue> eval_member_object(const ast::Expr& e, EnvId env) {
    if (e.type == ast::ExprKind::This) {
      TRY(tick());
      if (!native_stack_ok()) [[unlikely]]
        return std::unexpected(JsError::range_error(kStackOverflowText));
      return eval_this(env);
    }
    return eval_operand(e, env);
  }
  /// eval_member_object with `this` and leaf bindings (see leaf_binding) read in place: the
  /// same value, steps and errors.
  [[gnu::always_inline]] JsResult<JsValue> named_member_object(const ast::Expr& e, EnvId env) {
    if (e.type == ast::ExprKind::This) {
      TRY(tick());
      if (!native_stack_ok()) [[unlikely]]
        return std::unexpected(JsError::range_error(kStackOverflowText));
      // What eval_this gives.
      for (EnvId id = env; id != env::kNoEnv;) {
        const env::Environment& rec = envs.rec(id);
        if (rec.extras != nullptr && rec.extras->has_this) return rec.extras->this_value;
        id = rec.parent;
      }
      return JsValue();
    }
    if (const JsValue* b = leaf_binding(e, env)) {
      TRY(tick());
      return *b;
    }
    return eval_member_object(e, env);
  }
  /// Evaluates an operand without the dispatch of eval when it is a leaf: a number literal,
  /// or an identifier, where a local binding the resolver placed is read from its slot in
  /// place. The steps counted are those of eval; anything else goes to eval.
  [[gnu::always_inline]] JsResult<JsValue> eval_operand(const ast::Expr& e, EnvId env) {
    if (e.type == ast::ExprKind::Number) {
      TRY(tick());
      return JsValue::number(e.as<ast::Expr::Number>().value);
    }
    if (e.type != ast::ExprKind::Ident) return eval(e, env);
    TRY(tick());
    const auto& id = e.as<ast::Expr::Ident>();
    if (const JsValue* b = placed_binding(e, env)) return *b;
    if (id.resolved.resolved == 0 && id.resolved.global != 0 && !verify_resolution &&
        !envs.rec(env).in_with) {
      // The global binding the name found last, as eval_ident reads it.
      if (const JsValue* b = global_memo_slot(id.memo)) {
        if ((b->aux() & env::kInitialized) != 0) return *b;
      }
    }
    // `with` scopes, missing or uninitialised bindings and globals not yet remembered: the
    // general read gives the value or its error.
    return eval_ident(id, env);
  }
  JsResult<JsValue> eval_super_call(const ast::Expr::Call& e, EnvId env);
  JsResult<JsValue> member_key_of_super(const ast::MemberProp& prop, EnvId env);
  JsResult<Completion> exec_for_in_of(const ast::ForTarget& target,
                                      std::optional<ast::VarKind> kind, const ast::Expr& head,
                                      const ast::Stmt& body, LabelSet labels, EnvId env,
                                      bool is_of);
  JsResult<void> display_into(const JsValue& v, bool top_level, uint32_t depth, std::string& out);
  /// The wire size of the console text being rendered into `out`: only what was appended
  /// since the last call is scanned.
  uint64_t display_wire_size(const std::string& out);
  size_t display_scanned_ = 0;
  uint64_t display_escapes_ = 0;

  /// The atom of descriptor field `field` (an index into the field-name table of the
  /// descriptor reader), once some object has had that key; none before.
  std::optional<uint32_t> descriptor_field_atom(uint32_t field);

  uint64_t alloc_trip_ = ~uint64_t{0};
  /// The step ceiling the embedder set, while `cancel_flag` lowers `max_steps`.
  uint64_t step_ceiling_ = 0;
  /// The private names resolve_private_name found last, by private environment and text
  /// (a private environment's names are all declared before any code runs with it, and never
  /// change after).
  struct PrivateNameMemo {
    uint32_t private_env = UINT32_MAX;
    uint32_t id = 0;
    uint8_t len = 0;
    char text[23] = {};
  };
  static constexpr size_t kPrivateNameMemos = 64;
  PrivateNameMemo private_name_memo_[kPrivateNameMemos];
  std::optional<std::string> pending_fatal_;
  JsValue one_char_[128];
  /// The latest short string made per hash bucket (see make_string); empty until first used.
  static constexpr size_t kShortStringSlots = 1024;
  std::vector<JsValue> short_strings_;
  /// The atom of "length", which arrays and strings answer outside their tables.
  uint32_t length_atom_ = kNoAtom;
  /// Key strings by atom (undefined until first asked for).
  std::pmr::vector<JsValue> atom_strings_{&meter};
  /// Atoms of the descriptor field names (interner::kNotIndex until the key exists).
  uint32_t descriptor_atoms_[6] = {interner::kNotIndex, interner::kNotIndex, interner::kNotIndex,
                                   interner::kNotIndex, interner::kNotIndex, interner::kNotIndex};
  uint32_t run_id_ = 0;
  /// The atom of "prototype" (interner::kNotIndex until the key exists).
  uint32_t prototype_atom_ = interner::kNotIndex;
  /// Per global record slot, the interned key of its name plus one (0 = not looked up,
  /// kLexicalGlobal = a lexical binding, which no property mirrors): a slot keeps its name,
  /// its kind and a key its atom for the whole run.
  std::pmr::vector<uint32_t> global_atoms_{&meter};
  static constexpr uint32_t kLexicalGlobal = UINT32_MAX;
};

/// The engine error for a store failure: RangeErrors for array and buffer lengths, the
/// Fatal errors for the key and index-descriptor limits.
JsError heap_error(HeapError e);

/// IsStrictlyEqual.
bool strict_equals(const JsValue& a, const JsValue& b);
/// SameValue.
bool same_value(const JsValue& a, const JsValue& b);
/// ToIntegerOrInfinity without calls (never fails; absent and objects give 0).
double to_integer(const JsValue* v);
/// CanonicalNumericIndexString.
std::optional<double> canonical_numeric_index(std::string_view key);
/// ToInt32 and ToUint32 of a number.
int32_t to_int32(double d);
uint32_t to_uint32(double d);
/// to_int32 and to_uint32 with the operands already in range converted in place: there
/// truncation toward zero is the whole conversion.
[[gnu::always_inline]] inline int32_t to_int32_fast(double d) {
  if (d >= -2147483648.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return to_int32(d);
}
[[gnu::always_inline]] inline uint32_t to_uint32_fast(double d) {
  if (d >= 0 && d < 4294967296.0) return static_cast<uint32_t>(d);
  return to_uint32(d);
}
/// The % of two Numbers that are both int32 values, the divisor not 0: the integer
/// remainder, which is exact and takes the dividend's sign (a zero result of a negative
/// dividend, or of -0, is -0). False for every other pair, which the general path takes.
inline bool int32_remainder(double a, double b, double& out) {
  if (!(a >= -2147483648.0 && a <= 2147483647.0 && b >= -2147483648.0 && b <= 2147483647.0))
    return false;
  auto ia = static_cast<int32_t>(a);
  auto ib = static_cast<int32_t>(b);
  if (ia != a || ib != b || ib == 0) return false;
  // In 64 bits, so that INT32_MIN % -1 cannot overflow.
  int64_t m = int64_t{ia} % int64_t{ib};
  out = m != 0 ? static_cast<double>(m) : __builtin_signbit(a) ? -0.0 : 0.0;
  return true;
}

}  // namespace fenk_js_engine::interpreter
