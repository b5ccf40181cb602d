/*
 * Builds the tool table that build_server uses twice: to put each name with its capabilities on
 * the policy's allowlist, and as the server's catalog. execute_allowed dispatches on the same
 * literal names, so a rename here must be matched there.
 */
#include "server/catalog.h"

#include <initializer_list>

namespace tarv::tools {
namespace {

// Every schema is an object of string arguments, all of them required.
nlohmann::json string_args_schema(std::initializer_list<const char*> args) {
  // Explicit object and array, so that an empty argument list gives {} and [] instead of null.
  nlohmann::json properties = nlohmann::json::object();
  nlohmann::json required = nlohmann::json::array();
  for (const char* arg : args) {
    // For {"path", "content"}, properties serializes in key order, content first, while required
    // keeps the order given.
    properties[arg] = {{"type", "string"}};
    required.push_back(arg);
  }
  return {
      {"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

}  // namespace

std::vector<ToolDef> p0_catalog() {
  std::vector<ToolDef> catalog;
  catalog.push_back({"read_file",
                     "Read a file within the workspace.",
                     string_args_schema({"path"}),
                     {Capability::FsRead}});
  catalog.push_back({"write_file",
                     "Write a file within the workspace.",
                     string_args_schema({"path", "content"}),
                     {Capability::FsWrite}});
  catalog.push_back({"http_fetch",
                     "Fetch a URL (subject to the egress allowlist).",
                     string_args_schema({"url"}),
                     {Capability::NetOutbound}});
  // The executor takes a missing language as javascript and refuses all but js and javascript.
  catalog.push_back({"run_code",
                     "Execute a code snippet in the memory-safe sandbox.",
                     string_args_schema({"language", "source"}),
                     {Capability::SandboxRun}});
  // ProcExec alone runs nothing: run_command still asks the approver before spawning.
  catalog.push_back({"run_command",
                     "Run a shell command (gated; requires explicit approval).",
                     string_args_schema({"command"}),
                     {Capability::ProcExec}});
  return catalog;
}

}  // namespace tarv::tools
