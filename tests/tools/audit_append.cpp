// Test driver: appends entries to the audit log named by the environment (TARV_AUDIT_DB,
// TARV_AUDIT_KEY...), as the server and hook commands do, so that process-level tests can
// fill, race and kill real writers.
//
//   tarv_audit_append N [tag]   appends N entries with tool "<tag>-<i>" (tag defaults to "w")
//   tarv_audit_append -         appends one entry per JSON line on standard input, fields
//                               at_ms, tool, decision, outcome, reason, principal
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "audit/audit_settings.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tarv_audit_append N [tag] | -\n", stderr);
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
  long n = std::stol(mode);
  std::string tag = argc > 2 ? argv[2] : "w";
  for (long i = 0; i < n; ++i) {
    append(tarv::audit::Entry{tarv::audit::now_ms(), tag + "-" + std::to_string(i),
                              i % 3 == 0 ? "deny" : "allow", i % 3 == 0 ? "denied" : "executed",
                              i % 3 == 0 ? "missing_capability:proc.exec" : "", tag});
  }
  return 0;
}
