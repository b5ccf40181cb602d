// The Streamable HTTP transport seen from a raw socket: the status of every path, the
// body limit, sessions, the event stream and its replay.
#include "fenk_mcp/streamable_http.h"

#include <gtest/gtest.h>

#include "http_test_fixture.h"
#include "transport/push_hub.h"

namespace fenk_mcp::testing {
namespace {

using nlohmann::json;
using transport::streamable_http::StreamableSessions;

// Each test gets its own session table, stub server and listener, so no session carries over from
// one test to the next. Requests go through real sockets, while some tests also reach into the
// table directly to fill it or to check what is left in it.
class StreamableHttp : public ::testing::Test {
 protected:
  StreamableHttp()
      : server_(std::make_shared<StubServer>(sessions_)),
        serving_([this](boost::asio::ip::tcp::acceptor a) {
          // The server works on the fixture's own table: sessions a test inserts by hand are found
          // over HTTP, and those opened over HTTP count in sessions_.size().
          return discard(transport::streamable_http::serve_with_listener(
              std::move(a), server_, stub_info(), std::make_shared<AllowAnonymous>(), sessions_));
        }) {}

  RawConn conn() { return RawConn(serving_.port()); }

  /// Opens and initializes a session; returns its id.
  std::string open_session(RawConn& c) {
    // Initialize is sent without a session header; the new id comes back only in the response
    // header, not in the body.
    auto r = c.roundtrip("POST", "/mcp", {}, kInitialize);
    EXPECT_EQ(r.status, 200);
    std::string sid = r.headers["mcp-session-id"];
    // This completes the handshake; without it a tool call in the session is answered with error
    // -32002. The header is spelled in mixed case here and in lower case elsewhere, so both
    // spellings have to work.
    EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"Mcp-Session-Id", sid}}, kInitialized).status, 202);
    return sid;
  }

  // Declaration order matters: server_ is built from sessions_, and the callback given to serving_
  // uses both. Members are destroyed in reverse, so serving_ goes first, while the table and the
  // server still exist.
  StreamableSessions sessions_;
  std::shared_ptr<StubServer> server_;
  ServingFixture serving_;
};

