/*
 * Runs the server loop against scripted input lines and compares the exact frames it sends and the
 * way it ends. A script goes into a ScriptTransport, server::run drives the handshake and then the
 * requests through an McpServer subclass, and sent frames land in a vector owned by the test. One
 * subclass records what reaches it; the other waits inside a request so that cancellation can be
 * observed while the loop goes on reading. The remaining tests call the default handlers, the
 * version check and the authentication types directly, without a loop.
 */
#include "fenk_mcp/server.h"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>

#include "test_support.h"

namespace fenk_mcp {
namespace {

using nlohmann::json;
using testing::run_sync;
using testing::ScriptTransport;

// The id 1 here is the one that kInitAnswer carries, and the requested version is one that is
// answered as asked. Changing either means changing the expected answer too.
constexpr const char* kInit =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})";
// It has no id, which makes it a notification: it completes the handshake and gets no answer.
constexpr const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
// Compared byte for byte, so the keys are in sorted order. The capabilities, the name "t" and the
// version "9" come from test_info() and have to change together with it.
constexpr const char* kInitAnswer =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-11-25","serverInfo":{"name":"t","version":"9"}}})";

// Answers every request with its method, params and the caller's subject; records
// notifications; can be told to refuse the handshake.
class RecordingServer final : public McpServer {
 public:
  // Set this before the run starts; it is read when the initialize request is handled.
  bool refuse_initialize = false;
  // Wire names in the order of arrival, noted before the handler reports its failure.
  std::vector<std::string> notifications;
  // Fills only through the overload without a context, so an empty list after a run shows that the
  // loop handed its requests over with their context.
  std::vector<std::string> direct_calls;

  // Either refuses with an unsupported version error built from the version the peer asked for, or
  // leaves the negotiation to the base class, so that ordinary runs exercise the library's own
  // default.
  boost::asio::awaitable<std::expected<InitializeResult, McpWireError>> initialize_result(
      InitializeParams params, ServerInfo info) override {
    if (refuse_initialize) {
      co_return std::unexpected(
          McpWireError::unsupported_version(params.protocol_version, supported_range_display()));
    }
    co_return co_await McpServer::initialize_result(std::move(params), std::move(info));
  }
  boost::asio::awaitable<McpOutcome> handle_request(McpMethod method, json) override {
    direct_calls.emplace_back(wire_name(method));
    co_return json::object();
  }
  // "tools/call" fails with an error so that a script can show how a handler's error becomes an
  // error answer. Other methods succeed and echo what they were given, which makes the params and
  // the subject visible in the sent text.
  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                               McpMethod method,
                                                               json params) override {
    if (method == McpMethod::ToolsCall) {
      co_return std::unexpected(McpWireError::invalid_params("tools/call", "missing field `name`"));
    }
    co_return json{
        {"method", wire_name(method)}, {"params", params}, {"subject", context.principal.subject}};
  }
  // Returns an error after recording the name. A notification has no id to answer, so the tests
  // can check that this failure neither sends a frame nor ends the run.
  boost::asio::awaitable<std::expected<void, McpWireError>> handle_notification(McpMethod method,
                                                                                json) override {
    notifications.emplace_back(wire_name(method));
    co_return std::unexpected(McpWireError::internal_error("ignored"));
  }
};

ServerInfo test_info() {
  ServerInfo info;
  info.capabilities.tools = ToolsCapability{false};
  info.server_info = ImplementationInfo{"t", "9"};
  return info;
}

// Holds how the run ended next to the frames it sent, because a failing run may already have sent
// some.
struct RunOutcome {
  std::expected<void, ServerError> result;
  std::vector<std::string> sent;
};

// Plays the lines through a full run and blocks until it ends. The server is shared so that the
// caller can inspect it afterwards.
RunOutcome run_script(std::vector<std::string> lines, std::shared_ptr<RecordingServer> server,
                      bool fail_sends = false, std::optional<Principal> principal = {}) {
  RunOutcome out{{}, {}};
  // The transport writes through a pointer into out, so out has to exist before the transport and
  // stay in place until the run is over.
  auto transport = std::make_unique<ScriptTransport>(std::move(lines), &out.sent, fail_sends);
  // Without a principal the transport is left as it was built, which is what the anonymous test
  // relies on.
  if (principal) transport->set_principal(*principal);
  out.result = run_sync(server::run(server, std::move(transport), test_info()));
  return out;
}

