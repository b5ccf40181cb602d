#include "fenk_mcp/streamable_sessions.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "fenk_mcp/frame.h"
#include "push_hub.h"
#include "session_calls.h"

namespace fenk_mcp::transport::streamable_http {

namespace {
struct SessionEntry {
  std::string owner;
  std::shared_ptr<PushHub> hub;
  bool initialized = false;
  std::list<std::string>::iterator recency;
  std::shared_ptr<SessionCalls> calls =
      std::make_shared<SessionCalls>();  ///< its place in `State::by_use`
};
}  // namespace

struct StreamableSessions::State {
  mutable std::mutex mu;
  std::unordered_map<std::string, SessionEntry> table;
  /// Session ids from the least to the most recently used.
  std::list<std::string> by_use;

  SessionEntry* owned(const std::string& id, const std::string& owner) {
    auto it = table.find(id);
    if (it == table.end() || it->second.owner != owner) return nullptr;
    by_use.splice(by_use.end(), by_use, it->second.recency);
    return &it->second;
  }

  /// Takes the session out of the table; its calls are for the caller to end, outside
  /// the table's lock.
  std::shared_ptr<SessionCalls> erase(std::unordered_map<std::string, SessionEntry>::iterator it) {
    std::shared_ptr<SessionCalls> calls = std::move(it->second.calls);
    by_use.erase(it->second.recency);
    table.erase(it);
    return calls;
  }

  // Clients that go away without a DELETE leave their sessions behind; at the cap the one
  // unused the longest makes room, unless an open stream shows that its client is still
  // there, or a request that is still being answered. Its id then gets 404, and its
  // client initialises again.
  bool evict_one(std::shared_ptr<SessionCalls>& ended) {
    for (const std::string& id : by_use) {
      auto it = table.find(id);
      if (it->second.hub->stream_open() || it->second.calls->busy()) continue;
      ended = erase(it);
      return true;
    }
    return false;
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
  std::shared_ptr<SessionCalls> replaced, evicted;
  bool added = false;
  {
    std::lock_guard lock(state_->mu);
    if (auto old = state_->table.find(session_id); old != state_->table.end()) {
      replaced = state_->erase(old);
    }
    if (state_->table.size() < kMaxSessions || state_->evict_one(evicted)) {
      auto recency = state_->by_use.insert(state_->by_use.end(), session_id);
      SessionEntry entry{owner, std::make_shared<PushHub>(), false, recency};
      state_->table.emplace(session_id, std::move(entry));
      added = true;
    }
  }
  if (replaced) replaced->end();
  if (evicted) evicted->end();
  return added;
}

std::optional<StreamableSessions::View> StreamableSessions::find(const std::string& session_id,
                                                                 const std::string& owner) const {
  std::lock_guard lock(state_->mu);
  const SessionEntry* e = state_->owned(session_id, owner);
  if (!e) return std::nullopt;
  return View{e->hub, e->initialized, e->calls};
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
  std::shared_ptr<SessionCalls> calls;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->owned(session_id, owner)) return false;
    calls = state_->erase(state_->table.find(session_id));
  }
  calls->end();
  return true;
}

std::size_t StreamableSessions::size() const {
  std::lock_guard lock(state_->mu);
  return state_->table.size();
}

}  // namespace fenk_mcp::transport::streamable_http
