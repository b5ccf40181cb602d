#pragma once
// The realm's intrinsic slots and well-known symbols, as the engine reads them.

#include <array>
#include <cstdint>
#include <optional>

#include "fenk_js_engine/error.h"

namespace fenk_js_engine::interpreter {

/// The 83 intrinsic slots in the realm's order. Constructor slots hold a function index,
/// the others an object id.
enum class Intrinsic : uint8_t {
  ArrayPrototype,
  StringPrototype,
  NumberPrototype,
  BooleanPrototype,
  Number,
  Boolean,
  String,
  RegExpPrototype,
  RegExp,
  RegExpStringIteratorPrototype,
  WeakMapPrototype,
  WeakSetPrototype,
  DatePrototype,
  Date,
  TemporalPlainDatePrototype,
  TemporalPlainDate,
  TemporalDurationPrototype,
  TemporalDuration,
  TemporalPlainTimePrototype,
  TemporalPlainTime,
  TemporalPlainDateTimePrototype,
  TemporalPlainDateTime,
  TemporalPlainYearMonthPrototype,
  TemporalPlainYearMonth,
  TemporalPlainMonthDayPrototype,
  TemporalPlainMonthDay,
  TemporalInstantPrototype,
  TemporalInstant,
  TemporalZonedDateTimePrototype,
  TemporalZonedDateTime,
  BigInt,
  Symbol,
  BigIntPrototype,
  ArrayBufferPrototype,
  ArrayBuffer,
  Proxy,
  TypedArrayPrototype,
  TypedArray,
  Array,
  Object,
  DataViewPrototype,
  DataView,
  ObjectPrototype,
  FunctionPrototype,
  ErrorPrototype,  // the nine error prototypes, in NativeErrorKind order
  TypeErrorPrototype,
  RangeErrorPrototype,
  ReferenceErrorPrototype,
  SyntaxErrorPrototype,
  AggregateErrorPrototype,
  URIErrorPrototype,
  SuppressedErrorPrototype,
  EvalErrorPrototype,
  Error,  // the nine error constructors, same order
  TypeError,
  RangeError,
  ReferenceError,
  SyntaxError,
  AggregateError,
  URIError,
  SuppressedError,
  EvalError,
  SymbolPrototype,
  MapPrototype,
  SetPrototype,
  IteratorPrototype,
  ArrayIteratorPrototype,
  MapIteratorPrototype,
  SetIteratorPrototype,
  StringIteratorPrototype,
  Iterator,
  IteratorHelperPrototype,
  WrapForValidIteratorPrototype,
  DisposableStackPrototype,
  AsyncDisposableStackPrototype,
  GeneratorPrototype,
  AsyncGeneratorPrototype,
  GeneratorFunctionPrototype,
  AsyncFunctionPrototype,
  AsyncGeneratorFunctionPrototype,
  AsyncIteratorPrototype,
  PromisePrototype,
  Promise,
  Count,
};
static_assert(static_cast<int>(Intrinsic::Count) == 83);

/// One optional 32-bit id per intrinsic; an unset slot matches no function and gives no
/// prototype.
class Intrinsics {
 public:
  Intrinsics() { slots_.fill(kUnset); }
  std::optional<uint32_t> get(Intrinsic i) const {
    uint32_t v = slots_[static_cast<size_t>(i)];
    return v == kUnset ? std::nullopt : std::optional<uint32_t>(v);
  }
  void set(Intrinsic i, uint32_t id) { slots_[static_cast<size_t>(i)] = id; }
  /// Whether function index `f` is the constructor held in slot `i`.
  bool is(Intrinsic i, uint32_t f) const { return slots_[static_cast<size_t>(i)] == f; }
  static Intrinsic error_prototype(NativeErrorKind k) {
    return static_cast<Intrinsic>(static_cast<int>(Intrinsic::ErrorPrototype) +
                                  static_cast<int>(k));
  }
  static Intrinsic error_constructor(NativeErrorKind k) {
    return static_cast<Intrinsic>(static_cast<int>(Intrinsic::Error) + static_cast<int>(k));
  }

 private:
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;
  std::array<uint32_t, static_cast<size_t>(Intrinsic::Count)> slots_;
};

/// The fifteen well-known symbols; their symbol indices are 0 to 14 in this order.
enum class WellKnown : uint32_t {
  Iterator,
  AsyncIterator,
  ToStringTag,
  ToPrimitive,
  HasInstance,
  Match,
  MatchAll,
  Replace,
  Split,
  Search,
  Dispose,
  AsyncDispose,
  Species,
  IsConcatSpreadable,
  Unscopables,
  Count,
};

inline constexpr uint32_t sym(WellKnown w) { return static_cast<uint32_t>(w); }

}  // namespace fenk_js_engine::interpreter
