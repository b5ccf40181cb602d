/*
 * Manages the reference-counted buffer behind a BigInt. A Builder allocates it holding one
 * reference, and finish passes that reference to the BigInt or releases it when the value is zero.
 */
#include "bigint/rep.h"

#include <new>

#include "bigint/limbs.h"

namespace fenk_js_engine::bigint::detail {
namespace {

std::size_t bytes_for(std::size_t capacity) { return sizeof(Rep) + capacity * sizeof(Limb); }

}  // namespace

void release(Rep* rep) noexcept {
  if (rep == nullptr || rep->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Copied out first, since the header is destroyed before its memory is returned.
  std::pmr::memory_resource* mr = rep->mr;
  const std::size_t capacity = rep->capacity;
  rep->~Rep();
  mr->deallocate(rep, bytes_for(capacity), alignof(Rep));
}

Builder::Builder(std::size_t capacity, std::pmr::memory_resource* mr) {
  if (capacity == 0) return;
  if (capacity > (SIZE_MAX - sizeof(Rep)) / sizeof(Limb)) throw std::bad_alloc();
  void* p = mr->allocate(bytes_for(capacity), alignof(Rep));
  rep_ = new (p) Rep{{1}, false, 0, capacity, mr};
  data_ = rep_->limbs();
  capacity_ = capacity;
}

Builder::~Builder() {
  if (rep_ != nullptr) release(rep_);
}

BigInt Builder::finish(bool negative, std::size_t size) noexcept {
  size = trimmed(data_, size);
  // Clearing rep_ keeps the destructor from releasing the same reference again. It is null for
  // capacity 0, which release accepts.
  Rep* rep = std::exchange(rep_, nullptr);
  if (size == 0) {
    release(rep);
    return BigInt();
  }
  rep->size = size;
  rep->negative = negative;
  return BigInt(rep);
}

}  // namespace fenk_js_engine::bigint::detail
