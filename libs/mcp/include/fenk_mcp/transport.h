#pragma once
// The frame channel that a server loop drives, whatever carries the frames.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <optional>

#include "fenk_mcp/auth.h"
#include "fenk_mcp/error.h"
#include "fenk_mcp/frame.h"

namespace fenk_mcp {

/// Why `Transport::recv` delivered no frame. A `Transport` wire error means reading
/// failed and the channel is unusable; `MalformedFrame` and `UnknownMethod` mean one
/// text was unusable and the channel goes on (the fault carries what a reply needs).
struct RecvFault {
  McpWireError error;
  /// For `UnknownMethod` in a request: the request's id. Otherwise none.
  std::optional<RequestId> id;

  /// A failure of the channel itself ("read_line: ...").
  static RecvFault transport(std::string reason) {
    return RecvFault{McpWireError::transport(std::move(reason)), std::nullopt};
  }
  /// An unusable text, as `parse_incoming` reports it.
  static RecvFault from(FrameFault fault) {
    return RecvFault{std::move(fault.error), std::move(fault.id)};
  }
  /// True when the channel itself failed.
  bool is_transport() const { return error.is<McpWireError::Transport>(); }
};

/// What `recv` yields: a frame, none once the peer has closed its side, or a fault.
using RecvResult = std::expected<std::optional<Frame>, RecvFault>;
/// What `send` yields.
using SendResult = std::expected<void, McpWireError>;

/// A bidirectional frame channel to one peer. The loop calls one operation of each
/// direction at a time: a `recv` may be waiting for the peer while a `send` runs, on
/// another thread, so the two directions share no unguarded state.
class Transport {
 public:
  virtual ~Transport() = default;
  /// The next frame from the peer; none once the peer has closed its side (and from then
  /// on); a fault when reading fails or a text is not a usable frame.
  virtual boost::asio::awaitable<RecvResult> recv() = 0;
  /// Writes one frame to the peer; a `Transport` wire error when writing fails.
  virtual boost::asio::awaitable<SendResult> send(Frame frame) = 0;
  /// The principal the transport authenticated for its connection; none without
  /// authentication (standard input and output).
  virtual std::optional<Principal> principal() const { return std::nullopt; }
  /// True when the peer may still read what is sent after `recv` has yielded none (its
  /// input ended, its output is open), false when none means the peer is gone.
  virtual bool reads_after_input_ends() const { return false; }
};

/// A transport shared behind two asynchronous mutexes, one per direction: each `recv` holds
/// the receiving one for that one operation and each `send` the sending one, so frames of
/// concurrent senders never interleave, and an answer never waits for the peer's next frame.
class TransportHandle {
 public:
  TransportHandle(boost::asio::any_io_executor executor, std::unique_ptr<Transport> transport);
  ~TransportHandle();
  TransportHandle(const TransportHandle&) = delete;
  TransportHandle& operator=(const TransportHandle&) = delete;

  /// Locks, receives one frame, releases.
  boost::asio::awaitable<RecvResult> recv();
  /// Locks, sends one frame, releases.
  boost::asio::awaitable<SendResult> send(Frame frame);
  /// Locks the sending side, copies the transport's principal, releases.
  boost::asio::awaitable<std::optional<Principal>> principal();
  /// The transport's `reads_after_input_ends`, a fixed property read without a lock.
  bool reads_after_input_ends() const { return transport_->reads_after_input_ends(); }

 private:
  struct Lock;
  std::unique_ptr<Lock> recv_lock_;
  std::unique_ptr<Lock> send_lock_;
  std::unique_ptr<Transport> transport_;
};

}  // namespace fenk_mcp
