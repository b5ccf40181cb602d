#pragma once
// ElementVec: the elements of an array, a vector of values whose start can move. Removing
// the first element moves none of the others, and elements added in front use room kept
// there, so an array used as a queue (push and shift, or unshift and pop) costs the same per
// operation whatever its length. Otherwise it is the subset of std::pmr::vector that the
// engine uses, with values relocated bitwise when the storage moves (a value holds no
// pointer to itself).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory_resource>
#include <new>
#include <utility>

#include "fenk_js_engine/value.h"

namespace fenk_js_engine::object {

class ElementVec {
 public:
  using value_type = JsValue;
  using size_type = size_t;
  using iterator = JsValue*;
  using const_iterator = const JsValue*;
  using allocator_type = std::pmr::polymorphic_allocator<JsValue>;

  explicit ElementVec(std::pmr::memory_resource* res) : res_(res) {}
  ElementVec(ElementVec&& o) noexcept
      : res_(o.res_), buf_(o.buf_), front_(o.front_), size_(o.size_), cap_(o.cap_) {
    o.buf_ = nullptr;
    o.front_ = o.size_ = o.cap_ = 0;
  }
  /// Takes `o`'s storage when both share a resource, else its values one by one.
  ElementVec& operator=(ElementVec&& o) noexcept {
    if (this == &o) return *this;
    if (res_ == o.res_) {
      clear();
      drop_block();
      std::swap(buf_, o.buf_);
      std::swap(front_, o.front_);
      std::swap(size_, o.size_);
      std::swap(cap_, o.cap_);
      return *this;
    }
    assign(std::make_move_iterator(o.begin()), std::make_move_iterator(o.end()));
    o.clear();
    return *this;
  }
  void swap(ElementVec& o) noexcept {
    std::swap(res_, o.res_);
    std::swap(buf_, o.buf_);
    std::swap(front_, o.front_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
  }
  ElementVec(const ElementVec&) = delete;
  ElementVec& operator=(const ElementVec&) = delete;
  ~ElementVec() {
    clear();
    drop_block();
  }

  allocator_type get_allocator() const { return allocator_type(res_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Elements that fit from the current start without moving the storage.
  size_t capacity() const { return cap_ - front_; }

  JsValue* data() { return buf_ + front_; }
  const JsValue* data() const { return buf_ + front_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  JsValue& operator[](size_t i) { return buf_[front_ + i]; }
  const JsValue& operator[](size_t i) const { return buf_[front_ + i]; }
  JsValue& front() { return (*this)[0]; }
  JsValue& back() { return (*this)[size_ - 1]; }
  const JsValue& back() const { return (*this)[size_ - 1]; }

  void reserve(size_t n) {
    if (n <= capacity()) return;
    // Room left in front by removed elements is taken back first when it is at least as
    // large as what is kept, so the moves stay proportional to the removals.
    if (front_ >= size_ && n <= cap_) {
      relocate(buf_, 0);
      return;
    }
    reallocate(0, n);
  }
  void resize(size_t n) { resize(n, JsValue()); }
  void resize(size_t n, const JsValue& fill) {
    if (n < size_) {
      destroy(n, size_);
      size_ = static_cast<uint32_t>(n);
      return;
    }
    JsValue f(fill);  // it may be one of the elements
    reserve(n);
    for (size_t i = size_; i < n; ++i) new (&buf_[front_ + i]) JsValue(f);
    size_ = static_cast<uint32_t>(n);
  }
  void push_back(const JsValue& v) { emplace_back(v); }
  void push_back(JsValue&& v) { emplace_back(std::move(v)); }
  template <class... Args>
  JsValue& emplace_back(Args&&... args) {
    if (size_ == capacity()) {
      // The argument may be one of the elements: made before the storage moves.
      JsValue v(std::forward<Args>(args)...);
      grow_for(size_ + size_t{1});
      return *new (&buf_[front_ + size_++]) JsValue(std::move(v));
    }
    return *new (&buf_[front_ + size_++]) JsValue(std::forward<Args>(args)...);
  }
  void pop_back() {
    buf_[front_ + size_ - 1].~JsValue();
    --size_;
  }
  void clear() {
    destroy(0, size_);
    size_ = 0;
  }
  template <class It>
  void assign(It first, It last) {
    clear();
    reserve(static_cast<size_t>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }

  /// Removes the first element, which must exist. Nothing else moves.
  void pop_front() {
    buf_[front_].~JsValue();
    ++front_;
    --size_;
    if (size_ == 0) front_ = 0;
  }
  /// Inserts `n` copies of values in front, the first element first. The others move only
  /// when the room in front is used up, and then leave room for about half as many again.
  void insert_front(const JsValue* values, size_t n) {
    if (n == 0) return;
    if (front_ < n) {
      size_t room = n + size_ / 2 + 4;
      reallocate(room, room + size_ + (capacity() - size_));
    }
    front_ -= static_cast<uint32_t>(n);
    for (size_t i = 0; i < n; ++i) new (&buf_[front_ + i]) JsValue(values[i]);
    size_ += static_cast<uint32_t>(n);
  }

 private:
  /// Grows for `n` elements by half again the capacity, as arrays grow.
  void grow_for(size_t n) {
    size_t cap = capacity();
    size_t grown = cap < 4 ? 4 : cap + cap / 2;
    reserve(std::max(n, grown));
  }
  void destroy(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) buf_[front_ + i].~JsValue();
  }
  /// Moves the elements to `to`, starting `front` slots in.
  void relocate(JsValue* to, size_t front) {
    if (size_ != 0) {
      std::memmove(static_cast<void*>(to + front), static_cast<const void*>(buf_ + front_),
                   size_t{size_} * sizeof(JsValue));
    }
    front_ = static_cast<uint32_t>(front);
  }
  /// New storage of `cap` slots whose elements start `front` slots in.
  void reallocate(size_t front, size_t cap) {
    auto* to = static_cast<JsValue*>(res_->allocate(cap * sizeof(JsValue), alignof(JsValue)));
    relocate(to, front);
    drop_block();
    buf_ = to;
    cap_ = static_cast<uint32_t>(cap);
  }
  void drop_block() {
    if (buf_ != nullptr) res_->deallocate(buf_, size_t{cap_} * sizeof(JsValue), alignof(JsValue));
    buf_ = nullptr;
    cap_ = 0;
  }

  std::pmr::memory_resource* res_;
  JsValue* buf_ = nullptr;
  uint32_t front_ = 0;  ///< unused slots before the first element
  uint32_t size_ = 0;
  uint32_t cap_ = 0;  ///< slots of the storage, those in front included
};

static_assert(sizeof(ElementVec) == 32);

}  // namespace fenk_js_engine::object
