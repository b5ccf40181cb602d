#pragma once
// A stub tool server served over a real listener on 127.0.0.1, for the transport tests.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "fenk_mcp/server.h"
#include "fenk_mcp/streamable_sessions.h"
#include "raw_http.h"

namespace fenk_mcp::testing {

/// Lists no tools; "tools/call" answers "ok" and, for a Streamable HTTP caller, pushes a
/// "notifications/message" carrying the call's params to the caller's session.
class StubServer final : public McpServer {
 public:
  explicit StubServer(transport::streamable_http::StreamableSessions sessions)
      : sessions_(std::move(sessions)) {}
  boost::asio::awaitable<McpOutcome> handle_request(McpMethod method,
                                                    nlohmann::json params) override {
    co_return co_await handle_request_in_context({}, method, std::move(params));
  }
  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                               McpMethod method,
                                                               nlohmann::json params) override {
    if (method == McpMethod::ToolsList)
      co_return nlohmann::json{{"tools", nlohmann::json::array()}};
    if (method == McpMethod::ToolsCall) {
      if (context.session_id) {
        sessions_.push_notification(*context.session_id, McpMethod::NotificationsMessage,
                                    nlohmann::json{{"logger", "stub"}, {"data", params}});
      }
      co_return nlohmann::json{
          {"content", nlohmann::json::array({{{"type", "text"}, {"text", "ok"}}})}};
    }
    co_return std::unexpected(McpWireError::internal_error("not served"));
  }

 private:
  transport::streamable_http::StreamableSessions sessions_;
};

inline ServerInfo stub_info() {
  ServerInfo info;
  info.server_info = ImplementationInfo{"stub", "1.0"};
  return info;
}

inline const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
inline const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

inline std::string tools_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"echo","arguments":{"n":)" +
         std::to_string(id) + "}}}";
}

/// Waits for an operation and drops its result.
template <class T>
boost::asio::awaitable<void> discard(boost::asio::awaitable<T> op) {
  co_await std::move(op);
}

/// Runs a listener on 127.0.0.1 with an ephemeral port on four threads.
class ServingFixture {
 public:
  using Start = std::function<boost::asio::awaitable<void>(boost::asio::ip::tcp::acceptor)>;

  explicit ServingFixture(const Start& start) {
    boost::asio::ip::tcp::acceptor acceptor(io_.get_executor());
    boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.bind(ep);
    acceptor.listen();
    port_ = acceptor.local_endpoint().port();
    boost::asio::co_spawn(io_, start(std::move(acceptor)), boost::asio::detached);
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~ServingFixture() {
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context io_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

/// Retries `attempt` until it holds, for at most five seconds (a server notices a closed
/// connection asynchronously).
template <class F>
bool eventually(F attempt) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    if (attempt()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace fenk_mcp::testing
