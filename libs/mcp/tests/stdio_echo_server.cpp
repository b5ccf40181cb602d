// A small MCP server on the library for end-to-end tests: serves one tool, "echo",
// over standard input and output until the client closes. Exits 0 when the run ended
// cleanly, 1 with the run's error on standard error otherwise.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <csignal>
#include <cstdio>
#include <optional>

#include "echo_tool.h"
#include "fenk_mcp/server.h"
#include "fenk_mcp/stdio_transport.h"
#include "fenk_mcp/tools.h"

namespace {

using namespace fenk_mcp;
using nlohmann::json;

// Both entry points lead to the same code, and the context has no influence on the answer.
class EchoServer final : public McpServer {
 public:
  // The context made here has null pointers for its flags, which is harmless because the other
  // overload does not look at it.
  boost::asio::awaitable<McpOutcome> handle_request(McpMethod method, json params) override {
    RequestContext anonymous;
    co_return co_await handle_request_in_context(std::move(anonymous), method, std::move(params));
  }

  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext, McpMethod method,
                                                               json params) override {
    if (method == McpMethod::ToolsList) co_return testing::echo_tools_list();
    if (method == McpMethod::ToolsCall) {
      auto call = CallToolParams::from_value(params);
      if (!call)
        co_return std::unexpected(McpWireError::invalid_params("tools/call", call.error()));
      // Params that cannot be read become a protocol error, while an unknown tool or a missing
      // text becomes an ordinary result marked as an error.
      if (call->name != "echo")
        co_return CallToolResult::error("unknown tool: " + call->name).to_value();
      // The iterator is default-built when the arguments are not an object, so the next condition
      // has to test for the object first and for the end before it dereferences text. Missing
      // arguments read as an empty object and end up at the same error result.
      auto text = call->arguments.is_object() ? call->arguments.find("text") : json::iterator{};
      if (!call->arguments.is_object() || text == call->arguments.end() || !text->is_string()) {
        co_return CallToolResult::error("echo needs a text").to_value();
      }
      co_return CallToolResult::text(text->get<std::string>()).to_value();
    }
    co_return std::unexpected(McpWireError::unknown_method(std::string(wire_name(method))));
  }
};

}  // namespace

int main() {
  // Without this, writing to a client that has closed its end would kill the process before the
  // error could be reported.
  std::signal(SIGPIPE, SIG_IGN);
  boost::asio::io_context io;
  ServerInfo info;
  info.capabilities.tools = ToolsCapability{false};
  info.server_info = ImplementationInfo{"fenk-mcp-echo", "0.1.0"};
  info.instructions = "Echoes what it is given.";
  // Empty until the run completes, which keeps "did not finish" apart from success and failure. It
  // must outlive io.run(), since the completion handler refers to it.
  std::optional<std::expected<void, ServerError>> result;
  boost::asio::co_spawn(io,
                        server::run(std::make_shared<EchoServer>(),
                                    StdioTransport::from_process(io.get_executor()), info),
                        [&](std::exception_ptr ep, std::expected<void, ServerError> r) {
                          // An exception from the run leaves through io.run() and is not caught in
                          // main.
                          if (ep) std::rethrow_exception(ep);
                          result = std::move(r);
                        });
  io.run();
  if (result && *result) return 0;
  if (result) std::fprintf(stderr, "echo server: %s\n", result->error().display().c_str());
  return 1;
}
