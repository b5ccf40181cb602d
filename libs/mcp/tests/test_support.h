#pragma once
// Helpers for the library's tests: running an awaitable to completion, and a transport
// that plays a script of received frames and records what is sent.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fenk_mcp/server.h"
#include "fenk_mcp/transport.h"

namespace fenk_mcp::testing {

/// Runs the awaitable on the given runtime until it completes and returns its result.
template <class T>
T run_sync(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  std::optional<T> out;
  boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr ep, T value) {
    if (ep) std::rethrow_exception(ep);
    out.emplace(std::move(value));
  });
  io.restart();
  io.run();
  return std::move(*out);
}

/// Runs the awaitable on a fresh single-threaded runtime and returns its result.
template <class T>
T run_sync(boost::asio::awaitable<T> task) {
  boost::asio::io_context io;
  return run_sync(io, std::move(task));
}

/// A transport fed with lines as a peer would write them; each is parsed as the stdio
/// transport parses it. Sent frames are kept as their compact text.
class ScriptTransport final : public Transport {
 public:
  explicit ScriptTransport(std::vector<std::string> lines, std::vector<std::string>* sent,
                           bool fail_sends = false)
      : lines_(lines.begin(), lines.end()), sent_(sent), fail_sends_(fail_sends) {}

  boost::asio::awaitable<RecvResult> recv() override {
    if (lines_.empty() && end_delay_.count() > 0) {
      // The peer keeps its side open a while after its last line.
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, end_delay_);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    if (lines_.empty()) co_return std::optional<Frame>{};
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    if (line == "<read error>") co_return std::unexpected(RecvFault::transport("read_line: boom"));
    auto frame = parse_incoming(line);
    if (!frame) co_return std::unexpected(RecvFault::from(std::move(frame.error())));
    co_return std::optional<Frame>(std::move(*frame));
  }

  boost::asio::awaitable<SendResult> send(Frame frame) override {
    if (fail_sends_) co_return std::unexpected(McpWireError::transport("write_all: gone"));
    sent_->push_back(Frame::serialise(frame));
    co_return SendResult{};
  }

  std::optional<Principal> principal() const override { return principal_; }
  void set_principal(Principal p) { principal_ = std::move(p); }
  /// Reaches the end of input only this long after the last line.
  void set_end_delay(std::chrono::milliseconds delay) { end_delay_ = delay; }
  /// Plays a peer that still reads after its input ended, as over standard input and output.
  void set_reads_after_input_ends(bool reads) { reads_after_input_ends_ = reads; }
  bool reads_after_input_ends() const override { return reads_after_input_ends_; }

 private:
  std::deque<std::string> lines_;
  std::vector<std::string>* sent_;
  bool fail_sends_;
  std::optional<Principal> principal_;
  std::chrono::milliseconds end_delay_{0};
  bool reads_after_input_ends_ = false;
};

}  // namespace fenk_mcp::testing
