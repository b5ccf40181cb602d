/*
 * Checks how a config file and the files it extends become one set of effective settings, and how
 * such sets are layered and limited. The tests write small JSON files into a temporary folder and
 * pass them through Config::resolve, which reads and merges the chain, and then to_effective,
 * which checks the merged values. Reading faults therefore show up in the first step and unknown
 * modes, profiles or capabilities in the second. The last tests work on Effective values built in
 * memory and on the environment variables that locate the user's file.
 */
#include "hook/hook_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using tarv::Capability;
using tarv::CapabilitySet;
using tarv::config::Config;
using tarv::config::Effective;
using tarv::config::ExtendsScope;
using tarv::hook::Mode;

// Owns a fresh folder for one test and deletes it with all its contents at the end of the scope,
// so paths from write() must not be used after that.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tarv-config-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // Creates missing parent folders, so a name such as "shared/first.json" works, and replaces a
  // file that already exists. The stream is a temporary, so the text is flushed and the file
  // closed before the path is returned.
  fs::path write(const std::string& name, const std::string& text) const {
    fs::path p = path_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Stops after the resolve step, so a wrong mode or capability value does not show here. Success
// becomes "<ok>", which lets one string comparison cover both outcomes; the default scope sets no
// roots.
std::string resolve_error(const fs::path& p, const ExtendsScope& scope = {}) {
  auto got = Config::resolve(p, scope);
  return got ? std::string("<ok>") : got.error();
}

// Runs both steps and passes on the error of whichever fails first.
std::expected<Effective, std::string> effective(const fs::path& p) {
  auto config = Config::resolve(p);
  if (!config) return std::unexpected(config.error());
  return config->to_effective();
}

// Keys are matched with their case, so "Mode" is unknown. With two unknown keys the error names
// "alpha", the first in sorted order, although "zeta" comes first in the text.
TEST(ConfigResolve, ReadErrorsNameTheFault) {
  TempDir dir;
  struct Case {
    std::string text, error;
  } cases[] = {
      {"[]", "config must be a JSON object"},
      {R"({"Mode":"guard"})",
       R"(unknown config key "Mode" (known: extends, mode, profile, capabilities, egress))"},
      {R"({"zeta":1,"alpha":2})",
       R"(unknown config key "alpha" (known: extends, mode, profile, capabilities, egress))"},
      {R"({"extends":"base.json"})", R"("extends" must be an array of strings)"},
      {R"({"egress":["a",1]})", R"("egress" entries must be strings)"},
      {R"({"mode":1})", R"("mode" must be a string)"},
      {R"({"profile":["ops"]})", R"("profile" must be a string)"},
      {"",
       "invalid config JSON: parse error at line 1, column 1: syntax error while parsing "
       "value - unexpected end of input; expected '[', '{', or a literal"},
  };
  // Each case overwrites the same file, which is safe to reuse because resolve_error returns
  // before the next write.
  for (const auto& c : cases) EXPECT_EQ(resolve_error(dir.write("c.json", c.text)), c.error);
}

// The JSON library's own message repeats the text it last read, which could carry a secret from
// the file into logs. The prefix check stops before the column number, so only the position
// wording is fixed here.
TEST(ConfigResolve, JsonErrorsNeverQuoteTheFile) {
  TempDir dir;
  std::string error = resolve_error(dir.write("c.json", R"({"mode": sekrit-token-123})"));
  EXPECT_TRUE(error.starts_with("invalid config JSON: parse error at line 1, column "));
  EXPECT_EQ(error.find("sekrit"), std::string::npos) << error;
}

TEST(ConfigResolve, MissingFileGivesTheSystemText) {
  TempDir dir;
  fs::path missing = dir.path() / "nope.json";
  EXPECT_EQ(resolve_error(missing), "reading " + missing.string() + ": No such file or directory");
}

// An empty list says "nothing allowed" and must stay distinct from a missing one, which leaves the
// choice to another layer. A null value counts as missing.
TEST(ConfigResolve, NullMeansAbsentAndEmptyListsArePresent) {
  TempDir dir;
  auto layer = effective(dir.write("c.json", R"({"mode":null,"egress":[],"capabilities":[]})"));
  ASSERT_TRUE(layer) << layer.error();
  EXPECT_EQ(layer->mode, std::nullopt);
  EXPECT_EQ(layer->egress, std::vector<std::string>{});
  EXPECT_EQ(layer->capabilities, CapabilitySet{});
  auto absent = effective(dir.write("d.json", "{}"));
  EXPECT_EQ(*absent, Effective{});
}

// Traces one merge. The second base beats the first, so the mode is guardrails rather than
// containment, and the "reviewer" profile, which the second base itself inherits, beats "ops". The
// top file's own egress list replaces "a.dev" instead of adding to it; its entries are trimmed and
// lowercased, and the blank one is dropped. Entries in "extends" are found relative to the file
// that names them.
TEST(ConfigResolve, ExtendsChainLaterBasesAndOwnKeysWin) {
  TempDir dir;
  dir.write("shared/first.json", R"({"mode":"containment","profile":"ops","egress":["a.dev"]})");
  dir.write("shared/second.json", R"({"extends":["../shared/deep.json"],"mode":"guardrails"})");
  dir.write("shared/deep.json", R"({"profile":"reviewer"})");
  fs::path top =
      dir.write("proj/.tarv.json", R"({"extends":["../shared/first.json","../shared/second.json"],
                            "egress":[" API.Example.COM ",""]})");
  auto layer = effective(top);
  ASSERT_TRUE(layer) << layer.error();
  EXPECT_EQ(layer->mode, Mode::Guardrails);
  EXPECT_EQ(layer->capabilities, (CapabilitySet{Capability::FsRead, Capability::SandboxRun}));
  EXPECT_EQ(layer->egress, std::vector<std::string>{"api.example.com"});
}

