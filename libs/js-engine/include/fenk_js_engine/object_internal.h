#pragma once
// Internal slots: the 27 kinds of hidden state an object may carry (at most one). The store
// only attaches, replaces and hands out a slot; each payload is made and read by its own
// part of the engine, which derives its payload type from Internal.

#include <cstdint>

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

/// A Date's time value in milliseconds (NaN when invalid).
struct DateSlot final : Internal {
  explicit DateSlot(double t) : Internal(InternalKind::Date), time(t) {}
  double time;
};

}  // namespace fenk_js_engine::object