// For scripts whose test needs nothing from the server afterwards; each call gets a fresh one.
RunOutcome run_script(std::vector<std::string> lines) {
  return run_script(std::move(lines), std::make_shared<RecordingServer>());
}

// Each row ends the run with an error at a different point of the handshake. Faults in the first
// frame send nothing, not even an error answer. Faults after a good initialize leave its answer as
// the one frame sent.
TEST(ServerLoop, HandshakeFaults) {
  struct Case {
    std::vector<std::string> lines;
    std::string display;
    // Number of frames sent before the run failed: 0 when initialize was not accepted, 1 when the
    // fault came after its answer.
    std::size_t answers;
  } cases[] = {
      {{}, "protocol error: peer closed before initialize", 0},
      {{R"({"jsonrpc":"2.0","id":1,"method":"ping"})"},
       "protocol error: first frame must be initialize, got ping",
       0},
      {{kInitialized}, "protocol error: first frame must be a request", 0},
      {{R"({"jsonrpc":"2.0","id":1,"result":{}})"},
       "protocol error: first frame must be a request",
       0},
      {{"not json"}, "transport error: malformed frame", 0},
      {{R"({"jsonrpc":"2.0","id":1,"method":"bogus"})"},
       R"(transport error: unknown method: "bogus")",
       0},
      {{"<read error>"}, "transport error: transport: read_line: boom", 0},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"x","capabilities":{}}})"},
       R"(transport error: invalid params for "initialize": missing field `clientInfo`)",
       0},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"},
       R"(transport error: invalid params for "initialize": invalid type: null, expected struct InitializeParams)",
       0},
      {{kInit}, "protocol error: peer closed before notifications/initialized", 1},
      {{kInit, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"},
       "protocol error: expected notifications/initialized, got request tools/list",
       1},
      {{kInit, R"({"jsonrpc":"2.0","method":"notifications/progress"})"},
       "protocol error: expected notifications/initialized, got notifications/progress",
       1},
      {{kInit, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32700}})"},
       "protocol error: expected notifications/initialized, got response",
       1},
      {{kInit, "<read error>"}, "transport error: transport: read_line: boom", 1},
  };
  for (const auto& c : cases) {
    auto out = run_script(c.lines);
    // Stops the test here when a run wrongly succeeds, since error() may not be called on a
    // success.
    ASSERT_FALSE(out.result.has_value()) << c.display;
    EXPECT_EQ(out.result.error().display(), c.display);
    ASSERT_EQ(out.sent.size(), c.answers) << c.display;
    // With 0 expected answers the vector is empty, so its first element may only be looked at
    // inside this branch.
    if (c.answers) {
      EXPECT_EQ(out.sent[0], kInitAnswer);
    }
  }
}

// The refusal comes from the handler, not from the loop's own checks, so unlike the handshake
// faults above the peer gets an error answer before the run ends. The scripted kInitialized cannot
// rescue the run.
TEST(ServerLoop, RefusedInitializeIsAnsweredThenEndsTheRun) {
  auto server = std::make_shared<RecordingServer>();
  server->refuse_initialize = true;
  auto out = run_script({kInit, kInitialized}, server);
  ASSERT_FALSE(out.result.has_value());
  EXPECT_EQ(out.result.error(), ServerError::protocol("initialize handshake refused"));
  ASSERT_EQ(out.sent.size(), 1u);
  EXPECT_EQ(
      out.sent[0],
      R"({"error":{"code":-32001,"data":{"kind":"UnsupportedVersion","peer":"2025-11-25","supported_range":"2024-11-05, 2025-03-26, 2025-06-18, 2025-11-25"},"message":"unsupported protocol version: \"2025-11-25\""},"id":1,"jsonrpc":"2.0"})");
}