// Values are checked only after merging, so the misspelt mode and the uppercase capability in the
// base do no harm once the top file sets both keys.
TEST(ConfigResolve, FaultyBaseValueOverriddenIsNotReported) {
  TempDir dir;
  dir.write("base.json", R"({"mode":"guardrials","capabilities":["FS.READ"]})");
  auto layer = effective(dir.write(
      "top.json", R"({"extends":["base.json"],"mode":"guard","capabilities":["fs.write"]})"));
  ASSERT_TRUE(layer) << layer.error();
  EXPECT_EQ(layer->mode, Mode::Guardrails);
  EXPECT_EQ(layer->capabilities, CapabilitySet{Capability::FsWrite});
}

TEST(ConfigResolve, CyclesAndSharedBasesFail) {
  TempDir dir;
  fs::path self = dir.write("self.json", R"({"extends":["self.json"]})");
  EXPECT_EQ(resolve_error(self), "`extends` cycle through " + (dir.path() / "self.json").string());

  // Resolving a opens b, which leads back to a, so the error names the file that was reached
  // twice.
  dir.write("a.json", R"({"extends":["b.json"]})");
  dir.write("b.json", R"({"extends":["a.json"]})");
  EXPECT_EQ(resolve_error(dir.path() / "a.json"),
            "`extends` cycle through " + (dir.path() / "a.json").string());

  dir.write("shared.json", R"({"mode":"guard"})");
  dir.write("l.json", R"({"extends":["shared.json"]})");
  dir.write("r.json", R"({"extends":["shared.json"]})");
  // There is no true loop here: shared.json is reached first through l.json and again through
  // r.json. A second visit to a file already seen gives the same cycle error, so two bases may not
  // share a base.
  fs::path diamond = dir.write("top.json", R"({"extends":["l.json","r.json"]})");
  EXPECT_EQ(resolve_error(diamond),
            "`extends` cycle through " + (dir.path() / "shared.json").string());
}

TEST(ConfigResolve, ScopedExtendsStayInsideTheirRoots) {
  TempDir outside, ws;
  fs::path stray = outside.write("loose.json", R"({"profile":"ops"})");
  ws.write("team.json", R"({"mode":"guard"})");
  // The root is given in canonical form, so it still matches resolved paths when the temporary
  // folder lies behind a symlink.
  fs::path root = fs::canonical(ws.path());
  ExtendsScope scope{{root}};

  fs::path ok = ws.write(".tarv.json", R"({"extends":["team.json"]})");
  EXPECT_EQ(resolve_error(ok, scope), "<ok>");

  fs::path bad = ws.write("bad.json", "{\"extends\":[\"" + stray.string() + "\"]}");
  EXPECT_EQ(resolve_error(bad, scope),
            "`extends` entry " + stray.string() +
                " lies outside the workspace and the user configuration folder");
  EXPECT_EQ(resolve_error(bad), "<ok>");  // the user's own file may extend anything

  // The link's own path lies inside the root but its target does not, and the target decides.
  // Comparing the written path alone would let a link lead out of the workspace.
  fs::create_symlink(stray, ws.path() / "link.json");
  fs::path via_link = ws.write("via.json", R"({"extends":["link.json"]})");
  EXPECT_NE(resolve_error(via_link, scope).find("lies outside the workspace"), std::string::npos);
}