// Goes through the refusals and the accepted variants one after another in a single session, which
// has to stay open until the last row is done.
TEST_F(StreamableHttp, StatusTable) {
  RawConn c = conn();
  std::string sid = open_session(c);
  // The origin and host rows reuse with[0], the valid session header, so that their 403 can only
  // come from the origin or host and not from a missing session.
  HeaderList with{{"mcp-session-id", sid}};
  // Has the 32 characters of a real id but was never issued, so it gets 404. A blank header counts
  // as no session at all and gets 400.
  HeaderList unknown{{"mcp-session-id", std::string(32, 'a')}};
  HeaderList blank{{"mcp-session-id", "   "}};
  struct Case {
    const char* what;
    std::string method, target;
    HeaderList headers;
    std::string body;
    int status;
  } cases[] = {
      {"other path", "GET", "/", {}, "", 404},
      {"trailing slash", "POST", "/mcp/", with, tools_call(1), 404},
      {"capitals", "POST", "/MCP", with, tools_call(1), 404},
      {"metadata without metadata", "GET", "/.well-known/oauth-protected-resource", {}, "", 404},
      {"metadata by POST", "POST", "/.well-known/oauth-protected-resource", {}, "{}", 404},
      {"other method", "PUT", "/mcp", with, "", 405},
      {"not json", "POST", "/mcp", with, "{nope", 400},
      {"not a frame", "POST", "/mcp", with, "[1]", 400},
      {"empty body", "POST", "/mcp", with, "", 400},
      {"not utf-8", "POST", "/mcp", with, "{\"a\":\"\xff\"}", 400},
      {"unknown notification", "POST", "/mcp", with, R"({"jsonrpc":"2.0","method":"x/y"})", 400},
      {"a response from the client", "POST", "/mcp", with,
       R"({"jsonrpc":"2.0","id":1,"result":{}})", 202},
      {"request without session", "POST", "/mcp", {}, tools_call(1), 400},
      {"request with blank session", "POST", "/mcp", blank, tools_call(1), 400},
      {"request with unknown session", "POST", "/mcp", unknown, tools_call(1), 404},
      {"notification without session", "POST", "/mcp", {}, kInitialized, 400},
      {"notification, unknown session", "POST", "/mcp", unknown, kInitialized, 404},
      {"initialized again", "POST", "/mcp", with, kInitialized, 202},
      {"query ignored", "POST", "/mcp?x=1", with, tools_call(2), 200},
      {"GET without session", "GET", "/mcp", {}, "", 400},
      {"GET with unknown session", "GET", "/mcp", unknown, "", 404},
      {"DELETE without session", "DELETE", "/mcp", blank, "", 400},
      {"DELETE unknown session", "DELETE", "/mcp", unknown, "", 404},
      {"rebinding origin",
       "POST",
       "/mcp",
       {{"origin", "http://attacker.example"}, with[0]},
       tools_call(3),
       403},
      {"opaque origin", "GET", "/mcp", {{"origin", "null"}, with[0]}, "", 403},
      {"loopback origin",
       "POST",
       "/mcp",
       {{"origin", "http://localhost:6274"}, with[0]},
       tools_call(4),
       200},
      {"rebinding host",
       "POST",
       "/mcp",
       {{"host", "rebind.example:8080"}, with[0]},
       tools_call(5),
       403},
      {"rebinding host on the stream",
       "GET",
       "/mcp",
       {{"host", "rebind.example"}, with[0]},
       "",
       403},
      {"no host", "POST", "/mcp", {{"host", ""}, with[0]}, tools_call(6), 403},
      {"localhost with port",
       "POST",
       "/mcp",
       {{"host", "localhost:8080"}, with[0]},
       tools_call(7),
       200},
      {"[::1]", "POST", "/mcp", {{"Host", "[::1]"}, with[0]}, tools_call(8), 200},
  };
  for (const auto& k : cases) {
    auto r = c.roundtrip(k.method, k.target, k.headers, k.body);
    EXPECT_EQ(r.status, k.status) << k.what;
    // An empty body is required of every status but 200, so also of the 202 that accepts a
    // notification or a client's response.
    if (r.status != 200) {
      EXPECT_EQ(r.body, "") << k.what;
    }
  }
  // Must come after the table, whose rows need the session. The first DELETE ends it; from then on
  // its id is unknown, so a second DELETE and a call both get 404.
  EXPECT_EQ(c.roundtrip("DELETE", "/mcp", with).status, 204);
  EXPECT_EQ(c.roundtrip("DELETE", "/mcp", with).status, 404);
  EXPECT_EQ(c.roundtrip("POST", "/mcp", with, tools_call(9)).status, 404);
}

// A request for an unknown method is answered as on every transport: its JSON-RPC error,
// by its id.
TEST_F(StreamableHttp, UnknownMethodIsAnsweredByItsId) {
  RawConn c = conn();
  std::string sid = open_session(c);
  // The second pass sends no session header. A known method such as tools/call would get 400 for
  // that, but an unknown method is answered before the session is looked at.
  for (const HeaderList& headers : {HeaderList{{"mcp-session-id", sid}}, HeaderList{}}) {
    auto r =
        c.roundtrip("POST", "/mcp", headers, R"({"jsonrpc":"2.0","id":"u","method":"no/such"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(
        r.body,
        R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"no/such"},"message":"unknown method: \"no/such\""},"id":"u","jsonrpc":"2.0"})");
  }
}

