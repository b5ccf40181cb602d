#pragma once
// The shared limb buffer behind a BigInt, and the one way to build a value into it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>

#include "bigint/bigint.h"

namespace fenk_js_engine::bigint::detail {

/// Header of a limb buffer; the limbs follow it in the same allocation. Immutable once a
/// Builder has handed it to a BigInt, except for the reference count.
struct Rep {
  std::atomic<std::uint32_t> refs;
  bool negative;
  std::size_t size;      // significant limbs, the top one non-zero
  std::size_t capacity;  // limbs allocated, for giving the buffer back
  std::pmr::memory_resource* mr;

  Limb* limbs() noexcept { return reinterpret_cast<Limb*>(this + 1); }
  const Limb* limbs() const noexcept { return reinterpret_cast<const Limb*>(this + 1); }
};

void release(Rep* rep) noexcept;

/// Owns a writable buffer of `capacity` limbs until finish() turns its trimmed prefix into
/// a BigInt; a Builder dropped before finishing gives the buffer back.
class Builder {
 public:
  Builder(std::size_t capacity, std::pmr::memory_resource* mr);
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder();

  Limb* data() noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }
  /// The value with this sign and the first `size` limbs (trimmed of zero top limbs).
  BigInt finish(bool negative, std::size_t size) noexcept;
  /// As finish with every limb of the buffer.
  BigInt finish(bool negative) noexcept { return finish(negative, capacity_); }

 private:
  Rep* rep_ = nullptr;
  Limb* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace fenk_js_engine::bigint::detail
