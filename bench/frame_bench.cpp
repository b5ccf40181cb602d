// Cost of one MCP frame on the wire: parsing a typical tools/call request, and writing
// a typical tool result.
#include <benchmark/benchmark.h>

#include <string>

#include "fenk_common/quote.h"
#include "fenk_mcp/frame.h"
#include "fenk_mcp/tools.h"

namespace {

// The request stays on one line with no trailing newline, and its size is also the byte count
// behind the parse rate.
const std::string kCall =
    R"({"jsonrpc":"2.0","id":42,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"src/main.cpp"},"_meta":{"progressToken":7}}})";

void BM_ParseToolsCall(benchmark::State& state) {
  for (auto _ : state) {
    auto frame = fenk_mcp::Frame::parse(kCall);
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCall.size()));
}
BENCHMARK(BM_ParseToolsCall);

void BM_SerialiseToolResult(benchmark::State& state) {
  const std::string body(static_cast<std::size_t>(state.range(0)), 'x');
  // Built once, ahead of the loop, so that wrapping the body in a result is not timed, only the
  // writing.
  fenk_mcp::Frame frame =
      fenk_mcp::Frame::result(std::int64_t{42}, fenk_mcp::CallToolResult::text(body).to_value());
  for (auto _ : state) {
    auto text = fenk_mcp::Frame::serialise(frame);
    benchmark::DoNotOptimize(text);
  }
  // Counts the body alone, without the JSON around it, which weighs far more at 64 bytes than at
  // 65,536.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SerialiseToolResult)->Arg(64)->Arg(64 * 1024);

void BM_QuotedText(benchmark::State& state) {
  // Mixes two- and three-byte UTF-8, a combining accent, quotes and a tab in 26 bytes, then 200
  // plain letters: 226 bytes a pass.
  const std::string text =
      "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \"quoted\"\t" + std::string(200, 'a');
  for (auto _ : state) {
    auto q = fenk_common::quoted(text);
    benchmark::DoNotOptimize(q);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QuotedText);

}  // namespace

BENCHMARK_MAIN();
