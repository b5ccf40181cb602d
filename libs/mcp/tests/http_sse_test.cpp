// The HTTP+SSE transport seen from a raw socket: the single-session slot, events on the
// stream, the status of every path.
#include "fenk_mcp/http_sse.h"

#include <gtest/gtest.h>

#include "http_test_fixture.h"

namespace fenk_mcp::testing {
namespace {

using nlohmann::json;

// gtest builds a new fixture for each test, so every test has its own server and listener and
// starts with the session slot free.
class HttpSse : public ::testing::Test {
 protected:
  HttpSse()
      : server_(std::make_shared<StubServer>(transport::streamable_http::StreamableSessions())),
        serving_([this](boost::asio::ip::tcp::acceptor a) {
          return discard(transport::http_sse::serve_with_listener(
              std::move(a), server_, stub_info(), std::make_shared<AllowAnonymous>()));
        }) {}

  RawConn conn() { return RawConn(serving_.port()); }

  /// Opens the event stream and reads the endpoint event.
  void open_stream(RawConn& s) {
    // The query string is here so that the path must still match /sse with one attached.
    s.request("GET", "/sse?x=1");
    auto head = s.read_head();
    ASSERT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-type"], "text/event-stream");
    EXPECT_EQ(head.headers["cache-control"], "no-cache");
    EXPECT_EQ(head.headers["connection"], "keep-alive");
    EXPECT_EQ(s.read_chunk(), "event: endpoint\ndata: /messages\n\n");
  }

  /// The frame of one message event: "event: message", then its data line, then a blank
  /// line.
  static json message(const std::optional<std::string>& event) {
    const std::string head = "event: message\ndata: ";
    EXPECT_TRUE(event && event->starts_with(head) && event->ends_with("\n\n")) << *event;
    // EXPECT does not leave the function, so this guard stops a missing or short event before
    // substr: below 23 characters (21 of head and two newlines) the length would wrap around. For
    // the data "{}" the event has 25 characters and substr takes 2 from offset 21.
    if (!event || event->size() < head.size() + 2) return json();
    return json::parse(event->substr(head.size(), event->size() - head.size() - 2));
  }

  // Also checks that the HTTP answer has no body, whatever its status: the JSON-RPC answer to an
  // accepted request arrives on the event stream instead.
  int post(RawConn& c, const std::string& body, HeaderList headers = {}) {
    auto r = c.roundtrip("POST", "/messages", headers, body);
    EXPECT_EQ(r.body, "");
    return r.status;
  }