TEST(ConfigToEffective, ChecksValuesAfterMerging) {
  TempDir dir;
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"mode":"sideways"})", R"(unknown mode "sideways")"},
      {R"({"capabilities":["FS.READ"]})", R"(unknown capability "FS.READ")"},
      {R"({"capabilities":[" fs.read"]})", R"(unknown capability " fs.read")"},
      {R"({"profile":"root"})", R"(unknown profile "root")"},
  };
  for (const auto& c : cases) {
    auto got = effective(dir.write("c.json", c.text));
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error);
  }
  // Profile and mode words are trimmed and their case is ignored, unlike the capability names
  // above, where " fs.read" and "FS.READ" both fail. "LOCKDOWN" is another word for containment.
  auto builder = effective(dir.write("b.json", R"({"profile":" Builder ","mode":" LOCKDOWN "})"));
  ASSERT_TRUE(builder);
  EXPECT_EQ(builder->capabilities,
            (CapabilitySet{Capability::FsRead, Capability::FsWrite, Capability::SandboxRun}));
  EXPECT_EQ(builder->mode, Mode::Containment);
  // Explicit capabilities take the place of the profile, whose unknown name "x" is then not even
  // reported.
  auto caps_win = effective(dir.write("w.json", R"({"capabilities":["proc.exec"],"profile":"x"})"));
  ASSERT_TRUE(caps_win);
  EXPECT_EQ(caps_win->capabilities, CapabilitySet{Capability::ProcExec});
}

TEST(EffectiveLayers, OverAndClamp) {
  Effective layer{CapabilitySet{Capability::FsRead, Capability::FsWrite},
                  std::vector<std::string>{"a.dev", "B.dev", "c.dev"}, Mode::RideAlong};
  Effective ceiling{CapabilitySet{Capability::FsRead, Capability::ProcExec},
                    std::vector<std::string>{"b.DEV", "a.dev"}, Mode::Containment};
  // Capabilities and hosts are intersected and the stricter mode is taken. Hosts compare without
  // regard to case, but the result keeps the layer's order and spelling: "B.dev" matches "b.DEV"
  // and stays "B.dev", while "c.dev" falls out.
  Effective clamped = Effective::clamp_to(layer, ceiling);
  EXPECT_EQ(clamped.capabilities, CapabilitySet{Capability::FsRead});
  EXPECT_EQ(clamped.egress, (std::vector<std::string>{"a.dev", "B.dev"}));
  EXPECT_EQ(clamped.mode, Mode::Containment);

  // A field missing from the layer takes the ceiling's value, and a field missing from the ceiling
  // sets no limit.
  EXPECT_EQ(Effective::clamp_to(Effective{}, ceiling), ceiling);
  EXPECT_EQ(Effective::clamp_to(layer, Effective{}), layer);
  Effective strict{std::nullopt, std::nullopt, Mode::Containment};
  Effective lax{std::nullopt, std::nullopt, Mode::RideAlong};
  // The ceiling can tighten the mode but not loosen it: a strict layer under a lax ceiling stays
  // strict.
  EXPECT_EQ(Effective::clamp_to(strict, lax).mode, Mode::Containment);
  // Clamping can empty a list; an empty list stays present and allows no host.
  Effective none{std::nullopt, std::vector<std::string>{"x.dev"}, std::nullopt};
  EXPECT_EQ(Effective::clamp_to(none, ceiling).egress, std::vector<std::string>{});

  Effective upper{std::nullopt, std::vector<std::string>{}, Mode::Guardrails};
  // Unlike clamping, this simply prefers the upper layer wherever it has a value. The empty egress
  // list counts as a value and hides the three hosts below it, while the missing capabilities come
  // from the lower layer.
  Effective over = Effective::over(upper, layer);
  EXPECT_EQ(over.capabilities, layer.capabilities);
  EXPECT_EQ(over.egress, std::vector<std::string>{});
  EXPECT_EQ(over.mode, Mode::Guardrails);
}

TEST(UserConfigPath, XdgThenHome) {
  // Sets or clears both variables on every call, so no case depends on the one before. The
  // environment belongs to the whole process, so this must not run beside threads that read it.
  auto with = [](const char* xdg, const char* home) {
    xdg ? setenv("XDG_CONFIG_HOME", xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    home ? setenv("HOME", home, 1) : unsetenv("HOME");
    return tarv::user_config_path();
  };
  const char* saved_home = getenv("HOME");
  // The text is copied because setenv may invalidate the pointer from getenv; afterwards that
  // pointer only tells whether HOME was set at all.
  std::string home_copy = saved_home ? saved_home : "";
  EXPECT_EQ(with("/x", "/h"), fs::path("/x/tarv/config.json"));
  // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME; when both are empty or unset
  // there is no path.
  EXPECT_EQ(with("", "/h"), fs::path("/h/.config/tarv/config.json"));
  EXPECT_EQ(with("", ""), std::nullopt);
  EXPECT_EQ(with(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(with("rel", nullptr), fs::path("rel/tarv/config.json"));
  unsetenv("XDG_CONFIG_HOME");
  // If HOME was unset at the start, nothing is needed here, because the last call above has
  // already cleared it.
  if (saved_home) setenv("HOME", home_copy.c_str(), 1);
}

}  // namespace
