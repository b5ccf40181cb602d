// The tool calls of Streamable HTTP sessions seen from raw sockets: how many of one session
// run at once, and how a cancellation, a client that goes away or the session's end
// reaches a call that runs or waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <mutex>
#include <set>

#include "fenk_mcp/streamable_http.h"
#include "http_test_fixture.h"
#include "transport/session_calls.h"

namespace fenk_mcp::testing {
namespace {

using nlohmann::json;
using transport::streamable_http::SessionCalls;
using transport::streamable_http::StreamableSessions;

/// "tools/call" with {"hold": true} runs until its request is cancelled and answers
/// whether it was; any other call answers at once.
class HoldingServer final : public McpServer {
 public:
  std::atomic<int> running{0};
  std::mutex mu;
  std::set<std::int64_t> entered;  ///< the "n" of every call that ran

  boost::asio::awaitable<McpOutcome> handle_request(McpMethod method, json params) override {
    co_return co_await handle_request_in_context({}, method, std::move(params));
  }
  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                               McpMethod method,
                                                               json params) override {
    if (method != McpMethod::ToolsCall) co_return json::object();
    const json& args = params["arguments"];
    {
      std::lock_guard lock(mu);
      entered.insert(args.value("n", std::int64_t{-1}));
    }
    if (!args.value("hold", false)) co_return json{{"held", false}};
    ++running;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(context.cancel && context.cancel->cancelled()) &&
           std::chrono::steady_clock::now() < until) {
      timer.expires_after(std::chrono::milliseconds(5));
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    --running;
    co_return json{{"cancelled", context.cancel && context.cancel->cancelled()}};
  }
  std::size_t entered_count() {
    std::lock_guard lock(mu);
    return entered.size();
  }
};

std::string held_call(int n) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(n) +
         R"(,"method":"tools/call","params":{"name":"hold","arguments":{"hold":true,"n":)" +
         std::to_string(n) + "}}}";
}

std::string cancel_of(int n) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
         std::to_string(n) + R"(,"reason":"t"}})";
}

class SessionCallsTest : public ::testing::Test {
 protected:
  SessionCallsTest()
      : server_(std::make_shared<HoldingServer>()),
        serving_([this](boost::asio::ip::tcp::acceptor a) {
          return discard(transport::streamable_http::serve_with_listener(
              std::move(a), server_, stub_info(), std::make_shared<AllowAnonymous>(), sessions_));
        }) {}

  std::string open_session() {
    RawConn c(serving_.port());
    auto r = c.roundtrip("POST", "/mcp", {}, kInitialize);
    std::string sid = r.headers["mcp-session-id"];
    EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, kInitialized).status, 202);
    return sid;
  }

  /// Posts call `n` on a connection of its own and leaves its answer unread.
  std::unique_ptr<RawConn> post_held(const std::string& sid, int n) {
    auto c = std::make_unique<RawConn>(serving_.port());
    c->request("POST", "/mcp", {{"mcp-session-id", sid}}, held_call(n));
    return c;
  }

  StreamableSessions sessions_;
  std::shared_ptr<HoldingServer> server_;
  ServingFixture serving_;
};

TEST_F(SessionCallsTest, OneSessionRunsAtMostItsShareAndTheRestWaitOrLeave) {
  constexpr int kMax = static_cast<int>(SessionCalls::kMaxRunning);
  std::string sid = open_session();
  std::vector<std::unique_ptr<RawConn>> calls;
  for (int n = 0; n < kMax + 8; ++n) calls.push_back(post_held(sid, n));
  ASSERT_TRUE(eventually([&] { return server_->running.load() == kMax; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server_->running.load(), kMax);
  EXPECT_EQ(server_->entered_count(), static_cast<std::size_t>(kMax));

  // Another session is served at once.
  std::string other = open_session();
  RawConn o(serving_.port());
  auto quick = o.roundtrip("POST", "/mcp", {{"mcp-session-id", other}}, tools_call(900));
  EXPECT_EQ(quick.body, R"({"id":900,"jsonrpc":"2.0","result":{"held":false}})");

  // A running call that its client cancels stops, and the first waiting call takes its place.
  int running_one = -1, waiting_one = -1;
  {
    std::lock_guard lock(server_->mu);
    for (int n = 0; n < kMax + 8; ++n) {
      bool in = server_->entered.contains(n);
      if (in && running_one < 0) running_one = n;
      if (!in && waiting_one < 0) waiting_one = n;
    }
  }
  RawConn note(serving_.port());
  EXPECT_EQ(
      note.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, cancel_of(running_one)).status,
      202);
  EXPECT_EQ(calls[running_one]->read_response().body,
            R"({"id":)" + std::to_string(running_one) +
                R"(,"jsonrpc":"2.0","result":{"cancelled":true}})");
  // (The entered calls count the other session's one.)
  ASSERT_TRUE(eventually([&] { return server_->entered_count() == kMax + 2; }));

  // A waiting call that its client cancels, or whose client goes away, never runs.
  std::vector<int> left;
  {
    std::lock_guard lock(server_->mu);
    for (int n = 0; n < kMax + 8; ++n) {
      if (!server_->entered.contains(n)) left.push_back(n);
    }
  }
  ASSERT_EQ(left.size(), 7u);
  EXPECT_EQ(note.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, cancel_of(left[0])).status,
            202);
  EXPECT_EQ(
      calls[left[0]]->read_response().body,
      R"({"error":{"code":-32000,"data":{"kind":"Transport","reason":"request cancelled"},"message":"transport error"},"id":)" +
          std::to_string(left[0]) + R"(,"jsonrpc":"2.0"})");
  calls[left[1]]->close();
  calls[left[2]]->close();

  // Ending the session stops what runs and drops what waits.
  EXPECT_EQ(note.roundtrip("DELETE", "/mcp", {{"mcp-session-id", sid}}).status, 204);
  for (int n = 0; n < kMax + 8; ++n) {
    if (n == running_one || n == left[0] || n == left[1] || n == left[2]) continue;
    std::string body = calls[n]->read_response().body;
    bool ran = std::find(left.begin(), left.end(), n) == left.end();
    if (ran) {
      EXPECT_NE(body.find(R"("cancelled":true)"), std::string::npos) << n << ": " << body;
    } else {
      EXPECT_NE(body.find("request cancelled"), std::string::npos) << n << ": " << body;
    }
  }
  EXPECT_TRUE(eventually([&] { return server_->running.load() == 0; }));
  EXPECT_EQ(server_->entered_count(), static_cast<std::size_t>(kMax + 2));
}

// A running call whose client goes away is cancelled; its session goes on.
TEST_F(SessionCallsTest, ClientThatGoesAwayCancelsItsRunningCall) {
  std::string sid = open_session();
  auto c = post_held(sid, 1);
  ASSERT_TRUE(eventually([&] { return server_->running.load() == 1; }));
  c->close();
  EXPECT_TRUE(eventually([&] { return server_->running.load() == 0; }));
  RawConn again(serving_.port());
  EXPECT_EQ(again.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(2)).body,
            R"({"id":2,"jsonrpc":"2.0","result":{"held":false}})");
}

}  // namespace
}  // namespace fenk_mcp::testing
