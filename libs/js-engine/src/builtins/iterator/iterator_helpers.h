#pragma once
// The records behind the lazy iterator objects of the `Iterator` built-ins (helpers made by
// map, filter, take, drop and flatMap; Iterator.concat; Iterator.zip and zipKeyed; the
// wrappers of Iterator.from) and the operations the natives share. Each object holds the
// index of its record in a table that only grows during a run; a driver copies the record
// out, runs script code, and writes it back by index, so no reference into a table
// survives a call into script.

#include <cstdint>
#include <deque>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

/// An iterator record whose "next" was read once, when it was made.
using IteratorWrapState = IteratorRecord;

enum class HelperKind : uint8_t { Map, Filter, Take, Drop, FlatMap };

/// One helper object of map, filter, take, drop or flatMap.
struct IteratorHelperState {
  IteratorRecord underlying;
  JsValue callback;                     ///< mapper or predicate; undefined for take and drop
  std::optional<IteratorRecord> inner;  ///< flatMap's current inner iterator
  double counter = 0;                   ///< the callback's counter, or take/drop's remaining limit
  bool done = false;
  bool running = false;
  HelperKind kind = HelperKind::Map;
};

/// One object of Iterator.concat.
struct IteratorConcatState {
  explicit IteratorConcatState(std::pmr::memory_resource* res) : items(res) {}
  /// The arguments, each with the Symbol.iterator method read from it at creation.
  std::pmr::vector<std::pair<JsValue, JsValue>> items;
  std::optional<IteratorRecord> inner;
  uint64_t next_item = 0;
  bool done = false;
  bool running = false;
};

enum class ZipMode : uint8_t { Shortest, Longest, Strict };
enum class ZipRun : uint8_t { NotStarted, Suspended, Running, Done };

/// One object of Iterator.zip or Iterator.zipKeyed.
struct IteratorZipState {
  explicit IteratorZipState(std::pmr::memory_resource* res)
      : sources(res), open(res), padding(res), keys(res) {}
  /// One record per source; none once a source has finished in longest mode.
  std::pmr::vector<std::optional<IteratorRecord>> sources;
  /// The sources neither finished nor closed, ascending.
  std::pmr::vector<size_t> open;
  std::pmr::vector<JsValue> padding;
  /// zipKeyed: the key of each source; empty for zip.
  std::pmr::vector<MemberKey> keys;
  ZipMode mode = ZipMode::Shortest;
  ZipRun state = ZipRun::NotStarted;
};

/// The run's iterator tables; made on first use, dropped with the interpreter's other
/// iteration tables.
struct IteratorTables {
  explicit IteratorTables(std::pmr::memory_resource* res)
      : helpers(res), concats(res), zips(res), wraps(res) {}
  std::pmr::deque<IteratorHelperState> helpers;
  std::pmr::deque<IteratorConcatState> concats;
  std::pmr::deque<IteratorZipState> zips;
  std::pmr::deque<IteratorWrapState> wraps;
};

IteratorTables& iterator_tables_of(Interpreter& in);

/// IteratorStep on a record: `next` must be callable and its result an Object value (a
/// function result counts as not an object); none when done. "value" is read only when
/// asked for (otherwise an undefined value stands for it).
JsResult<std::optional<JsValue>> step_iterator_record(Interpreter& in, const IteratorRecord& record,
                                                      bool read_value = true);

/// How GetIteratorFlattenable treats a string: refused like every primitive, or iterated.
enum class PrimitiveHandling : uint8_t { RejectPrimitives, IterateStrings };

/// GetIteratorFlattenable (ECMA-262 7.4.13).
JsResult<IteratorRecord> get_iterator_flattenable(Interpreter& in, const JsValue& value,
                                                  PrimitiveHandling handling);

/// Appends a helper record and makes its object.
JsResult<JsValue> create_iterator_helper(Interpreter& in, IteratorRecord underlying,
                                         HelperKind kind, JsValue callback, double counter);

/// The limit of take and drop: ToNumber, refused when NaN or negative (the iterator is
/// closed with the error first); -0.5 becomes 0 and +Infinity stays.
JsResult<double> read_iterator_helper_limit(Interpreter& in, const JsValue& iterator,
                                            const JsValue& limit);

/// The zip options: the mode and, in longest mode, the padding value if one was given.
JsResult<std::pair<ZipMode, std::optional<JsValue>>> iterator_zip_options(Interpreter& in,
                                                                          const JsValue& options);

/// Gathers the padding, appends the zip record and makes its object.
JsResult<JsValue> iterator_zip_finish(Interpreter& in, std::pmr::vector<IteratorRecord> sources,
                                      std::pmr::vector<MemberKey> keys, ZipMode mode,
                                      std::optional<JsValue> padding, bool keyed);

/// The iterators of the open sources of zip `zip`, in the order of its open list.
std::vector<JsValue> zip_open_iters(Interpreter& in, size_t zip);
/// Removes source `source` from the open list of zip `zip` (nothing when absent).
void zip_remove_open(Interpreter& in, size_t zip, size_t source);

/// IteratorCloseAll: closes `iterators` last to first, each close given the completion the
/// previous one left.
JsResult<void> close_all_completion(Interpreter& in, std::span<const JsValue> iterators,
                                    JsResult<void> completion);

/// some (0), every (1) and find (2).
JsResult<JsValue> iterator_short_circuit(Interpreter& in, const JsValue& self,
                                         const JsValue& predicate, uint8_t mode);

/// SetterThatIgnoresPrototypeProperties with %IteratorPrototype% as home.
JsResult<JsValue> iterator_proto_ignoring_setter(Interpreter& in, const JsValue& self,
                                                 const MemberKey& key, JsValue value);

/// The natives of the helper, concat and zip objects' shared prototype.
JsResult<JsValue> native_iterator_helper_next(Interpreter& in, JsValue self,
                                              std::span<const JsValue> args);
JsResult<JsValue> native_iterator_helper_return(Interpreter& in, JsValue self,
                                                std::span<const JsValue> args);

}  // namespace fenk_js_engine::interpreter