TEST_F(StreamableHttp, InitializeOpensAnUninitializedSession) {
  RawConn c = conn();
  auto r = c.roundtrip("POST", "/mcp", {}, kInitialize);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "application/json");
  std::string sid = r.headers["mcp-session-id"];
  EXPECT_EQ(sid.size(), 32u);
  auto result = json::parse(r.body);
  EXPECT_EQ(result["result"]["protocolVersion"], "2025-11-25");
  EXPECT_EQ(result["result"]["serverInfo"]["name"], "stub");

  // The id is already known, so this is no 404: the call gets status 200 and the refusal travels
  // as a JSON-RPC error carrying the call's id.
  auto early = c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(2));
  EXPECT_EQ(early.status, 200);
  auto refused = json::parse(early.body);
  EXPECT_EQ(refused["id"], 2);
  EXPECT_EQ(refused["error"]["code"], -32002);
  EXPECT_EQ(refused["error"]["data"]["reason"], "session not initialized");
  // Other notifications are refused until the handshake is complete.
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}},
                        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})")
                .status,
            400);

  // The same session now serves calls, so the early refusal did not end it.
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, kInitialized).status, 202);
  auto served = c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(3));
  EXPECT_EQ(json::parse(served.body)["result"]["content"][0]["text"], "ok");

  // A second initialize gives another session.
  auto again = c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, kInitialize);
  EXPECT_NE(again.headers["mcp-session-id"], sid);
}

TEST_F(StreamableHttp, BodyLimitIsFourMebibytes) {
  RawConn c = conn();
  std::string sid = open_session(c);
  std::string call = tools_call(7);
  // Trailing spaces are legal JSON whitespace, so the padded text is exactly 4194304 bytes long
  // and still parses as call 7. The limit itself is thus allowed.
  std::string exact = call + std::string(4 * 1024 * 1024 - call.size(), ' ');
  auto r = c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, exact);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body)["id"], 7);

  RawConn big = conn();
  // One more space makes 4194305 bytes, the smallest body that is refused.
  auto refused = big.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, exact + " ");
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, "");

  // A chunked upload past the limit is refused the same way.
  RawConn chunked = conn();
  // A chunked request declares no total length, so the excess can only show while the chunks
  // arrive.
  chunked.request("POST", "/mcp", {{"mcp-session-id", sid}, {"transfer-encoding", "chunked"}}, "",
                  false);
  std::string piece(1024 * 1024, ' ');
  char size_line[32];
  // The chunk size is written in hexadecimal: 1048576 becomes 100000.
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  // Four chunks of 1 MiB add up to exactly the limit. The one-byte chunk sent next goes past it,
  // and the zero-size chunk ends the body.
  for (int i = 0; i < 4; ++i) chunked.send(size_line + piece + "\r\n");
  chunked.send("1\r\n \r\n0\r\n\r\n");
  EXPECT_EQ(chunked.read_response().status, 413);
}

TEST_F(StreamableHttp, EventStreamReplaysAfterLastEventId) {
  RawConn c = conn();
  std::string sid = open_session(c);
  // Each call makes the stub push one log message. No stream is open yet, so the three pushes are
  // buffered under the ids 1 to 3.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(i)).status, 200);
  }
  RawConn stream = conn();
  // Last-Event-ID names the last event the client has seen, so 1 asks for a replay from event 2
  // on.
  stream.request("GET", "/mcp", {{"mcp-session-id", sid}, {"last-event-id", "1"}});
  // Only the head is read, because the body of an event stream does not end while the stream is
  // open.
  auto head = stream.read_head();
  ASSERT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-type"], "text/event-stream");
  EXPECT_EQ(head.headers["cache-control"], "no-cache");
  // Both missed events are expected together in one chunk, in id order.
  auto chunk = stream.read_chunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(
      *chunk,
      "id: 2\ndata: "
      R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":{"arguments":{"n":2},"name":"echo"},"logger":"stub"}})"
      "\n\nid: 3\ndata: "
      R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":{"arguments":{"n":3},"name":"echo"},"logger":"stub"}})"
      "\n\n");

  // A second stream on the session is refused while the first is open.
  EXPECT_EQ(c.roundtrip("GET", "/mcp", {{"mcp-session-id", sid}}).status, 409);

  // New pushes reach the open stream as they happen.
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", sid}}, tools_call(4)).status, 200);
  auto live = stream.read_chunk();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->substr(0, 9), "id: 4\ndat");

  // Once its client goes away, the session may open a stream again; an unreadable
  // Last-Event-ID replays everything buffered.
  stream.close();
  RawConn again = conn();
  // The server notices the closed socket only after a while and answers 409 until then, so the
  // request is repeated on the same connection until the stream opens.
  ASSERT_TRUE(eventually([&] {
    again.request("GET", "/mcp", {{"mcp-session-id", sid}, {"last-event-id", "x"}});
    auto h = again.read_head();
    return h.status == 200;  // a 409 has an empty body: nothing more to read
  }));
  auto all = again.read_chunk();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->substr(0, 9), "id: 1\ndat");
}

