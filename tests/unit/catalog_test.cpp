#include "server/catalog.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(Catalog, FiveToolsWithByteExactDescriptionsAndSchemas) {
  struct Want {
    const char* name;
    const char* description;
    const char* schema;
    Capability capability;
  } want[] = {
      {"read_file", "Read a file within the workspace.",
       R"({"properties":{"path":{"type":"string"}},"required":["path"],"type":"object"})",
       Capability::FsRead},
      {"write_file", "Write a file within the workspace.",
       R"({"properties":{"content":{"type":"string"},"path":{"type":"string"}},"required":["path","content"],"type":"object"})",
       Capability::FsWrite},
      {"http_fetch", "Fetch a URL (subject to the egress allowlist).",
       R"({"properties":{"url":{"type":"string"}},"required":["url"],"type":"object"})",
       Capability::NetOutbound},
      {"run_code", "Execute a code snippet in the memory-safe sandbox.",
       R"({"properties":{"language":{"type":"string"},"source":{"type":"string"}},"required":["language","source"],"type":"object"})",
       Capability::SandboxRun},
      {"run_command", "Run a shell command (gated; requires explicit approval).",
       R"({"properties":{"command":{"type":"string"}},"required":["command"],"type":"object"})",
       Capability::ProcExec},
  };
  std::vector<ToolDef> catalog = tools::p0_catalog();
  ASSERT_EQ(catalog.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(catalog[i].name, want[i].name);
    EXPECT_EQ(catalog[i].description, want[i].description);
    EXPECT_EQ(catalog[i].input_schema.dump(), want[i].schema);
    EXPECT_EQ(catalog[i].capabilities, std::vector<Capability>{want[i].capability});
  }
}

TEST(Catalog, EachCallBuildsAFreshList) {
  auto a = tools::p0_catalog();
  a[0].input_schema["type"] = "array";
  EXPECT_EQ(tools::p0_catalog()[0].input_schema["type"], "object");
}

}  // namespace
}  // namespace tarv

#include "fenk_mcp/tools.h"

namespace tarv {
namespace {

// What a tools/list answer built from the catalog carries.
TEST(Catalog, ListingAsTheClientSeesIt) {
  fenk_mcp::ListToolsResult listing;
  for (const ToolDef& t : tools::p0_catalog())
    listing.tools.push_back({t.name, t.description, t.input_schema});
  const nlohmann::json value = listing.to_value();
  const nlohmann::json& first = value["tools"][0];
  EXPECT_EQ(
      first.dump(),
      R"({"description":"Read a file within the workspace.","inputSchema":{"properties":{"path":{"type":"string"}},"required":["path"],"type":"object"},"name":"read_file"})");
  std::vector<std::string> names;
  for (const auto& t : value["tools"]) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"read_file", "write_file", "http_fetch", "run_code",
                                             "run_command"}));
}

}  // namespace
}  // namespace tarv
