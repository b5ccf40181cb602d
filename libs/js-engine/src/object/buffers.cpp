// ArrayBuffer, typed-array and DataView records of the object store.

#include <cstdlib>
#include <cstring>
#include <new>

#include "fenk_js_engine/object.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::object {

namespace {

/// Zeroed bytes in one piece; calloc lets untouched pages stay unmapped.
uint8_t* zeroed_bytes(uint64_t size) {
  // An empty buffer has a null pointer instead of an allocation. Running out of memory throws,
  // unlike an excessive size, which alloc_array_buffer reports as a HeapError.
  if (size == 0) return nullptr;
  void* p = std::calloc(static_cast<size_t>(size), 1);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

}  // namespace

std::expected<ObjId, HeapError> ObjectHeap::alloc_array_buffer(std::optional<ObjId> proto,
                                                               uint64_t size) {
  if (size > kMaxArrayBufferBytes) return std::unexpected(HeapError::InvalidArrayBufferLength);
  auto* slot = make_internal<ArrayBufferSlot>();
  slot->bytes = zeroed_bytes(size);
  slot->length = size;
  ObjId id = alloc(proto.value_or(kNoProto));
  set_internal(id, slot);
  return id;
}

// Only size bytes are allocated; max is merely recorded, and its presence is what marks the buffer
// as resizable. It may equal size but not be below it.
std::expected<ObjId, HeapError> ObjectHeap::alloc_resizable_array_buffer(std::optional<ObjId> proto,
                                                                         uint64_t size,
                                                                         uint64_t max) {
  if (max < size || max > kMaxArrayBufferBytes) {
    return std::unexpected(HeapError::InvalidArrayBufferLength);
  }
  auto made = alloc_array_buffer(proto, size);
  if (!made) return made;
  ObjId id = *made;
  internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer)->max_byte_length = max;
  return id;
}

// Returns false for an object that is not a buffer, a detached buffer or one of fixed length.
// Spans obtained earlier must not be used after a change of size, because realloc may move the
// bytes.
bool ObjectHeap::resize_array_buffer(ObjId id, uint64_t new_size) {
  auto* b = internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  if (b == nullptr || b->detached != 0 || !b->max_byte_length) return false;
  if (new_size == b->length) return true;
  // Handled apart because realloc with size 0 may return null, which would be taken for a failed
  // allocation below.
  if (new_size == 0) {
    std::free(b->bytes);
    b->bytes = nullptr;
    b->length = 0;
    return true;
  }
  // realloc releases the tail on a shrink; growth is zeroed here.
  void* p = std::realloc(b->bytes, static_cast<size_t>(new_size));
  // A failed realloc leaves the old block valid, and as the slot has not been touched, the buffer
  // keeps its former bytes and length.
  if (p == nullptr) throw std::bad_alloc();
  b->bytes = static_cast<uint8_t*>(p);
  // Needs the old length, so it runs before the update: growing from 8 to 12 clears bytes 8 to 11.
  if (new_size > b->length) std::memset(b->bytes + b->length, 0, new_size - b->length);
  b->length = new_size;
  return true;
}

std::optional<uint64_t> ObjectHeap::array_buffer_len(ObjId id) const {
  auto* b = internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  if (b == nullptr) return std::nullopt;
  // A detached buffer counts as length 0 here, while the two byte accessors below return nothing
  // for it.
  return b->detached != 0 ? 0 : b->length;
}

std::optional<std::span<const uint8_t>> ObjectHeap::array_buffer_bytes(ObjId id) const {
  auto* b = internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  if (b == nullptr || b->detached != 0) return std::nullopt;
  return std::span<const uint8_t>(b->bytes, static_cast<size_t>(b->length));
}

std::optional<std::span<uint8_t>> ObjectHeap::array_buffer_bytes_mut(ObjId id) {
  auto* b = internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  if (b == nullptr || b->detached != 0) return std::nullopt;
  return std::span<uint8_t>(b->bytes, static_cast<size_t>(b->length));
}

// An empty result means either that the object is not a buffer or that its length is fixed.
std::optional<uint64_t> ObjectHeap::array_buffer_max_byte_len(ObjId id) const {
  auto* b = internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  if (b == nullptr) return std::nullopt;
  return b->max_byte_length;
}

// Offset, length and kind are stored unchecked. Without fixed_length, typed_array_info derives the
// length from the buffer at each call.
ObjId ObjectHeap::alloc_typed_array(std::optional<ObjId> proto, ObjId buffer, uint64_t byte_offset,
                                    std::optional<uint64_t> fixed_length, uint8_t kind) {
  auto* slot = make_internal<TypedArraySlot>(buffer, byte_offset, fixed_length, kind);
  ObjId id = alloc(proto.value_or(kNoProto));
  set_internal(id, slot);
  return id;
}

ObjId ObjectHeap::alloc_data_view(std::optional<ObjId> proto, ObjId buffer, uint64_t byte_offset,
                                  std::optional<uint64_t> byte_length) {
  auto* slot = make_internal<DataViewSlot>(buffer, byte_offset, byte_length);
  ObjId id = alloc(proto.value_or(kNoProto));
  set_internal(id, slot);
  return id;
}

TypedArrayInfo ObjectHeap::typed_array_info(ObjId id) const {
  auto* t = internal_as<TypedArraySlot>(id, InternalKind::TypedArray);
  if (t == nullptr) return {};
  TypedArrayInfo info{t->byte_offset, 0, t->buffer, t->kind};
  // A fixed length is reported as stored, without looking at the buffer's present size or whether
  // it is detached.
  if (t->fixed_length) {
    info.length = *t->fixed_length;
    return info;
  }
  uint64_t bytes = 0;
  if (t->buffer < size()) bytes = array_buffer_len(t->buffer).value_or(0);
  // An offset past the end leaves the length at 0 instead of wrapping, and the kind is bounded
  // before it indexes the table. With 23 bytes, offset 4 and shift 2, 19 >> 2 gives 4 elements and
  // the last 3 bytes are unused.
  if (bytes >= t->byte_offset && t->kind < typed_array::kNotTypedArray) {
    info.length = (bytes - t->byte_offset) >> typed_array::kElementSizeShift[t->kind];
  }
  return info;
}

}  // namespace fenk_js_engine::object
