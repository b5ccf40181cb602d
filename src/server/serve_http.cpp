// The HTTP branches of `tarv serve`: the address and mode settings, the refusals of the
// TLS and bearer-token settings this build cannot honour, and serving the tool server
// over Streamable HTTP (with gateway notifications pushed to the caller's session) or
// over HTTP+SSE.
#include <fenk_mcp/http_sse.h>
#include <fenk_mcp/streamable_http.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <boost/asio/this_coro.hpp>
#include <cstdio>

#include "base/process.h"
#include "server/blocking_pool.h"
#include "server/serve.h"
#include "server/serve_settings.h"
#include "server/session_push.h"

namespace tarv {

namespace asio = boost::asio;
using asio::ip::tcp;
namespace streamable = fenk_mcp::transport::streamable_http;

namespace {

void note(const std::string& line) { std::fputs(line.c_str(), stderr); }

/// Hands the tool server's gateway notifications to the Streamable HTTP session table.
class SessionsPush final : public server::SessionPush {
 public:
  explicit SessionsPush(streamable::StreamableSessions sessions) : sessions_(std::move(sessions)) {}
  void push_message(const std::string& session_id, nlohmann::json params) override {
    sessions_.push_notification(session_id, fenk_mcp::McpMethod::NotificationsMessage,
                                std::move(params));
  }

 private:
  streamable::StreamableSessions sessions_;
};

std::optional<unsigned short> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<unsigned short>(value);
}

/// An IPv4 address and port, or an IPv6 address in brackets and a port; host names are
/// not resolved.
std::optional<tcp::endpoint> parse_socket_address(std::string_view text) {
  boost::system::error_code ec;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    auto addr = asio::ip::make_address_v6(std::string(text.substr(1, close - 1)), ec);
    auto port = parse_port(text.substr(close + 2));
    if (ec || !port || addr.scope_id() != 0) return std::nullopt;
    return tcp::endpoint(addr, *port);
  }
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto addr = asio::ip::make_address_v4(std::string(text.substr(0, colon)), ec);
  auto port = parse_port(text.substr(colon + 1));
  if (ec || !port) return std::nullopt;
  return tcp::endpoint(addr, *port);
}

std::string address_text(const tcp::endpoint& ep) {
  if (ep.address().is_v6()) return fmt::format("[{}]:{}", ep.address().to_string(), ep.port());
  return fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

bool is_loopback(const asio::ip::address& a) {
  if (a.is_v4()) return (a.to_v4().to_uint() >> 24) == 127;
  return a.to_v6().is_loopback();
}

/// Bearer tokens are not verified by this build: any bearer-token setting ends the process
/// rather than serve with a check the operator believes is there.
std::shared_ptr<const fenk_mcp::Authenticator> build_authenticator() {
  for (const char* name : {"TARV_AUTH_JWT_KEY_FILE", "TARV_AUTH_JWKS_URL", "TARV_AUTH_JWKS_FILE"}) {
    if (env_text(name)) {
      note(
          "tarv: TARV_AUTH_* is set, but this binary cannot verify bearer tokens — refusing to "
          "serve rather than accept any token. Unset TARV_AUTH_JWT_KEY_FILE, TARV_AUTH_JWKS_URL "
          "and TARV_AUTH_JWKS_FILE (or authenticate at a proxy).\n");
      exit_process(2);
    }
  }
  return std::make_shared<fenk_mcp::AllowAnonymous>();
}

bool tls_requested() { return env_text("TARV_TLS_CERT") || env_text("TARV_TLS_KEY"); }

void tls_unavailable_check() {
  if (!tls_requested()) return;
  note(
      "tarv: TARV_TLS_* is set but this binary was built without --features tls — refusing to "
      "serve in cleartext. Rebuild with --features tls (or terminate TLS at a proxy).\n");
  exit_process(2);
}

void warn_if_exposed(const tcp::endpoint& ep) {
  if (is_loopback(ep.address())) return;
  note(
      "tarv: WARNING — serving without authentication on a non-loopback address; anyone who "
      "can reach it can call the tools\n");
}

// Every client holds a descriptor for as long as it is connected, and the usual soft
// limit (1024) is soon reached by a few hundred clients with their event streams.
// The listener derives its connection ceiling from the limit as raised here.
void raise_descriptor_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &lim);
}

CmdError serving_failed(const fenk_mcp::ServerError& e) {
  return CmdError::with_diagnostic(e.display(), e.diagnostic());
}

}  // namespace

CmdTask serve_http(std::string addr, fenk_mcp::ServerInfo info) {
  auto endpoint = parse_socket_address(addr);
  if (!endpoint) {
    co_return std::unexpected(CmdError::text(
        fmt::format("TARV_HTTP_ADDR '{}' is not a valid socket address: invalid socket address "
                    "syntax",
                    env_text("TARV_HTTP_ADDR").value_or(addr))));
  }
  auto authenticator = build_authenticator();
  raise_descriptor_limit();

  std::string mode = trimmed_setting("TARV_HTTP_MODE").value_or("sse");
  for (char& c : mode) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  if (mode == "sse") {
    if (tls_requested()) {
      co_return std::unexpected(CmdError::text(
          "TARV_TLS_* is set, but TLS serve is supported only with TARV_HTTP_MODE=streamable"));
    }
    auto server = build_server();
    if (!server) co_return std::unexpected(server.error());
    (*server)->with_blocking_pool(std::make_shared<BlockingPool>());
    warn_if_exposed(*endpoint);
    note(fmt::format("tarv: serving MCP over HTTP+SSE on {}\n", address_text(*endpoint)));
    auto failure = co_await fenk_mcp::transport::http_sse::serve_http_sse_authenticated(
        *endpoint, *server, std::move(info), authenticator);
    co_return std::unexpected(serving_failed(failure));
  }

  if (mode == "streamable" || mode == "streamable-http" || mode == "http") {
    streamable::StreamableSessions sessions;
    auto server = build_server();
    if (!server) co_return std::unexpected(server.error());
    (*server)->with_push(std::make_shared<SessionsPush>(sessions));
    (*server)->with_blocking_pool(std::make_shared<BlockingPool>());
    tls_unavailable_check();
    warn_if_exposed(*endpoint);
    note(fmt::format("tarv: serving MCP over Streamable HTTP on {} (/mcp)\n",
                     address_text(*endpoint)));
    auto failure = co_await streamable::serve_streamable_http_authenticated_with_sessions(
        *endpoint, *server, std::move(info), authenticator, sessions);
    co_return std::unexpected(serving_failed(fenk_mcp::ServerError::transport(std::move(failure))));
  }

  co_return std::unexpected(CmdError::text(
      fmt::format("TARV_HTTP_MODE '{}' is unknown (use 'streamable' or 'sse')", mode)));
}

}  // namespace tarv
