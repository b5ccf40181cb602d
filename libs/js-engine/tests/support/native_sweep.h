#pragma once
// The sweep of charged work: every native of the realm's registry, and every engine
// operation whose work grows with its input, called in an endless loop over large inputs
// of each kind, so that each must end at a ceiling. The rows and their scripts are built
// here; the quick test (native_sweep_test.cpp) and the full benchmark (bench/native_sweep)
// run them under their own ceilings and judge them.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fenk_js_engine::sweep {

/// The kinds of input every native is offered, each holding `size` elements: a dense
/// array of numbers, a Float64Array, a Set, a Map, a proxy of an array whose ownKeys trap
/// returns its keys, a string (mixed ASCII and not) and an object of that many keys.
enum class InputKind : uint8_t { Array, TypedArray, Set, Map, Proxy, String, Object };

inline constexpr InputKind kInputKinds[] = {
    InputKind::Array, InputKind::TypedArray, InputKind::Set,   InputKind::Map,
    InputKind::Proxy, InputKind::String,     InputKind::Object};

/// "array", "typed array", "Set", "Map", "proxy", "string", "object".
std::string_view kind_name(InputKind kind);

/// One row: a registered native (by its path) or an engine operation (by its name) called
/// in an endless loop over one kind of input.
struct Row {
  std::string target;
  InputKind kind;
  bool is_operation = false;
  /// The registered "length" of a native (how many arguments its recipes pass).
  uint32_t length = 0;

  /// "Array.prototype.map | array"; "op: spread into a call | Set".
  std::string name() const;
};

/// Every row: each registered native, then each engine operation, over every input kind.
std::vector<Row> rows();

/// A row's script. It builds the input (`size` elements), then finds which of its ways of
/// calling the target do not throw (for a native: the input and a small instance of the
/// prototype's kind as receivers, and argument lists derived from its "length": none,
/// the input, a callback, small numbers, `size`; with `new` for a constructor) and calls
/// the target all those ways, each error caught, in an endless loop. A native that no way
/// drives writes kUndrivenLine first and is called its first way, which throws.
std::string row_script(const Row& row, uint32_t size);

/// Natives that every call refuses by design (code generation, abstract constructors):
/// no way of calling drives them, and the sweep reaches only their error.
std::span<const std::string_view> throws_by_design();

/// The script that only builds the input of `kind`: what every row spends before its loop.
std::string setup_script(InputKind kind, uint32_t size);

/// The ceilings a row runs under.
struct Ceilings {
  uint64_t steps;
  uint64_t allocations;
  uint64_t heap_bytes;
  uint64_t array_buffer_bytes;
};

/// How one run of a row's script ended.
struct RunResult {
  /// Steps counted, and CPU seconds of the calling thread spent in the run (not in the
  /// parse or in making the realm).
  uint64_t steps = 0;
  double cpu_seconds = 0;
  /// The error's display text; "completed" when the script ended.
  std::string ending;
  /// Ended at a ceiling or by the cancel flag (a Fatal).
  bool fatal = false;
  bool undriven = false;
  bool unresolved = false;
  /// With `watch_cancel`: the longest stretch of the run thread's CPU seconds in which the
  /// run did not read its cancel flag, which bounds how late it answers a cancel (to the
  /// watcher's sampling period); -1 when not watched.
  double longest_unread = -1;
};

/// Parses and runs `source` on the calling thread, which must be an engine thread, under
/// `ceilings`, with `cancel` as the run's cancel flag when given. With `watch_cancel`, a
/// flag is installed when none is given (a flag nobody sets changes nothing else) and
/// another thread samples the run's readings of it.
RunResult run_script(const std::string& source, const Ceilings& ceilings,
                     const std::atomic<bool>* cancel = nullptr, bool watch_cancel = false);

/// CPU seconds the calling thread has used.
double thread_cpu_seconds();

/// The console line of a row whose native no way of calling drives.
inline constexpr std::string_view kUndrivenLine = "sweep: undriven";
/// The console line of a row whose path names no function of the realm.
inline constexpr std::string_view kUnresolvedLine = "sweep: unresolved";

}  // namespace fenk_js_engine::sweep