  // Must stay declared before serving_, whose constructor runs the lambda that reads server_.
  // Destruction goes the other way, so the serving threads are joined before this pointer is
  // dropped.
  std::shared_ptr<StubServer> server_;
  ServingFixture serving_;
};

TEST_F(HttpSse, OneSessionServedThroughTheStream) {
  RawConn c = conn();
  EXPECT_EQ(post(c, kInitialize), 428);  // no session yet

  RawConn stream = conn();
  open_stream(stream);
  // The refused attempt uses a connection of its own, which leaves both the open stream and c
  // untouched.
  EXPECT_EQ(conn().roundtrip("GET", "/sse").status, 409);

  EXPECT_EQ(post(c, kInitialize), 202);
  auto answer = message(stream.read_chunk());
  EXPECT_EQ(answer["id"], 1);
  EXPECT_EQ(answer["result"]["protocolVersion"], "2025-11-25");

  // A notification has no id and gets no event, so the next chunk read must already be the answer
  // to call 2.
  EXPECT_EQ(post(c, kInitialized), 202);
  EXPECT_EQ(post(c, tools_call(2)), 202);
  EXPECT_EQ(message(stream.read_chunk())["result"]["content"][0]["text"], "ok");

  // Refused requests, none of which may put an event on the stream. The 403 rows with a POST carry
  // a valid call, so only the header can cause the refusal; those with a GET expect 403 although
  // the slot is taken, so that check wins over the 409. The last row sends broken JSON on purpose:
  // 400 shows that the host was accepted and the body was looked at.
  struct Case {
    const char* what;
    std::string method, target, body;
    HeaderList headers;
    int status;
  } cases[] = {
      {"not json", "POST", "/messages", "{nope", {}, 400},
      {"empty", "POST", "/messages", "", {}, 400},
      {"unknown notification", "POST", "/messages", R"({"jsonrpc":"2.0","method":"x"})", {}, 400},
      {"POST to /sse", "POST", "/sse", kInitialized, {}, 404},
      {"GET of /messages", "GET", "/messages", "", {}, 404},
      {"DELETE of /messages", "DELETE", "/messages", "", {}, 404},
      {"trailing slash", "GET", "/sse/", "", {}, 404},
      {"capitals", "POST", "/Messages", kInitialized, {}, 404},
      {"metadata without metadata", "GET", "/.well-known/oauth-protected-resource", "", {}, 404},
      {"rebinding origin",
       "POST",
       "/messages",
       tools_call(9),
       {{"origin", "https://attacker.example"}},
       403},
      {"rebinding origin on the stream",
       "GET",
       "/sse",
       "",
       {{"origin", "http://192.0.2.7:80"}},
       403},
      {"rebinding host", "POST", "/messages", tools_call(9), {{"host", "rebind.example"}}, 403},
      {"rebinding host on the stream", "GET", "/sse", "", {{"host", "rebind.example:80"}}, 403},
      {"localhost with port", "POST", "/messages", "{nope", {{"host", "localhost:80"}}, 400},
  };
  // All cases share connection c, so each error answer must also leave the connection usable for
  // the next request.
  for (const auto& k : cases) {
    auto r = c.roundtrip(k.method, k.target, k.headers, k.body);
    EXPECT_EQ(r.status, k.status) << k.what;
    EXPECT_EQ(r.body, "") << k.what;
  }

  // A request for an unknown method is answered on the stream, by its id, as on every
  // transport.
  EXPECT_EQ(post(c, R"({"jsonrpc":"2.0","id":3,"method":"no/such"})"), 202);
  // Had a refused case above left an event behind, it would be read here in place of the answer to
  // id 3. The comparison ignores the order of the keys.
  EXPECT_EQ(
      message(stream.read_chunk()),
      json::parse(
          R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"no/such"},"message":"unknown method: \"no/such\""},"id":3,"jsonrpc":"2.0"})"));

  // Trailing spaces are valid JSON whitespace, so they bring the body to exactly 4 MiB (4194304
  // bytes) without changing the call. One more byte gives 413.
  std::string call4 = tools_call(4);
  EXPECT_EQ(post(c, call4 + std::string(4 * 1024 * 1024 - call4.size(), ' ')), 202);
  EXPECT_EQ(message(stream.read_chunk())["id"], 4);
  EXPECT_EQ(post(c, call4 + std::string(4 * 1024 * 1024 + 1 - call4.size(), ' ')), 413);
}

TEST_F(HttpSse, ClosedStreamFreesTheSlot) {
  RawConn stream = conn();
  open_stream(stream);
  stream.close();
  RawConn next = conn();
  // The first tries may get 409, until the server has noticed the close. Retrying on the same
  // connection works because the loop stops at the first 200, after which this connection is the
  // stream.
  ASSERT_TRUE(eventually([&] {
    next.request("GET", "/sse");
    return next.read_head().status == 200;
  }));
  EXPECT_EQ(next.read_chunk(), "event: endpoint\ndata: /messages\n\n");
  RawConn c = conn();
  EXPECT_EQ(post(c, kInitialize), 202);
  EXPECT_EQ(message(next.read_chunk())["id"], 1);
}

TEST_F(HttpSse, HandshakeFaultEndsTheSession) {
  RawConn stream = conn();
  open_stream(stream);
  RawConn c = conn();
  EXPECT_EQ(post(c, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), 202);
  // No value means that the closing zero-size chunk was read, so the body ended properly; a
  // connection that was merely cut would make the read throw.
  EXPECT_EQ(stream.read_chunk(), std::nullopt);  // the stream ends
  RawConn next = conn();
  ASSERT_TRUE(eventually([&] {
    next.request("GET", "/sse");
    return next.read_head().status == 200;
  }));
}

TEST_F(HttpSse, IdleStreamSendsKeepAlive) {
  RawConn stream = conn();
  open_stream(stream);
  // The read has no time limit of its own, so this test lasts as long as the server's keep-alive
  // interval.
  EXPECT_EQ(stream.read_chunk(), ": keep-alive\n\n");  // after 20 s of silence
}

}  // namespace
}  // namespace fenk_mcp::testing
