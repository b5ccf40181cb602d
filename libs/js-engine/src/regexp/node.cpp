/*
 * Manages the ownership side of a pattern-tree node: its name, character class and class set are
 * optional objects held through raw pointers, created in and returned to the node's own memory
 * resource. Moving a node hands the pointers over and nulls the source's, so each payload is
 * released once.
 */
#include "regexp/node.h"

#include <new>

namespace fenk_js_engine::regexp {

namespace {

template <typename T, typename... Args>
T* make_in(std::pmr::memory_resource* mr, Args&&... args) {
  std::pmr::polymorphic_allocator<> alloc(mr);
  return alloc.new_object<T>(std::forward<Args>(args)...);
}

template <typename T>
void drop_in(std::pmr::memory_resource* mr, T*& p) {
  if (p == nullptr) return;
  std::pmr::polymorphic_allocator<> alloc(mr);
  alloc.delete_object(p);
  p = nullptr;
}

}  // namespace

ReNode::ReNode(ReNode&& other) noexcept
    : value(other.value),
      max(other.max),
      has_max(other.has_max),
      flag(other.flag),
      added(other.added),
      removed(other.removed),
      kind_(other.kind_),
      mr_(other.mr_),
      children_(std::move(other.children_)),
      name_(std::exchange(other.name_, nullptr)),
      class_(std::exchange(other.class_, nullptr)),
      set_(std::exchange(other.set_, nullptr)) {}

ReNode& ReNode::operator=(ReNode&& other) noexcept {
  if (this == &other) return *this;
  // `other` may be a descendant of this node: take it out before this node is released.
  ReNode taken(std::move(other));
  // Rebuilding in place lets children_ take over the source's allocator along with its storage;
  // assigning a pmr vector would keep the old allocator.
  this->~ReNode();
  new (this) ReNode(std::move(taken));
  return *this;
}

ReNode::~ReNode() { release(); }

void ReNode::release() {
  drop_in(mr_, name_);
  drop_in(mr_, class_);
  drop_in(mr_, set_);
}

const std::pmr::u32string& ReNode::name() const {
  static const std::pmr::u32string empty;
  return name_ != nullptr ? *name_ : empty;
}

// The old name is freed before `name` is read, so `name` must not view this node's own name.
void ReNode::set_name(std::u32string_view name) {
  drop_in(mr_, name_);
  name_ = make_in<std::pmr::u32string>(mr_, name.begin(), name.end());
}

ReCharClass& ReNode::make_char_class() {
  drop_in(mr_, class_);
  class_ = make_in<ReCharClass>(mr_, mr_);
  return *class_;
}

ClassSetStrings& ReNode::make_class_set() {
  drop_in(mr_, set_);
  set_ = make_in<ClassSetStrings>(mr_, mr_);
  return *set_;
}

}  // namespace fenk_js_engine::regexp
