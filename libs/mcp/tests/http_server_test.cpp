// The HTTP server's hold on connections, over real sockets on both transports: a flood of
// connections that never finish a request only displaces itself and a new client is
// answered at once; connections that carry a request are never displaced; a newcomer
// that finds every connection busy is answered 503; a request that names its host twice
// is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "fenk_mcp/http_sse.h"
#include "fenk_mcp/streamable_http.h"
#include "http_test_fixture.h"

namespace fenk_mcp::testing {
namespace {

using namespace std::chrono_literals;
using transport::HttpTimeouts;
using transport::streamable_http::StreamableSessions;

/// As `StubServer`, but a "tools/call" whose arguments hold "hold": true waits until the
/// test opens the gate.
class GatedServer final : public McpServer {
 public:
  explicit GatedServer(StreamableSessions sessions) : stub_(std::move(sessions)) {}
  boost::asio::awaitable<McpOutcome> handle_request(McpMethod method,
                                                    nlohmann::json params) override {
    co_return co_await handle_request_in_context({}, method, std::move(params));
  }
  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                               McpMethod method,
                                                               nlohmann::json params) override {
    if (method == McpMethod::ToolsCall && params["arguments"].value("hold", false)) {
      ++holding_;
      boost::asio::steady_timer tick(co_await boost::asio::this_coro::executor);
      while (!open_) {
        tick.expires_after(5ms);
        co_await tick.async_wait(boost::asio::use_awaitable);
      }
      --holding_;
    }
    co_return co_await stub_.handle_request_in_context(std::move(context), method,
                                                       std::move(params));
  }
  void open() { open_ = true; }
  int holding() const { return holding_; }

 private:
  StubServer stub_;
  std::atomic<bool> open_{false};
  std::atomic<int> holding_{0};
};

std::string held_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"echo","arguments":{"hold":true}}})";
}

/// Serves `server` on `a` over either transport, holding at most `cap` connections.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor a, bool sse, std::size_t cap,
                                   std::shared_ptr<GatedServer> server,
                                   StreamableSessions sessions) {
  auto auth = std::make_shared<AllowAnonymous>();
  if (sse) {
    co_await discard(transport::http_sse::serve_with_listener(std::move(a), server, stub_info(),
                                                              auth, HttpTimeouts{}, cap));
  } else {
    co_await discard(transport::streamable_http::serve_with_listener(
        std::move(a), server, stub_info(), auth, sessions, HttpTimeouts{}, cap));
  }
}

/// A listener of either transport holding at most `cap` connections.
struct Served {
  Served(bool sse, std::size_t cap)
      : server(std::make_shared<GatedServer>(sessions)),
        serving([this, sse, cap](boost::asio::ip::tcp::acceptor a) {
          return serve(std::move(a), sse, cap, server, sessions);
        }) {}

  std::unique_ptr<RawConn> conn() { return std::make_unique<RawConn>(serving.port()); }

  /// A new initialized Streamable HTTP session, opened on `c`.
  std::string open_session(RawConn& c) {
    auto init = c.roundtrip("POST", "/mcp", {}, kInitialize);
    EXPECT_EQ(init.status, 200);
    std::string sid = init.headers["mcp-session-id"];
    EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, kInitialized).status, 202);
    return sid;
  }

  StreamableSessions sessions;
  std::shared_ptr<GatedServer> server;
  ServingFixture serving;
};

/// Ways of holding a connection without finishing a request on it.
struct FloodShape {
  const char* what;
  std::function<void(RawConn&)> start;
};

constexpr const char* kAnswered = "idle after an answer";

