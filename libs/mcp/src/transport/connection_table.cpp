/*
 * Admits connections up to a ceiling and, once full, makes the one idle longest give way. Slots
 * join the back of a list on admission and after each finished request, leave it while a request
 * runs, and victims come from the front. The count, the list and the slots' flags change only
 * under the table's mutex.
 */
#include "connection_table.h"

#include <sys/resource.h>

namespace fenk_mcp::transport::http {

std::size_t connection_cap_for(std::uint64_t descriptor_limit) {
  constexpr std::uint64_t kFloor = 8;
  // No system grants more than this many descriptors; an unlimited setting means it.
  constexpr std::uint64_t kMostDescriptors = std::uint64_t{1} << 30;
  std::uint64_t limit = descriptor_limit < kMostDescriptors ? descriptor_limit : kMostDescriptors;
  // The test keeps the unsigned subtraction from wrapping. A limit of 1024 gives (1024 - 64) / 4 =
  // 240 connections; 64 or less leaves nothing spare and ends at the floor of 8.
  std::uint64_t spare = limit > kFixedDescriptors ? limit - kFixedDescriptors : 0;
  std::uint64_t cap = spare / kDescriptorsPerConnection;
  return static_cast<std::size_t>(cap < kFloor ? kFloor : cap);
}

std::size_t default_connection_cap() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return connection_cap_for(1024);
  if (lim.rlim_cur == RLIM_INFINITY) return connection_cap_for(~std::uint64_t{0});
  return connection_cap_for(lim.rlim_cur);
}

std::shared_ptr<ConnectionTable> ConnectionTable::create(std::size_t cap) {
  return std::shared_ptr<ConnectionTable>(new ConnectionTable(cap));
}

void ConnectionTable::list(Slot& slot) {
  slot.position_ = displaceable_.insert(displaceable_.end(), &slot);
  slot.listed_ = true;
}

void ConnectionTable::unlist(Slot& slot) {
  if (!slot.listed_) return;
  displaceable_.erase(slot.position_);
  slot.listed_ = false;
}

std::unique_ptr<ConnectionTable::Slot> ConnectionTable::admit(std::function<void()> displace) {
  std::unique_ptr<Slot> slot;
  std::function<void()> close_victim;
  {
    std::lock_guard lock(mu_);
    if (held_ >= cap_) {
      if (displaceable_.empty()) return nullptr;
      Slot* victim = displaceable_.front();
      unlist(*victim);
      // Tells the victim's destructor not to subtract a place already taken back here, and makes
      // its next begin_request fail.
      victim->displaced_ = true;
      // The victim's place passes straight to the newcomer; its socket is closed at once.
      close_victim = std::move(victim->displace_);
      --held_;
    }
    ++held_;
    slot.reset(new Slot(shared_from_this(), std::move(displace)));
    list(*slot);
  }
  // Runs after the lock is released, because a callback that re-entered the table would deadlock
  // on the non-recursive mutex.
  if (close_victim) close_victim();
  return slot;
}

std::size_t ConnectionTable::held() const {
  std::lock_guard lock(mu_);
  return held_;
}

ConnectionTable::Slot::~Slot() {
  std::lock_guard lock(table_->mu_);
  table_->unlist(*this);
  if (!displaced_) --table_->held_;
}

bool ConnectionTable::Slot::begin_request() {
  std::lock_guard lock(table_->mu_);
  if (displaced_) return false;
  table_->unlist(*this);
  return true;
}

void ConnectionTable::Slot::end_request() {
  std::lock_guard lock(table_->mu_);
  // Listing a slot twice would overwrite position_ and leave a stale pointer behind in the list.
  if (displaced_ || listed_) return;
  table_->list(*this);
}

}  // namespace fenk_mcp::transport::http
