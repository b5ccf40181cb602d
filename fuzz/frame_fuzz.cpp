// Frame parsing on arbitrary bytes: never crashes, and whatever parses is written back
// as a text that parses to the same frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fenk_mcp/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto incoming = fenk_mcp::parse_incoming(text);
  auto frame = fenk_mcp::Frame::parse(text);
  if (frame.has_value() != incoming.has_value()) std::abort();
  if (!frame) {
    // Every failure has a display text and a wire message.
    (void)frame.error().display();
    (void)frame.error().wire_message();
    return 0;
  }
  std::string written = fenk_mcp::Frame::serialise(*frame);
  auto again = fenk_mcp::Frame::parse(written);
  if (!again || fenk_mcp::Frame::serialise(*again) != written) std::abort();
  return 0;
}
