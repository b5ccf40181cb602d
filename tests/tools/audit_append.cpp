// Test driver: appends entries to the audit log named by the environment (TARV_AUDIT_DB,
// TARV_AUDIT_KEY...), as the server and hook commands do, so that process-level tests can
// fill, race and kill real writers.
//
//   tarv_audit_append N [tag]   appends N entries with tool "<tag>-<i>" (tag defaults to "w")
//   tarv_audit_append -         appends one entry per JSON line on standard input, fields
//                               at_ms, tool, decision, outcome, reason, principal
//   tarv_audit_append --batch N [tag]
//                               appends the same N entries, 10,000 to a commit, to make a
//                               large log quickly
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audit/audit_settings.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tarv_audit_append N [tag] | --batch N [tag] | -\n", stderr);
    return 2;
  }
  auto log = tarv::open_audit_log();
  if (!log) {
    std::fprintf(stderr, "open: %s\n", log.error().message.c_str());
    return 1;
  }
  auto append = [&](tarv::audit::Entry e) {
    auto r = log->append(std::move(e));
    if (!r) {
      std::fprintf(stderr, "append: %s\n", r.error().message.c_str());
      std::exit(1);
    }
  };
  std::string mode = argv[1];
  if (mode == "-") {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      auto j = nlohmann::json::parse(line);
      append(tarv::audit::Entry{j.value("at_ms", tarv::audit::now_ms()), j.value("tool", ""),
                                j.value("decision", "allow"), j.value("outcome", "executed"),
                                j.value("reason", ""), j.value("principal", "")});
    }
    return 0;
  }
  bool batch = mode == "--batch";
  if (batch && argc < 3) {
    std::fputs("usage: tarv_audit_append --batch N [tag]\n", stderr);
    return 2;
  }
  long n = std::stol(batch ? argv[2] : mode);
  std::string tag = argc > (batch ? 3 : 2) ? argv[batch ? 3 : 2] : "w";
  auto entry = [&](long i) {
    return tarv::audit::Entry{tarv::audit::now_ms(),
                              tag + "-" + std::to_string(i),
                              i % 3 == 0 ? "deny" : "allow",
                              i % 3 == 0 ? "denied" : "executed",
                              i % 3 == 0 ? "missing_capability:proc.exec" : "",
                              tag};
  };
  if (!batch) {
    for (long i = 0; i < n; ++i) append(entry(i));
    return 0;
  }
  for (long i = 0; i < n;) {
    std::vector<tarv::audit::Entry> chunk;
    for (; i < n && chunk.size() < 10000; ++i) chunk.push_back(entry(i));
    for (auto& r : log->append_batch(std::move(chunk))) {
      if (!r) {
        std::fprintf(stderr, "append: %s\n", r.error().message.c_str());
        return 1;
      }
    }
  }
  return 0;
}
