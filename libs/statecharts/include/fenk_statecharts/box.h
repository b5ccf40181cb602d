#pragma once
// An owning pointer with value semantics, so that recursive model types (a guard inside
// a guard, a chart inside an invoke) copy deeply and compare by content.

#include <memory>
#include <type_traits>
#include <utility>

namespace fenk_statecharts {

/// Owns exactly one T on the heap (never null). Copying copies the T; comparing compares
/// the T's. T may be incomplete where Box<T> is declared.
template <class T>
class Box {
 public:
  Box() : ptr_(std::make_unique<T>()) {}
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
  /// Builds the T from anything a T converts from (a guard form into a boxed guard).
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Box> &&
           !std::is_same_v<std::remove_cvref_t<U>, T>) Box(U&& value)
      : ptr_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT: implicit
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&& other) noexcept : ptr_(std::make_unique<T>(std::move(*other.ptr_))) {}
  Box& operator=(const Box& other) {
    if (this != &other) *ptr_ = *other.ptr_;
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this != &other) *ptr_ = std::move(*other.ptr_);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  friend bool operator==(const Box& a, const Box& b) { return *a.ptr_ == *b.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace fenk_statecharts
