// The JSON-lines export: one object per record, for tools.
#include <nlohmann/json.hpp>

#include "audit/report.h"

namespace tarv::report {

// Assignment order does not matter here, since nlohmann's default object keeps its keys sorted.
std::string render_jsonl(const std::vector<audit::Record>& records) {
  std::string out;
  for (const auto& r : records) {
    nlohmann::json j = nlohmann::json::object();
    j["at_ms"] = r.entry.at_ms;
    j["decision"] = r.entry.decision;
    j["hash"] = r.hash;
    j["id"] = r.id;
    j["outcome"] = r.entry.outcome;
    j["prev_hash"] = r.prev_hash;
    j["principal"] = r.entry.principal;
    j["reason"] = r.entry.reason;
    j["tool"] = r.entry.tool;
    j["ts"] = fmt_utc(r.entry.at_ms);
    // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw and lose
    // the whole export.
    out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

}  // namespace tarv::report
