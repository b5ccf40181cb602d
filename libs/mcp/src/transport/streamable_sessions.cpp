#include "fenk_mcp/streamable_sessions.h"

#include <mutex>
#include <unordered_map>

#include "fenk_mcp/frame.h"
#include "push_hub.h"

namespace fenk_mcp::transport::streamable_http {

namespace {
struct SessionEntry {
  std::string owner;
  std::shared_ptr<PushHub> hub;
  bool initialized = false;
};
}  // namespace

struct StreamableSessions::State {
  mutable std::mutex mu;
  std::unordered_map<std::string, SessionEntry> table;

  SessionEntry* owned(const std::string& id, const std::string& owner) {
    auto it = table.find(id);
    if (it == table.end() || it->second.owner != owner) return nullptr;
    return &it->second;
  }
};

StreamableSessions::StreamableSessions() : state_(std::make_shared<State>()) {}

bool StreamableSessions::push_notification(const std::string& session_id, McpMethod method,
                                           nlohmann::json params) const {
  // The frame is written once, here; streams only copy the text.
  return push_frame_text(session_id, Frame::serialise(Notification{method, std::move(params)}));
}

bool StreamableSessions::push_frame_text(const std::string& session_id,
                                         std::string frame_text) const {
  std::shared_ptr<PushHub> hub;
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->table.find(session_id);
    if (it == state_->table.end()) return false;
    hub = it->second.hub;
  }
  // The table lock is never held together with a hub lock.
  hub->push(std::move(frame_text));
  return true;
}

bool StreamableSessions::insert(const std::string& session_id, const std::string& owner) const {
  std::lock_guard lock(state_->mu);
  if (!state_->table.contains(session_id) && state_->table.size() >= kMaxSessions) return false;
  state_->table.insert_or_assign(session_id,
                                 SessionEntry{owner, std::make_shared<PushHub>(), false});
  return true;
}

std::optional<StreamableSessions::View> StreamableSessions::find(const std::string& session_id,
                                                                 const std::string& owner) const {
  std::lock_guard lock(state_->mu);
  const SessionEntry* e = state_->owned(session_id, owner);
  if (!e) return std::nullopt;
  return View{e->hub, e->initialized};
}

bool StreamableSessions::mark_initialized(const std::string& session_id,
                                          const std::string& owner) const {
  std::lock_guard lock(state_->mu);
  SessionEntry* e = state_->owned(session_id, owner);
  if (!e) return false;
  e->initialized = true;
  return true;
}

bool StreamableSessions::remove(const std::string& session_id, const std::string& owner) const {
  std::lock_guard lock(state_->mu);
  if (!state_->owned(session_id, owner)) return false;
  state_->table.erase(session_id);
  return true;
}

std::size_t StreamableSessions::size() const {
  std::lock_guard lock(state_->mu);
  return state_->table.size();
}

}  // namespace fenk_mcp::transport::streamable_http