TEST_F(StreamableHttp, IdleStreamSendsKeepAlive) {
  RawConn c = conn();
  std::string sid = open_session(c);
  RawConn stream = conn();
  // Nothing has been pushed in this session, so there is nothing to replay and the first chunk to
  // arrive is the keep-alive.
  stream.request("GET", "/mcp", {{"mcp-session-id", sid}});
  ASSERT_EQ(stream.read_head().status, 200);
  // A line that starts with a colon is a comment in the event stream format; clients skip it, and
  // it carries no id that would disturb a later replay.
  EXPECT_EQ(stream.read_chunk(), ": keep-alive\n\n");  // after 20 s of silence
}

TEST_F(StreamableHttp, FullTableEndsTheLeastRecentlyUsedSession) {
  RawConn c = conn();
  std::string oldest = open_session(c);
  // The loop watches the table's size and not i, since the session opened above already takes one
  // place: one filler fewer than kMaxSessions fits.
  for (std::size_t i = 0; sessions_.size() < StreamableSessions::kMaxSessions; ++i) {
    sessions_.insert("filler" + std::to_string(i), "");
  }
  // Using the oldest session makes it the most recent, so filler0 is now the least.
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", oldest}}, tools_call(1)).status, 200);

  auto r = c.roundtrip("POST", "/mcp", {}, kInitialize);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.has("mcp-session-id"));
  // The size is unchanged, so one session made way for the new one. The checks below show that it
  // was filler0 and neither filler1 nor the session just used.
  EXPECT_EQ(sessions_.size(), StreamableSessions::kMaxSessions);
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", "filler0"}}, tools_call(2)).status,
            404);  // ended: its id is now unknown
  EXPECT_TRUE(sessions_.find("filler1", ""));
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {{"mcp-session-id", oldest}}, tools_call(3)).status, 200);
}

TEST_F(StreamableHttp, FullTableOfOpenStreamsRefusesNewSessions) {
  for (std::size_t i = 0; i < StreamableSessions::kMaxSessions; ++i) {
    std::string id = "filler" + std::to_string(i);
    sessions_.insert(id, "");
    // A session with an open stream is not ended to make room. With every hub marked open, the
    // full table has nothing to give up.
    ASSERT_TRUE(sessions_.find(id, "")->hub->try_open_get());
  }
  RawConn c = conn();
  auto r = c.roundtrip("POST", "/mcp", {}, kInitialize);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "");
  // Filler7 becomes the only session that can be ended, although filler0 to filler6 are older. The
  // next initialize succeeds by taking its place.
  sessions_.find("filler7", "")->hub->close_get();  // that client went away
  EXPECT_EQ(c.roundtrip("POST", "/mcp", {}, kInitialize).status, 200);
  EXPECT_FALSE(sessions_.find("filler7", ""));
}

}  // namespace
}  // namespace fenk_mcp::testing
