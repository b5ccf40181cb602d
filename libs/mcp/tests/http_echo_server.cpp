// A small MCP server on the library for end-to-end tests over HTTP: serves one tool,
// "echo", over Streamable HTTP or HTTP+SSE on 127.0.0.1 and an ephemeral port, which it
// prints as "port N" on standard output. Over Streamable HTTP every call also pushes a
// "notifications/message" (logger "echo", the call's text as data) to the caller's
// session. Runs until killed.
// Usage: fenk_mcp_http_echo_server streamable|sse

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "echo_tool.h"
#include "fenk_mcp/http_sse.h"
#include "fenk_mcp/server.h"
#include "fenk_mcp/streamable_http.h"
#include "fenk_mcp/tools.h"

namespace {

using namespace fenk_mcp;
using nlohmann::json;
using transport::streamable_http::StreamableSessions;

// Both entry points end in handle_request_in_context. The plain one passes an empty context, so a
// call made through it has no session and pushes nothing.
class EchoServer final : public McpServer {
 public:
  explicit EchoServer(StreamableSessions sessions) : sessions_(std::move(sessions)) {}

  boost::asio::awaitable<McpOutcome> handle_request(McpMethod method, json params) override {
    RequestContext anonymous;
    co_return co_await handle_request_in_context(std::move(anonymous), method, std::move(params));
  }

  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                               McpMethod method,
                                                               json params) override {
    if (method == McpMethod::ToolsList) co_return testing::echo_tools_list();
    if (method == McpMethod::ToolsCall) {
      // Params that cannot be read as a tool call are a protocol error. A wrong tool name or text
      // further down is instead a normal result marked as an error, so the caller's request itself
      // succeeds.
      auto call = CallToolParams::from_value(params);
      if (!call)
        co_return std::unexpected(McpWireError::invalid_params("tools/call", call.error()));
      // Points into call->arguments, so call must outlive it. The contains check comes first
      // because operator[] would insert a null "text" member if there were none.
      const json* text = call->arguments.is_object() && call->arguments.contains("text")
                             ? &call->arguments["text"]
                             : nullptr;
      if (call->name != "echo" || !text || !text->is_string()) {
        co_return CallToolResult::error("echo needs a text").to_value();
      }
      if (context.session_id) {
        // The text is copied into the note, since the result below still needs it. The push comes
        // before the return, so it is queued before the call is answered.
        json note = {{"level", "info"}, {"logger", "echo"}, {"data", *text}};
        sessions_.push_notification(*context.session_id, McpMethod::NotificationsMessage,
                                    std::move(note));
      }
      co_return CallToolResult::text(text->get<std::string>()).to_value();
    }
    co_return std::unexpected(McpWireError::unknown_method(std::string(wire_name(method))));
  }

 private:
  // Must refer to the same sessions as the transport that serve starts, or pushes would find no
  // session to go to.
  StreamableSessions sessions_;
};

// Takes its arguments by value because the coroutine runs after the statement that spawned it has
// ended.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor listener, bool streamable,
                                   ServerInfo info) {
  StreamableSessions sessions;
  auto server = std::make_shared<EchoServer>(sessions);
  auto auth = std::make_shared<AllowAnonymous>();
  if (streamable) {
    auto failure = co_await transport::streamable_http::serve_with_listener(
        std::move(listener), server, std::move(info), auth, sessions);
    std::fprintf(stderr, "echo server: %s\n", failure.display().c_str());
  } else {
    auto failure = co_await transport::http_sse::serve_with_listener(std::move(listener), server,
                                                                     std::move(info), auth);
    std::fprintf(stderr, "echo server: %s\n", failure.display().c_str());
  }
  // Serving gives back a value only when it has ended, so the process stops with a failure status
  // instead of leaving the other threads running without a listener.
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a connection the peer has closed then returns an error instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "streamable" && mode != "sse") {
    std::fprintf(stderr, "usage: fenk_mcp_http_echo_server streamable|sse\n");
    return 2;
  }
  boost::asio::io_context io;
  boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), 0);
  // This constructor binds and listens, so a client that reads the port can connect even before
  // serve has started. Port 0 lets the system pick a free one.
  boost::asio::ip::tcp::acceptor listener(io, ep);
  std::printf("port %u\n", static_cast<unsigned>(listener.local_endpoint().port()));
  // Standard output is fully buffered when it is a pipe, so without the flush a waiting test might
  // never see the port.
  std::fflush(stdout);

  ServerInfo info;
  info.capabilities.tools = ToolsCapability{false};
  info.server_info = ImplementationInfo{"fenk-mcp-echo", "0.1.0"};
  // Spawned before any run call, because run returns at once when there is no work.
  boost::asio::co_spawn(io, serve(std::move(listener), mode == "streamable", std::move(info)),
                        boost::asio::detached);
  std::vector<std::thread> threads;
  // Three extra threads and the main one make four that run the handlers.
  for (int i = 1; i < 4; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : threads) t.join();
}
