/*
 * Pins the exact code and texts of the wire and server errors, so a change of wording or escaping
 * shows up as a failed comparison. McpWireError is checked through a table with a row per kind,
 * and ServerError through single cases that wrap such errors.
 */
#include "fenk_mcp/error.h"

#include <gtest/gtest.h>

namespace fenk_mcp {
namespace {

// Peer-supplied names and versions are quoted and escaped: the input "1999\n" holds a real
// newline, while the raw strings expect a backslash followed by n. A double quote is escaped
// likewise, but the apostrophe in "it's" stays as it is.
TEST(McpWireError, CodesTextsAndDiagnostics) {
  struct Case {
    McpWireError error;
    std::int64_t code;
    const char* display;
    // Shorter than the display text where there is detail to hold back: invalid_params keeps the
    // method but drops the reason, and unsupported_version drops the supported range.
    const char* wire;
    const char* diagnostic;
  } cases[] = {
      {McpWireError::transport("read_line: boom"), -32000, "transport: read_line: boom",
       "transport error", R"(Transport { reason: "read_line: boom" })"},
      {McpWireError::malformed_frame(), -32700, "malformed frame", "malformed frame",
       "MalformedFrame"},
      {McpWireError::unsupported_version("1999\n", "2025-11-25"), -32001,
       R"(unsupported protocol version "1999\n" (supported: 2025-11-25))",
       R"(unsupported protocol version: "1999\n")",
       R"(UnsupportedVersion { peer: "1999\n", supported_range: "2025-11-25" })"},
      {McpWireError::handshake_refused("no"), -32002, "handshake refused: no", "handshake refused",
       R"(HandshakeRefused { reason: "no" })"},
      {McpWireError::unknown_method("a\"b"), -32601, R"(unknown method: "a\"b")",
       R"(unknown method: "a\"b")", R"(UnknownMethod { name: "a\"b" })"},
      {McpWireError::invalid_params("tools/call", "missing field `name`"), -32602,
       R"(invalid params for "tools/call": missing field `name`)",
       R"(invalid params for method "tools/call")",
       R"(InvalidParams { method: "tools/call", reason: "missing field `name`" })"},
      {McpWireError::internal_error("it's"), -32603, "internal error: it's", "internal error",
       R"(InternalError { reason: "it's" })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.wire_message(), c.wire);
    EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
  }
}

TEST(ServerError, TextsAndDiagnostics) {
  auto protocol = ServerError::protocol("peer closed before initialize");
  EXPECT_EQ(protocol.display(), "protocol error: peer closed before initialize");
  EXPECT_EQ(protocol.diagnostic(), R"(Protocol { reason: "peer closed before initialize" })");

  // The wrapped error's own display text follows the outer prefix, which is why "transport"
  // appears twice; the diagnostic nests in the same way.
  auto transport = ServerError::transport(McpWireError::transport("write_all: broken pipe"));
  EXPECT_EQ(transport.display(), "transport error: transport: write_all: broken pipe");
  EXPECT_EQ(transport.diagnostic(), R"(Transport(Transport { reason: "write_all: broken pipe" }))");

  // A wrapped kind without fields is printed as its bare name, with no braces.
  EXPECT_EQ(ServerError::transport(McpWireError::malformed_frame()).diagnostic(),
            "Transport(MalformedFrame)");
}

}  // namespace
}  // namespace fenk_mcp
