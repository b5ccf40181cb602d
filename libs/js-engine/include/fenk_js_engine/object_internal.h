#pragma once
// Internal slots: the kinds of hidden state an object may carry (at most one). The store
// only attaches, replaces and hands out a slot; each payload is made and read by its own
// part of the engine, which derives its payload type from Internal.

#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <optional>
#include <vector>

#include "fenk_js_engine/value.h"

namespace fenk_js_engine::object {

enum class InternalKind : uint8_t {
  MapData,
  SetData,
  ListIterator,
  TypedArrayIterator,
  MapSetIterator,
  Generator,
  Promise,
  AsyncGenerator,
  PrimitiveWrapper,
  RawJson,
  RegExp,
  RegExpStringIterator,
  WeakMapData,
  WeakSetData,
  Date,
  Error,
  Arguments,
  ArrayBuffer,
  TypedArray,
  DataView,
  Proxy,
  Temporal,
  IteratorHelper,
  IteratorWrap,
  IteratorConcat,
  IteratorZip,
  DisposableStack,
  /// A String Iterator's cursor (its own kind, so no other iterator's `next` reads it as
  /// its own payload).
  StringIterator,
};

/// The base of every slot payload. Payloads allocate only through the run's memory
/// resource; the store destroys them with the object store.
struct Internal {
  explicit Internal(InternalKind k) : kind(k) {}
  virtual ~Internal() = default;
  Internal(const Internal&) = delete;
  Internal& operator=(const Internal&) = delete;
  const InternalKind kind;
};

/// A slot without payload: the Error, RawJson and Arguments brands.
struct BrandSlot final : Internal {
  explicit BrandSlot(InternalKind k) : Internal(k) {}
};

/// A wrapped primitive (Boolean, Number, String, Symbol and BigInt objects).
struct PrimitiveWrapperSlot final : Internal {
  explicit PrimitiveWrapperSlot(JsValue v)
      : Internal(InternalKind::PrimitiveWrapper), value(std::move(v)) {}
  JsValue value;
};

/// A slot whose payload is an index into one of the interpreter's side tables
/// (generators, promises, compiled patterns, iterator states and the like).
struct IndexSlot final : Internal {
  IndexSlot(InternalKind k, uint64_t i) : Internal(k), index(i) {}
  uint64_t index;
};

/// A list iterator's cursor: the values captured when it was made and the position of the
/// next one to hand out.
struct ListIteratorSlot final : Internal {
  explicit ListIteratorSlot(std::pmr::vector<JsValue> v)
      : Internal(InternalKind::ListIterator), values(std::move(v)) {}
  std::pmr::vector<JsValue> values;
  uint64_t position = 0;
};

/// A Date's time value in milliseconds (NaN when invalid).
struct DateSlot final : Internal {
  explicit DateSlot(double t) : Internal(InternalKind::Date), time(t) {}
  double time;
};

/// An ArrayBuffer's record. The bytes are allocated zeroed in one piece outside the run's
/// memory meter (the buffer ceiling counts them) and released with the record; a detached
/// buffer holds no bytes.
struct ArrayBufferSlot final : Internal {
  ArrayBufferSlot() : Internal(InternalKind::ArrayBuffer) {}
  ~ArrayBufferSlot() override { std::free(bytes); }
  std::optional<uint64_t> max_byte_length;  ///< present exactly on a resizable buffer
  uint8_t* bytes = nullptr;
  uint64_t length = 0;
  uint8_t detached = 0;
};

/// A typed array's record: its buffer, where it starts and, unless it tracks the buffer's
/// length, how many elements it has.
struct TypedArraySlot final : Internal {
  TypedArraySlot(ObjId b, uint64_t offset, std::optional<uint64_t> fixed, uint8_t k)
      : Internal(InternalKind::TypedArray),
        fixed_length(fixed),
        byte_offset(offset),
        buffer(b),
        kind(k) {}
  std::optional<uint64_t> fixed_length;
  uint64_t byte_offset;
  ObjId buffer;
  uint8_t kind;
};

/// A DataView's record; no byte length means the view tracks its buffer's length.
struct DataViewSlot final : Internal {
  DataViewSlot(ObjId b, uint64_t offset, std::optional<uint64_t> length)
      : Internal(InternalKind::DataView), byte_length(length), byte_offset(offset), buffer(b) {}
  std::optional<uint64_t> byte_length;
  uint64_t byte_offset;
  ObjId buffer;
};

/// A proxy's target and handler (each an object or function value). Revocation drops both
/// at once, so a live proxy has both and a revoked one neither.
struct ProxySlot final : Internal {
  ProxySlot(JsValue t, JsValue h)
      : Internal(InternalKind::Proxy), target(std::move(t)), handler(std::move(h)) {}
  JsValue target;
  JsValue handler;
  bool revoked = false;
};

}  // namespace fenk_js_engine::object
