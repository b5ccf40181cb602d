/*
 * Covers how a caller is mapped to a built-in profile and to the capabilities of a role policy.
 * Both paths read the same three sources: the caller's scopes and the comma-separated groups and
 * roles claims. From these, profile_for picks the highest-ranked profile named, with reviewer as
 * the floor. PolicyConfig is first loaded from JSON text or a file, and grants_for then joins the
 * capabilities of the roles held. Loading gives either a config or an error text, and the error
 * texts are compared in full.
 */
#include "guards/profiles.h"

#include <gtest/gtest.h>

#include "guards/policy_config.h"

namespace tarv {
namespace {

// Lists a set in its iteration order, so the expected vectors must be written in enumeration order
// too.
std::vector<std::string_view> names(const CapabilitySet& s) {
  std::vector<std::string_view> out;
  for (Capability c : s) out.push_back(c.wire_name());
  return out;
}

TEST(Profiles, Matrix) {
  struct Want {
    const char* name;
    unsigned rank;
    const char* description;
    std::vector<std::string_view> caps;  // in enumeration order
  } want[] = {
      {"reviewer",
       0,
       "read-only + sandboxed compute; no writes, no network, no shell",
       {"fs.read", "sandbox.run"}},
      {"builder",
       1,
       "read/write + sandboxed compute; no network, no shell",
       {"fs.read", "fs.write", "sandbox.run"}},
      {"ops",
       2,
       "full toolset; network egress-allowlisted, shell behind human approval",
       {"fs.read", "fs.write", "proc.exec", "net.outbound", "sandbox.run"}},
  };
  auto all = profile::all();
  ASSERT_EQ(all.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Rank equals the position in the table, and each step up adds capabilities: builder adds
    // fs.write, ops adds proc.exec and net.outbound.
    EXPECT_EQ(all[i].name, want[i].name);
    EXPECT_EQ(all[i].rank, want[i].rank);
    EXPECT_EQ(all[i].description, want[i].description);
    EXPECT_EQ(names(all[i].capability_set()), want[i].caps);
    // No built-in profile holds these two; workflow.act can still come from a role policy, as in
    // FilesThatLoad.
    EXPECT_FALSE(all[i].capability_set().contains(Capability::SecretsRead));
    EXPECT_FALSE(all[i].capability_set().contains(Capability::WorkflowAct));
  }
}

TEST(Profiles, ByNameTrimsAndFoldsAsciiOnly) {
  struct Case {
    std::string text;
    const char* want;  // nullptr for none
  } cases[] = {
      {"reviewer", "reviewer"},
      {"REVIEWER", "reviewer"},
      {" \t reviewer\n", "reviewer"},
      {"\xc2\xa0Ops\xe3\x80\x80", "ops"},
      {"Builder", "builder"},
      {"", nullptr},
      {"   ", nullptr},
      {"admin", nullptr},
      {"re viewer", nullptr},
      {"\xe2\x80\x8bops", nullptr},  // zero-width space is not white space
      {"OPS\xc4\xb0", nullptr},      // only A-Z folds
  };
  for (const auto& c : cases) {
    // White space beyond ASCII is trimmed at the ends too, but a blank inside the name makes it
    // unknown. An unknown name gives null, not a default profile.
    const Profile* p = profile::by_name(c.text);
    if (c.want == nullptr) {
      EXPECT_EQ(p, nullptr) << c.text;
    } else {
      ASSERT_NE(p, nullptr) << c.text;
      EXPECT_EQ(p->name, c.want);
    }
  }
  EXPECT_EQ(profile::by_name("ops"), &profile::ops());  // a reference to the table entry
}

struct Caller {
  std::vector<std::string> scopes;
  std::optional<std::string> groups, roles;
  // The claims are handed out as string_views into this object's strings, so the Caller must
  // outlive the reference.
  PrincipalRef ref() const {
    return {scopes, groups ? std::optional<std::string_view>(*groups) : std::nullopt,
            roles ? std::optional<std::string_view>(*roles) : std::nullopt};
  }
};

// Matching is exact after an optional "tarv:" prefix, so "tarv:OPS" and "tarv: ops" name no
// profile and fall to reviewer, unlike by_name, which ignores case. When several match, the
// highest rank wins wherever it came from: ops in groups beats builder in roles.
TEST(Profiles, ProfileForPrincipal) {
  struct Case {
    Caller caller;
    const char* want;
  } cases[] = {
      {{{"tarv:builder"}, {}, {}}, "builder"},
      {{{"builder", "ops"}, {}, {}}, "ops"},
      {{{}, {}, {}}, "reviewer"},
      {{{"Ops", "tarv:OPS", "tarv: ops"}, {}, {}}, "reviewer"},
      {{{}, "staff,tarv:ops", {}}, "ops"},
      {{{}, {}, "staff, ops"}, "reviewer"},  // the piece keeps its blank
      {{{}, {}, "builder,"}, "builder"},
      {{{}, "ops", "builder"}, "ops"},
  };
  for (const auto& c : cases) EXPECT_EQ(profile::profile_for(c.caller.ref()).name, c.want);
}

TEST(RolePolicy, GrantsAreTheUnionOfHeldRoles) {
  auto config = PolicyConfig::from_text(
      R"({"roles":{"reader":["fs.read"],"runner":["proc.exec","fs.read"],"": ["sandbox.run"]}})");
  ASSERT_TRUE(config) << config.error();
  Caller both{{"reader"}, {}, "tarv:runner"};
  // The scope gives fs.read, the prefixed claim gives proc.exec and fs.read, and the shared
  // capability counts once.
  EXPECT_EQ(names(config->grants_for(both.ref())),
            (std::vector<std::string_view>{"fs.read", "proc.exec"}));
  Caller none{{"writer"}, "x", "y"};
  EXPECT_TRUE(config->grants_for(none.ref()).empty());
  // The role with the empty name is held through an empty claim piece.
  for (const char* claim : {"", "a,,b", "a,"}) {
    // Splitting keeps empty pieces: "a,,b" gives a, an empty piece and b. An absent claim yields
    // no piece, so the caller named both, which has no groups, does not get sandbox.run.
    Caller c{{}, claim, {}};
    EXPECT_EQ(names(config->grants_for(c.ref())), std::vector<std::string_view>{"sandbox.run"})
        << claim;
  }
  EXPECT_TRUE(policyconfig::principal_holds_role(both.ref(), "runner"));
  EXPECT_FALSE(policyconfig::principal_holds_role(both.ref(), "Runner"));
}

TEST(RolePolicy, FilesThatLoad) {
  // Other top-level keys such as version are accepted, and a role with an empty array loads as one
  // that grants nothing. Roles are kept sorted by name, hence a comes first.
  auto c = PolicyConfig::from_text(
      R"({"version":3,"roles":{"b":[],"a":["workflow.act","fs.read","fs.read"]}})");
  ASSERT_TRUE(c) << c.error();
  ASSERT_EQ(c->roles.size(), 2u);
  EXPECT_EQ(c->roles.begin()->first, "a");
  EXPECT_EQ(names(c->roles.at("a")), (std::vector<std::string_view>{"fs.read", "workflow.act"}));
  EXPECT_TRUE(c->roles.at("b").empty());
}

TEST(RolePolicy, FilesThatFailWithTheirText) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"roles":{}})", "policy file defines no roles"},
      {R"([{"roles":{"a":[]}}])", "policy file must have a top-level \"roles\" object"},
      {R"({"role":{"a":[]}})", "policy file must have a top-level \"roles\" object"},
      {R"({"roles":["a"]})", "policy file must have a top-level \"roles\" object"},
      {R"("roles")", "policy file must have a top-level \"roles\" object"},
      {R"({"roles":{"a":"fs.read"}})", "role \"a\" must map to an array of capability strings"},
      {R"({"roles":{"a":[1]}})", "role \"a\": capability entries must be strings"},
      {R"({"roles":{"a":["FS.READ"]}})", "role \"a\": unknown capability \"FS.READ\""},
      {R"({"roles":{"a":[" fs.read"]}})", "role \"a\": unknown capability \" fs.read\""},
      // Two faulty roles: the one whose name sorts first is named.
      {R"({"roles":{"zeta":[2],"Alpha":{"x":1}}})",
       "role \"Alpha\" must map to an array of capability strings"},
      {R"({"roles":{"ok":["fs.read"],"bad":["root"]}})",
       "role \"bad\": unknown capability \"root\""},
  };
  for (const auto& c : cases) {
    auto r = PolicyConfig::from_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // The text ends after nine characters, so the parser stops at column 10.
  auto bad_json = PolicyConfig::from_text(R"({"roles":)");
  ASSERT_FALSE(bad_json);
  EXPECT_EQ(bad_json.error(),
            "invalid policy JSON: parse error at line 1, column 10: syntax error while parsing "
            "value - unexpected end of input; expected '[', '{', or a literal");
  // The depth limit turns this into an ordinary error; a recursive reader without one could
  // exhaust the stack.
  auto deep = PolicyConfig::from_text(std::string(100000, '['));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "invalid policy JSON: nesting deeper than 512");
}

