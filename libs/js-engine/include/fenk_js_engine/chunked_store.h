#pragma once
// An append-only table in fixed chunks: appending never moves what is stored, so a run that
// holds millions of records never stops to copy them all at once (a pause in which it reads
// no cancel flag), and an index finds a record in two reads.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <vector>

namespace fenk_js_engine {

/// Records of type T appended in order and found by index; the chunks come from `res`.
/// Only size() and empty() may be used where T is incomplete.
template <class T>
class ChunkedStore {
 public:
  static constexpr size_t kChunk = 4096;

  explicit ChunkedStore(std::pmr::memory_resource* res) : res_(res), chunks_(res) {}
  ChunkedStore(const ChunkedStore&) = delete;
  ChunkedStore& operator=(const ChunkedStore&) = delete;
  ~ChunkedStore() {
    for (size_t i = 0; i < size_; ++i) (*this)[i].~T();
    for (T* c : chunks_) res_->deallocate(c, kChunk * sizeof(T), alignof(T));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  /// Appends a copy of `v`.
  void push_back(const T& v) {
    if (size_ == chunks_.size() * kChunk) {
      chunks_.push_back(static_cast<T*>(res_->allocate(kChunk * sizeof(T), alignof(T))));
    }
    new (&chunks_[size_ / kChunk][size_ % kChunk]) T(v);
    ++size_;
  }

 private:
  std::pmr::memory_resource* res_;
  std::pmr::vector<T*> chunks_;
  size_t size_ = 0;
};

}  // namespace fenk_js_engine
