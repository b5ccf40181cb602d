#pragma once
// The connections one HTTP listener holds at once. A client that opens connections and
// never finishes a request on them would otherwise take every descriptor of the process;
// with a fixed ceiling and the longest-waiting silent connection giving way to a new one,
// a flood only ever displaces itself, while connections that carry work are kept.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace fenk_mcp::transport::http {

/// What the process keeps for itself out of its descriptor limit before connections get
/// any: standard streams, the audit database with its journals, reserve and anchor files,
/// the event loop's own descriptors.
inline constexpr std::uint64_t kFixedDescriptors = 64;
/// Descriptors counted for each connection: its own socket and up to three that a call it
/// carries may hold (a file and its folder, a command's two pipes, a fetch's socket).
inline constexpr std::uint64_t kDescriptorsPerConnection = 4;

/// The connection ceiling for a process allowed `descriptor_limit` open descriptors:
/// what is left after `kFixedDescriptors`, shared out at `kDescriptorsPerConnection`
/// each; never below 8.
std::size_t connection_cap_for(std::uint64_t descriptor_limit);

/// `connection_cap_for` the process's current soft RLIMIT_NOFILE.
std::size_t default_connection_cap();

/// Counts the connections of one listener against a ceiling and keeps those without a
/// request in progress (idle between requests, or still sending one) in the order in
/// which they last became so. Safe from any thread.
class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
 public:
  /// One admitted connection. It is displaceable from admission until `begin_request`,
  /// and again after each `end_request`; dropping it gives its place back.
  class Slot {
   public:
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();
    /// Marks a request in progress; false when the connection has already been displaced
    /// (it is being closed and must not start the request).
    bool begin_request();
    /// The request is answered: the connection waits for the next one, as the newest of
    /// the displaceable connections.
    void end_request();

   private:
    friend class ConnectionTable;
    Slot(std::shared_ptr<ConnectionTable> table, std::function<void()> displace)
        : table_(std::move(table)), displace_(std::move(displace)) {}
    std::shared_ptr<ConnectionTable> table_;
    std::function<void()> displace_;
    std::list<Slot*>::iterator position_;
    bool listed_ = false;     ///< in the table's displaceable list
    bool displaced_ = false;  ///< its place went to a newer connection
  };

  /// A table that holds at most `cap` connections (at least one).
  static std::shared_ptr<ConnectionTable> create(std::size_t cap);

  /// Admits a new connection. Below the ceiling it simply takes a place. At the ceiling the
  /// displaceable connection that has waited longest gives its place up: its `displace`
  /// runs once (here, outside the table's lock) and must close it. None when every held
  /// connection has a request in progress.
  std::unique_ptr<Slot> admit(std::function<void()> displace);

  /// Connections held now.
  std::size_t held() const;
  std::size_t cap() const { return cap_; }

 private:
  explicit ConnectionTable(std::size_t cap) : cap_(cap < 1 ? 1 : cap) {}
  void list(Slot& slot);    // needs the lock
  void unlist(Slot& slot);  // needs the lock

  const std::size_t cap_;
  mutable std::mutex mu_;
  std::size_t held_ = 0;
  std::list<Slot*> displaceable_;  ///< longest waiting first
};

}  // namespace fenk_mcp::transport::http