// An unknown version is no fault: the peer is offered the newest one and the handshake goes on.
// The string id "i" has to come back as a string, and the run ends cleanly when the script is used
// up after the handshake.
TEST(ServerLoop, UnsupportedVersionIsAnsweredWithOurs) {
  auto out = run_script(
      {R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":"2024-10-07","capabilities":{"roots":{"listChanged":true}},"clientInfo":{"name":"c","version":"1"}}})",
       kInitialized});
  ASSERT_TRUE(out.result.has_value());
  ASSERT_EQ(out.sent.size(), 1u);
  EXPECT_EQ(
      out.sent[0],
      R"({"id":"i","jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-11-25","serverInfo":{"name":"t","version":"9"}}})");
}

// Fifteen lines give nine answers. The two initialized notifications, the cancellation, the roots
// notification and the two stray responses with ids 5 and 6 go unanswered. Bad lines are answered
// with an error and the loop carries on, which the last request, id 8, proves.
TEST(ServerLoop, ServingAnswersInTurnAndGoesOn) {
  auto server = std::make_shared<RecordingServer>();
  auto out = run_script(
      {
          kInit,
          kInitialized,
          R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})",
          R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"x":1}})",
          R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})",
          kInitialized,
          R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{}})",
          R"({"jsonrpc":"2.0","id":5,"result":{}})",
          R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603}})",
          "garbage",
          R"({"jsonrpc":"2.0","id":7,"method":"nope"})",
          R"({"jsonrpc":"2.0","id":{},"method":"nope"})",
          R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})",
          R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{}})",
          R"({"jsonrpc":"2.0","id":8,"method":"resources/list"})",
      },
      server, false, Principal{"alice", {"a"}, {}});
  ASSERT_TRUE(out.result.has_value()) << out.result.error().display();
  // The ping answer is a bare `{}` and not the echo of the recording server, so the loop answers
  // ping itself. Where no usable id can be had, as for "garbage" or the id `{}`, the answer
  // carries a null id; the unknown method with id 7 keeps its own.
  const std::vector<std::string> expected = {
      kInitAnswer,
      R"({"id":2,"jsonrpc":"2.0","result":{"method":"tools/list","params":null,"subject":"alice"}})",
      R"({"id":3,"jsonrpc":"2.0","result":{}})",
      R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"initialize already completed"},"message":"handshake refused"},"id":4,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":null,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"nope"},"message":"unknown method: \"nope\""},"id":7,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":null,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"tools/call","reason":"missing field `name`"},"message":"invalid params for method \"tools/call\""},"id":"c","jsonrpc":"2.0"})",
      R"({"id":8,"jsonrpc":"2.0","result":{"method":"resources/list","params":null,"subject":"alice"}})",
  };
  // Comparing whole vectors checks the number and order of the answers as well as their text.
  EXPECT_EQ(out.sent, expected);
  // Only the notification that is not part of the handshake reaches the server, and its
  // failure changes nothing.
  EXPECT_EQ(server->notifications, std::vector<std::string>{"notifications/cancelled"});
  EXPECT_TRUE(server->direct_calls.empty());
}

// Unlike a malformed line, which is answered, a channel that cannot be read or written ends the
// run even after a complete handshake.
TEST(ServerLoop, TransportFailuresWhileServingEndTheRun) {
  auto read_error = run_script({kInit, kInitialized, "<read error>"});
  ASSERT_FALSE(read_error.result.has_value());
  EXPECT_EQ(read_error.result.error(),
            ServerError::transport(McpWireError::transport("read_line: boom")));

  // The initialize answer is the first frame to be sent, so kInit alone is enough to meet the
  // failing send.
  auto send_error = run_script({kInit}, std::make_shared<RecordingServer>(), true);
  ASSERT_FALSE(send_error.result.has_value());
  EXPECT_EQ(send_error.result.error().display(), "transport error: transport: write_all: gone");
}

