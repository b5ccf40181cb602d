// Clients that connect and then send slowly or not at all: the HTTP server closes their
// connections after the request and idle times, and leaves open event streams alone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fenk_mcp/http_sse.h"
#include "fenk_mcp/streamable_http.h"
#include "http_test_fixture.h"

namespace fenk_mcp::testing {
namespace {

using namespace std::chrono_literals;
using transport::HttpTimeouts;
using transport::streamable_http::StreamableSessions;

// The request time comes first, the idle time second. They lie far enough apart for a measured
// wait to tell which of them closed a connection.
constexpr HttpTimeouts kShort{600ms, 1500ms};

// The stub, the transport and the tests work on one session table, as copies of StreamableSessions
// share their state; that lets a test push to a client through sessions_. The table must be
// declared first because both later members are built from it.
class HttpTimeoutsTest : public ::testing::Test {
 protected:
  HttpTimeoutsTest()
      : server_(std::make_shared<StubServer>(sessions_)),
        serving_([this](boost::asio::ip::tcp::acceptor a) {
          return discard(transport::streamable_http::serve_with_listener(
              std::move(a), server_, stub_info(), std::make_shared<AllowAnonymous>(), sessions_,
              kShort));
        }) {}

  RawConn conn() { return RawConn(serving_.port()); }

  /// Seconds until the server closed `c`.
  static double seconds_until_closed(RawConn& c) {
    auto start = std::chrono::steady_clock::now();
    // A single byte from the server makes this check fail, so the connection has to be closed
    // without any answer being written.
    EXPECT_TRUE(c.closed_by_server());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  StreamableSessions sessions_;
  std::shared_ptr<StubServer> server_;
  ServingFixture serving_;
};

TEST_F(HttpTimeoutsTest, SlowOrSilentClientsAreClosed) {
  struct Case {
    const char* what;
    std::string sent;
  } cases[] = {
      {"half a header", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nConte"},
      {"header without its body",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\""},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    RawConn raw = conn();
    if (!c.sent.empty()) raw.send(c.sent);
    double waited = seconds_until_closed(raw);
    // The limit lies above both times, 0.6 s and 1.5 s, so it holds whichever of them ends the
    // wait.
    EXPECT_LT(waited, 3.0) << c.what;
  }
}

TEST_F(HttpTimeoutsTest, IdleKeptAliveConnectionIsClosedAfterTheIdleTime) {
  RawConn c = conn();
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {}, kInitialize).status, 200);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closed_by_server());
  auto waited = std::chrono::steady_clock::now() - start;
  // The clock here starts only once the response has been read, a little after the server may have
  // begun to count, hence 100 ms less than the full 1500.
  EXPECT_GE(waited, 1400ms);  // the idle time, not the request time
  EXPECT_LT(waited, 3s);
}

TEST_F(HttpTimeoutsTest, ARequestSentInPiecesWithinTheTimeIsServed) {
  RawConn c = conn();
  std::string body = kInitialize;
  std::string head =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  // The first piece is just "POST /mcp ", so the request line itself arrives in two parts. The
  // pauses add up to 200 ms, well inside the 600 allowed.
  c.send(head.substr(0, 10));
  std::this_thread::sleep_for(100ms);
  c.send(head.substr(10));
  std::this_thread::sleep_for(100ms);
  c.send(body);
  EXPECT_EQ(c.read_response().status, 200);
  // Each request has its own time: a second one after a pause is served too.
  std::this_thread::sleep_for(900ms);
  // The 900 ms pause is longer than the request time but shorter than the idle time. A request
  // clock still running from the first request, or one counting the pause, would have closed the
  // connection by now.
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {}, kInitialize).status, 200);
}

TEST_F(HttpTimeoutsTest, OpenEventStreamOutlivesTheIdleTime) {
  RawConn c = conn();
  auto init = c.roundtrip("POST", "/mcp", {}, kInitialize);
  std::string sid = init.headers["mcp-session-id"];
  RawConn stream = conn();
  // Connection c stays silent through the sleep below, so the push also shows that the session
  // does not depend on the connection that opened it.
  stream.request("GET", "/mcp", {{"mcp-session-id", sid}});
  ASSERT_EQ(stream.read_head().status, 200);
  std::this_thread::sleep_for(2500ms);  // well past both times
  sessions_.push_notification(sid, McpMethod::NotificationsMessage, nlohmann::json{{"n", 1}});
  auto chunk = stream.read_chunk();
  ASSERT_TRUE(chunk);
  EXPECT_TRUE(chunk->starts_with("id: 1\ndata: ")) << *chunk;
}

TEST_F(HttpTimeoutsTest, HttpSseStreamOutlivesTheIdleTimeAndSilentPostsAreClosed) {
  auto server = std::make_shared<StubServer>(sessions_);
  // The fixture's own listener speaks the other transport, so this test starts a second one with
  // the same short times.
  ServingFixture sse([server](boost::asio::ip::tcp::acceptor a) {
    return discard(transport::http_sse::serve_with_listener(
        std::move(a), server, stub_info(), std::make_shared<AllowAnonymous>(), kShort));
  });
  RawConn stream(sse.port());
  stream.request("GET", "/sse");
  ASSERT_EQ(stream.read_head().status, 200);
  EXPECT_EQ(stream.read_chunk(), "event: endpoint\ndata: /messages\n\n");
  // Past the 1500 ms idle time but far below the 20 s keep-alive interval, so the next chunk must
  // be the answer and not a keep-alive comment.
  std::this_thread::sleep_for(2500ms);
  RawConn post(sse.port());
  EXPECT_EQ(post.roundtrip("POST", "/messages", {}, kInitialize).status, 202);
  auto event = stream.read_chunk();
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->starts_with("event: message\ndata: ")) << *event;

  RawConn slow(sse.port());
  // The blank line that ends the headers is left out, so the request never completes.
  slow.send("POST /messages HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_TRUE(slow.closed_by_server());
}

}  // namespace
}  // namespace fenk_mcp::testing