TEST(RolePolicy, FromFileReportsUnreadableFiles) {
  auto missing = PolicyConfig::from_file("/nonexistent/tarv-policy.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "cannot read policy file /nonexistent/tarv-policy.json: No such file or directory");

  std::string dir = ::testing::TempDir() + "tarv-policy-XXXXXX";
  // The XXXXXX is rewritten in place, which needs a writable buffer, and dir holds the real path
  // from here on.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  auto is_dir = PolicyConfig::from_file(dir);
  ASSERT_FALSE(is_dir);
  EXPECT_EQ(is_dir.error(), "cannot read policy file " + dir + ": Is a directory");

  std::string file = dir + "/policy.json";
  FILE* f = std::fopen(file.c_str(), "w");
  std::fputs(R"({"roles":{"dev":["fs.read","fs.write"]}})", f);
  std::fclose(f);
  auto ok = PolicyConfig::from_file(file);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(names(ok->roles.at("dev")), (std::vector<std::string_view>{"fs.read", "fs.write"}));

  f = std::fopen(file.c_str(), "w");
  // The byte 0xff cannot occur in UTF-8, so the file is refused as text and the error lacks the
  // "invalid policy JSON" prefix.
  std::fputs("{\"roles\":{\"d\xff\":[]}}", f);
  std::fclose(f);
  auto latin = PolicyConfig::from_file(file);
  ASSERT_FALSE(latin);
  EXPECT_EQ(latin.error(),
            "cannot read policy file " + file + ": stream did not contain valid UTF-8");
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(file.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace tarv

namespace tarv {
namespace {

TEST(Profiles, TransportPrincipalsAreReadThroughTheirScopesAndTextClaims) {
  fenk_mcp::Principal p{"alice", {"reader"}, {}};
  // The scope reader names no profile, so the floor applies; it does name a role in the config
  // loaded further down.
  EXPECT_EQ(profile::profile_for(p).name, "reviewer");
  p.claims["groups"] = "staff,tarv:ops";
  EXPECT_EQ(profile::profile_for(p).name, "ops");
  p.claims["groups"] = nlohmann::json::array({"ops"});  // not a text: counts as absent
  EXPECT_EQ(profile::profile_for(p).name, "reviewer");
  p.claims["roles"] = "builder";
  EXPECT_EQ(profile::profile_for(p).name, "builder");

  auto config =
      PolicyConfig::from_text(R"({"roles":{"reader":["fs.read"],"builder":["fs.write"]}})");
  ASSERT_TRUE(config);
  // The scope supplies fs.read and the roles claim fs.write. The groups claim still holds an array
  // with ops, but only text claims count, so the ops role is not held.
  EXPECT_EQ(config->grants_for(p), (CapabilitySet{Capability::FsRead, Capability::FsWrite}));
  EXPECT_TRUE(policyconfig::principal_holds_role(p, "reader"));
  EXPECT_FALSE(policyconfig::principal_holds_role(p, "ops"));
}

}  // namespace
}  // namespace tarv