// With no principal set, the handler still gets a context, and its subject is the empty string.
TEST(ServerLoop, AnonymousContextWithoutPrincipal) {
  auto out = run_script({kInit, kInitialized, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"});
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(
      out.sent.back(),
      R"({"id":2,"jsonrpc":"2.0","result":{"method":"tools/list","params":null,"subject":""}})");
}

// "tools/call" waits until its request is cancelled or its peer's input has ended, for at
// most 300 ms, and answers which of them happened.
class WaitingServer final : public McpServer {
 public:
  boost::asio::awaitable<McpOutcome> handle_request(McpMethod, json) override {
    co_return json::object();
  }
  // The loop must fill in both cancel and input_ended, since they are dereferenced without a
  // check; a default-built context holds null pointers there.
  boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                               McpMethod method, json) override {
    if (method != McpMethod::ToolsCall) co_return json::object();
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Polls once a millisecond. The wait suspends the coroutine, which lets the loop read the next
    // line on the same executor; a blocking sleep would keep a cancellation from arriving. When a
    // flag is set beforehand, the body is skipped and the answer comes at once.
    while (!context.cancel->cancelled() && !context.input_ended->cancelled() &&
           std::chrono::steady_clock::now() < until) {
      timer.expires_after(std::chrono::milliseconds(1));
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    // Reads both flags again instead of noting which one ended the loop; two false values mean
    // that the 300 ms ran out.
    co_return json{{"cancelled", context.cancel->cancelled()},
                   {"input_ended", context.input_ended->cancelled()}};
  }
};

// The loop reads on while a request runs: a cancellation naming it, or the end of the
// peer's input, reaches it at once; a request cancelled before its turn runs cancelled.
// Where the peer still reads after its input ended, that end is told apart.
TEST(ServerLoop, CancellationReachesTheRequestThatRuns) {
  // The id is raw JSON text, so `5` makes a number and `"5"` with its quotes makes a string. The
  // row with the same digits as text depends on this difference.
  auto call = [](const std::string& id) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{}})";
  };
  auto cancel = [](const std::string& id) {
    return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + id +
           "}}";
  };
  // Builds the exact text sent for a waiting call, with sorted keys. Most rows leave input_ended
  // at its default of false.
  auto answer = [](const std::string& id, bool cancelled, bool input_ended = false) {
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"cancelled":)" +
           (cancelled ? "true" : "false") + R"(,"input_ended":)" +
           (input_ended ? "true" : "false") + "}}";
  };
  // Open holds the end of input back until the calls are done, Gone ends it at once and cancels
  // what runs, and InputOnly ends it at once for a peer that still reads answers.
  enum class End { Open, Gone, InputOnly };
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    End end;
    std::vector<std::string> sent;
  } cases[] = {
      {"cancelled while it runs", {call("5"), cancel("5")}, End::Open, {answer("5", true)}},
      {"not cancelled", {call("5")}, End::Open, {answer("5", false)}},
      {"the peer goes while it runs", {call("5")}, End::Gone, {answer("5", true)}},
      {"the peer's input ends while it runs",
       {call("5")},
       End::InputOnly,
       {answer("5", false, true)}},
      {"cancelled before its turn",
       {call("5"), call("6"), cancel("6")},
       End::Open,
       {answer("5", false), answer("6", true)}},
      {"another id", {call("5"), cancel("7")}, End::Open, {answer("5", false)}},
      {"a string id", {call(R"("a")"), cancel(R"("a")")}, End::Open, {answer(R"("a")", true)}},
      {"the same digits as text", {call("5"), cancel(R"("5")")}, End::Open, {answer("5", false)}},
      {"no id",
       {call("5"), R"({"jsonrpc":"2.0","method":"notifications/cancelled"})"},
       End::Open,
       {answer("5", false)}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = {kInit, kInitialized};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    std::vector<std::string> sent;
    auto transport = std::make_unique<ScriptTransport>(std::move(lines), &sent);
    // The 500 ms must outlast the tool's 300 ms, or the end of input would reach a call that
    // should time out. In the row with two calls, 5 waits its full 300 ms, then 6 finds itself
    // cancelled and answers at once, still before the end.
    if (c.end == End::Open) transport->set_end_delay(std::chrono::milliseconds(500));
    transport->set_reads_after_input_ends(c.end == End::InputOnly);
    auto result =
        run_sync(server::run(std::make_shared<WaitingServer>(), std::move(transport), test_info()));
    // A clean result is expected for all three kinds of end, so a peer that goes away during a
    // call is not an error of the run.
    ASSERT_TRUE(result.has_value()) << c.name;
    ASSERT_FALSE(sent.empty()) << c.name;
    // Erasing from an empty vector is undefined, hence the ASSERT before it.
    sent.erase(sent.begin());  // the initialize answer
    EXPECT_EQ(sent, c.sent) << c.name;
  }
}

