/*
 * Small requests are served from size-class free lists, refilled by bumping a pointer through
 * chunks, while larger ones go to the system allocator and join a linked list. A chunk is charged
 * in full when it is obtained, so a small block taken or freed later leaves used_ as it is,
 * whereas a large block is charged and credited by itself. Passing a limit first writes 0 through
 * trip_ and lets the allocation go on; only beyond hard_margin_ does charge throw. An attached
 * shared budget is kept in step with used_ and external_, and the destructor gives back what is
 * left.
 */
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "fenk_js_engine/memory_meter.h"

namespace fenk_js_engine::memory {

// Large blocks carry this header so the meter can release whatever is left at the end.
struct MemoryMeter::LargeHeader {
  LargeHeader* prev;
  LargeHeader* next;
  size_t bytes;
  // Brings the header to 32 bytes on a 64-bit target, so the payload behind it keeps the 16-byte
  // alignment of the block.
  size_t pad;
};

MemoryMeter::MemoryMeter() = default;

MemoryMeter::~MemoryMeter() {
  if (shared_ != nullptr) shared_->used_.fetch_sub(used_ + external_, std::memory_order_relaxed);
  for (void* c : chunks_) ::operator delete (c, std::align_val_t{16});
  for (void* c : huge_chunks_) ::munmap(c, kHugeChunk);
  LargeHeader* h = large_;
  while (h != nullptr) {
    LargeHeader* next = h->next;
    ::operator delete (h, std::align_val_t{16});
    h = next;
  }
}

void MemoryMeter::set_limit(uint64_t limit, uint64_t* trip) {
  limit_ = limit;
  trip_ = trip;
  // Trips at once if use is already above the new limit. shared_over_ remembers an excess found
  // earlier, perhaps while there was no trip pointer to write to.
  if ((used_ > limit_ || shared_over_) && trip_ != nullptr) *trip_ = 0;
}

void MemoryMeter::charge(uint64_t bytes) {
  uint64_t next = used_ + bytes;
  if (next > limit_) {
    // With a limit of 100 and a margin of 20, reaching 110 trips but succeeds, while reaching 130
    // throws and leaves used_ unchanged.
    if (next > limit_ + hard_margin_) throw MemoryBackstop{};
    if (trip_ != nullptr) *trip_ = 0;
  }
  if (shared_ != nullptr) {
    uint64_t total = shared_->used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    uint64_t budget = shared_->limit();
    if (total > budget) {
      if (total > budget + hard_margin_) {
        // Taken back before the throw because used_ has not grown yet, and the destructor returns
        // only used_ plus external_.
        shared_->used_.fetch_sub(bytes, std::memory_order_relaxed);
        throw MemoryBackstop{};
      }
      shared_over_ = true;
      if (trip_ != nullptr) *trip_ = 0;
    }
  }
  used_ = next;
}

void MemoryMeter::share(SharedBudget* budget) {
  if (shared_ != nullptr || budget == nullptr) return;
  shared_ = budget;
  uint64_t total =
      budget->used_.fetch_add(used_ + external_, std::memory_order_relaxed) + used_ + external_;
  if (total > budget->limit()) {
    shared_over_ = true;
    if (trip_ != nullptr) *trip_ = 0;
  }
}

// Stricter than charge: the shared limit has no margin here, and a refusal undoes the addition
// without tripping. The own limit_ is not consulted.
bool MemoryMeter::take_external(uint64_t bytes) {
  if (shared_ != nullptr) {
    uint64_t total = shared_->used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (total > shared_->limit()) {
      shared_->used_.fetch_sub(bytes, std::memory_order_relaxed);
      return false;
    }
  }
  external_ += bytes;
  return true;
}

void* MemoryMeter::map_huge_chunk() {
  // Over-map by one chunk, then cut the unaligned head and the tail away.
  void* raw =
      ::mmap(nullptr, 2 * kHugeChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(raw);
  // If a chunk were 0x100 bytes and the mapping began at 0x1040, aligned would be 0x1100, with
  // 0xC0 bytes cut before it and 0x40 after.
  uintptr_t aligned = (start + kHugeChunk - 1) & ~uintptr_t{kHugeChunk - 1};
  if (aligned > start) ::munmap(raw, aligned - start);
  uintptr_t tail = aligned + kHugeChunk;
  uintptr_t end = start + 2 * kHugeChunk;
  if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
  auto* chunk = reinterpret_cast<void*>(aligned);
  (void)::madvise(chunk, kHugeChunk, MADV_HUGEPAGE);
  return chunk;
}

void* MemoryMeter::refill(size_t block, size_t align) {
  char* p = nullptr;
  if (bump_ != nullptr) {
    auto at = reinterpret_cast<uintptr_t>(bump_);
    p = reinterpret_cast<char*>((at + align - 1) & ~uintptr_t{align - 1});
  }
  // Rounding up can carry p past the end, so that is tested before the subtraction, whose negative
  // result would become a huge size_t.
  if (p == nullptr || p > bump_end_ || static_cast<size_t>(bump_end_ - p) < block) {
    if (used_ >= kHugeFrom) {
      huge_chunks_.reserve(huge_chunks_.size() + 1);
      if (void* chunk = map_huge_chunk()) {
        huge_chunks_.push_back(chunk);
        bump_ = static_cast<char*>(chunk);
        bump_end_ = bump_ + kHugeChunk;
        charge(kHugeChunk);
        void* p = bump_;
        bump_ += block;
        return p;
      }
    }
    // Room is reserved first so that push_back cannot throw and lose a chunk that was just
    // obtained.
    chunks_.reserve(chunks_.size() + 1);
    bump_ = static_cast<char*>(::operator new (kChunk, std::align_val_t{16}));
    bump_end_ = bump_ + kChunk;
    chunks_.push_back(bump_);
    charge(kChunk);
    p = bump_;  // chunks are 16-byte aligned
  }
  bump_ = p + block;
  return p;
}

// A block above kSmallMax that comes from refill has no LargeHeader, so it must not reach
// do_deallocate.
void* MemoryMeter::allocate_lasting(size_t bytes) {
  size_t block = (bytes + kWideStep - 1) & ~(kWideStep - 1);
  if (used_ >= kHugeFrom && block <= kChunk) return refill(block == 0 ? kWideStep : block, 16);
  return allocate(bytes, 16);
}

void* MemoryMeter::do_allocate(size_t bytes, size_t align) {
  if (bytes == 0) bytes = 1;
  if (bytes <= kSmallMax && align <= kClassStep) {
    size_t cls = (bytes - 1) / kClassStep;
    if (FreeBlock* b = free_[cls]) {
      free_[cls] = b->next;
      return b;
    }
    return refill((cls + 1) * kClassStep);
  }
  if (bytes <= kSmallMax && align <= kWideStep) {
    size_t cls = (bytes - 1) / kWideStep;
    if (FreeBlock* b = free_wide_[cls]) {
      free_wide_[cls] = b->next;
      return b;
    }
    return refill((cls + 1) * kWideStep, kWideStep);
  }
  size_t total = sizeof(LargeHeader) + bytes;
  charge(total);
  auto* h = static_cast<LargeHeader*>(::operator new (total, std::align_val_t{16}));
  h->prev = nullptr;
  h->next = large_;
  h->bytes = total;
  if (large_ != nullptr) large_->prev = h;
  large_ = h;
  return h + 1;
}

// Size and alignment must match those of the allocation, since they alone decide which free list
// gets the block or whether a header precedes it.
void MemoryMeter::do_deallocate(void* p, size_t bytes, size_t align) {
  if (bytes == 0) bytes = 1;
  if (bytes <= kSmallMax && align <= kClassStep) {
    size_t cls = (bytes - 1) / kClassStep;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free_[cls];
    free_[cls] = b;
    return;
  }
  if (bytes <= kSmallMax && align <= kWideStep) {
    size_t cls = (bytes - 1) / kWideStep;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free_wide_[cls];
    free_wide_[cls] = b;
    return;
  }
  auto* h = static_cast<LargeHeader*>(p) - 1;
  if (h->prev != nullptr) {
    h->prev->next = h->next;
  } else {
    large_ = h->next;
  }
  if (h->next != nullptr) h->next->prev = h->prev;
  used_ -= h->bytes;
  if (shared_ != nullptr) shared_->used_.fetch_sub(h->bytes, std::memory_order_relaxed);
  ::operator delete (h, std::align_val_t{16});
}

}  // namespace fenk_js_engine::memory