const FloodShape kFloodShapes[] = {
    {"nothing sent", [](RawConn&) {}},
    {"half a header", [](RawConn& c) { c.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nConte"); }},
    {"header without its body",
     [](RawConn& c) {
       c.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"");
     }},
    {kAnswered, [](RawConn& c) { EXPECT_EQ(c.roundtrip("GET", "/nowhere").status, 404); }},
};

std::vector<std::unique_ptr<RawConn>> flood(Served& s, const FloodShape& shape, int count) {
  std::vector<std::unique_ptr<RawConn>> conns;
  for (int i = 0; i < count; ++i) {
    conns.push_back(s.conn());
    shape.start(*conns.back());
  }
  return conns;
}

TEST(HttpServer, AFloodOfUnfinishedConnectionsDisplacesOnlyItself) {
  constexpr std::size_t kCap = 16;
  constexpr int kFlood = 48;
  for (const auto& shape : kFloodShapes) {
    Served s(false, kCap);
    auto flooders = flood(s, shape, kFlood);

    auto start = std::chrono::steady_clock::now();
    auto client = s.conn();
    std::string sid = s.open_session(*client);
    auto call = client->roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(2));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(call.status, 200) << shape.what;
    EXPECT_NE(call.body.find("\"text\":\"ok\""), std::string::npos) << call.body;
    EXPECT_LT(took, 1s) << shape.what;

    // The client took one place: the oldest flooders made room, the newest are held.
    // Connections are admitted in the order they connect; one that was answered joins the
    // waiting ones only once the server has finished writing, which may come after the
    // client has already opened the next, so then only the count is certain.
    const std::size_t displaced = kFlood + 1 - kCap;
    const bool ordered = std::string_view(shape.what) != kAnswered;
    std::size_t closed = 0;
    for (std::size_t i = 0; i < flooders.size(); ++i) {
      bool open = flooders[i]->still_open(i < displaced ? 1000ms : 5ms);
      if (!open) ++closed;
      // An open one is checked after the displaced ones were seen closed: a close would
      // have come by now.
      if (ordered) {
        EXPECT_EQ(open, i >= displaced) << shape.what << " #" << i;
      }
    }
    EXPECT_EQ(closed, displaced) << shape.what;
    EXPECT_TRUE(client->still_open(50ms)) << shape.what;
  }
}

/// One way for a connection to carry a request in progress: `start` opens it, and the
/// check it returns shows, after the flood, that it was kept and its request completes.
struct BusyWay {
  const char* what;
  bool sse;
  std::function<std::function<void()>(Served&)> start;
};

TEST(HttpServer, ConnectionsWithARequestInProgressAreNotDisplaced) {
  const BusyWay ways[] = {
      {"Streamable HTTP event stream", false,
       [](Served& s) -> std::function<void()> {
         auto setup = s.conn();
         std::string sid = s.open_session(*setup);
         std::shared_ptr<RawConn> stream = s.conn();
         stream->request("GET", "/mcp", {{"mcp-session-id", sid}});
         EXPECT_EQ(stream->read_head().status, 200);
         return [&s, stream, sid] {
           auto c = s.conn();
           EXPECT_EQ(c->roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(7)).status,
                     200);
           auto chunk = stream->read_chunk();
           ASSERT_TRUE(chunk);
           EXPECT_TRUE(chunk->starts_with("id: 1\ndata: ")) << *chunk;
         };
       }},
      {"Streamable HTTP call in progress", false,
       [](Served& s) -> std::function<void()> {
         auto setup = s.conn();
         std::string sid = s.open_session(*setup);
         std::shared_ptr<RawConn> call = s.conn();
         call->request("POST", "/mcp", {{"mcp-session-id", sid}}, held_call(5));
         EXPECT_TRUE(eventually([&s] { return s.server->holding() == 1; }));
         return [&s, call] {
           s.server->open();
           auto answer = call->read_response();
           EXPECT_EQ(answer.status, 200);
           EXPECT_NE(answer.body.find("\"id\":5"), std::string::npos) << answer.body;
         };
       }},
      {"HTTP+SSE event stream", true,
       [](Served& s) -> std::function<void()> {
         std::shared_ptr<RawConn> stream = s.conn();
         stream->request("GET", "/sse");
         EXPECT_EQ(stream->read_head().status, 200);
         EXPECT_EQ(stream->read_chunk(), "event: endpoint\ndata: /messages\n\n");
         return [&s, stream] {
           auto c = s.conn();
           EXPECT_EQ(c->roundtrip("POST", "/messages", {}, kInitialize).status, 202);
           auto event = stream->read_chunk();
           ASSERT_TRUE(event);
           EXPECT_TRUE(event->starts_with("event: message\ndata: ")) << *event;
         };
       }},
  };
  for (const auto& way : ways) {
    Served s(way.sse, 4);
    auto finish = way.start(s);
    auto flooders = flood(s, kFloodShapes[1], 20);
    // A new client is answered at once, and the busy connection was kept meanwhile.
    auto start = std::chrono::steady_clock::now();
    auto client = s.conn();
    EXPECT_EQ(client->roundtrip("GET", "/nowhere").status, 404) << way.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << way.what;
    finish();
  }
}