// Calls the base class handlers without a loop, so that the defaults are tested apart from what
// the subclass adds.
TEST(McpServerDefaults, InitializeCopiesTheInfo) {
  RecordingServer server;
  ServerInfo info = test_info();
  info.instructions = "be good";
  InitializeParams params{"2025-11-25", {}, {"c", "1"}};
  // The qualified name switches virtual dispatch off and runs the base version, not the override.
  // The arguments are passed as copies, so params can be reused below.
  auto result = run_sync(server.McpServer::initialize_result(params, info));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(
      result->to_value().dump(),
      R"({"capabilities":{"tools":{"listChanged":false}},"instructions":"be good","protocolVersion":"2025-11-25","serverInfo":{"name":"t","version":"9"}})");
  // A version we speak is answered as asked; any other with the newest.
  const std::pair<const char*, const char*> versions[] = {
      {"2024-11-05", "2024-11-05"},  {"2025-03-26", "2025-03-26"},
      {"2025-06-18", "2025-06-18"},  {"2025-11-25", "2025-11-25"},
      {"2024-10-07", "2025-11-25"},  {"2099-01-01", "2025-11-25"},
      {"2025-06-18 ", "2025-11-25"}, {"", "2025-11-25"}};
  // Versions are matched as whole strings: "2025-06-18 " with a trailing space is answered with
  // the newest version, just like an empty one.
  for (const auto& [asked, answered] : versions) {
    params.protocol_version = asked;
    auto negotiated = run_sync(server.McpServer::initialize_result(params, test_info()));
    ASSERT_TRUE(negotiated.has_value());
    EXPECT_EQ(negotiated->protocol_version, answered) << asked;
    // test_info() sets no instructions, so none may appear here, in contrast to the first call
    // above.
    EXPECT_FALSE(negotiated->instructions.has_value());
  }
  // The default notification handler reports success for a notification it has no use for.
  auto notified = run_sync(
      server.McpServer::handle_notification(McpMethod::NotificationsMessage, json::object()));
  EXPECT_TRUE(notified.has_value());
}

TEST(ProtocolVersion, TheFourWeSpeak) {
  for (const char* v : {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"}) {
    EXPECT_TRUE(is_supported_protocol_version(v)) << v;
  }
  // No trimming and no ordering by date takes place: a trailing space or newline is refused, and
  // so is a date later than the newest version.
  for (const char* v : {"2025-06-18 ", "", "2026-01-01", "2024-10-07", "2025-11-25\n"}) {
    EXPECT_FALSE(is_supported_protocol_version(v)) << v;
  }
  EXPECT_EQ(supported_range_display(), "2024-11-05, 2025-03-26, 2025-06-18, 2025-11-25");
}

TEST(Auth, AllowAnonymousAndScopes) {
  AllowAnonymous anonymous;
  // A missing token and a present one must give the same result, because this authenticator does
  // not judge the token.
  for (std::optional<std::string_view> token :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{"x.y.z"}}) {
    auto principal = anonymous.authenticate(token);
    ASSERT_TRUE(principal.has_value());
    EXPECT_EQ(*principal, Principal{});
    EXPECT_TRUE(principal->is_anonymous());
  }
  EXPECT_EQ(anonymous.challenge(), "Bearer");
  EXPECT_FALSE(anonymous.resource_metadata().has_value());

  // A principal without scopes does not have the empty scope either, so an empty requirement is
  // not met by default.
  EXPECT_FALSE(Principal{}.has_scope(""));
  EXPECT_FALSE(Principal{}.has_scope("a"));
  Principal p{"bob", {"a", "b"}, {}};
  EXPECT_TRUE(p.has_scope("b"));
  EXPECT_FALSE(p.has_scope("B"));
  // The argument is one scope name and is not split at the space, even though "a" and "b" are both
  // held.
  EXPECT_FALSE(p.has_scope("a b"));
  // The inner parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces. The check pins down that a default context is
  // anonymous and holds null pointers, which handlers that use them must allow for.
  EXPECT_EQ(RequestContext{},
            (RequestContext{Principal{}, std::nullopt, nullptr, nullptr, nullptr}));
}

}  // namespace
}  // namespace fenk_mcp
