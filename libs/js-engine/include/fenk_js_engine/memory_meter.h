#pragma once
// MemoryMeter: the one counting memory resource of an Interpreter. Every per-run table,
// string and BigInt allocates through it. Small blocks come from size-class free lists
// carved out of 64 KiB chunks, or of 2 MiB chunks backed by huge pages once a run holds
// 4 MiB (a large run then takes one page fault per 2 MiB instead of one per 4 KiB); large
// blocks go straight to the system allocator, except the lasting ones (storage that is
// never given back before the meter goes), which share the huge chunks in a large run. Only memory
// taken from the system counts, and all of it is returned when the meter is destroyed, so the
// tables of a run need not free their contents one by one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace fenk_js_engine::memory {

/// Thrown by the meter when a run's storage passes the hard margin above its limit. It is
/// caught only at the boundaries of parsing and running, which report the memory Fatal.
struct MemoryBackstop {};

/// The Fatal text of the memory limit.
inline constexpr const char* kMemoryLimitText =
    "memory limit exceeded — execution aborted (excessive memory use)";

/// One budget that the meters of several runs share (an embedder's runs together): the
/// storage each holds from the system counts against it, and so do the array-buffer bytes
/// its run allocates. Thread-safe.
class SharedBudget {
 public:
  explicit SharedBudget(uint64_t limit) : limit_(limit) {}
  SharedBudget(const SharedBudget&) = delete;
  SharedBudget& operator=(const SharedBudget&) = delete;
  uint64_t limit() const { return limit_.load(std::memory_order_relaxed); }
  void set_limit(uint64_t limit) { limit_.store(limit, std::memory_order_relaxed); }
  /// Bytes the meters sharing it hold now.
  uint64_t used() const { return used_.load(std::memory_order_relaxed); }

 private:
  friend class MemoryMeter;
  std::atomic<uint64_t> used_{0};
  std::atomic<uint64_t> limit_;
};

class MemoryMeter final : public std::pmr::memory_resource {
 public:
  /// Bytes beyond the limit that a single operation may overshoot before the backstop.
  static constexpr uint64_t kHardMargin = 128ull << 20;

  MemoryMeter();
  ~MemoryMeter() override;
  MemoryMeter(const MemoryMeter&) = delete;
  MemoryMeter& operator=(const MemoryMeter&) = delete;

  /// Sets the soft limit: storage above it trips `*trip` (set to 0) so that the next
  /// ceiling check reports the memory Fatal; storage above limit + hard_margin() throws
  /// MemoryBackstop.
  void set_limit(uint64_t limit, uint64_t* trip);
  /// Counts what this meter holds, and from now on what it takes, against `budget` as
  /// well: storage past the budget trips the limit as storage past the meter's own does
  /// (and past the budget's hard margin throws MemoryBackstop). Once per meter; everything
  /// is given back when the meter goes.
  void share(SharedBudget* budget);
  /// Counts `bytes` held outside the meter (array-buffer storage) against the shared
  /// budget until the meter goes; false, with nothing counted, when that would pass it.
  bool take_external(uint64_t bytes);
  /// Bytes held from the system.
  uint64_t used() const { return used_; }
  uint64_t limit() const { return limit_; }
  /// Bytes past the limit (and past the shared budget) that storage may reach before the
  /// backstop throws; kHardMargin unless set.
  uint64_t hard_margin() const { return hard_margin_; }
  /// Sets hard_margin(). A margin of 0 suits work that can be given up at any allocation
  /// (a parse): its storage then never passes the limit or the budget.
  void set_hard_margin(uint64_t bytes) { hard_margin_ = bytes; }
  bool over_limit() const { return used_ > limit_ || shared_over_; }
  /// Storage that stays until the meter is destroyed (never passed to deallocate), 16-byte
  /// aligned. Once the run is large it is carved from the huge-page chunks.
  void* allocate_lasting(size_t bytes);
  /// allocate(bytes, 8) for 1 ..= 512 bytes, in line while a free block or the current
  /// chunk has room (blocks keep 8-byte alignment, so the chunk needs no rounding).
  void* allocate_small(size_t bytes) {
    size_t cls = (bytes - 1) / kClassStep;
    if (FreeBlock* b = free_[cls]) {
      free_[cls] = b->next;
      return b;
    }
    size_t block = (cls + 1) * kClassStep;
    if (bump_ != nullptr && static_cast<size_t>(bump_end_ - bump_) >= block) {
      void* p = bump_;
      bump_ += block;
      return p;
    }
    return refill(block);
  }

 private:
  // Blocks up to 512 bytes come in steps of 8 bytes (most records are multiples of 8, and
  // a 16-byte step would round many of them up); requests aligned to 16 have lists of their
  // own in steps of 16, so a block on them is always 16-byte aligned.
  static constexpr size_t kClassStep = 8;
  static constexpr size_t kClasses = 64;
  static constexpr size_t kWideStep = 16;
  static constexpr size_t kWideClasses = 32;
  static constexpr size_t kSmallMax = kClasses * kClassStep;
  static constexpr size_t kChunk = 64 * 1024;
  static constexpr size_t kHugeChunk = 2 * 1024 * 1024;
  static constexpr uint64_t kHugeFrom = 4ull << 20;
  struct FreeBlock {
    FreeBlock* next;
  };
  struct LargeHeader;

  void* do_allocate(size_t bytes, size_t align) override;
  void do_deallocate(void* p, size_t bytes, size_t align) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  void charge(uint64_t bytes);
  /// A new block of `block` bytes (a multiple of 8) from the current chunk, aligned to
  /// `align` (8 or 16), or from a new chunk.
  void* refill(size_t block, size_t align = kClassStep);
  /// A 2 MiB-aligned chunk of kHugeChunk bytes advised for huge pages, or null.
  static void* map_huge_chunk();

  FreeBlock* free_[kClasses] = {};
  FreeBlock* free_wide_[kWideClasses] = {};
  char* bump_ = nullptr;
  char* bump_end_ = nullptr;
  std::vector<void*> chunks_;
  std::vector<void*> huge_chunks_;
  LargeHeader* large_ = nullptr;
  uint64_t used_ = 0;
  uint64_t limit_ = ~uint64_t{0};
  uint64_t hard_margin_ = kHardMargin;
  uint64_t* trip_ = nullptr;
  SharedBudget* shared_ = nullptr;
  uint64_t external_ = 0;
  bool shared_over_ = false;
};

}  // namespace fenk_js_engine::memory
