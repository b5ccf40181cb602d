/*
 * Exercises the policy that decides whether a tool may run, and the capability type it is built
 * on. A policy starts from deny_all, allow_tool then ties a tool name to the capabilities it
 * needs, and decide_with_grants compares those with what the caller holds. An unlisted name is
 * refused whatever the grants; a listed one is refused for its first missing capability in
 * enumeration order. Set iteration and denial texts share that order, so reordering the
 * enumeration changes what these tests see.
 */
#include "guards/policy.h"

#include <gtest/gtest.h>

#include "server/catalog.h"

namespace tarv {
namespace {

TEST(Capability, ParsesOnlyTheExactWireName) {
  EXPECT_EQ(Capability::parse("fs.read"), Capability(Capability::FsRead));
  EXPECT_EQ(Capability::parse("fs.read")->value(), 0);
  for (const char* bad : {"FS.READ", "Fs.read", " fs.read", "fs.read ", "", "fs", "secrets"})
    EXPECT_FALSE(Capability::parse(bad)) << bad;
  const char* names[] = {"fs.read",      "fs.write",    "proc.exec",   "net.outbound",
                         "secrets.read", "sandbox.run", "workflow.act"};
  // The position in names must equal the numeric value, so this pins both the spelling and the
  // order of the enumeration.
  for (std::size_t i = 0; i < Capability::kCount; ++i) {
    auto c = Capability::parse(names[i]);
    ASSERT_TRUE(c) << names[i];
    EXPECT_EQ(c->value(), i);
    EXPECT_EQ(c->wire_name(), names[i]);
  }
}

TEST(Capability, SetsIterateInEnumerationOrder) {
  CapabilitySet s{Capability::WorkflowAct, Capability::FsRead, Capability::NetOutbound,
                  Capability::ProcExec};
  std::vector<std::string_view> seen;
  for (Capability c : s) seen.push_back(c.wire_name());
  EXPECT_EQ(seen, (std::vector<std::string_view>{"fs.read", "proc.exec", "net.outbound",
                                                 "workflow.act"}));
}

TEST(Policy, DecisionTable) {
  Policy p = Policy::deny_all();
  // The needs are given out of enumeration order to show that the set's own order picks the
  // reported gap: with no grants, exec_read names fs.read (0) before proc.exec (2).
  p.allow_tool("exec_read", {Capability::ProcExec, Capability::FsRead});
  p.allow_tool("net_exec", {Capability::NetOutbound, Capability::ProcExec});
  p.allow_tool("read_file", {Capability::FsRead, Capability::FsRead});
  // An empty set of needs differs from an unlisted tool: free passes with no grants at all.
  p.allow_tool("free", {});
  using C = Capability;
  struct Case {
    std::string tool;
    CapabilitySet grants;
    std::string want;  // "allow" or the reason text
  } cases[] = {
      {"exec_read", {}, "missing_capability:fs.read"},
      {"exec_read", {C::FsRead}, "missing_capability:proc.exec"},
      {"exec_read", {C::FsRead, C::ProcExec}, "allow"},
      {"net_exec", {C::FsRead}, "missing_capability:proc.exec"},
      {"net_exec", {C::ProcExec}, "missing_capability:net.outbound"},
      {"read_file", {C::FsRead, C::ProcExec}, "allow"},
      {"read_file", {C::FsWrite}, "missing_capability:fs.read"},
      {"Read_file", {C::FsRead}, "tool_not_allowlisted"},
      {"read_file ", {C::FsRead}, "tool_not_allowlisted"},
      {"", {}, "tool_not_allowlisted"},
      {"free", {}, "allow"},
  };
  for (const auto& c : cases) {
    Decision d = p.decide_with_grants(c.tool, c.grants);
    std::string got = d.is_allow() ? "allow" : d.deny_reason()->as_str();
    EXPECT_EQ(got, c.want) << c.tool;
  }
  Decision d = p.decide_with_grants("net_exec", {C::FsRead});
  EXPECT_EQ(d, Decision::deny(DenyReason::missing_capability(C::ProcExec)));
}

TEST(Policy, DenyAllRefusesEveryToolWhateverTheGrants) {
  Policy p = Policy::deny_all();
  EXPECT_TRUE(p.grants.empty());
  CapabilitySet everything(Capability::all().begin(), Capability::all().end());
  for (const char* tool : {"read_file", "run_command", "anything", ""}) {
    EXPECT_EQ(p.decide_with_grants(tool, everything),
              Decision::deny(DenyReason::tool_not_allowlisted()));
  }
}

TEST(Policy, LastRegistrationWins) {
  Policy p = Policy::deny_all();
  p.allow_tool("t", {Capability::FsRead});
  p.allow_tool("t", {Capability::FsWrite});
  // The second call replaces the set; a merge would demand both capabilities and refuse the grant
  // on the next line.
  EXPECT_EQ(p.tools.at("t"), CapabilitySet{Capability::FsWrite});
  EXPECT_TRUE(p.decide_with_grants("t", {Capability::FsWrite}).is_allow());
  EXPECT_FALSE(p.decide_with_grants("t", {Capability::FsRead}).is_allow());
}

TEST(Policy, CatalogPolicyNeedsProcExecForRunCommand) {
  Policy p = Policy::deny_all();
  for (const ToolDef& t : tools::p0_catalog()) p.allow_tool(t.name, t.capabilities);
  // Everything but proc.exec is granted, so a denial can come only from that one need, and the
  // closing loop shows that the other tools do not depend on it.
  CapabilitySet all_but_exec;
  for (Capability c : Capability::all())
    if (c != Capability::ProcExec) all_but_exec.insert(c);
  Decision d = p.decide_with_grants("run_command", all_but_exec);
  ASSERT_FALSE(d.is_allow());
  EXPECT_EQ(d.deny_reason()->as_str(), "missing_capability:proc.exec");
  for (const char* tool : {"read_file", "write_file", "http_fetch", "run_code"})
    EXPECT_TRUE(p.decide_with_grants(tool, all_but_exec).is_allow()) << tool;
}

}  // namespace
}  // namespace tarv