TEST(HttpServer, ANewcomerFindingEveryConnectionBusyIsAnswered503) {
  // Streamable HTTP: two calls in progress fill two places.
  {
    // Each call is seen held before the next connection comes, so that no place is
    // idle (displaceable) when it arrives.
    Served s(false, 2);
    auto first = s.conn();
    std::string sid = s.open_session(*first);
    first->request("POST", "/mcp", {{"mcp-session-id", sid}}, held_call(11));
    ASSERT_TRUE(eventually([&s] { return s.server->holding() == 1; }));
    auto second = s.conn();
    second->request("POST", "/mcp", {{"mcp-session-id", sid}}, held_call(12));
    ASSERT_TRUE(eventually([&s] { return s.server->holding() == 2; }));

    for (int i = 0; i < 3; ++i) {
      auto late = s.conn();
      auto refused = late->roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(13));
      EXPECT_EQ(refused.status, 503);
      EXPECT_EQ(refused.body, "");
      EXPECT_TRUE(late->closed_by_server());
    }
    s.server->open();
    EXPECT_EQ(first->read_response().status, 200);
    EXPECT_EQ(second->read_response().status, 200);
    // Answered, both may give way again.
    auto after = s.conn();
    EXPECT_EQ(after->roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(14)).status,
              200);
  }
  // HTTP+SSE: the open event stream fills the one place until its client leaves.
  {
    Served s(true, 1);
    auto stream = s.conn();
    stream->request("GET", "/sse");
    ASSERT_EQ(stream->read_head().status, 200);
    auto late = s.conn();
    EXPECT_EQ(late->roundtrip("POST", "/messages", {}, kInitialize).status, 503);
    EXPECT_TRUE(stream->still_open(200ms));
    stream->close();
    EXPECT_TRUE(eventually([&s] {
      RawConn c(s.serving.port());
      return c.roundtrip("GET", "/nowhere").status == 404;
    }));
  }
}

TEST(HttpServer, ARequestNamingItsHostTwiceIsRefused) {
  struct Target {
    bool sse;
    const char* method;
    const char* path;
    std::string body;
    HeaderList headers;
  };
  const Target targets[] = {
      {false, "POST", "/mcp", kInitialize, {}},
      {false, "GET", "/mcp", "", {{"mcp-session-id", "unknown"}}},
      {true, "POST", "/messages", kInitialize, {}},
      {true, "GET", "/sse", "", {}},
  };
  const HeaderList hosts[] = {
      {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}},
      {{"Host", "localhost"}, {"Host", "rebind.example"}},
      {{"Host", "rebind.example"}, {"host", "127.0.0.1"}},
      {{"host", "localhost"}, {"HOST", "localhost:80"}},
  };
  for (const auto& t : targets) {
    Served s(t.sse, 64);
    for (const auto& pair : hosts) {
      std::string what =
          std::string(t.method) + " " + t.path + " " + pair[0].second + "+" + pair[1].second;
      HeaderList headers = pair;
      headers.insert(headers.end(), t.headers.begin(), t.headers.end());
      RawConn c(s.serving.port());
      auto r = c.roundtrip(t.method, t.path, headers, t.body);
      EXPECT_EQ(r.status, 400) << what;
      EXPECT_EQ(r.body, "") << what;
      EXPECT_TRUE(c.closed_by_server()) << what;
    }
    // One host is served as before.
    RawConn c(s.serving.port());
    HeaderList headers = {{"Host", "localhost"}};
    headers.insert(headers.end(), t.headers.begin(), t.headers.end());
    c.request(t.method, t.path, headers, t.body);
    EXPECT_NE(c.read_head().status, 400) << t.method << " " << t.path;
  }
}

}  // namespace
}  // namespace fenk_mcp::testing
